#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tovrin::ui
{
//==============================================================================
/** Fits texts into a width for painting: wrapped at sensible places, and where the lines a
    place can hold are not enough, shortened in the middle so that both ends stay readable
    (the end of a path names the file).
*/
class TextFitting final
{
public:
    TextFitting() = delete;

    /** Breaks a text into lines no wider than width: after a blank, a hyphen or a path separator
        where there is one, else inside a word, so that every character is shown.
    */
    [[nodiscard]] static juce::StringArray wrapToWidth (const juce::String& text, const juce::Font& font, float width);

    /** The text as wrapToWidth breaks it, when that takes at most maxLines lines; otherwise the
        text with as much of its middle replaced by an ellipsis as it takes to fit them.
    */
    [[nodiscard]] static juce::StringArray fitLines (const juce::String& text, const juce::Font& font, float width, int maxLines);
};

} // namespace tovrin::ui
