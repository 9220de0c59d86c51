#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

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

    /** An installed face: its family, and where it is (a font collection holds several). */
    struct Face
    {
        juce::String family;
        juce::File file;
        int index = 0;
        /** Whether the framework knows the family by name; it does not know the faces of font
            collections (.ttc), which are read from their file instead. */
        bool knownToFramework = false;
    };

    /** The installed faces that have every character of the text in outlines, one a family,
        the one the desktop would choose for a sans-serif text (a bold one where bold is asked
        for) first; empty when no installed face has them all.
    */
    [[nodiscard]] static std::vector<Face> findCoveringFaces (const juce::String& text, bool bold = false);

    /** The families of findCoveringFaces, in its order. */
    [[nodiscard]] static juce::StringArray findCoveringFamilies (const juce::String& text);

    FontFallback() = delete;
};

} // namespace tovrin::ui
