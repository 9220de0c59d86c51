// Every window and box the editor and its parts open, opened by clicking as a user would on the
// plug-in editor inside a host's window under Xvfb, then the editor closed as a host closes it:
// nothing of ours may stay on the desktop, and the program carries on.

#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "editor/MainComponent.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/AppConfig.h"
#include "engine/system/OwnerOnlyFile.h"
#include "settings/ApiKeysTab.h"
#include "settings/DownloadsTab.h"
#include "settings/GeneralTab.h"
#include "support/LocalConfig.h"
#include "support/DesktopWindows.h"
#include "support/FakeProviderServer.h"
#include "support/MessagePump.h"
#include "support/RawReplyServer.h"
#include "support/X11TestDisplay.h"

#include <set>

using nuvel::test::FakeProviderServer;
using nuvel::test::findById;
using nuvel::test::pumpMessages;
using nuvel::test::pumpUntil;
using nuvel::test::waitForWindow;
using Control = tovrin::ui::MidiPreviewComponent::Control;

namespace
{
// The fake provider sends back this body for every request; the details case waits until its
// scorePercent of 90 shows as "Accuracy: 90%".
const juce::String accuracyAnswer (R"({"scorePercent":90,"summary":"Fits","constraints":[],"issues":[]})");

juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

// Writes a one-note phrase to phrase.mid in the home folder and returns that file.
juce::File writePhraseFile()
{
    // Note 60 on channel 1 at velocity 100, from tick 0 to tick 480: one quarter note at the 480
    // ticks per quarter set below.
    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    seq.addEvent (juce::MidiMessage::noteOff (1, 60), 480.0);
    // Links the note-on to its note-off so the sequence holds a complete note.
    seq.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (seq);
    const auto file = home().getChildFile ("phrase.mid");
    // juce::FileOutputStream appends to a file that already exists, so the old file is removed
    // first; without this, later calls would stack a second MIDI file onto the first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    midi.writeTo (out);
    return file;
}

struct MainComponentWindowsTest : public ::testing::Test
{
    FakeProviderServer server;
    // Its fixed reply is a 200 whose body is the nine bytes "not a zip", which matches
    // Content-Length: 9. SetUp points the presets download at this server.
    nuvel::test::RawReplyServer downloads { "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot a zip" };
    std::unique_ptr<NuvelAudioProcessor> processor;
    std::unique_ptr<juce::DocumentWindow> hostWindow;
    std::unique_ptr<juce::AudioProcessorEditor> pluginEditor;
    // Points into pluginEditor's first child, so it is valid only while pluginEditor lives;
    // closeEditor clears it.
    MainComponent* editor = nullptr;
    juce::File presetFile;

    // Everything the editor's windows reach is redirected before the processor exists: the local
    // config, the fake provider, the selected provider and its key.
    void SetUp() override
    {
        nuvel::test::prepareBareXServer();
        ASSERT_TRUE (nuvel::test::writeToneSound());
        // The Downloads tab's presets download fetches from the raw reply server.
        ASSERT_TRUE (nuvel::test::writeLocalConfig ("DL_PRESETS=" + downloads.url ("/presets.zip") + "\n"));
        ASSERT_TRUE (server.start());

        // Each provider's address becomes <fake server>/<id>/v1, so no request leaves the machine;
        // an ASSERT here ends SetUp at the first refusal.
        for (const auto& p : AiProviderRegistry::getProviders())
            ASSERT_TRUE (AiProviderRegistry::setAddressOverride (p.id, server.getBaseUrl() + "/" + p.id + "/v1"));

        // A selected provider with a key lets the check-response request reach the fake server.
        AiProviderSettings::setSelectedProvider ("openai");
        AiProviderSettings::setApiKey ("openai", "sk-test-key-4711");
        server.setAnswerText (accuracyAnswer);

        processor = std::make_unique<NuvelAudioProcessor>();
        processor->prepareToPlay (44100.0, 512);
    }

    // The editor goes first, because it was made from the processor. The address overrides are
    // cleared so no later test inherits them.
    void TearDown() override
    {
        closeEditor();
        hostWindow.reset();
        processor.reset();
        AiProviderRegistry::clearAddressOverrides();
    }

    /** As a host opens a plug-in's editor: in a window of its own. */
    void openEditor()
    {
        // The unique_ptr owns the editor, as a host would; the host window below only shows it.
        pluginEditor.reset (processor->createEditorIfNeeded());
        ASSERT_NE (pluginEditor, nullptr);
        // The MainComponent under test is the plug-in editor's first child.
        editor = dynamic_cast<MainComponent*> (pluginEditor->getChildComponent (0));
        ASSERT_NE (editor, nullptr);

        // No title-bar buttons (0), added to the desktop (true); a window with nothing of the
        // editor's own in it.
        hostWindow = std::make_unique<juce::DocumentWindow> ("Host", juce::Colours::black, 0, true);
        // Non-owned, so pluginEditor stays the only owner; the window is resized to fit the
        // editor.
        hostWindow->setContentNonOwned (pluginEditor.get(), true);
        hostWindow->setVisible (true);
        pumpMessages (30);
    }

