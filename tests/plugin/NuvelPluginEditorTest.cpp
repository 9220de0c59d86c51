#include <gtest/gtest.h>

#include "audio/ProcessorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "plugin/NuvelPluginEditor.h"

TEST (NuvelPluginEditorTest, OpensAtItsSizeWithItsLimitsAndTheMainViewFillsIt)
{
    NuvelAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (dynamic_cast<NuvelPluginEditor*> (editor.get()), nullptr);

    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 620);
    EXPECT_TRUE (editor->isResizable());
    ASSERT_EQ (editor->getNumChildComponents() > 0, true);

    auto* main = dynamic_cast<MainComponent*> (editor->getChildComponent (0));
    ASSERT_NE (main, nullptr);
    EXPECT_EQ (main->getBounds(), editor->getLocalBounds());

    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };

    const Case cases[] = { { 2000, 1500, 1600, 1200 }, { 400, 300, 800, 560 }, { 1000, 700, 1000, 700 } };

    for (const auto& c : cases)
    {
        // What a host's resize request goes through.
        editor->setBoundsConstrained ({ 0, 0, c.width, c.height });
        EXPECT_EQ (editor->getWidth(), c.expectedWidth);
        EXPECT_EQ (editor->getHeight(), c.expectedHeight);
        EXPECT_EQ (main->getBounds(), editor->getLocalBounds());
    }
}

TEST (NuvelPluginEditorTest, ClosingTheEditorKeepsItsStateAndCutsItOffFromLaterStatusTexts)
{
    NuvelAudioProcessor processor;
    auto editor = std::make_unique<NuvelPluginEditor> (processor);

    EXPECT_TRUE ((bool) processor.statusCallback);
    processor.postStatus ("still on its way when the editor closes");
    editor.reset();

    EXPECT_FALSE ((bool) processor.statusCallback);
    nuvel::test::pumpMessagesFor (50);

    // The state the view wrote back on closing is still a valid tree of the processor's type.
    EXPECT_EQ (processor.copyState().getType().toString(), "NUVEL_UI");
}

TEST (NuvelPluginEditorTest, TheDemoStartsOnlyInOurOwnApplicationWhenTheSwitchAppearsAnywhere)
{
    struct Case
    {
        bool application;
        const char* parameters;
        bool expected;
    };

    const Case cases[] = {
        { true, "--autoplay-demo", true },
        { true, "--foo --autoplay-demo bar", true },
        { true, "--autoplay-demo-now", true },
        { true, "", false },
        { true, "--AUTOPLAY-DEMO", false },
        { false, "--autoplay-demo", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NuvelPluginEditor::shouldAutoplayDemo (c.application, c.parameters), c.expected) << c.parameters;
}
