/*
 * Replays the preset XML fuzz corpus through the same one-input function the fuzz program calls,
 * then checks that each named seed is accepted or refused by the preset loader as the table lists,
 * and that one seed's entities decode to a fixed name.
 */
#include "fuzz/PresetXmlFuzzTarget.h"

#include <gtest/gtest.h>

// Replays the preset XML target's corpus: every input must end in a bounded result.
TEST (PresetXmlCorpusTest, EveryCorpusInputEndsWithoutACrash)
{
    const auto corpus = juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus/PresetXml");
    const auto inputs = corpus.findChildFiles (juce::File::findFiles, false, "*");
    // With fewer than five files the corpus folder is missing or has lost its seeds, and ASSERT
    // stops the test instead of letting it pass on nothing.
    ASSERT_GE (inputs.size(), 5);

    for (const auto& input : inputs)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (input.loadFileAsData (data)) << input.getFileName();
        nuvel::fuzz::presetXmlOneInput (static_cast<const std::uint8_t*> (data.getData()), data.getSize());
    }
}

TEST (PresetXmlCorpusTest, TheCorpusSeedsParseAsExpected)
{
    namespace PresetFiles = tovrin::presets::PresetFiles;
    const auto corpus = juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus/PresetXml");

    // Each pair names a seed and whether loadXml must return a tree for it (true) or nullptr
    // (false).
    const std::pair<const char*, bool> cases[] = {
        { "browser-preset.xml", true },  { "legacy.xml", true },         { "entities-bom.xml", true },
        { "quoted-brackets.xml", true }, { "deep.xml", false },          { "truncated.xml", false },
        { "external-entity.xml", false }, { "state-entity-recursion.xml", false }, { "state-invalid-utf8.xml", false },
        { "state-invalid-utf8-hang.xml", false }, { "preset-knob-nan.xml", true },
    };

    for (const auto& [name, parses] : cases)
        EXPECT_EQ (PresetFiles::loadXml (corpus.getChildFile (name)) != nullptr, parses) << name;

    EXPECT_EQ (PresetFiles::loadXml (corpus.getChildFile ("entities-bom.xml"))->getStringAttribute ("name"), juce::String ("&<AAunknown"));
}
