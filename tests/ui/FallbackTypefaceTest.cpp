// Text drawn through the fallback typeface that FontFallbackLookAndFeel hands the framework:
// each run of a name by a family that has it, text the default font has exactly as before.

#include "ui/FallbackTypeface.h"
#include "ui/FontFallback.h"
#include "ui/FontFallbackLookAndFeel.h"

#include "support/NameScripts.h"
#include "support/PixelChecks.h"
#include "support/TestPictures.h"
#include "support/MissingNeed.h"

#include <gtest/gtest.h>

#include <algorithm>

using tovrin::ui::FallbackTypeface;
using tovrin::ui::FontFallback;
using tovrin::ui::FontFallbackLookAndFeel;

namespace
{
// Draws white text left-centred into a transparent 240×24 image, so pictures can be compared pixel
// by pixel. Identical glyphs give identical images, and a changed glyph changes pixels.
juce::Image drawText (const juce::Font& font, const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, 240, 24, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, image.getBounds(), juce::Justification::centredLeft, true);
    return image;
}

// Each case here needs a font with Japanese characters. Without one, the case is reported as a
// missing need instead of failing.
struct FallbackTypefaceTest : ::testing::Test
{
    void SetUp() override
    {
        if (! nuvel::test::japaneseFontInstalled())
            NUVEL_NEED_MISSING ("no installed font has Japanese characters (scripts/install-deps.sh installs fonts-ipafont-gothic)");
    }
};
} // namespace

//==============================================================================
TEST_F (FallbackTypefaceTest, EachRunOfAMixedScriptNameIsDrawnByAFamilyThatHasIt)
{
    // After install, plain juce::Font objects resolve to a FallbackTypeface, which the
    // dynamic_cast below checks.
    FontFallbackLookAndFeel::install();
    const auto names = nuvel::test::mixedScriptNames();

    for (const auto& font : { juce::Font (14.0f), juce::Font (17.0f, juce::Font::bold) })
    {
        auto* typeface = dynamic_cast<FallbackTypeface*> (font.getTypefacePtr().get());
        ASSERT_NE (typeface, nullptr) << "the framework draws without the fallback";
        const auto ownFamily = typeface->getName();

        // Walks each character of the first name. The family chosen must cover it, and the font's
        // own family is chosen for exactly the characters it covers itself.
        for (auto p = names[0].getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            const auto family = typeface->getFamilyDrawing (c);
            EXPECT_TRUE (nuvel::test::familyCovers (family, juce::String::charToString (c))) << family << " drawing U+" << juce::String::toHexString ((int) c);

            // The default font keeps what it has (the Greek); only what it lacks goes elsewhere.
            EXPECT_EQ (family == ownFamily, nuvel::test::familyCovers (ownFamily, juce::String::charToString (c))) << family;
        }

        // Each run draws: a change in either script changes the picture.
        const auto first = drawText (font, names[0]);
        // Each picture differs from the first in one run only. If that run were drawn as identical
        // boxes, the two pictures would match.
        EXPECT_FALSE (nuvel::test::imagesEqual (first, drawText (font, names[1]))) << "the Japanese run shows as boxes";
        EXPECT_FALSE (nuvel::test::imagesEqual (first, drawText (font, names[2]))) << "the Greek run shows as boxes";
    }
}

