/*
 * Exercises the provider settings panel only through its public widgets, setters and callbacks:
 * the model search filter, case matching under a Turkish locale, silent replacement of
 * filtered-out selections, setter defaults, which providers reach the box versus the row list,
 * when callbacks fire, refresh status, the API key call-out, the website link and the layout's
 * pixel bounds. The helpers build a fixed three-provider list, read combo box items in order,
 * record every callback by name, and find the key popup inside the open call-out. Where a result
 * arrives through the message loop, the tests poll with pumpUntil instead of checking at once.
 */
#include <gtest/gtest.h>

#include "settings/ApiKeyPopupComponent.h"
#include "settings/TovrinAiProviderPanel.h"
#include "support/MessagePump.h"
#include "support/ProcessLocale.h"
#include "support/X11TestDisplay.h"
#include "ui/LinkOpener.h"

using tovrin::ui::ApiKeyPopupComponent;
using tovrin::ui::TovrinAiProviderPanel;

namespace
{
using Entry = TovrinAiProviderPanel::ProviderEntry;

// Passing false clears both of OpenAI's flags, which the provider test uses to drop OpenAI from
// the box while its row stays; Anthropic always has both flags false and an empty link, and the
// tests expect its website button hidden and its row in the disabled colour.
juce::Array<Entry> threeProviders (bool openaiHasKey = true)
{
    return { Entry { "openai", "OpenAI", openaiHasKey, openaiHasKey, "https://platform.example/openai" },
             Entry { "anthropic", "Anthropic", false, false, "" },
             Entry { "groq", "Groq", true, false, "https://console.example/groq" } };
}

juce::StringArray boxItems (const juce::ComboBox& box)
{
    // Items are read by index, so comparing the result also checks their order.
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}

/** Counts every callback of the panel. */
struct Counters
{
    int total = 0;
    juce::StringArray calls;

    // Each of the nine callbacks records its name plus its argument, so a test can compare both
    // the order and the values of what fired.
    void bind (TovrinAiProviderPanel& p)
    {
        p.onFastModelChanged = [this] (const juce::String& m) { note ("fastModel " + m); };
        p.onMaxTokensChanged = [this] (int n) { note ("maxTokens " + juce::String (n)); };
        p.onEffortChanged = [this] (const juce::String& e) { note ("effort " + e); };
        p.onFastEffortChanged = [this] (const juce::String& e) { note ("fastEffort " + e); };
        p.onProviderChanged = [this] (const juce::String& id) { note ("provider " + id); };
        p.onModelChanged = [this] (const juce::String& m) { note ("model " + m); };
        // The arguments are ignored and the completion function is never called.
        p.onApiKeySubmitted = [this] (const juce::String&, const juce::String&, std::function<void (bool, const juce::String&)>) { note ("key"); };
        p.onRefreshModels = [this] { note ("refresh"); };
        p.onFullListChanged = [this] (bool on) { note (juce::String ("fullList ") + (on ? "on" : "off")); };
    }

    void note (const juce::String& call)
    {
        ++total;
        calls.add (call);
    }
};

// Returns null when no call-out is open or none of its direct children is the key popup; deeper
// descendants are not searched.
ApiKeyPopupComponent* popupOf (TovrinAiProviderPanel& panel)
{
    auto* box = panel.getActiveCallOut();
    if (box == nullptr)
        return nullptr;

    for (auto* c : box->getChildren())
        if (auto* popup = dynamic_cast<ApiKeyPopupComponent*> (c))
            return popup;

    return nullptr;
}
} // namespace

//==============================================================================
TEST (TovrinAiProviderPanelTest, TheSearchKeepsModelsThatContainEveryWordInAnyCase)
{
    TovrinAiProviderPanel panel;
    // "qwen-coder:free" matches "code" inside "coder", while "code-llama" has no "free" and
    // "gpt-4.1-mini" has neither, so only two names hold both words.
    const juce::StringArray models { "gpt-4.1-mini", "qwen-coder:free", "Free-Code-Pro", "code-llama", "claude-opus" };
    panel.setModels (models, "claude-opus");

    struct Case
    {
        const char* search;
        juce::StringArray shown;
    };
    // A blank or whitespace-only search shows every model; spaces, commas and tabs all separate
    // words, and case is ignored.
    const Case cases[] {
        { "", models },
        { "   \t ", models },
        { "free code", { "qwen-coder:free", "Free-Code-Pro" } },
        { "FREE,code", { "qwen-coder:free", "Free-Code-Pro" } },
        { " free ,\t code ", { "qwen-coder:free", "Free-Code-Pro" } },
        { "opus", { "claude-opus" } },
        { "nothing-matches", {} },
    };

    for (const auto& c : cases)
    {
        // Typing reaches the filter through the field's change message.
        panel.searchField.setText (c.search, true);
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return boxItems (panel.modelBox) == c.shown; })) << c.search;
        // The fast box shows the same filtered list behind its fixed first entry, even when the
        // filter leaves nothing.
        auto fastShown = c.shown;
        fastShown.insert (0, "Same as main model");
        EXPECT_EQ (boxItems (panel.fastModelBox), fastShown) << c.search;
    }
}

