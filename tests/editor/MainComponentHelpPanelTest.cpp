/*
 * Checks the help panel at a fixed size of 900 by 560, with and without link addresses in the
 * local config. It checks where each part is laid out, which links are shown and in what order,
 * and what a link reports when the system has no program to open it. It also checks that the help
 * text holds every section heading in order, and which theme colour each part takes. The first two
 * tests build the panel after different config states, so what the panel shows depends on the
 * config present when it is constructed.
 */
#include <gtest/gtest.h>

#include "editor/MainComponentHelpPanel.h"
#include "engine/system/AppConfig.h"
#include "engine/system/OwnerOnlyFile.h"
#include "support/LocalConfig.h"
#include "support/MessagePump.h"
#include "ui/LinkOpener.h"

namespace
{
// Counts only links that are both visible and still children of this panel, so a hidden link or
// one removed from the panel does not count.
int visibleLinks (const MainComponentHelpPanel& panel)
{
    int n = 0;
    for (const auto& link : panel.links)
        n += link->isVisible() && link->getParentComponent() == &panel ? 1 : 0;
    return n;
}
} // namespace

//==============================================================================
TEST (MainComponentHelpPanelTest, WithoutConfiguredAddressesNoLinkShowsAndTheLayoutKeepsItsRow)
{
    MainComponentHelpPanel panel;
    panel.setSize (900, 560);
    EXPECT_EQ (visibleLinks (panel), 0);

    struct Case
    {
        const char* what;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    // At 900 by 560 every part sits 16 pixels in from the edges: 900 - 2 * 16 gives the width of
    // 868, and the close button ends at 796 + 88 = 884 and 510 + 34 = 544, each 16 short of the
    // panel's edge. The help text runs from 74 down to 500, which leaves 10 pixels above the close
    // button.
    const Case cases[] {
        { "title", &panel.title, { 16, 16, 868, 26 } },
        { "help text", &panel.helpText, { 16, 74, 868, 426 } },
        { "close", &panel.closeButton, { 796, 510, 88, 34 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.what;

    EXPECT_TRUE (panel.isOpaque());
    EXPECT_TRUE (panel.helpText.isReadOnly());
    EXPECT_TRUE (panel.helpText.isMultiLine());
}

TEST (MainComponentHelpPanelTest, ConfiguredLinksLineUpLeftToRightAndAMissingOpenerIsReported)
{
    // Three addresses are configured, and links[0], [2] and [4] are the ones expected to pick them
    // up; links[1] gets no address and must stay hidden.
    ASSERT_TRUE (nuvel::test::writeLocalConfig ("COMPANY_LINK=https://maker.example/\nPRODUCT_PAGE=https://maker.example/nuvel\nterms=https://maker.example/terms\n"));
    MainComponentHelpPanel panel;
    panel.setSize (900, 560);
    ASSERT_EQ (visibleLinks (panel), 3);

    const auto& company = *panel.links[0];
    const auto& product = *panel.links[2];
    const auto& terms = *panel.links[4];
    EXPECT_FALSE (panel.links[1]->isVisible()) << "YouTube has no address";
    // The link row starts at y 46, just below the title's bottom at 16 + 26 = 42. At 20 high it
    // ends at 66, so the help text keeps its y of 74 whether or not links show, the same as in the
    // test without addresses.
    EXPECT_EQ (company.getBounds().getPosition(), juce::Point<int> (16, 46));
    EXPECT_EQ (company.getHeight(), 20);
    // Each following link starts 16 pixels after the right edge of the one before it, so the
    // hidden links[1] leaves no gap.
    EXPECT_EQ (product.getX(), company.getRight() + 16);
    EXPECT_EQ (terms.getX(), product.getRight() + 16);
    EXPECT_EQ (panel.helpText.getY(), 74);

    // A link with no opener on the system says so instead of failing silently.
    const auto emptyFolder = juce::File::createTempFile ("nopath");
    ASSERT_TRUE (emptyFolder.createDirectory());
    ::setenv ("PATH", emptyFolder.getFullPathName().toRawUTF8(), 1);
    juce::String reported;
    panel.setLinkFailureHandler ([&] (const juce::String& m) { reported = m; });
    panel.links[0]->triggerClick();
    // The failure arrives through the handler after the click, so the message loop is pumped until
    // something is reported.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return reported.isNotEmpty(); }));
    EXPECT_EQ (reported, tovrin::ui::LinkOpener::openerMissingMessage);
}

TEST (MainComponentHelpPanelTest, TheTextOpensWithTheWelcomeAndHoldsEverySectionInOrder)
{
    const auto text = MainComponentHelpPanel::getHelpText();
    EXPECT_TRUE (text.startsWith ("Welcome to Nuvel - Lilt Warden! This page explains every control"));

    const juce::StringArray expected { "OVERVIEW", "SETUP (Settings)", "MUSICAL PARAMETERS (left column)", "STYLE KNOBS (below the parameters)",
                                       "GENERATING (right column, bottom)", "MIDI ACTIONS", "TRANSFORM PANEL", "SOUND PREVIEW & SOUND BROWSER",
                                       "PRESETS (top-right toolbar)", "WHY THE MIDI QUALITY VARIES", "ABOUT THE AI PROVIDERS", "FORMATS",
                                       "STATUS BAR (bottom)" };
    EXPECT_EQ (MainComponentHelpPanel::getSectionHeadings(), expected);

    // Each search starts where the previous heading was found, which makes the headings' order
    // part of the check. A heading must follow a blank line and end its own line. When a heading
    // is missing, indexOf gives -1, and jmax keeps the earlier position so the later headings are
    // still searched.
    int from = 0;
    for (const auto& heading : expected)
    {
        const int at = text.indexOf (from, "\n\n" + heading + "\n");
        EXPECT_GT (at, 0) << heading;
        from = juce::jmax (from, at);
    }

    MainComponentHelpPanel panel;
    // The panel's text box holds exactly the text returned by getHelpText.
    EXPECT_EQ (panel.helpText.getText(), text);
}

TEST (MainComponentHelpPanelTest, TheThemeColoursEveryPart)
{
    MainComponentHelpPanel panel;
    // Every part is compared with the field of the theme it is meant to take, so a part left on a
    // default colour would fail.
    const auto theme = tovrin::ui::getThemeByIndex (6);
    panel.applyTheme (theme);
    EXPECT_EQ (panel.title.findColour (juce::Label::textColourId), theme.titleText);
    EXPECT_EQ (panel.links[0]->findColour (juce::HyperlinkButton::textColourId), theme.focusOutline);
    EXPECT_EQ (panel.helpText.findColour (juce::TextEditor::backgroundColourId), theme.controlBackground);
    EXPECT_EQ (panel.helpText.findColour (juce::TextEditor::textColourId), theme.controlText);
    EXPECT_EQ (panel.closeButton.findColour (juce::TextButton::buttonColourId), theme.controlBackground);
}
