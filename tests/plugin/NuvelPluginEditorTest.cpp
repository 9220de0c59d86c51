#include <gtest/gtest.h>

#include "audio/ProcessorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "plugin/NuvelPluginEditor.h"
#include "support/MissingNeed.h"
#include "support/PeerInput.h"
#include "support/X11TestDisplay.h"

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

// A screen smaller than the layout's smallest size (1024x600 in the standalone's window, a
// desktop scaled by 2, a host's window on a netbook): the editor may be made as small as the
// screen allows, and the main view keeps its smallest size and scrolls. A larger screen gives
// the layout's smallest size back.
TEST (NuvelPluginEditorTest, InLessRoomThanItsLayoutNeedsTheEditorFitsAndItsMainViewScrolls)
{
    NuvelAudioProcessor processor;
    NuvelPluginEditor editor (processor);
    auto* main = dynamic_cast<MainComponent*> (editor.getChildComponent (0));
    ASSERT_NE (main, nullptr);
    ASSERT_NE (editor.getConstrainer(), nullptr);

    struct Case
    {
        const char* what;
        juce::Point<int> room, expectedMinimum, expectedSize;
        bool scrolls;
    };

    const Case cases[] = {
        { "1024x600, less the standalone's title bar", { 1016, 566 }, { 800, 560 }, { 900, 566 }, false },
        { "1920x1080 at scale 2", { 952, 506 }, { 800, 506 }, { 900, 506 }, true },
        { "smaller still", { 600, 400 }, { 600, 400 }, { 600, 400 }, true },
        { "a large screen again", { 1904, 1120 }, { 800, 560 }, { 800, 560 }, false },
    };

    for (const auto& c : cases)
    {
        editor.fitInto (c.room);
        EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), c.expectedMinimum.x) << c.what;
        EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), c.expectedMinimum.y) << c.what;
        EXPECT_EQ (editor.getWidth(), c.expectedSize.x) << c.what;
        EXPECT_EQ (editor.getHeight(), c.expectedSize.y) << c.what;
        EXPECT_EQ (editor.getScroller().isScrolling(), c.scrolls) << c.what;

        // The main view stays the editor's first child, at no less than its layout's smallest
        // size; where that fits it fills the editor exactly, as it always has.
        EXPECT_EQ (editor.getChildComponent (0), main) << c.what;
        EXPECT_GE (main->getWidth(), NuvelPluginEditor::minimumWidth) << c.what;
        EXPECT_GE (main->getHeight(), NuvelPluginEditor::minimumHeight) << c.what;

        if (! c.scrolls)
        {
            EXPECT_EQ (main->getBounds(), editor.getLocalBounds()) << c.what;
        }
    }
}

TEST (NuvelPluginEditorTest, TheWheelBringsTheBottomStripOfAMainViewTallerThanTheEditorIntoView)
{
    nuvel::test::prepareBareXServer();

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    NuvelAudioProcessor processor;
    NuvelPluginEditor editor (processor);
    editor.addToDesktop (0);
    editor.setVisible (true);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor.isShowing(); }));
    // The room of a desktop scaled by 2 on 1920x1080, as the standalone's window gives it.
    editor.fitInto ({ 952, 506 });

    auto* main = dynamic_cast<MainComponent*> (editor.getChildComponent (0));
    ASSERT_NE (main, nullptr);
    // The bottom strip's count of generated files.
    juce::Component* count = nullptr;

    for (auto* child : main->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().startsWith ("Generated MIDI files"))
            count = label;

    ASSERT_NE (count, nullptr);
    const auto shown = [&] { return editor.getLocalBounds().contains (editor.getLocalArea (count, count->getLocalBounds())); };
    ASSERT_FALSE (shown()) << "the bottom strip was in view before any scrolling";
    EXPECT_TRUE (editor.getScroller().getVerticalScrollBar().isShowing());

    // Notches over the view's margin, beside the instructions: nothing there takes the wheel.
    nuvel::test::PeerInput input;

    for (int notches = 0; ! shown() && notches < 20; ++notches)
        ASSERT_TRUE (input.wheel (editor, { 6, 300 }, -1.0f));

    EXPECT_TRUE (shown()) << "the wheel never brought the bottom strip into view";
    EXPECT_LT (main->getY(), 0);

    editor.removeFromDesktop();
}