TEST (TovrinAiProviderPanelTest, TheSearchAndTheEffortReadAlikeUnderATurkishLocale)
{
    // A Qt or GTK host has set the user's locale, whose case mapping takes "I" to a dotless i.
    NUVEL_UNDER_LOCALE ("tr_TR.UTF-8");

    TovrinAiProviderPanel panel;
    const auto istanbul = juce::String (juce::CharPointer_UTF8 ("\xc4\xb0stanbul-tuned"));
    const juce::StringArray models { "gemini-2.5-flash", "Gemini-Pro", "gpt-4.1-mini", istanbul, "MISTRAL-large" };
    panel.setModels (models, "gpt-4.1-mini");

    struct Case
    {
        juce::String search;
        juce::StringArray shown;
    };
    // "GEMINI" and "MINI" contain a capital I, so a lowering that followed the Turkish locale
    // would miss "gemini"; "MINI" must find all three names containing "mini" but not
    // "MISTRAL-large".
    const Case cases[] {
        { "GEMINI", { "gemini-2.5-flash", "Gemini-Pro" } },
        { "MINI", { "gemini-2.5-flash", "Gemini-Pro", "gpt-4.1-mini" } },
        { "mistral", { "MISTRAL-large" } },
        { juce::String (juce::CharPointer_UTF8 ("\xc4\xb0stanbul")), { istanbul } },
    };

    for (const auto& c : cases)
    {
        panel.searchField.setText (c.search, true);
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return boxItems (panel.modelBox) == c.shown; }))
            << c.search << " shows " << boxItems (panel.modelBox).joinIntoString (", ");
    }

    // Effort parsing must trim and fold case the same locale-independent way, giving ids 4, 3 and
    // 2.
    for (const auto& [text, id] : { std::pair<const char*, int> { " HIGH ", 4 }, { "MEDIUM", 3 }, { "LOW", 2 } })
    {
        panel.setEffort (text);
        EXPECT_EQ (panel.effortBox.getSelectedId(), id) << text;
    }
}

TEST (TovrinAiProviderPanelTest, HiddenModelsAreReplacedSilentlyAndAHiddenFastModelStaysFirst)
{
    TovrinAiProviderPanel panel;
    Counters counters;
    counters.bind (panel);
    // Both selections start visible, so the checks below show what the filter alone changes.
    panel.setModels ({ "alpha-free", "beta", "gamma-free" }, "beta");
    panel.setFastModel ("gamma-free");
    EXPECT_EQ (panel.modelBox.getText(), "beta");
    EXPECT_EQ (panel.fastModelBox.getText(), "gamma-free");

    // "alpha" hides both "beta" and "gamma-free", so the main and fast selections are each left
    // outside the visible list.
    panel.searchField.setText ("alpha", true);
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return panel.modelBox.getText() == "alpha-free"; }))
        << "the first visible model replaces the hidden one";
    // The hidden fast model is kept, listed right after the fixed entry and before the visible
    // models, rather than being replaced like the main model.
    EXPECT_EQ (boxItems (panel.fastModelBox), juce::StringArray ({ "Same as main model", "gamma-free", "alpha-free" }));
    EXPECT_EQ (panel.fastModelBox.getText(), "gamma-free");

    // Pumping shows the replacement raised no callback even asynchronously.
    nuvel::test::pumpMessages (50);
    EXPECT_EQ (counters.total, 0) << counters.calls.joinIntoString (", ");
}

