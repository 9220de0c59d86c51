/*
 * Loads one face of a font file with a FreeType library of its own and feeds the framework's
 * custom typeface with glyph outlines as characters are asked for. create keeps only a scalable
 * face whose ascender-to-descender span is positive, picks a Unicode charmap or else the first
 * one, and hands the library and face to the typeface, whose constructor records family, style and
 * the ascent's share of that span. Each loadGlyphIfPossible call loads one unscaled outline under
 * the typeface's lock, converts it through OutlineToPath into a path in which the span measures 1,
 * and adds it with its advance in the same units.
 */
#include "ui/FontFileTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace tovrin::ui
{

namespace
{
    /** An outline in font units turned into a path whose ascent plus descent is 1, as the
        framework's own typefaces measure theirs. */
    struct OutlineToPath
    {
        juce::Path path;
        // Set by the caller to 1 / (ascender - descender); left at 1 the path would stay in font
        // units.
        float scale = 1.0f;
        // True while a contour has been started and not yet closed; moveTo closes the previous
        // one, and the caller must close the last.
        bool open = false;

        // FreeType's y axis points up and the path's down, hence the negation: with ascender 800,
        // descender -200 and scale 1/1000, the point (500, 800) becomes (0.5, -0.8), above a
        // baseline at y = 0.
        juce::Point<float> point (const FT_Vector* v) const { return { scale * (float) v->x, -scale * (float) v->y }; }

        static int moveTo (const FT_Vector* to, void* user)
        {
            // user is the OutlineToPath handed to FT_Outline_Decompose; each callback returns 0 so
            // decomposition goes on.
            auto& self = *static_cast<OutlineToPath*> (user);

            if (self.open)
                self.path.closeSubPath();

            self.path.startNewSubPath (self.point (to));
            self.open = true;
            return 0;
        }

        static int lineTo (const FT_Vector* to, void* user)
        {
            auto& self = *static_cast<OutlineToPath*> (user);
            self.path.lineTo (self.point (to));
            return 0;
        }

        static int conicTo (const FT_Vector* control, const FT_Vector* to, void* user)
        {
            auto& self = *static_cast<OutlineToPath*> (user);
            // A conic segment of a FreeType outline is a quadratic Bezier.
            self.path.quadraticTo (self.point (control), self.point (to));
            return 0;
        }

        static int cubicTo (const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
        {
            auto& self = *static_cast<OutlineToPath*> (user);
            self.path.cubicTo (self.point (control1), self.point (control2), self.point (to));
            return 0;
        }
    };
} // namespace

//==============================================================================
struct FontFileTypeface::Face
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // The face is released before the library that made it.
    ~Face()
    {
        if (face != nullptr)
            FT_Done_Face (face);

        if (library != nullptr)
            FT_Done_FreeType (library);
    }
};

juce::Typeface::Ptr FontFileTypeface::create (const juce::File& file, int faceIndex)
{
    // Held in a unique_ptr so every early return below frees whatever was created so far.
    auto face = std::make_unique<Face>();

    // A library of its own: FreeType's objects are not shared between threads, and the
    // framework's library is out of reach.
    if (FT_Init_FreeType (&face->library) != 0
        || FT_New_Face (face->library, file.getFullPathName().toRawUTF8(), (FT_Long) faceIndex, &face->face) != 0
        || (face->face->face_flags & FT_FACE_FLAG_SCALABLE) == 0
        || face->face->ascender - face->face->descender <= 0)
        return nullptr;

    // Without a Unicode charmap the first one is used, and character codes go to it unchanged.
    if (FT_Select_Charmap (face->face, FT_ENCODING_UNICODE) != 0 && face->face->num_charmaps > 0)
        FT_Set_Charmap (face->face, face->face->charmaps[0]);

    return new FontFileTypeface (std::move (face));
}

FontFileTypeface::FontFileTypeface (std::unique_ptr<Face> faceToUse)
    : face (std::move (faceToUse))
{
    const auto* f = face->face;
    // The ascent is a fraction of the span: 800 / (800 + 200) gives 0.8.
    setCharacteristics (juce::String::fromUTF8 (f->family_name != nullptr ? f->family_name : ""),
                        juce::String::fromUTF8 (f->style_name != nullptr ? f->style_name : ""),
                        (float) f->ascender / (float) (f->ascender - f->descender),
                        L' ');
}

FontFileTypeface::~FontFileTypeface() = default;

bool FontFileTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    // The face's single glyph slot is shared by every load, so loads of different characters must
    // not overlap.
    const juce::ScopedLock held (lock);
    auto* f = face->face;
    const auto glyphIndex = FT_Get_Char_Index (f, (FT_ULong) character);

    // The face's own "missing" glyph is no glyph of this character.
    if (glyphIndex == 0 && character != L' ')
        return false;

    // Unscaled and unhinted, so coordinates stay in the font units the span was measured in; a
    // bitmap-only glyph fails the format check.
    if (FT_Load_Glyph (f, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
        || f->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;

    OutlineToPath outline;
    outline.scale = 1.0f / (float) (f->ascender - f->descender);
    // The two trailing zeros are shift and delta, leaving coordinates as they are.
    const FT_Outline_Funcs funcs { &OutlineToPath::moveTo, &OutlineToPath::lineTo, &OutlineToPath::conicTo, &OutlineToPath::cubicTo, 0, 0 };

    if (FT_Outline_Decompose (&f->glyph->outline, &funcs, &outline) != 0)
        return false;

    // moveTo only closes the contour before it, so the last one is closed here.
    if (outline.open)
        outline.path.closeSubPath();

    // The advance scales like the outline: horiAdvance 600 over a span of 1000 gives 0.6.
    addGlyph (character, outline.path, (float) f->glyph->metrics.horiAdvance * outline.scale);
    return true;
}

} // namespace tovrin::ui
