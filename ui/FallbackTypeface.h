#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace tovrin::ui
{
//==============================================================================
/** A typeface that draws each character with a face that has it.

    On Linux the framework draws a whole text with one typeface and shows that face's empty box
    for every character it lacks, so a name that mixes scripts no single installed family covers
    (Japanese and accented Greek, say) cannot be drawn by choosing one family for it. This
    typeface wraps the one the framework chose for a font: characters that face has are drawn
    by it, exactly as before; each other character is drawn by an installed family that has it
    (fontconfig is asked only about a character none of the faces found so far has; the answer
    is remembered), at the same height and in the same style where the family has that style. Text is measured and drawn in runs of one face,
    so every control that draws through juce::Font (labels, buttons, text editors, combo boxes,
    lists, message boxes, tooltips) shows such names without code of its own.

    Glyph numbers carry the face they belong to: the wrapped face's numbers unchanged, another
    face's with its place in the list in the top byte. Any thread.
*/
class FallbackTypeface final : public juce::Typeface
{
public:
    /** Wraps the typeface the framework chose for a font; its name, style and metrics are this
        typeface's. */
    explicit FallbackTypeface (juce::Typeface::Ptr ownFace);

    //==============================================================================
    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;
    bool isHinted() const override;

    //==============================================================================
    /** The family that draws the character: the wrapped face's for characters it has (and for
        those no installed family has), else the family found for it. */
    [[nodiscard]] juce::String getFamilyDrawing (juce::juce_wchar character);

private:
    struct Run
    {
        juce::Typeface::Ptr face;
        int faceIndex = 0;
        juce::String text;
    };

    struct Glyph
    {
        juce::Path outline;
        float advance = 0.0f;
    };

    /** A face and the glyph it draws for a character it lacks (found on first use). */
    struct Face
    {
        juce::Typeface::Ptr typeface;
        Glyph missingGlyph {};
        bool missingGlyphKnown = false;
    };

    [[nodiscard]] std::vector<Run> splitIntoRuns (const juce::String& text);
    /** The index into faces of the face that draws the character (0: the wrapped one). */
    [[nodiscard]] int faceIndexFor (juce::juce_wchar character);
    [[nodiscard]] int findFaceFor (juce::juce_wchar character);
    [[nodiscard]] juce::Typeface::Ptr faceAt (int index);

    [[nodiscard]] static bool hasGlyph (Face& face, juce::juce_wchar character);

    const juce::Typeface::Ptr ownFace;
    juce::CriticalSection lock;
    std::vector<Face> faces;
    std::map<juce::juce_wchar, int> faceOfCharacter;
    /** Set while a character is being looked up: a face that asks the framework's fallback face
        for it may come back here. */
    bool lookingUp = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};

} // namespace tovrin::ui
