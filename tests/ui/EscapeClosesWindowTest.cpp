// Escape in the editor's windows once a text field of theirs was clicked: the real editor on a
// real processor, its Settings and Sounds windows on the display, used with clicks and keys
// handed to the windows as the X server hands them over.

#include <gtest/gtest.h>

#include "../editor/EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "editor/MainComponent.h"
#include "settings/ApiKeyPopupComponent.h"
#include "settings/ApiKeysTab.h"
#include "settings/GeneralTab.h"
#include "settings/SettingsDialog.h"
#include "support/MessagePump.h"
#include "support/PeerInput.h"
#include "support/X11TestDisplay.h"
#include "ui/EscapeClosesWindow.h"

#include <functional>

using nuvel::test::PeerInput;

namespace
{
const juce::KeyPress escape (juce::KeyPress::escapeKey);

struct EscapeClosesWindowTest : public ::testing::Test
{
    std::unique_ptr<NuvelAudioProcessor> processor;
    std::unique_ptr<MainComponent> editor;
    PeerInput input;

    void SetUp() override
    {
        nuvel::test::prepareBareXServer();
        ASSERT_TRUE (nuvel::test::writeToneSound());
        processor = std::make_unique<NuvelAudioProcessor>();
        processor->prepareToPlay (44100.0, 512);
        editor = std::make_unique<MainComponent> (*processor);
        nuvel::test::pumpMessages (30);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        nuvel::test::pumpMessages (20);
    }

    /** Presses the editor's button for the window and waits until the window shows. */
    juce::DialogWindow* open (const char* buttonId, const std::function<juce::DialogWindow*()>& window)
    {
        auto* button = dynamic_cast<juce::Button*> (editor->findChildWithID (buttonId));
        EXPECT_NE (button, nullptr) << buttonId;

        if (button == nullptr)
            return nullptr;

        button->triggerClick();
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return window() != nullptr && window()->isShowing(); })) << buttonId;
        return window();
    }

    juce::DialogWindow* openSettings (int tab)
    {
        auto* window = open ("settingsButton", [this] { return editor->getSettingsWindow(); });

        if (window != nullptr)
        {
            // The tab's button, clicked.
            auto& bar = editor->getSettingsDialog().getTabs().getTabbedButtonBar();
            auto* tabButton = bar.getTabButton (tab);
            EXPECT_TRUE (tabButton != nullptr && input.click (*tabButton, tabButton->getLocalBounds().getCentre()));
            EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return bar.getCurrentTabIndex() == tab; }));
        }

        return window;
    }

    /** Clicks into the field (a label's field opens with the click), types the text into it
        and lets the messages of that typing be handled; the field that has the focus then.
    */
    juce::TextEditor* clickAndType (juce::Component& target, const juce::String& text)
    {
        if (! input.click (target, target.getLocalBounds().getCentre()))
            return nullptr;

        juce::TextEditor* field = nullptr;
        const bool focused = nuvel::test::pumpUntil ([&] {
            field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
            return field != nullptr && (field == &target || target.isParentOf (field));
        });

        if (! focused)
            return nullptr;

        for (auto c : text)
            if (! PeerInput::pressKeyInto (*field, juce::KeyPress (c, {}, c)))
                return nullptr;

        nuvel::test::pumpMessages (50);
        return field;
    }

    /** An Escape pressed in the window, and the messages it sends handled. */
    static bool pressEscape (juce::Component& window)
    {
        const bool taken = PeerInput::pressKey (window, escape);
        nuvel::test::pumpMessages (50);
        return taken;
    }
};

juce::Label& valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;

    throw std::runtime_error ("the slider shows no value box");
}
} // namespace

