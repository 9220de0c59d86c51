#include "ui/FittingLabel.h"

#include "support/EndsWithin.h"

#include <gtest/gtest.h>

TEST (FittingLabelTest, ShowsItsTextInItsBoundsAndTheWholeTextAsTooltipWhenShortened)
{
    tovrin::ui::FittingLabel label;
    label.setFont (juce::Font (14.0f));
    label.setBounds (0, 0, 300, 42); // two lines of text

    struct Case
    {
        juce::String text;
        bool shortened;
    };
    const Case cases[] {
        { "Saved.", false },
        { "Cancelled - the request may still finish in the background.", false },
        { "First line\nsecond line", false },
        { "Could not write the preset file /home/someone/.config/Tovrin/Nuvel/Presets/Me/Pack/" + juce::String::repeatedString ("long", 75) + ".xml", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        label.setText (c.text, juce::dontSendNotification);
        const auto lines = label.getShownLines();
        EXPECT_LE (lines.size(), 2);

        for (const auto& line : lines)
            EXPECT_LE (label.getFont().getStringWidthFloat (line), 290.0f) << line;

        EXPECT_EQ (label.getText(), c.text);
        EXPECT_EQ (label.getTooltip(), c.shortened ? c.text : juce::String());
    }
}

TEST (FittingLabelTest, ALongTextWithCrLfLineEndsIsShownAtOnceAsOneParagraph)
{
    // A million lines, two letters and a CR LF pair each: turning each pair into a blank on its
    // own, looking for it from the start and copying the whole text every time, took far longer
    // than the bound; one pass takes a fraction of a second.
    auto label = std::make_shared<tovrin::ui::FittingLabel>();
    label->setFont (juce::Font (14.0f));
    label->setBounds (0, 0, 300, 42);
    const auto text = juce::String::repeatedString ("ab\r\n", 1000000) + "end";
    auto lines = std::make_shared<juce::StringArray>();

    // Off the message thread, so that fitting that does not end fails here instead of holding
    // the test until the runner gives up on it. A new text is fitted at once, for its tooltip.
    ASSERT_TRUE (nuvel::test::endsWithin (std::chrono::seconds (90), [label, lines, text] {
        label->setText (text, juce::dontSendNotification);
        *lines = label->getShownLines();
    }))
        << "fitting a text of a million lines with CR LF line ends took more than 90 s";

    ASSERT_FALSE (lines->isEmpty());
    EXPECT_TRUE (lines->joinIntoString (" ").startsWith ("ab ab ab")) << lines->joinIntoString ("|");
    EXPECT_TRUE (lines->joinIntoString (" ").endsWith ("ab ab end")) << lines->joinIntoString ("|");
    EXPECT_FALSE (lines->joinIntoString (" ").containsAnyOf ("\r\n"));
    EXPECT_EQ (label->getTooltip(), text);
}
