// A demo script file, read and checked as the demo player reads it.

#include "FuzzTarget.h"

#include "demo/DemoScript.h"

NUVEL_FUZZ_TARGET (DemoScript)
{
    using namespace tovrin::demo;

    juce::MemoryBlock bytes (data, size);
    DemoScript script;
    juce::Array<DemoScriptError> errors;
    const auto parsed = parseDemoScriptBytes (bytes, script, errors);
    nuvel::fuzz::requireThat (parsed == errors.isEmpty(), "a script parses exactly when it has no errors");

    for (const auto& action : script.actions)
        for (const auto& nested : action.actions)
            (void) parseDemoAction (nested).type.length();
}