    /** As a host closes it: the editor is deleted, its window stays. */
    void closeEditor()
    {
        // Detaches the editor without deleting it; the reset below does the deleting while the
        // window stays, as a host closes an editor.
        if (hostWindow != nullptr)
            hostWindow->clearContentComponent();

        pluginEditor.reset();
        editor = nullptr;
    }

    void click (const char* id)
    {
        // Finds the button by component ID anywhere under the editor. A failed ASSERT here leaves
        // only this helper, so the case goes on and is marked failed.
        auto* button = dynamic_cast<juce::Button*> (findById (*editor, id));
        ASSERT_NE (button, nullptr) << id;
        // juce::Button::triggerClick delivers its click through the message loop, so every caller
        // waits for its window by pumping.
        button->triggerClick();
    }

    void loadPhrase() { ASSERT_TRUE (editor->loadMidiFile (writePhraseFile())); }

    /** A preset loaded in the toolbar, with a default MIDI saved beside it already. */
    void choosePreset()
    {
        auto& toolbar = editor->getPresetToolbar();
        // The preset goes in the Mine subfolder of the toolbar's preset folder, which is created
        // if it does not exist.
        presetFile = toolbar.getPresetFolder().getChildFile ("Mine/Night.xml");
        presetFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (presetFile.replaceWithText ("<TOVRIN_PRESET name=\"Night\"><NuvelGenerationState keyRoot=\"C\"/></TOVRIN_PRESET>"));
        // Night.mid beside Night.xml is the default MIDI that the overwrite question asks about.
        ASSERT_TRUE (writePhraseFile().copyFileTo (presetFile.withFileExtension (".mid")));
        toolbar.setCurrentPresetFile (presetFile);
        toolbar.setCurrentPresetName ("Night");
    }

    // Tab 0 is General, 1 is API keys and 2 is Downloads, as the cases use them. EXPECT is used
    // rather than ASSERT because this helper returns a reference.
    SettingsDialog& openSettingsTab (int tab)
    {
        click ("settingsButton");
        EXPECT_NE (waitForWindow ("Settings"), nullptr);
        auto& dialog = editor->getSettingsDialog();
        dialog.getTabs().getTabbedButtonBar().getTabButton (tab)->triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return dialog.getTabs().getCurrentTabIndex() == tab; }));
        return dialog;
    }

    /** Every desktop window (and every modal component) is one of these. */
    static std::set<juce::Component*> desktopWindows()
    {
        // Counts each component on the desktop, including the host window and any modal box, so a
        // window left behind shows as an extra entry.
        std::set<juce::Component*> windows;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            windows.insert (desktop.getComponent (i));

        return windows;
    }
};
} // namespace

