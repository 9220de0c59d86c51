#include "demo/DemoController.h"
#include "demo/DemoScript.h"
#include "demo/DemoTestSupport.h"

#include <gtest/gtest.h>

using namespace tovrin::demo;

namespace
{
juce::Array<juce::File> corpusFiles()
{
    const auto folder = juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus/DemoScript");
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();
    return files;
}
} // namespace

// Every script of the demo-script corpus is read, and whatever parses is run action by action
// against a fake host: nothing may crash or hang, whatever the file holds.
TEST (DemoScriptCorpusTest, EveryCorpusScriptIsReadAndRunSafely)
{
    const auto files = corpusFiles();
    ASSERT_GE (files.size(), 5);

    ::setenv ("PATH", "/nonexistent", 1); // no narration program may run

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        DemoScript script;
        juce::Array<DemoScriptError> errors;
        const auto parsed = parseDemoScriptBytes (bytes, script, errors);
        EXPECT_NE (parsed, errors.size() > 0);

        if (! parsed)
            continue;

        nuvel::test::FakeDemoHost host;
        DemoTargetRegistry registry;
        DemoOverlay overlay;
        overlay.setBounds (0, 0, 640, 480);
        DemoController controller (host, registry, "NuvelCorpusTest", juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corpus-logs"));
        controller.attachOverlay (overlay);
        controller.setScript (script);

        for (const auto& action : script.actions)
            controller.executeAction (action);
    }
}
