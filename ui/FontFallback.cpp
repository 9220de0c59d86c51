#include "ui/FontFallback.h"
#include "engine/system/AsciiText.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

namespace tovrin::ui
{

namespace
{
    struct CharSetDeleter
    {
        void operator() (FcCharSet* set) const { FcCharSetDestroy (set); }
    };
    struct PatternDeleter
    {
        void operator() (FcPattern* pattern) const { FcPatternDestroy (pattern); }
    };
    struct FontSetDeleter
    {
        void operator() (FcFontSet* set) const { FcFontSetDestroy (set); }
    };

    using CharSet = std::unique_ptr<FcCharSet, CharSetDeleter>;
    using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
    using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;

    CharSet charactersOf (const juce::String& text)
    {
        CharSet set (FcCharSetCreate());

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (FontFallback::needsGlyph (c))
                FcCharSetAddChar (set.get(), (FcChar32) c);
        }

        return set;
    }

    bool coversAll (FcPattern* font, const FcCharSet* needed)
    {
        FcCharSet* has = nullptr;
        return FcPatternGetCharSet (font, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetIsSubset (needed, has);
    }

    /** The framework draws outlines only: a bitmap face (colour emoji, say) would draw nothing. */
    bool hasOutlines (FcPattern* font)
    {
        FcBool outline = FcFalse;
        return FcPatternGetBool (font, FC_OUTLINE, 0, &outline) == FcResultMatch && outline == FcTrue;
    }

    /** The font's family as the framework knows it (fontconfig may list a translated name
        first), or its first family name when the framework knows none of its names.
    */
    juce::String familyOf (FcPattern* font, bool& knownToFramework)
    {
        static const auto known = juce::Font::findAllTypefaceNames();
        FcChar8* name = nullptr;
        juce::String first;

        for (int i = 0; FcPatternGetString (font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        {
            const auto family = juce::String::fromUTF8 (reinterpret_cast<const char*> (name));

            if (const auto index = AsciiText::indexOfIgnoreCase (known, family); index >= 0)
            {
                knownToFramework = true;
                return known[index];
            }

            if (first.isEmpty())
                first = family;
        }

        knownToFramework = false;
        return first;
    }

    /** Where the face is: its file, and its place in that file. */
    bool locationOf (FcPattern* font, juce::File& file, int& index)
    {
        FcChar8* path = nullptr;

        if (FcPatternGetString (font, FC_FILE, 0, &path) != FcResultMatch || path == nullptr)
            return false;

        file = juce::File (juce::String::fromUTF8 (reinterpret_cast<const char*> (path)));

        if (FcPatternGetInteger (font, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;

        // Above the face's number fontconfig keeps the named instance of a variable font,
        // which a plain face of the file draws as its default.
        index &= 0xffff;
        return true;
    }

    bool init()
    {
        static const bool ready = FcInit() == FcTrue;
        return ready;
    }
} // namespace

//==============================================================================
bool FontFallback::needsGlyph (juce::juce_wchar c)
{
    return c > 0x20 && ! (c >= 0x7f && c < 0xa0) && ! juce::CharacterFunctions::isWhitespace (c);
}

std::vector<FontFallback::Face> FontFallback::findCoveringFaces (const juce::String& text, bool bold)
{
    const auto needed = charactersOf (text);
    std::vector<Face> faces;

    if (FcCharSetCount (needed.get()) == 0 || ! init())
        return faces;

    // fontconfig's own order for a sans-serif text holding these characters: the family the
    // desktop would choose comes first.
    Pattern pattern (FcNameParse (reinterpret_cast<const FcChar8*> ("sans-serif")));
    FcPatternAddCharSet (pattern.get(), FC_CHARSET, needed.get());

    if (bold)
        FcPatternAddInteger (pattern.get(), FC_WEIGHT, FC_WEIGHT_BOLD);

    FcConfigSubstitute (nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute (pattern.get());

    FcResult result = FcResultNoMatch;
    FontSet sorted (FcFontSort (nullptr, pattern.get(), FcFalse, nullptr, &result));

    if (sorted == nullptr)
        return faces;

    for (int i = 0; i < sorted->nfont; ++i)
    {
        auto* font = sorted->fonts[i];

        if (! hasOutlines (font) || ! coversAll (font, needed.get()))
            continue;

        Face face;
        face.family = familyOf (font, face.knownToFramework);

        if (face.family.isEmpty() || ! locationOf (font, face.file, face.index))
            continue;

        if (std::none_of (faces.begin(), faces.end(), [&] (const Face& f) { return f.family == face.family; }))
            faces.push_back (std::move (face));
    }

    return faces;
}

juce::StringArray FontFallback::findCoveringFamilies (const juce::String& text)
{
    juce::StringArray families;

    for (const auto& face : findCoveringFaces (text))
        families.add (face.family);

    return families;
}

} // namespace tovrin::ui