//==============================================================================
TEST_F (MainComponentWindowsTest, NoWindowOfTheEditorOutlivesIt)
{
    struct Case
    {
        const char* name;
        std::function<juce::Component* (MainComponentWindowsTest&)> open;
    };

    const Case cases[] = {
        { "settings window", [] (auto& t) { t.click ("settingsButton"); return waitForWindow ("Settings"); } },
        { "help window", [] (auto& t) { t.click ("helpButton"); return waitForWindow ("Nuvel Help"); } },
        { "sounds window", [] (auto& t) { t.click ("soundBrowserButton"); return waitForWindow ("Sounds"); } },
        { "regen sound window",
          [] (auto& t) {
              t.click ("soundBrowserButton");
              waitForWindow ("Sounds");
              // The Regen button is looked up inside the sound browser, and its text is checked
              // before it is clicked.
              auto* regen = dynamic_cast<juce::Button*> (findById (t.editor->getSoundBrowser(), "TovrinPresetBrowser_Button_generatePackage"));
              EXPECT_NE (regen, nullptr);
              EXPECT_EQ (regen->getButtonText(), "Regen sound");
              regen->triggerClick();
              return waitForWindow ("Regen sound");
          } },
        { "transform window",
          [] (auto& t) {
              t.loadPhrase();
              t.editor->getMidiPreview().getControlButton (Control::transform).triggerClick();
              return waitForWindow ("Transform MIDI");
          } },
        { "preset browser window", [] (auto& t) { t.click ("presetToolbarOpenButton"); return waitForWindow ("Preset Browser"); } },
        { "preset save dialog", [] (auto& t) { t.click ("presetToolbarSaveButton"); return waitForWindow ("Save Preset"); } },
        { "details window",
          [] (auto& t) {
              t.loadPhrase();
              t.click ("checkResponseButton");
              // Allows up to 20000 ms for the fake server's answer to arrive and the request to
              // finish, because Details opens only after a response.
              EXPECT_TRUE (pumpUntil ([&] { return t.editor->getAccuracyText() == "Accuracy: 90%" && ! t.editor->isRequestInFlight(); }, 20000));
              t.click ("detailsButton");
              return waitForWindow ("MIDI Response Details");
          } },
        { "overwrite default MIDI question",
          [] (auto& t) {
              t.choosePreset();
              t.loadPhrase();
              t.click ("saveDefaultMidiButton");
              return waitForWindow ("Overwrite default MIDI?");
          } },
        { "set default sound question",
          [] (auto& t) {
              t.choosePreset();
              // The set-default-sound button needs a preview sound with a path; if the selected
              // one has none, the player's next sound is chosen and the test waits until it has
              // one.
              if (t.processor->getPreviewSoundPath (t.processor->getSelectedPreviewSoundIndex()).isEmpty())
              {
                  t.click ("nextPresetButton"); // the sound player's next sound
                  EXPECT_TRUE (pumpUntil ([&] { return t.processor->getPreviewSoundPath (t.processor->getSelectedPreviewSoundIndex()).isNotEmpty(); }));
              }
              auto* button = dynamic_cast<juce::Button*> (findById (*t.editor, "setDefaultSoundButton"));
              EXPECT_TRUE (pumpUntil ([&] { return button->isEnabled(); })) << "the refresh tick enables it for a loaded preset";
              button->triggerClick();
              return waitForWindow ("Set default sound?");
          } },
        { "replace file question",
          [] (auto& t) {
              // The Save-as dialog's answer when forcing ".mid" names a file that exists.
              t.loadPhrase();
              // Saving as take.txt forces the ".mid" extension, which gives take.mid, a name that
              // already exists; so the Replace file question opens.
              const auto existing = home().getChildFile ("take.mid");
              EXPECT_TRUE (existing.replaceWithText ("keep"));
              t.editor->saveMidiToChosenFile (home().getChildFile ("take.txt"));
              return waitForWindow ("Replace file?");
          } },
        { "save MIDI file dialog",
          [] (auto& t) {
              t.loadPhrase();
              t.editor->getMidiPreview().getControlButton (Control::save).triggerClick();
              return waitForWindow ("Save MIDI file");
          } },
        { "load MIDI file dialog",
          [] (auto& t) {
              t.editor->getMidiPreview().getControlButton (Control::load).triggerClick();
              return waitForWindow ("Load MIDI file");
          } },
        { "data folder dialog",
          [] (auto& t) {
              auto& dialog = t.openSettingsTab (0);
              dialog.getGeneralTab().browseButton.triggerClick();
              return waitForWindow ("Choose Nuvel's data folder");
          } },
        { "API key call-out",
          [] (auto& t) -> juce::Component* {
              // The first row's key button opens a call-out box, not a titled window, so it is
              // fetched from the panel rather than by its title.
              auto& panel = t.openSettingsTab (1).getApiKeysTab().panel;
              panel.getRow (0)->keyButton.triggerClick();
              EXPECT_TRUE (pumpUntil ([&] { return panel.getActiveCallOut() != nullptr && panel.getActiveCallOut()->isShowing(); }));
              return panel.getActiveCallOut();
          } },
        { "download complete box",
          [] (auto& t) {
              // The presets download fetches the raw server's reply, then a box titled "Download
              // complete" is waited for.
              t.openSettingsTab (2).getDownloadsTab().presetsButton.triggerClick();
              return waitForWindow ("Download complete");
          } },
    };

    // The framework shows its own file dialog, a window this test can find, only where it finds
    // no dialog program (zenity, kdialog) on PATH. It looks once per process and keeps the
    // answer; the test main makes that look before any case runs, with nothing on PATH.
    ASSERT_FALSE (juce::FileChooser::isPlatformDialogAvailable()) << "the test main settles the file dialogs before any case runs";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The snapshot is taken before the editor opens, so it holds only what was already on the
        // desktop.
        const auto before = desktopWindows();
        openEditor();
        // The SafePointer turns null as soon as its window is deleted, which lets the next check
        // tell whether the window went with the editor or later.
        juce::Component::SafePointer<juce::Component> window (c.open (*this));
        ASSERT_NE (window.getComponent(), nullptr);
        ASSERT_TRUE (window->isShowing());
        pumpMessages (50); // let it settle as a user would see it

        closeEditor();
        EXPECT_EQ (window.getComponent(), nullptr) << "gone with the editor, not later";

        auto after = desktopWindows();
        // The host window is the one window that should remain, so it is removed before the sets
        // are compared.
        after.erase (hostWindow.get());
        EXPECT_EQ (after, before) << "no window of ours is left on the desktop";
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 1) << "only the host's window";

        // The program carries on: the message loop answers, and whatever the closed windows
        // still had queued finds nobody to call.
        bool answered = false;
        // Once this queued call runs, the message loop is shown to answer. The 100 further pumps
        // deliver anything the closed windows had queued.
        juce::MessageManager::callAsync ([&answered] { answered = true; });
        ASSERT_TRUE (pumpUntil ([&] { return answered; }));
        pumpMessages (100);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        // The desktop holds exactly what it held before, plus the host window.
        EXPECT_EQ (desktopWindows().size(), before.size() + 1);

        // The host window goes here, so the next case's snapshot, taken before openEditor makes a
        // new one, does not include this one.
        hostWindow.reset();
    }
}