TEST_F (FallbackTypefaceTest, TextTheDefaultFontHasIsMeasuredAndDrawnAsBefore)
{
    const auto makeFont = [] (bool bold) { return bold ? juce::Font (17.0f, juce::Font::bold) : juce::Font (14.0f); };

    // The faces the framework draws these fonts with when nothing wraps them.
    const juce::Typeface::Ptr ownFaces[] { juce::Font::getDefaultTypefaceForFont (makeFont (false)), juce::Font::getDefaultTypefaceForFont (makeFont (true)) };
    FontFallbackLookAndFeel::install();

    for (size_t i = 0; i < std::size (ownFaces); ++i)
    {
        const auto wrapped = makeFont (i == 1);
        // The unwrapped comparison font is built from the raw face at the same height, so any
        // difference comes from the wrapper alone.
        const auto own = juce::Font (ownFaces[i]).withHeight (wrapped.getHeight());
        ASSERT_NE (dynamic_cast<FallbackTypeface*> (wrapped.getTypefacePtr().get()), nullptr);
        EXPECT_EQ (wrapped.getTypefacePtr()->getName(), ownFaces[i]->getName());
        EXPECT_EQ (wrapped.getTypefacePtr()->getStyle(), ownFaces[i]->getStyle());
        EXPECT_EQ (wrapped.getAscent(), own.getAscent());

        for (const auto& text : { juce::String ("Warm Pad 2 [Ww]"), juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85 Caf\xc3\xa9 \xce\x94\xce\xad\xce\xbb\xcf\x84\xce\xb1 \xe2\x80\x94 \xc3\x97")) })
        {
            juce::Array<int> ownGlyphs, wrappedGlyphs;
            juce::Array<float> ownOffsets, wrappedOffsets;
            // For text the default font covers, the wrapper must return the same glyph numbers and
            // offsets as the raw face and draw the same pixels.
            ownFaces[i]->getGlyphPositions (text, ownGlyphs, ownOffsets);
            wrapped.getTypefacePtr()->getGlyphPositions (text, wrappedGlyphs, wrappedOffsets);
            EXPECT_EQ (wrappedGlyphs, ownGlyphs) << text;
            EXPECT_EQ (wrappedOffsets, ownOffsets) << text;
            EXPECT_TRUE (nuvel::test::imagesEqual (drawText (wrapped, text), drawText (own, text))) << text;
        }
    }
}

TEST_F (FallbackTypefaceTest, InstallingMakesItTheDefaultAgainWheneverSomethingElseTookItsPlace)
{
    // The framework's own default, as a process starts with it: an earlier case of the same
    // process may have installed the fallback already.
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
    const juce::Font before (14.0f);
    EXPECT_EQ (dynamic_cast<FallbackTypeface*> (before.getTypefacePtr().get()), nullptr);

    FontFallbackLookAndFeel::install();
    auto* installed = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_EQ (installed, FontFallbackLookAndFeel::getInstance());
    EXPECT_NE (dynamic_cast<FallbackTypeface*> (juce::Font (14.0f).getTypefacePtr().get()), nullptr);

    // A second install keeps the same installed instance.
    FontFallbackLookAndFeel::install();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);

    // Another default (a host's, or the framework's own after a restart) is replaced again.
    juce::LookAndFeel_V4 other;
    // Replacing the default with another look-and-feel, then clearing the cache, leaves new fonts
    // unwrapped until install restores the same instance.
    juce::Desktop::getInstance().setDefaultLookAndFeel (&other);
    juce::Typeface::clearTypefaceCache();
    EXPECT_EQ (dynamic_cast<FallbackTypeface*> (juce::Font (15.0f).getTypefacePtr().get()), nullptr);
    FontFallbackLookAndFeel::install();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);
    EXPECT_NE (dynamic_cast<FallbackTypeface*> (juce::Font (15.0f).getTypefacePtr().get()), nullptr);
}

TEST_F (FallbackTypefaceTest, CharactersNoInstalledFamilyHasKeepTheDefaultFontsBox)
{
    FontFallbackLookAndFeel::install();
    auto* typeface = dynamic_cast<FallbackTypeface*> (juce::Font (14.0f).getTypefacePtr().get());
    ASSERT_NE (typeface, nullptr);

    // Unassigned and private-use characters, next to a Japanese one that is found.
    for (const juce::juce_wchar c : { (juce::juce_wchar) 0xffff, (juce::juce_wchar) 0x10fffd, (juce::juce_wchar) 0x0378 })
        EXPECT_EQ (typeface->getFamilyDrawing (c), typeface->getName()) << juce::String::toHexString ((int) c);

    // One unfound character is followed by a Japanese name. There is one glyph per character and
    // one more offset than characters, and every offset strictly grows, so even the unfound
    // character takes width. The last offset must match getStringWidth.
    const auto text = juce::String::charToString (0x0378) + nuvel::test::japaneseSoundNames()[0];
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions (text, glyphs, offsets);
    EXPECT_EQ (glyphs.size(), text.length());
    EXPECT_EQ (offsets.size(), text.length() + 1);

    for (int i = 1; i < offsets.size(); ++i)
        EXPECT_GT (offsets[i], offsets[i - 1]) << i;

    EXPECT_NEAR (offsets.getLast(), typeface->getStringWidth (text), 1.0e-4f);
}

