#include "ui/FallbackTypeface.h"

#include "ui/FontFallback.h"
#include "ui/FontFileTypeface.h"
#include "engine/system/AsciiText.h"

#include <algorithm>
#include <limits>

namespace tovrin::ui
{

namespace
{
    /** Glyph numbers of the wrapped face stay below this; the top byte names another face. */
    constexpr int faceShift = 24;
    constexpr int glyphMask = (1 << faceShift) - 1;
    /** Faces a typeface adds at most: what the top byte of a positive glyph number can name. */
    constexpr size_t maxFaces = 64;

    bool isPlainAscii (const juce::String& text)
    {
        return juce::CharPointer_ASCII::isValidString (text.toRawUTF8(), std::numeric_limits<int>::max());
    }

    int encodeGlyph (int faceIndex, int glyph)
    {
        if (faceIndex == 0)
            return glyph;

        // A face that handed back a glyph of another fallback typeface: nothing to draw here.
        if (glyph < 0 || glyph > glyphMask)
            return -1;

        return (faceIndex << faceShift) | glyph;
    }
} // namespace

//==============================================================================
FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr face)
    : juce::Typeface (face->getName(), face->getStyle())
    , ownFace (std::move (face))
{
    faces.push_back ({ ownFace });
}

float FallbackTypeface::getAscent() const
{
    return ownFace->getAscent();
}

float FallbackTypeface::getDescent() const
{
    return ownFace->getDescent();
}

float FallbackTypeface::getHeightToPointsFactor() const
{
    return ownFace->getHeightToPointsFactor();
}

bool FallbackTypeface::isHinted() const
{
    return ownFace->isHinted();
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    if (isPlainAscii (text))
        return ownFace->getStringWidth (text);

    float width = 0.0f;

    for (const auto& run : splitIntoRuns (text))
        width += run.face->getStringWidth (run.text);

    return width;
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    if (isPlainAscii (text))
    {
        ownFace->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    xOffsets.add (0.0f);
    float x = 0.0f;

    for (const auto& run : splitIntoRuns (text))
    {
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        run.face->getGlyphPositions (run.text, runGlyphs, runOffsets);

        for (int i = 0; i < runGlyphs.size() && i + 1 < runOffsets.size(); ++i)
        {
            glyphs.add (encodeGlyph (run.faceIndex, runGlyphs.getUnchecked (i)));
            xOffsets.add (x + runOffsets.getUnchecked (i + 1));
        }

        if (! runOffsets.isEmpty())
            x += runOffsets.getLast();
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    if (glyphNumber < 0)
        return false;

    if (const auto face = faceAt (glyphNumber >> faceShift))
        return face->getOutlineForGlyph (glyphNumber & glyphMask, path);

    return false;
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    if (glyphNumber < 0)
        return nullptr;

    if (const auto face = faceAt (glyphNumber >> faceShift))
        return face->getEdgeTableForGlyph (glyphNumber & glyphMask, transform, fontHeight);

    return nullptr;
}

juce::String FallbackTypeface::getFamilyDrawing (juce::juce_wchar character)
{
    return faceAt (faceIndexFor (character))->getName();
}

//==============================================================================
std::vector<FallbackTypeface::Run> FallbackTypeface::splitIntoRuns (const juce::String& text)
{
    std::vector<Run> runs;
    auto runStart = text.getCharPointer();

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto here = p;
        const auto index = faceIndexFor (p.getAndAdvance());

        if (runs.empty() || runs.back().faceIndex != index)
        {
            if (! runs.empty())
                runs.back().text = juce::String (runStart, here);

            runs.push_back ({ faceAt (index), index, {} });
            runStart = here;
        }
    }

    if (! runs.empty())
        runs.back().text = juce::String (runStart, text.getCharPointer().findTerminatingNull());

    return runs;
}

int FallbackTypeface::faceIndexFor (juce::juce_wchar character)
{
    if (character < 0x80)
        return 0;

    const juce::ScopedLock held (lock);

    if (const auto found = faceOfCharacter.find (character); found != faceOfCharacter.end())
        return found->second;

    if (lookingUp)
        return 0;

    const juce::ScopedValueSetter<bool> busy (lookingUp, true);
    const auto index = findFaceFor (character);
    faceOfCharacter.emplace (character, index);
    return index;
}

int FallbackTypeface::findFaceFor (juce::juce_wchar character)
{
    for (size_t i = 0; i < faces.size(); ++i)
        if (hasGlyph (faces[i], character))
            return (int) i;

    // fontconfig is not asked about blanks (it lists them for no family): one that the faces
    // found so far lack stays with the own face.
    if (faces.size() >= maxFaces || ! FontFallback::needsGlyph (character))
        return 0;

    const auto bold = AsciiText::containsIgnoreCase (ownFace->getStyle(), "Bold");

    for (const auto& found : FontFallback::findCoveringFaces (juce::String::charToString (character), bold))
    {
        const auto known = std::any_of (faces.begin(), faces.end(), [&] (const Face& f) { return f.typeface->getName() == found.family; });

        if (known)
            continue;

        // Straight from the system, not through the framework's cache: that would wrap it again.
        // A face the framework does not list (one of a font collection) is read from its file.
        Face face { found.knownToFramework ? juce::Typeface::createSystemTypefaceFor (juce::Font (found.family, ownFace->getStyle(), 10.0f))
                                           : FontFileTypeface::create (found.file, found.index) };

        if (face.typeface != nullptr && hasGlyph (face, character))
        {
            faces.push_back (std::move (face));
            return (int) faces.size() - 1;
        }
    }

    return 0;
}

juce::Typeface::Ptr FallbackTypeface::faceAt (int index)
{
    if (index == 0)
        return ownFace;

    const juce::ScopedLock held (lock);
    return juce::isPositiveAndBelow (index, (int) faces.size()) ? faces[(size_t) index].typeface : nullptr;
}

bool FallbackTypeface::hasGlyph (Face& face, juce::juce_wchar character)
{
    const auto glyphOf = [&face] (juce::juce_wchar c, Glyph& glyph) {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.typeface->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

        // A glyph another fallback typeface handed back is none of this face's.
        if (glyphs.size() != 1 || offsets.size() != 2 || glyphs.getUnchecked (0) <= 0 || glyphs.getUnchecked (0) > glyphMask)
            return false;

        glyph.advance = offsets.getUnchecked (1);
        return face.typeface->getOutlineForGlyph (glyphs.getUnchecked (0), glyph.outline);
    };

    // No family has a glyph for this non-character: what a face draws for it is what it draws
    // for every character it lacks.
    if (! face.missingGlyphKnown)
    {
        glyphOf (0xffff, face.missingGlyph);
        face.missingGlyphKnown = true;
    }

    Glyph glyph;
    return glyphOf (character, glyph) && (glyph.outline != face.missingGlyph.outline || glyph.advance != face.missingGlyph.advance);
}

} // namespace tovrin::ui