//==============================================================================
// A field with nothing for Escape to cancel gives the key to the window at once; a label's
// field with a changed value keeps the first Escape, which puts the value back, and the second
// closes. Each window opens again afterwards and takes typing.
TEST_F (EscapeClosesWindowTest, EscapeInAClickedFieldClosesTheWindowOnceTheFieldHasNothingToCancel)
{
    struct Case
    {
        const char* name;
        const char* buttonId;
        int tab; // of the settings dialog, or -1
        std::function<juce::Component& (MainComponent&)> target;
        juce::String typed;
        int escapesToClose;
    };

    const auto apiKeysSearch = [] (MainComponent& e) -> juce::Component& { return e.getSettingsDialog().getApiKeysTab().panel.searchField; };
    const auto refreshRateBox = [] (MainComponent& e) -> juce::Component& { return valueBoxOf (e.getSettingsDialog().getGeneralTab().refreshRateSlider); };
    const auto soundSearch = [] (MainComponent& e) -> juce::Component& { return e.getSoundBrowser().getSearchEditor(); };

    const Case cases[] {
        { "the API Keys tab's model search box, typed into", "settingsButton", 1, apiKeysSearch, "gpt", 1 },
        { "the API Keys tab's model search box, only clicked", "settingsButton", 1, apiKeysSearch, "", 1 },
        { "the General tab's refresh rate box, a value typed", "settingsButton", 0, refreshRateBox, "12", 2 },
        { "the General tab's refresh rate box, only clicked", "settingsButton", 0, refreshRateBox, "", 1 },
        { "the Sounds window's search box", "soundBrowserButton", -1, soundSearch, "tone", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto windowOf = [this, &c]() -> juce::DialogWindow* {
            return juce::String (c.buttonId) == "settingsButton" ? editor->getSettingsWindow() : editor->getSoundsWindow();
        };

        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (round == 0 ? "first opening" : "opened again");
            auto* window = c.tab >= 0 ? openSettings (c.tab) : open (c.buttonId, windowOf);
            ASSERT_NE (window, nullptr);

            auto& rateSlider = editor->getSettingsDialog().getGeneralTab().refreshRateSlider;
            const auto rateBefore = rateSlider.getValue();

            if (c.escapesToClose == 2)
            {
                // The value box's field closes, and its label takes the typed value, whenever the
                // window loses the keyboard focus, which another process on the shared display may
                // take at any moment: the edit and its Escape then start again, from the value
                // before, until both went into one open field.
                auto& box = valueBoxOf (rateSlider);
                bool escapeInOpenField = false;

                for (int attempt = 0; attempt < 10 && ! escapeInOpenField; ++attempt)
                {
                    rateSlider.setValue (rateBefore, juce::sendNotificationSync);
                    juce::Array<juce::KeyPress> keys;

                    for (auto ch : c.typed)
                        keys.add (juce::KeyPress (ch, {}, ch));

                    ASSERT_TRUE (input.editInLabel (box, box.getLocalBounds().getCentre(), keys)) << "the field did not take the typing";
                    juce::Component::SafePointer<juce::TextEditor> field (box.getCurrentTextEditor());
                    escapeInOpenField = field != nullptr && PeerInput::pressKeyInto (*field, escape);
                }

                ASSERT_TRUE (escapeInOpenField) << "the field never stayed open for its Escape";
                nuvel::test::pumpMessages (50);
                EXPECT_TRUE (window->isVisible()) << "the first Escape went past a field with a change to cancel";
                EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return ! box.isBeingEdited(); })) << "the first Escape did not cancel the edit";
                EXPECT_EQ (rateSlider.getValue(), rateBefore) << "the edit was not put back";
            }
            else
            {
                auto* field = clickAndType (c.target (*editor), c.typed);
                ASSERT_NE (field, nullptr) << "the field did not take the focus and the typing";
            }

            EXPECT_TRUE (pressEscape (*window)) << "nothing took the Escape";
            EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return ! window->isVisible(); }, 20000)) << "the window stayed open";
        }
    }

    // The editor lives on: its settings open again and their search box takes typing.
    auto* window = openSettings (1);
    ASSERT_NE (window, nullptr);
    auto* field = clickAndType (editor->getSettingsDialog().getApiKeysTab().panel.searchField, "ab");
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->getText().endsWith ("ab")) << field->getText();
}

// A field inside a call-out box of the window: Escape closes the call-out, not the window
// around it, and the next Escape the window.
TEST_F (EscapeClosesWindowTest, EscapeInTheKeyCallOutClosesTheCallOutFirst)
{
    auto* window = openSettings (1);
    ASSERT_NE (window, nullptr);
    auto& panel = editor->getSettingsDialog().getApiKeysTab().panel;
    ASSERT_GT (panel.getNumRows(), 0);
    auto& keyButton = panel.getRow (0)->keyButton;
    ASSERT_TRUE (input.click (keyButton, keyButton.getLocalBounds().getCentre()));

    tovrin::ui::ApiKeyPopupComponent* popup = nullptr;
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] {
        if (auto* box = panel.getActiveCallOut())
            for (auto* child : box->getChildren())
                if ((popup = dynamic_cast<tovrin::ui::ApiKeyPopupComponent*> (child)) != nullptr)
                    return true;
        return false;
    }));

    ASSERT_NE (clickAndType (popup->keyField, "sk-1"), nullptr);
    pressEscape (*window);
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return panel.getActiveCallOut() == nullptr; }, 20000)) << "the call-out stayed open";
    EXPECT_TRUE (window->isVisible()) << "the Escape for the call-out closed the settings";

    pressEscape (*window);
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return ! window->isVisible(); }, 20000)) << "the second Escape left the settings open";
}

// Which fields keep the first Escape for themselves.
TEST (EscapeClosesWindowRules, OnlyAChangedLabelEditOrAFieldWithAnEscapeJobHasSomethingToCancel)
{
    nuvel::test::prepareBareXServer();
    juce::TextEditor plain;
    plain.setText ("typed");
    EXPECT_FALSE (tovrin::ui::EscapeClosesWindow::hasSomethingToCancel (plain));

    juce::TextEditor withJob;
    withJob.onEscapeKey = [] {};
    EXPECT_TRUE (tovrin::ui::EscapeClosesWindow::hasSomethingToCancel (withJob));

    juce::Label label;
    label.setText ("30 Hz", juce::dontSendNotification);
    label.setEditable (true);
    label.setSize (80, 22);
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_FALSE (tovrin::ui::EscapeClosesWindow::hasSomethingToCancel (*label.getCurrentTextEditor()));
    label.getCurrentTextEditor()->setText ("12");
    EXPECT_TRUE (tovrin::ui::EscapeClosesWindow::hasSomethingToCancel (*label.getCurrentTextEditor()));
}
