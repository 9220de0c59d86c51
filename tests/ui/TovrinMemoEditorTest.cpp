#include <gtest/gtest.h>

#include "TextEditorTestTheme.h"
#include "support/MessagePump.h"
#include "support/PixelChecks.h"
#include "support/X11TestDisplay.h"
#include "ui/ColourTheme.h"
#include "ui/TovrinMemoEditor.h"
#include "support/MissingNeed.h"

using namespace tovrin::ui;
using nuvel::test::coloursNear;
using nuvel::test::countPixelsNear;
using nuvel::test::describe;

TEST (TovrinMemoEditorTest, ThemeRecoloursTextTypedBefore)
{
    TovrinMemoEditor memo;
    memo.setBounds (0, 0, 200, 60);
    memo.setFont (juce::Font (24.0f));
    memo.setText ("MMMM");

    auto first = nuvel::test::vividTextEditorTheme();
    memo.applyTheme (first);
    EXPECT_GT (countPixelsNear (nuvel::test::paintComponent (memo), first.controlText, 40), 5);

    auto second = nuvel::test::vividTextEditorTheme();
    second.controlText = juce::Colour (0xffffff00);
    memo.applyTheme (second);
    const auto image = nuvel::test::paintComponent (memo);
    EXPECT_EQ (countPixelsNear (image, first.controlText, 40), 0);
    EXPECT_GT (countPixelsNear (image, second.controlText, 40), 5);

    EXPECT_TRUE (memo.isMultiLine());
    EXPECT_TRUE (memo.getReturnKeyStartsNewLine());
    EXPECT_EQ (memo.findColour (juce::ScrollBar::thumbColourId), second.controlOutline.darker (0.1f));
    EXPECT_EQ (memo.findColour (juce::TextEditor::highlightColourId), second.selectedBackground.withAlpha (0.4f));
}

TEST (TovrinMemoEditorTest, ClickingInAnUnfocusedWindowFocusesTheMemoAtOnce)
{
    nuvel::test::prepareBareXServer();

    juce::Component memoWindow, otherWindow;
    memoWindow.setBounds (50, 50, 300, 120);
    otherWindow.setBounds (400, 50, 300, 120);

    TovrinMemoEditor memo;
    memo.setBounds (10, 10, 200, 80);
    memoWindow.addAndMakeVisible (memo);
    juce::TextEditor other;
    other.setBounds (10, 10, 200, 30);
    otherWindow.addAndMakeVisible (other);

    for (auto* w : { &memoWindow, &otherWindow })
    {
        w->addToDesktop (0);
        w->setVisible (true);
    }

    for (int attempt = 0; attempt < 20 && ! other.hasKeyboardFocus (true); ++attempt)
    {
        otherWindow.toFront (true);
        other.grabKeyboardFocus();
        nuvel::test::pumpMessages (50);
    }

    if (! other.hasKeyboardFocus (true))
        NUVEL_NEED_MISSING ("the display gave no keyboard focus");

    auto clickAt = [] (juce::Component& target) {
        const juce::Point<float> p (5.0f, 5.0f);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, p, now, 1, false);
    };

    memo.setEnabled (false);
    memo.mouseDown (clickAt (memo));
    EXPECT_FALSE (memo.hasKeyboardFocus (false)) << "a disabled memo takes no focus";

    memo.setEnabled (true);
    memo.mouseDown (clickAt (memo));
    EXPECT_TRUE (memo.hasKeyboardFocus (false)) << "one click is enough";
    EXPECT_TRUE (memoWindow.getPeer()->isFocused());
}
