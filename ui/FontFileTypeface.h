#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace tovrin::ui
{
//==============================================================================
/** A typeface read straight from one face of a font file, a face of a collection (.ttc)
    included.

    On Linux the framework knows only the faces of files it finds by their extension (.ttf,
    .otf, .pfb, .pcf), so the faces of a font collection, as Debian's CJK fonts come, are
    never offered to it although fontconfig lists them. This loads the face fontconfig names
    (file and index) with FreeType, as the framework loads its own, and hands out its outlines
    one character at a time. Any thread.
*/
class FontFileTypeface final : public juce::CustomTypeface
{
public:
    /** Null when the file holds no scalable face at that index. */
    [[nodiscard]] static juce::Typeface::Ptr create (const juce::File& file, int faceIndex);

    ~FontFileTypeface() override;

protected:
    bool loadGlyphIfPossible (juce::juce_wchar character) override;

private:
    struct Face;

    explicit FontFileTypeface (std::unique_ptr<Face> face);

    std::unique_ptr<Face> face;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FontFileTypeface)
};

} // namespace tovrin::ui