//==============================================================================
namespace
{
/** Two Korean preset names of one length that differ in their last word only. */
const juce::String koreanNames[] { juce::String (juce::CharPointer_UTF8 ("\xeb\x94\xb0\xeb\x9c\xbb\xed\x95\x9c \xeb\xb2\xa0\xec\x9d\xb4\xec\x8a\xa4")),
                                   juce::String (juce::CharPointer_UTF8 ("\xeb\x94\xb0\xeb\x9c\xbb\xed\x95\x9c \xeb\xa6\xac\xeb\x93\x9c\xec\x9d\x8c")) };

/** An installed font collection (.ttc) with Korean characters, as fonts-noto-cjk ships them. */
juce::File findKoreanFontCollection()
{
    // Asks fontconfig only for the file path of each font whose character set has the searched
    // character, and keeps the first file ending in .ttc. It returns an empty File when fontconfig
    // cannot start or nothing matches, and every fontconfig object made here is destroyed before
    // returning.
    if (FcInit() != FcTrue)
        return {};

    auto* pattern = FcPatternCreate();
    auto* charset = FcCharSetCreate();
    FcCharSetAddChar (charset, 0xd55c);
    FcPatternAddCharSet (pattern, FC_CHARSET, charset);
    auto* properties = FcObjectSetBuild (FC_FILE, nullptr);
    auto* fonts = FcFontList (nullptr, pattern, properties);
    juce::File found;

    // The found == juce::File() condition stops the loop at the first collection.
    for (int i = 0; fonts != nullptr && i < fonts->nfont && found == juce::File(); ++i)
    {
        FcChar8* path = nullptr;

        if (FcPatternGetString (fonts->fonts[i], FC_FILE, 0, &path) == FcResultMatch)
            if (const juce::File file (juce::String::fromUTF8 (reinterpret_cast<const char*> (path))); file.hasFileExtension ("ttc"))
                found = file;
    }

    if (fonts != nullptr)
        FcFontSetDestroy (fonts);

    FcObjectSetDestroy (properties);
    FcCharSetDestroy (charset);
    FcPatternDestroy (pattern);
    return found;
}

/** While it lives, fontconfig knows one font file only (linked into a folder of its own), as
    on a system whose only font with the characters is that collection. */
class OnlyThisFontInstalled final
{
public:
    explicit OnlyThisFontInstalled (const juce::File& font)
    {
        folder.createDirectory();
        // The font is linked, not copied, into a folder of its own, so the new configuration sees
        // that one file only.
        font.createSymbolicLink (folder.getChildFile (font.getFileName()), true);
        previous = FcConfigGetCurrent();
        // A reference is taken on the previous configuration so it survives being replaced and can
        // be restored in the destructor.
        FcConfigReference (previous);

        // As FONTCONFIG_FILE would name it: the folder, and a cache of its own.
        const auto text = "<fontconfig><dir>" + folder.getFullPathName() + "</dir><cachedir>" + folder.getChildFile ("cache").getFullPathName()
                        + "</cachedir></fontconfig>";
        auto* config = FcConfigCreate();
        // The configuration text names the folder and a cache folder inside it, so the font is
        // indexed in a cache of this configuration's own.
        FcConfigParseAndLoadFromMemory (config, reinterpret_cast<const FcChar8*> (text.toRawUTF8()), FcTrue);
        FcConfigBuildFonts (config);
        FcConfigSetCurrent (config);
        FcConfigDestroy (config);
    }

    ~OnlyThisFontInstalled()
    {
        // Puts the previous configuration back, drops the reference taken in the constructor, and
        // removes the folder along with its link.
        FcConfigSetCurrent (previous);
        FcConfigDestroy (previous);
        folder.deleteRecursively();
    }

private:
    // The temporary file serves only to provide a unique path. It must be declared before folder,
    // which is initialised from it.
    juce::TemporaryFile folderName;
    juce::File folder { folderName.getFile() };
    FcConfig* previous = nullptr;

    JUCE_DECLARE_NON_COPYABLE (OnlyThisFontInstalled)
};
} // namespace

TEST (FallbackTypefaceCollectionTest, AKoreanNameIsDrawnWhenItsOnlyFontIsAFaceOfAFontCollection)
{
    const auto collection = findKoreanFontCollection();

    if (collection == juce::File())
        NUVEL_NEED_MISSING ("no installed font collection has Korean characters (scripts/install-deps.sh installs fonts-noto-cjk)");

    // While this object lives, the collection is the only installed font with the characters, so
    // whatever covers the name must come from it.
    const OnlyThisFontInstalled onlyCollection (collection);
    const auto faces = FontFallback::findCoveringFaces (koreanNames[0]);
    ASSERT_FALSE (faces.empty()) << "fontconfig does not offer " << collection.getFullPathName();
    EXPECT_EQ (faces.front().file.getFileName(), collection.getFileName());

    for (const auto bold : { false, true })
    {
        const auto plain = juce::Font (15.0f, bold ? juce::Font::bold : juce::Font::plain);
        const juce::Typeface::Ptr ownFace = juce::Font::getDefaultTypefaceForFont (plain);
        // If the default face already covered the name, the fallback would never be needed, so the
        // case would show nothing.
        ASSERT_FALSE (nuvel::test::familyCovers (ownFace->getName(), koreanNames[0])) << ownFace->getName() << " has Korean characters: nothing to show here";

        // The own face is wrapped directly rather than through install, so the test uses exactly
        // the face it checked.
        const juce::Typeface::Ptr fallback = new FallbackTypeface (ownFace);
        const auto family = dynamic_cast<FallbackTypeface&> (*fallback).getFamilyDrawing (0xd55c);
        EXPECT_NE (family, ownFace->getName()) << "the Korean characters stay with the default font";
        const auto fromCollection = FontFallback::findCoveringFaces (koreanNames[0], bold);
        // The family picked for the character must be one that findCoveringFaces offers from the
        // collection file, in the same weight.
        EXPECT_TRUE (std::any_of (fromCollection.begin(), fromCollection.end(), [&] (const auto& f) { return f.family == family && f.file.getFileName() == collection.getFileName(); })) << family;

        // Drawn as characters: a different word paints different pixels; boxes would not.
        const auto font = juce::Font (fallback).withHeight (plain.getHeight());
        const auto first = drawText (font, koreanNames[0]);
        EXPECT_FALSE (nuvel::test::imagesEqual (first, drawText (font, koreanNames[1]))) << "the Korean name shows as boxes";
        // The picture is saved for inspection, and the check only requires that the file was
        // written.
        EXPECT_TRUE (nuvel::test::saveTestPicture (first, bold ? "korean-name-from-collection-bold.png" : "korean-name-from-collection.png").existsAsFile());
    }
}
