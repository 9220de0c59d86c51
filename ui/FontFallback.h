#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{
//==============================================================================
/** Asks fontconfig which installed families can draw a text.

    The framework draws every character with one typeface and, on Linux, shows the typeface's
    empty box for a character it lacks, although the system may well have a font with it.
    FallbackTypeface draws such characters with a family found here. Any thread.
*/
class FontFallback final
{
public:
    /** Whether a character needs a glyph at all: blanks and control characters draw nothing in
        any typeface. */
    [[nodiscard]] static bool needsGlyph (juce::juce_wchar character);

    /** The families the framework can draw with that have every character of the text in
        outlines, the one the desktop would choose for a sans-serif text first; empty when no
        installed family has them all.
    */
    [[nodiscard]] static juce::StringArray findCoveringFamilies (const juce::String& text);

    FontFallback() = delete;
};

} // namespace tovrin::ui
