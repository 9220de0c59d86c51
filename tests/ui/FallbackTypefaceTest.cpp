// Text drawn through the fallback typeface that FontFallbackLookAndFeel hands the framework:
// each run of a name by a family that has it, text the default font has exactly as before.

#include "ui/FallbackTypeface.h"
#include "ui/FontFallback.h"
#include "ui/FontFallbackLookAndFeel.h"

#include "support/NameScripts.h"
#include "support/PixelChecks.h"

#include <gtest/gtest.h>

using tovrin::ui::FallbackTypeface;
using tovrin::ui::FontFallback;
using tovrin::ui::FontFallbackLookAndFeel;

namespace
{
juce::Image drawText (const juce::Font& font, const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, 240, 24, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, image.getBounds(), juce::Justification::centredLeft, true);
    return image;
}

struct FallbackTypefaceTest : ::testing::Test
{
    void SetUp() override
    {
        if (! nuvel::test::japaneseFontInstalled())
            GTEST_SKIP() << "no installed font has Japanese characters (scripts/install-deps.sh installs fonts-ipafont-gothic)";
    }
};
} // namespace

//==============================================================================
TEST_F (FallbackTypefaceTest, EachRunOfAMixedScriptNameIsDrawnByAFamilyThatHasIt)
{
    FontFallbackLookAndFeel::install();
    const auto names = nuvel::test::mixedScriptNames();

    for (const auto& font : { juce::Font (14.0f), juce::Font (17.0f, juce::Font::bold) })
    {
        auto* typeface = dynamic_cast<FallbackTypeface*> (font.getTypefacePtr().get());
        ASSERT_NE (typeface, nullptr) << "the framework draws without the fallback";
        const auto ownFamily = typeface->getName();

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
        const auto own = juce::Font (ownFaces[i]).withHeight (wrapped.getHeight());
        ASSERT_NE (dynamic_cast<FallbackTypeface*> (wrapped.getTypefacePtr().get()), nullptr);
        EXPECT_EQ (wrapped.getTypefacePtr()->getName(), ownFaces[i]->getName());
        EXPECT_EQ (wrapped.getTypefacePtr()->getStyle(), ownFaces[i]->getStyle());
        EXPECT_EQ (wrapped.getAscent(), own.getAscent());

        for (const auto& text : { juce::String ("Warm Pad 2 [Ww]"), juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85 Caf\xc3\xa9 \xce\x94\xce\xad\xce\xbb\xcf\x84\xce\xb1 \xe2\x80\x94 \xc3\x97")) })
        {
            juce::Array<int> ownGlyphs, wrappedGlyphs;
            juce::Array<float> ownOffsets, wrappedOffsets;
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
    const juce::Font before (14.0f);
    EXPECT_EQ (dynamic_cast<FallbackTypeface*> (before.getTypefacePtr().get()), nullptr);

    FontFallbackLookAndFeel::install();
    auto* installed = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_EQ (installed, FontFallbackLookAndFeel::getInstance());
    EXPECT_NE (dynamic_cast<FallbackTypeface*> (juce::Font (14.0f).getTypefacePtr().get()), nullptr);

    FontFallbackLookAndFeel::install();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);

    // Another default (a host's, or the framework's own after a restart) is replaced again.
    juce::LookAndFeel_V4 other;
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
