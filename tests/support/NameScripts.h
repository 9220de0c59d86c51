#pragma once

#include "support/PixelChecks.h"
#include "support/TestPictures.h"
#include "ui/FontFallback.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <string>

namespace nuvel::test
{
//==============================================================================
// Names in scripts the default font (DejaVu Sans) lacks. The framework draws every character a
// face lacks as the same empty box, so two names that differ only in such characters paint the
// same pixels exactly when those characters show as boxes.

/** A preset name no installed family covers whole (the Japanese IPA fonts lack accented Greek,
    DejaVu lacks Japanese); the second differs from it in its Japanese run only, the third in
    its Greek run only. */
inline juce::StringArray mixedScriptNames()
{
    return { juce::String (juce::CharPointer_UTF8 ("\xe5\xa4\x9c\xe3\x81\xae\xe6\x97\x8b\xe5\xbe\x8b \xce\x94\xce\xad\xce\xbb\xcf\x84\xce\xb1")),
             juce::String (juce::CharPointer_UTF8 ("\xe6\x9c\x9d\xe3\x81\xae\xe6\x97\x8b\xe5\xbe\x8b \xce\x94\xce\xad\xce\xbb\xcf\x84\xce\xb1")),
             juce::String (juce::CharPointer_UTF8 ("\xe5\xa4\x9c\xe3\x81\xae\xe6\x97\x8b\xe5\xbe\x8b \xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1")) };
}

/** Base names of two sounds that differ in their first (Japanese) character only. */
inline juce::StringArray japaneseSoundNames()
{
    return { juce::String (juce::CharPointer_UTF8 ("\xe9\x90\x98\xe3\x81\xae\xe9\x9f\xb3_normal")),
             juce::String (juce::CharPointer_UTF8 ("\xe9\x88\xb4\xe3\x81\xae\xe9\x9f\xb3_normal")) };
}

/** The folder path of the sounds below the sounds folder: a Japanese package, as a user's own. */
inline juce::String japaneseSoundFolder()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe5\x92\x8c\xe9\xa2\xa8")) + "/Bell/Normal";
}

/** Whether an installed family has Japanese characters (scripts/install-deps.sh installs
    fonts-ipafont-gothic); the checks below need one. */
inline bool japaneseFontInstalled()
{
    return ! tovrin::ui::FontFallback::findCoveringFamilies (japaneseSoundNames()[0].substring (0, 3)).isEmpty();
}

/** Whether a face of the installed family has every character of the text that needs a glyph,
    as fontconfig lists them. */
inline bool familyCovers (const juce::String& family, const juce::String& text)
{
    auto* needed = FcCharSetCreate();

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); tovrin::ui::FontFallback::needsGlyph (c))
            FcCharSetAddChar (needed, (FcChar32) c);

    bool covered = FcCharSetCount (needed) == 0;

    if (! covered && family.isNotEmpty() && FcInit() == FcTrue)
    {
        auto* pattern = FcPatternCreate();
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8()));
        auto* objects = FcObjectSetBuild (FC_FAMILY, FC_CHARSET, nullptr);

        if (auto* faces = FcFontList (nullptr, pattern, objects))
        {
            for (int i = 0; i < faces->nfont && ! covered; ++i)
            {
                FcCharSet* has = nullptr;
                covered = FcPatternGetCharSet (faces->fonts[i], FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetIsSubset (needed, has);
            }

            FcFontSetDestroy (faces);
        }

        FcObjectSetDestroy (objects);
        FcPatternDestroy (pattern);
    }

    FcCharSetDestroy (needed);
    return covered;
}

/** The first Label below root that shows exactly this text, or null. */
inline juce::Label* findLabelShowing (juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
            return label;

        if (auto* found = findLabelShowing (*child, text))
            return found;
    }

    return nullptr;
}

/** A picture of the component as it shows now; an empty image (and a failure) for null. */
inline juce::Image pictureOf (juce::Component* component, const std::string& place)
{
    EXPECT_NE (component, nullptr) << place;
    return component != nullptr ? component->createComponentSnapshot (component->getLocalBounds()) : juce::Image();
}

//==============================================================================
/** Pictures of places, each taken once per name, in the order of the names. */
class NamePictures final
{
public:
    explicit NamePictures (juce::StringArray namesShown)
        : names (std::move (namesShown))
    {
    }

    void add (const std::string& place, const juce::Image& picture) { pictures[place].push_back (picture); }

    /** Every place drew each name differently from the first: none shows a run as boxes. The
        first name's pictures are kept for review as names-<prefix>-<place>.png. */
    void expectEveryNameDrawn (const juce::String& prefix) const
    {
        for (const auto& [place, shots] : pictures)
        {
            ASSERT_EQ ((int) shots.size(), names.size()) << place;
            ASSERT_FALSE (shots.empty()) << place;
            ASSERT_TRUE (shots.front().isValid()) << place;

            for (int i = 1; i < names.size(); ++i)
                EXPECT_FALSE (imagesEqual (shots.front(), shots[(size_t) i]))
                    << place << " draws \"" << names[0] << "\" and \"" << names[i] << "\" alike: the characters they differ in show as boxes";

            EXPECT_TRUE (saveTestPicture (shots.front(), "names-" + prefix + "-" + juce::String (place) + ".png").existsAsFile());
        }
    }

private:
    juce::StringArray names;
    std::map<std::string, std::vector<juce::Image>> pictures;
};

} // namespace nuvel::test
