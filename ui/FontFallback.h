#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{
//==============================================================================
/** Finds an installed font for text the default font cannot show.

    The framework draws every character with one typeface and, on Linux, shows the typeface's
    empty box for a character it lacks: a preset named in Japanese would read as a row of boxes
    although the system has a font with those characters. Where names from outside are drawn,
    the font passes through here: text the font's own typeface covers keeps the font, other
    text gets the same height and style in an installed family (asked of fontconfig) that has
    every character of it. Answers are remembered, so painting asks fontconfig only once per
    text. Any thread.
*/
class FontFallback final
{
public:
    /** The font to draw the text with: the font itself when its typeface has every character
        of the text (blanks and control characters aside) or no installed family has them all,
        else the same height and style in a family that has them.
    */
    [[nodiscard]] static juce::Font forText (const juce::String& text, const juce::Font& font);

    /** Whether the installed family has a glyph for every character of the text. */
    [[nodiscard]] static bool familyCovers (const juce::String& family, const juce::String& text);

    /** A family the framework can draw with that has every character of the text; empty when
        no installed family has them all.
    */
    [[nodiscard]] static juce::String findCoveringFamily (const juce::String& text);

    FontFallback() = delete;
};

} // namespace tovrin::ui
