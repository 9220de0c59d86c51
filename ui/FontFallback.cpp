#include "ui/FontFallback.h"

#include <fontconfig/fontconfig.h>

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
        first); empty when the framework has none of its names.
    */
    juce::String drawableFamilyOf (FcPattern* font)
    {
        static const auto known = juce::Font::findAllTypefaceNames();
        FcChar8* name = nullptr;

        for (int i = 0; FcPatternGetString (font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        {
            const auto family = juce::String::fromUTF8 (reinterpret_cast<const char*> (name));

            if (known.contains (family, true))
                return known[known.indexOf (family, true)];
        }

        return {};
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

juce::StringArray FontFallback::findCoveringFamilies (const juce::String& text)
{
    const auto needed = charactersOf (text);
    juce::StringArray families;

    if (FcCharSetCount (needed.get()) == 0 || ! init())
        return families;

    // fontconfig's own order for a sans-serif text holding these characters: the family the
    // desktop would choose comes first.
    Pattern pattern (FcNameParse (reinterpret_cast<const FcChar8*> ("sans-serif")));
    FcPatternAddCharSet (pattern.get(), FC_CHARSET, needed.get());
    FcConfigSubstitute (nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute (pattern.get());

    FcResult result = FcResultNoMatch;
    FontSet sorted (FcFontSort (nullptr, pattern.get(), FcFalse, nullptr, &result));

    if (sorted == nullptr)
        return families;

    for (int i = 0; i < sorted->nfont; ++i)
    {
        if (! hasOutlines (sorted->fonts[i]) || ! coversAll (sorted->fonts[i], needed.get()))
            continue;

        if (const auto family = drawableFamilyOf (sorted->fonts[i]); family.isNotEmpty())
            families.addIfNotAlreadyThere (family);
    }

    return families;
}

} // namespace tovrin::ui