TEST (TovrinAiProviderPanelTest, SettersSelectTheMatchingItemOrTheDefault)
{
    TovrinAiProviderPanel panel;

    // Item ids equal the token counts; 20000 is not an item and zero or negative values are not
    // valid, so all three fall back to 16000.
    const std::pair<int, int> tokens[] { { 8000, 8000 }, { 64000, 64000 }, { 24000, 24000 }, { 20000, 16000 }, { 0, 16000 }, { -5, 16000 } };
    for (const auto& [value, shown] : tokens)
    {
        panel.setMaxTokens (value);
        EXPECT_EQ (panel.maxTokensBox.getSelectedId(), shown) << value;
    }

    // Id 1 is the default entry taken by empty and unknown text; matching trims spaces and ignores
    // case, so " HIGH " gives 4 and "Medium" gives 3.
    const std::pair<const char*, int> efforts[] { { "low", 2 }, { "medium", 3 }, { " HIGH ", 4 }, { "", 1 }, { "extreme", 1 }, { "Medium", 3 } };
    for (const auto& [text, id] : efforts)
    {
        panel.setEffort (text);
        panel.setFastEffort (text);
        EXPECT_EQ (panel.effortBox.getSelectedId(), id) << text;
        EXPECT_EQ (panel.fastEffortBox.getSelectedId(), id) << text;
    }

    EXPECT_EQ (boxItems (panel.maxTokensBox), juce::StringArray ({ "8000", "12000", "16000", "24000", "32000", "48000", "64000" }));
    EXPECT_EQ (TovrinAiProviderPanel::itemIdToEffort (3), "medium");
    // The default entry maps back to an empty string, not to a named effort.
    EXPECT_EQ (TovrinAiProviderPanel::itemIdToEffort (1), "");
}

TEST (TovrinAiProviderPanelTest, OnlyKeyedProvidersAreInTheBoxButEveryProviderHasARow)
{
    TovrinAiProviderPanel panel;
    panel.setProviders (threeProviders());
    panel.setSelectedProvider ("openai", juce::dontSendNotification);

    // Anthropic has no key, so it is absent from the box and from the id list, yet it still gets a
    // row.
    EXPECT_EQ (boxItems (panel.providerBox), juce::StringArray ({ "OpenAI", "Groq" }));
    EXPECT_EQ (panel.getProviderIds(), juce::StringArray ({ "openai", "groq" }));
    EXPECT_EQ (panel.getSelectedProviderId(), "openai");
    ASSERT_EQ (panel.getNumRows(), 3);
    EXPECT_TRUE (panel.getRow (0)->websiteButton.isVisible());
    EXPECT_FALSE (panel.getRow (1)->websiteButton.isVisible());
    EXPECT_EQ (panel.getRow (0)->getRowColour(), juce::Colour (0xff4caf50)) << "keyed and current";
    EXPECT_EQ (panel.getRow (2)->getRowColour(), tovrin::ui::ColourTheme().secondaryAccent);
    EXPECT_EQ (panel.getRow (1)->getRowColour(), tovrin::ui::ColourTheme().disabledText);

    // A provider without a key cannot be selected; the selected one losing its key clears it.
    panel.setSelectedProvider ("anthropic", juce::dontSendNotification);
    // Asking for a keyless provider leaves the earlier selection in place.
    EXPECT_EQ (panel.getSelectedProviderId(), "openai");
    // Once OpenAI loses its key only Groq remains in the box, nothing is selected there, and the
    // selected id reads empty, while all three rows stay.
    panel.setProviders (threeProviders (false));
    EXPECT_EQ (boxItems (panel.providerBox), juce::StringArray ({ "Groq" }));
    EXPECT_EQ (panel.providerBox.getSelectedItemIndex(), -1);
    EXPECT_EQ (panel.getSelectedProviderId(), "");
    EXPECT_EQ (panel.getNumRows(), 3);
}

