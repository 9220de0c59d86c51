/*
 * Checks getThemeList, getThemeByIndex, the default ColourTheme and applyThemePaletteOverrides
 * against a fixed table. The table covers thirty themes in a set order with their names, fonts and
 * flags, exact colours for a few sample rows, and the clamping of an out-of-range index into the
 * list. It also checks an override pass that fills only the first thirty entries of an array with
 * the listed themes and leaves any later entries as they were.
 */
#include <gtest/gtest.h>

#include "ui/ColourTheme.h"

using namespace tovrin::ui;

TEST (ColourThemeTest, ListHoldsThirtyThemesInTheirFixedOrder)
{
    const auto themes = getThemeList();
    ASSERT_EQ (themes.size(), 30);

    // The index order matters, because other tests reach themes by index: 12 for Autumn, 22 for
    // Glass and 29 for LCD.
    const char* expectedNames[] = { "Tovrin Dark", "Tovrin Light", "Orange", "Forest", "Retro", "Synthwave", "Modern",
                                    "Futuristic", "Deep Blue", "Ocean", "Luxury", "Rainbow", "Autumn", "Summer",
                                    "Winter", "Spring", "Pastel", "Vibrant", "Creamy", "Coffee", "Candy", "Monochrome",
                                    "Glass", "Christmas", "Deep Purple", "Blood", "Gray", "High Contrast", "Elegant", "LCD" };

    for (int i = 0; i < 30; ++i)
    {
        const auto& t = themes.getReference (i);
        EXPECT_EQ (t.name, expectedNames[i]) << i;
        // highContrast is set for the one theme of that name and for no other.
        EXPECT_EQ (t.highContrast, t.name == "High Contrast") << i;
        EXPECT_FALSE (t.reservedFlag) << i;
        EXPECT_FLOAT_EQ (t.fontHeight, 15.0f) << i;

        // Only Elegant takes the serif font and only LCD the monospaced one; every other theme
        // uses the sans-serif font.
        const juce::String expectedFont = t.name == "Elegant" ? "<Serif>" : (t.name == "LCD" ? "<Monospaced>" : "<Sans-Serif>");
        EXPECT_EQ (t.fontName, expectedFont) << i;
    }

    // A second call must give a list that compares equal to the first, theme by theme.
    EXPECT_TRUE (getThemeList() == themes) << "two calls give equal lists";
}

TEST (ColourThemeTest, RowsCarryTheirTabulatedColours)
{
    const auto themes = getThemeList();

    struct Row
    {
        int index;
        juce::uint32 accent, panelBackground, controlText, mutedText, secondaryAccent, disabledText, extraAccent;
    };

    // Each row gives a theme's index and its expected colours as exact ARGB values, alpha
    // included, so translucent entries such as Autumn's mutedText 0xc7b8c4d0 must keep their
    // alpha.
    const Row rows[] = {
        { 0, 0xff69d2ff, 0xff11161d, 0xffe8eef7, 0xff9eabb8, 0xffffa500, 0xff71808d, 0xff69d2ff },
        { 1, 0xff4a9979, 0xffffffff, 0xff17212b, 0xff667684, 0xffff8c00, 0xff5a6672, 0xff277a59 },
        { 12, 0xffd39a75, 0xff3b302d, 0xffe8eef7, 0xc7b8c4d0, 0xffe8c39e, 0x8cb8c4d0, 0xffe8c39e },
        { 22, 0xff80d8ff, 0x33ffffff, 0xffe8eef7, 0xc7b8c4d0, 0xffffffff, 0x8cb8c4d0, 0xffffffff },
        { 27, 0xffffffff, 0xff000000, 0xffe8eef7, 0xc7b8c4d0, 0xffffff00, 0x8cb8c4d0, 0xffffff00 },
        { 29, 0xff2d3a1f, 0xffb7cf98, 0xff1c2733, 0xe64b5a68, 0xff4a5d32, 0xb24b5a68, 0xff4a5d32 },
    };

    for (const auto& r : rows)
    {
        const auto& t = themes.getReference (r.index);
        EXPECT_EQ (t.accent.getARGB(), r.accent) << r.index;
        EXPECT_EQ (t.panelBackground.getARGB(), r.panelBackground) << r.index;
        EXPECT_EQ (t.controlText.getARGB(), r.controlText) << r.index;
        EXPECT_EQ (t.mutedText.getARGB(), r.mutedText) << r.index;
        EXPECT_EQ (t.secondaryAccent.getARGB(), r.secondaryAccent) << r.index;
        EXPECT_EQ (t.disabledText.getARGB(), r.disabledText) << r.index;
        EXPECT_EQ (t.extraAccent.getARGB(), r.extraAccent) << r.index;
    }

    // Translucent colours pass through untouched.
    const auto& glass = themes.getReference (22);
    for (auto c : { glass.border, glass.surfaceRaised, glass.panelBackground, glass.controlBackground, glass.controlOutline, glass.disabledBackground })
        EXPECT_EQ (c.getAlpha(), 0x33);

    // Autumn's warning and error are the only translucent ones of their kind.
    EXPECT_EQ (themes.getReference (12).warning.getARGB(), 0xd9d7bd8au);
    EXPECT_EQ (themes.getReference (12).error.getARGB(), 0xd9c98282u);
}

TEST (ColourThemeTest, DefaultThemeIsTovrinDarkUnderItsOwnName)
{
    ColourTheme defaults;
    EXPECT_EQ (defaults.name, "Untitled Theme");

    auto renamed = defaults;
    renamed.name = "Tovrin Dark";
    // A default-constructed ColourTheme differs from the first listed theme only in its name, so
    // renaming it makes the two compare equal.
    EXPECT_TRUE (renamed == getThemeList().getReference (0));
}

TEST (ColourThemeTest, IndexIsClampedToTheList)
{
    const struct
    {
        int index;
        const char* name;
    } cases[] = { { -1000, "Tovrin Dark" }, { -1, "Tovrin Dark" }, { 0, "Tovrin Dark" }, { 22, "Glass" }, { 29, "LCD" }, { 30, "LCD" }, { 1000000, "LCD" } };

    for (const auto& c : cases)
        EXPECT_EQ (getThemeByIndex (c.index).name, c.name) << c.index;
}

TEST (ColourThemeTest, PaletteOverridesFillOnlyTheFirstThirtyEntries)
{
    juce::Array<ColourTheme> three;
    // Each of the three default themes is replaced by the listed theme at the same index.
    three.add (ColourTheme {}, ColourTheme {}, ColourTheme {});
    applyThemePaletteOverrides (three);
    const auto list = getThemeList();

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (three.getReference (i) == list.getReference (i)) << i;

    juce::Array<ColourTheme> many;
    ColourTheme marker;
    marker.name = "extra";
    marker.accent = juce::Colour (0xff123456);

    // With thirty-two marked entries, entries 0 to 29 are overwritten, while 30 and 31 lie past
    // the list and must stay equal to the marker.
    for (int i = 0; i < 32; ++i)
        many.add (marker);

    applyThemePaletteOverrides (many);
    EXPECT_EQ (many.getReference (29).name, "LCD");
    EXPECT_TRUE (many.getReference (30) == marker);
    EXPECT_TRUE (many.getReference (31) == marker);
}
