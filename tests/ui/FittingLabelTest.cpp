#include "ui/FittingLabel.h"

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