TEST (TovrinAiProviderPanelTest, SettersRaiseNoCallbacksButUserChoicesDo)
{
    TovrinAiProviderPanel panel;
    Counters counters;
    counters.bind (panel);

    panel.setProviders (threeProviders());
    panel.setSelectedProvider ("groq", juce::dontSendNotification);
    panel.setModels ({ "m1", "m2" }, "m2");
    panel.setFastModel ("m1");
    panel.setMaxTokens (32000);
    panel.setEffort ("high");
    panel.setFastEffort ("low");
    // The second argument decides whether onFullListChanged fires; false here keeps the count at
    // zero, while true below reports the new state.
    panel.setFullList (true, false);
    panel.setRefreshing (true, {});
    panel.setRefreshing (false, "Models refreshed");
    panel.setInfoText ("info", 40);
    panel.applyTheme (tovrin::ui::getThemeByIndex (5));
    // Pumping catches any callback a setter might post asynchronously.
    nuvel::test::pumpMessages (50);
    EXPECT_EQ (counters.total, 0) << counters.calls.joinIntoString (", ");

    panel.setFullList (false, true);
    EXPECT_EQ (counters.calls, juce::StringArray ({ "fullList off" }));

    counters.calls.clear();
    // Synchronous notifications stand in for user choices; index 0 is OpenAI, so the provider
    // switches away from Groq.
    panel.providerBox.setSelectedItemIndex (0, juce::sendNotificationSync);
    panel.effortBox.setSelectedId (3, juce::sendNotificationSync);
    // Id 1 is the default effort, reported as an empty string.
    panel.fastEffortBox.setSelectedId (1, juce::sendNotificationSync);
    panel.maxTokensBox.setSelectedId (48000, juce::sendNotificationSync);
    // Model ids count from 1 in list order, so id 1 is "m1".
    panel.modelBox.setSelectedId (1, juce::sendNotificationSync);
    // Id 1 in the fast box is the "Same as main model" entry, reported as an empty model name.
    panel.fastModelBox.setSelectedId (1, juce::sendNotificationSync);
    panel.refreshButton.triggerClick();
    // The click is delivered asynchronously, so the test waits for "refresh" before comparing the
    // whole sequence.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return counters.calls.contains ("refresh"); }));
    EXPECT_EQ (counters.calls, juce::StringArray ({ "provider openai", "effort medium", "fastEffort ", "maxTokens 48000", "model m1", "fastModel ",
                                                    "refresh" }));
    EXPECT_EQ (panel.getSelectedProviderId(), "openai");
}

TEST (TovrinAiProviderPanelTest, RefreshingDisablesTheButtonAndShowsItsStatus)
{
    TovrinAiProviderPanel panel;
    // While refreshing, the status text is fixed and the passed message is ignored.
    panel.setRefreshing (true, "ignored");
    EXPECT_FALSE (panel.refreshButton.isEnabled());
    EXPECT_EQ (panel.statusLabel.getText(), "Refreshing...");
    panel.setRefreshing (false, "Models refreshed");
    EXPECT_TRUE (panel.refreshButton.isEnabled());
    EXPECT_EQ (panel.statusLabel.getText(), "Models refreshed");
}

TEST (TovrinAiProviderPanelTest, TheKeyCallOutStaysOpenWithTheMessageUntilTheHandlerAccepts)
{
    // The call-out needs an on-screen window, so the panel is put on a bare X display.
    nuvel::test::prepareBareXServer();
    TovrinAiProviderPanel panel;
    panel.setSize (640, 420);
    panel.addToDesktop (0);
    panel.setVisible (true);
    panel.setProviders (threeProviders());

    // Without a handler the call-out says so and stays.
    panel.getRow (1)->keyButton.triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return popupOf (panel) != nullptr; }));
    auto* popup = popupOf (panel);
    // The field takes keyboard input at once and masks what is typed with '*'.
    EXPECT_TRUE (popup->keyField.isTextInputActive());
    EXPECT_EQ (popup->keyField.getPasswordCharacter(), (juce::juce_wchar) '*');
    popup->keyField.setText ("sk-first");
    popup->saveButton.triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return popup->statusLabel.getText().isNotEmpty(); }));
    EXPECT_EQ (popup->statusLabel.getText(), "This panel has no onApiKeySubmitted handler wired up");
    EXPECT_NE (panel.getActiveCallOut(), nullptr);

    // The handler refuses, then accepts; the key arrives unchanged (not trimmed).
    juce::StringArray received;
    bool accept = false;
    // The handler answers synchronously; accept picks the outcome and a refusal carries the
    // message shown in the popup.
    panel.onApiKeySubmitted = [&] (const juce::String& id, const juce::String& key, std::function<void (bool, const juce::String&)> done) {
        received.add (id + "=" + key);
        done (accept, accept ? juce::String() : juce::String ("Key cannot be empty"));
    };
    popup->keyField.setText ("  ");
    // The status is set straight from the refusal message, so it can be checked without pumping.
    popup->submit();
    EXPECT_EQ (popup->statusLabel.getText(), "Key cannot be empty");
    nuvel::test::pumpMessages (50);
    EXPECT_NE (panel.getActiveCallOut(), nullptr) << "done(false) keeps the call-out open";

    accept = true;
    popup->keyField.setText (" sk-second ");
    // Pressing Return submits exactly as the save button does.
    popup->keyField.onReturnKey();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return panel.getActiveCallOut() == nullptr; }));
    // Each submission carries the row's provider id and the key untouched, surrounding spaces
    // included.
    EXPECT_EQ (received, juce::StringArray ({ "anthropic=  ", "anthropic= sk-second " }));
    panel.removeFromDesktop();
}

TEST (TovrinAiProviderPanelTest, AWebsiteThatCannotBeOpenedIsReportedInTheStatusLine)
{
    TovrinAiProviderPanel panel;
    panel.setProviders (threeProviders());
    // createTempFile supplies an unused name, and createDirectory turns it into an empty folder.
    const auto emptyFolder = juce::File::createTempFile ("nopath");
    ASSERT_TRUE (emptyFolder.createDirectory());
    ::setenv ("PATH", emptyFolder.getFullPathName().toRawUTF8(), 1);

    // With PATH pointing at an empty folder, no opener program can be found for OpenAI's link.
    panel.getRow (0)->websiteButton.triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return panel.statusLabel.getText().isNotEmpty(); }));
    EXPECT_EQ (panel.statusLabel.getText(), tovrin::ui::LinkOpener::openerMissingMessage);
}

TEST (TovrinAiProviderPanelTest, LayoutFollowsTheBlockOfTwoColumnsAndTheRowList)
{
    TovrinAiProviderPanel panel;
    panel.setProviders (threeProviders());
    panel.setInfoText ("Some info", 60);
    // Worked numbers: 620 minus two 10-pixel margins leaves 600; two 295-wide columns with a 10
    // gap put the right column at 315 to 610, where the 132-wide refresh button, a 10 gap and the
    // 153-wide search field end exactly at 610.
    panel.setSize (620, 400);

    EXPECT_EQ (panel.titleLabel.getBounds(), juce::Rectangle<int> (10, 10, 600, 16));
    EXPECT_EQ (panel.providerLabel.getBounds(), juce::Rectangle<int> (10, 34, 295, 12));
    EXPECT_EQ (panel.providerBox.getBounds(), juce::Rectangle<int> (10, 74, 295, 24));
    EXPECT_EQ (panel.maxTokensBox.getBounds(), juce::Rectangle<int> (10, 118, 295, 24));
    EXPECT_EQ (panel.fullListSwitch.getBounds(), juce::Rectangle<int> (205, 49, 40, 22));
    EXPECT_EQ (panel.refreshButton.getBounds(), juce::Rectangle<int> (315, 48, 132, 24));
    EXPECT_EQ (panel.searchField.getBounds(), juce::Rectangle<int> (457, 48, 153, 24));
    EXPECT_EQ (panel.effortBox.getBounds(), juce::Rectangle<int> (482, 74, 128, 24));
    EXPECT_EQ (panel.modelBox.getBounds(), juce::Rectangle<int> (315, 74, 161, 24));
    EXPECT_EQ (panel.fastEffortBox.getBounds(), juce::Rectangle<int> (482, 118, 128, 24));
    // The status line sits 10 above the bottom (400 - 10 - 16 = 374), the 60-high info label ends
    // 4 above it, and the list fills from 150 to 302.
    EXPECT_EQ (panel.statusLabel.getBounds(), juce::Rectangle<int> (10, 374, 600, 16));
    EXPECT_EQ (panel.infoLabel.getBounds(), juce::Rectangle<int> (10, 310, 600, 60));
    EXPECT_EQ (panel.getListViewport().getBounds(), juce::Rectangle<int> (10, 150, 600, 152));

    ASSERT_EQ (panel.getNumRows(), 3);
    // Rows are 26 high and 29 apart, so row 2 starts at 58; a row is 590 wide, 10 less than the
    // viewport.
    EXPECT_EQ (panel.getRow (2)->getBounds(), juce::Rectangle<int> (0, 58, 590, 26));
    const auto* row = panel.getRow (0);
    // The key button ends 8 from the row's right edge, the website button sits 4 to its left, and
    // the name label stops 6 before that.
    EXPECT_EQ (row->keyButton.getBounds(), juce::Rectangle<int> (556, 0, 26, 26));
    EXPECT_EQ (row->websiteButton.getBounds(), juce::Rectangle<int> (526, 0, 26, 26));
    EXPECT_EQ (row->nameLabel.getBounds(), juce::Rectangle<int> (8, 0, 512, 26));
}
