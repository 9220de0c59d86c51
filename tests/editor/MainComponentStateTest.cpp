// The editor's state in the processor's tree: what a new editor restores from it, what it
// clamps, and what it writes back while it is open.

#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "editor/MainComponent.h"
#include "editor/PhraseState.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/ProductPaths.h"
#include "support/MessagePump.h"
#include "support/PeerInput.h"
#include "support/StateChangeNotices.h"
#include "support/X11TestDisplay.h"
#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"
#include "ui/TovrinIconTextButton.h"

#include <functional>
#include <thread>
#include <limits>
#include <vector>

namespace
{
// Fixture shared by every test below. One processor lives for the whole test. Editors are opened
// over it, destroyed and opened again. Members initialise in declaration order, so the tone sound
// is written before the processor is constructed.
struct MainComponentStateTest : public ::testing::Test
{
    // Written first because it is declared first. A member initialiser cannot assert, so the
    // result is kept here and checked in SetUp.
    const bool soundWritten = nuvel::test::writeToneSound();
    NuvelAudioProcessor processor;
    // Held by pointer so a test can destroy the editor and open a fresh one over the same
    // processor. The destructor saves into the processor's tree.
    std::unique_ptr<MainComponent> editor;

    // A failing ASSERT in SetUp stops the test body from running, so no test runs without the tone
    // sound on disk.
    void SetUp() override { ASSERT_TRUE (soundWritten); }

    /** Writes the keys into the processor's tree, then opens an editor on it. */
    void openWith (const std::function<void (juce::ValueTree&)>& edit)
    {
        // Works on a copy of the tree and puts it back whole. The editor therefore sees the edited
        // keys as one finished state.
        auto t = processor.copyState();
        edit (t);
        processor.replaceState (t);
        // The editor is made only after replaceState, so it restores from the edited tree. If an
        // editor is already open, the new one is constructed before the assignment destroys the
        // old one. The old one's destructor save would then land on the new tree, which is why
        // callers reset first.
        editor = std::make_unique<MainComponent> (processor);
        // Lets queued messages run before any check, such as values the controls take
        // asynchronously.
        nuvel::test::pumpMessages (30);
    }

    template <typename T>
    T& child (const char* id)
    {
        // Precondition: a child with this ID exists and has type T. The cast result is
        // dereferenced unchecked.
        return *dynamic_cast<T*> (editor->findChildWithID (id));
    }

    // For a free-text entry this is the typed text, not an item's text. The "Db" case relies on
    // that.
    juce::String comboText (const char* id) { return child<juce::ComboBox> (id).getText(); }
};

juce::String phraseJson (const juce::String& notes)
{
    return R"({"title":"t","rawJson":"","parseDiagnostics":"","notes":[)" + notes + "]}";
}

/** The tree as a host stores it in its project (and the standalone program in a state file). */
juce::MemoryBlock stateBlobOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock blob;
    // Serialises the tree in the binary form that setStateInformation and restoreStateBlob read
    // back below.
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);
    return blob;
}
} // namespace

// Each case starts from a bare tree of the processor's type, applies its own edit, opens an editor
// and checks what it shows.
TEST_F (MainComponentStateTest, RestoreShowsEachKeyWithItsDefaultsAndClamps)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::ValueTree&)> edit;
        std::function<void (MainComponentStateTest&)> check;
    };

    // Cases run in table order on the same fixture. The loop below resets everything between them,
    // so no case depends on another.
    const Case cases[] = {
        { "no keyRoot shows C",
          [] (juce::ValueTree& t) { t.removeProperty ("keyRoot", nullptr); },
          [] (MainComponentStateTest& f) { EXPECT_EQ (f.comboText ("keyBox"), "C"); } },
        { "a key that is no item stays free text and is sent unchanged",
          [] (juce::ValueTree& t) { t.setProperty ("keyRoot", "Db", nullptr); },
          [] (MainComponentStateTest& f) {
              EXPECT_EQ (f.comboText ("keyBox"), "Db");
              // The unknown root is kept as typed and reaches the generation parameters unchanged,
              // not replaced by the nearest item.
              EXPECT_EQ (f.editor->getLastParameters().keyRoot, "Db");
          } },
        { "three bars of phrase restore as 4",
          [] (juce::ValueTree& t) {
              // A note starting at beat 8 and lasting 4 beats ends at beat 12, three bars by the
              // case's name. The bars box is expected to show 4.
              t.setProperty ("midiPreviewResult", phraseJson (R"({"note":60,"startBeat":8,"durationBeats":4,"velocity":90})"), nullptr);
          },
          [] (MainComponentStateTest& f) { EXPECT_EQ (f.comboText ("barsBox"), "4"); } },
        { "four and a half bars restore as 5 and a missing velocity as 100",
          [] (juce::ValueTree& t) {
              // This note ends at beat 18, four and a half bars, and the box is expected to show
              // 5. The note has no velocity key, so restore supplies 100.
              t.setProperty ("midiPreviewResult", phraseJson (R"({"note":60,"startBeat":16,"durationBeats":2})"), nullptr);
          },
          [] (MainComponentStateTest& f) {
              EXPECT_EQ (f.comboText ("barsBox"), "5");
              ASSERT_EQ (f.editor->getCurrentResult().notes.size(), 1);
              EXPECT_EQ (f.editor->getCurrentResult().notes[0].velocity, 100);
              // The preview holds the same single note, so the restored phrase also reaches what
              // is drawn and played.
              EXPECT_EQ (f.editor->getMidiPreview().getNotes().size(), 1);
          } },
        { "a bad phrase is clamped before anything draws or plays it",
          [] (juce::ValueTree& t) {
              // The first note has pitch 999, start -5, a duration of 1e300 and velocity 5000. The
              // second starts at 1e300. The expected result keeps one note with pitch 127, so the
              // first is clamped and the second is dropped.
              t.setProperty ("midiPreviewResult",
                             phraseJson (R"({"note":999,"startBeat":-5,"durationBeats":1e300,"velocity":5000},)"
                                         R"({"note":60,"startBeat":1e300,"durationBeats":1})"),
                             nullptr);
          },
          [] (MainComponentStateTest& f) {
              ASSERT_EQ (f.editor->getCurrentResult().notes.size(), 1);
              const auto& n = f.editor->getCurrentResult().notes[0];
              EXPECT_EQ (n.note, 127);
              EXPECT_EQ (n.velocity, 127);
              EXPECT_DOUBLE_EQ (n.startBeat, 0.0);
              // The duration is only bounded above (at most 1024 beats), not pinned, so any clamp
              // at or under that bound passes.
              EXPECT_LE (n.durationBeats, 1024.0);
              // The clamped phrase's length sets the bar count, and 256 is the top, the same cap
              // as for a stored bar count.
              EXPECT_EQ (f.comboText ("barsBox"), "256");
          } },
        { "an absurd bar count without a phrase is clamped",
          [] (juce::ValueTree& t) { t.setProperty ("bars", 100000, nullptr); },
          [] (MainComponentStateTest& f) { EXPECT_EQ (f.comboText ("barsBox"), "256"); } },
        { "a phrase text that is no object leaves the phrase empty",
          [] (juce::ValueTree& t) { t.setProperty ("midiPreviewResult", "[1,2,3]", nullptr); },
          [] (MainComponentStateTest& f) { EXPECT_TRUE (f.editor->getCurrentResult().notes.isEmpty()); } },
        { "refresh rate 0 becomes 1 and variety -5 becomes 0",
          [] (juce::ValueTree& t) {
              // Refresh rate is held to at least 1 Hz and variety to at least 0. Variety is
              // applied to the processor, not only shown.
              t.setProperty ("guiRefreshRateHz", 0, nullptr);
              t.setProperty ("soundVariety", -5, nullptr);
          },
          [] (MainComponentStateTest& f) {
              EXPECT_EQ (f.editor->getTimerRateHz(), 1);
              EXPECT_EQ (f.processor.soundVariety, 0);
          } },
        { "a tempo that is no number keeps the default",
          [] (juce::ValueTree& t) { t.setProperty ("bpm", "nan", nullptr); },
          [] (MainComponentStateTest& f) { EXPECT_DOUBLE_EQ (f.child<juce::Slider> ("bpmSlider").getValue(), 120.0); } },
        { "knobs and an octave that are no finite number take their defaults, an octave out of range is clamped",
          [] (juce::ValueTree& t) {
              // Non-finite values fall back to defaults: spicy and density go to 0, the octave to
              // "4". 1e300 is finite, so space is clamped to its top of 10 instead.
              t.setProperty ("spicy", "nan", nullptr);
              t.setProperty ("density", "-inf", nullptr);
              t.setProperty ("space", 1e300, nullptr);
              t.setProperty ("octave", "NaN", nullptr);
          },
          [] (MainComponentStateTest& f) {
              EXPECT_EQ (f.child<juce::Slider> ("spicyKnob").getValue(), 0.0);
              EXPECT_EQ (f.child<juce::Slider> ("densityKnob").getValue(), 0.0);
              EXPECT_EQ (f.child<juce::Slider> ("spaceKnob").getValue(), 10.0);
              EXPECT_EQ (f.comboText ("octaveBox"), "4");
          } },
        { "view numbers past a float's range are clamped before they become floats",
          [] (juce::ValueTree& t) {
              // Each value lies beyond a float's range. Casting without a clamp first would give
              // infinity, so clamping happens while the values are still doubles.
              t.setProperty ("midiPreviewHeight", 1e300, nullptr);
              t.setProperty ("midiPreviewRowHeightScale", 1e300, nullptr);
              t.setProperty ("midiPreviewHorizontalZoom", -1e300, nullptr);
              t.setProperty ("midiCounter", 1e300, nullptr);
          },
          [] (MainComponentStateTest& f) {
              // The height must stay between 300 and the editor's own height. Row scale is capped
              // at 24 and zoom floored at 0.08.
              EXPECT_GE (f.editor->getMidiPreviewHeight(), 300.0f);
              EXPECT_LE (f.editor->getMidiPreviewHeight(), (float) f.editor->getHeight());
              EXPECT_FLOAT_EQ (f.editor->getMidiPreview().getRowHeightScale(), 24.0f);
              EXPECT_FLOAT_EQ (f.editor->getMidiPreview().getHorizontalZoom(), 0.08f);
              f.editor->saveState();
              const auto saved = f.processor.copyState();
              // Saving writes the height actually laid out, not the stored 1e300. The counter is
              // kept at the largest int.
              EXPECT_EQ (saved["midiPreviewHeight"], juce::var ((double) f.editor->getMidiPreviewHeight()));
              EXPECT_EQ ((int) saved["midiCounter"], std::numeric_limits<int>::max());
          } },
        { "preview heights given as text past any number, or far below zero, are laid out as usual",
          [] (juce::ValueTree& t) {
              // These texts parse to positive and negative infinity. The infinite height falls
              // back to the default, which lies in 300 to 360. The infinite counter saves as 0
              // rather than as a clamped extreme.
              t.setProperty ("midiPreviewHeight", "1e99999999999999999999", nullptr);
              t.setProperty ("midiCounter", "-1e999", nullptr);
          },
          [] (MainComponentStateTest& f) {
              EXPECT_GE (f.editor->getMidiPreviewHeight(), 300.0f);
              EXPECT_LE (f.editor->getMidiPreviewHeight(), 360.0f) << "an infinite height takes the default";
              f.editor->saveState();
              EXPECT_EQ ((int) f.processor.copyState()["midiCounter"], 0) << "an infinity is no count";
          } },
        { "a preview height far below zero is laid out at the least height",
          [] (juce::ValueTree& t) { t.setProperty ("midiPreviewHeight", -1e300, nullptr); },
          [] (MainComponentStateTest& f) { EXPECT_FLOAT_EQ (f.editor->getMidiPreviewHeight(), 300.0f); } },
        { "an octave above the box's items shows the highest",
          [] (juce::ValueTree& t) { t.setProperty ("octave", 9, nullptr); },
          [] (MainComponentStateTest& f) { EXPECT_EQ (f.comboText ("octaveBox"), "6"); } },
        { "refresh rate 60 becomes 30",
          [] (juce::ValueTree& t) { t.setProperty ("guiRefreshRateHz", 60, nullptr); },
          [] (MainComponentStateTest& f) { EXPECT_EQ (f.editor->getTimerRateHz(), 30); } },
        { "knobs, switches, tempo and the view",
          [] (juce::ValueTree& t) {
              // Density 40 is expected to show 10, the same top as space. Zoom 99 is expected to
              // show 3, the zoom's top. Spicy -4 lies in range and is shown as is.
              t.setProperty ("spicy", -4, nullptr);
              t.setProperty ("density", 40, nullptr);
              t.setProperty ("bass", true, nullptr);
              t.setProperty ("deterministicMode", false, nullptr);
              t.setProperty ("style", "airy pad", nullptr);
              t.setProperty ("midiPreviewRowHeightScale", 3.0, nullptr);
              t.setProperty ("midiPreviewHorizontalZoom", 99.0, nullptr);
              t.setProperty ("midiPreviewDragFormatWav", true, nullptr);
          },
          [] (MainComponentStateTest& f) {
              nuvel::test::pumpMessages (30); // knobs take their values asynchronously
              EXPECT_DOUBLE_EQ (f.child<juce::Slider> ("spicyKnob").getValue(), -4.0);
              EXPECT_DOUBLE_EQ (f.child<juce::Slider> ("densityKnob").getValue(), 10.0);
              EXPECT_TRUE (f.child<juce::Button> ("bassToggle").getToggleState());
              EXPECT_FALSE (f.child<juce::Button> ("deterministicToggle").getToggleState());
              EXPECT_EQ (f.child<juce::TextEditor> ("styleBox").getText(), "airy pad");
              EXPECT_FLOAT_EQ (f.editor->getMidiPreview().getRowHeightScale(), 3.0f);
              EXPECT_FLOAT_EQ (f.editor->getMidiPreview().getHorizontalZoom(), 3.0f);
              EXPECT_TRUE (f.editor->getMidiPreview().isDragFormatWav());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reset comes before replaceState, so the old editor's destructor save goes into the tree
        // that is about to be discarded, not into the fresh one.
        editor.reset();
        // A bare tree with only the type, so no key from an earlier case reaches this one.
        processor.replaceState (juce::ValueTree (NuvelAudioProcessor::stateType));
        openWith (c.edit);
        c.check (*this);
    }
}

// Changes sent with sendNotificationSync write to the tree within the call, so these checks read
// the tree with no pump. Only the click and the typing need messages to run.
TEST_F (MainComponentStateTest, MusicalControlsAreWrittenBackTheMomentTheyChange)
{
    openWith ([] (juce::ValueTree&) {});
    // Copies the tree again on each call, so every check sees the latest writes.
    const auto tree = [this] { return processor.copyState(); };

    // Item IDs map to values as the checks show: key 5 is "E", mode 2 is "minor", octave 5 is 6,
    // bars 6 is 16.
    child<juce::ComboBox> ("keyBox").setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (tree()["keyRoot"].toString(), "E");
    child<juce::ComboBox> ("modeBox").setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (tree()["scaleMode"].toString(), "minor");
    child<juce::ComboBox> ("octaveBox").setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ ((int) tree()["octave"], 6);
    child<juce::ComboBox> ("barsBox").setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ ((int) tree()["bars"], 16);
    // The bar count also reaches the generation parameters, not only the tree.
    EXPECT_EQ (editor->getLastParameters().bars, 16);

    child<juce::Slider> ("complexityKnob").setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ ((int) tree()["complexity"], 7);

    // The click is delivered asynchronously, so messages are pumped first. The check compares with
    // the toggle's own state, so it does not depend on the starting value.
    child<juce::Button> ("bassToggle").triggerClick();
    nuvel::test::pumpMessages (30);
    EXPECT_EQ ((bool) tree()["bass"], child<juce::Button> ("bassToggle").getToggleState());

    auto& style = child<juce::TextEditor> ("styleBox");
    // The box is cleared without notice, so the only text reported is what insertTextAtCaret
    // types.
    style.setText ("", juce::dontSendNotification);
    style.insertTextAtCaret ("gritty acid line");
    nuvel::test::pumpMessages (30); // the editor reports typing asynchronously
    EXPECT_EQ (tree()["style"].toString(), "gritty acid line");
}

TEST_F (MainComponentStateTest, SavedPhraseAndViewRoundTripIntoTheNextEditor)
{
    openWith ([] (juce::ValueTree& t) {
        t.setProperty ("midiPreviewResult",
                       phraseJson (R"({"note":61,"startBeat":0.25,"durationBeats":0.75,"velocity":33},)"
                                   R"({"note":70,"startBeat":3,"durationBeats":1,"velocity":99})"),
                       nullptr);
    });
    // Only setters are called here. Nothing is saved explicitly, so the values reach the tree only
    // through the destructor on the next line.
    editor->getMidiPreview().setRowHeightScale (2.5f);
    editor->setMidiPreviewHeight (410.0f);
    editor.reset(); // the destructor saves

    const auto t = processor.copyState();
    EXPECT_DOUBLE_EQ ((double) t["midiPreviewRowHeightScale"], 2.5);
    EXPECT_DOUBLE_EQ ((double) t["midiPreviewHeight"], 410.0);

    openWith ([] (juce::ValueTree&) {});
    const auto& notes = editor->getCurrentResult().notes;
    ASSERT_EQ (notes.size(), 2);
    EXPECT_EQ (notes[0].note, 61);
    EXPECT_DOUBLE_EQ (notes[0].startBeat, 0.25);
    EXPECT_DOUBLE_EQ (notes[0].durationBeats, 0.75);
    EXPECT_EQ (notes[0].velocity, 33);
    EXPECT_EQ (notes[1].velocity, 99);
    EXPECT_EQ (editor->getCurrentResult().title, "t");
    EXPECT_FLOAT_EQ (editor->getMidiPreview().getRowHeightScale(), 2.5f);
}

TEST_F (MainComponentStateTest, SettingsAreClampedAppliedAndWrittenToTheTree)
{
    openWith ([] (juce::ValueTree&) {});
    // The index of the last theme, used to check that an index past the end is clamped to it.
    const int lastTheme = tovrin::ui::getThemeList().size() - 1;

    struct Case
    {
        const char* name;
        std::function<void (SettingsDialog::SettingsData&)> edit;
        std::vector<std::pair<const char*, juce::var>> tree;
        std::function<void (MainComponentStateTest&)> check;
    };

    // Each case fills a fresh SettingsData, so fields it does not set keep their defaults. Only
    // the listed keys are compared, and cases run in order on one open editor.
    const Case cases[] = {
        { "a default record",
          [] (SettingsDialog::SettingsData&) {},
          { { "guiRefreshRateHz", 20 }, { "aiSelfCheckRounds", 0 }, { "soundVariety", 10 }, { "animatedBackground", true }, { "compactMidiPreview", true }, { "autoLoadMidi", true }, { "autoLoadDefaultSound", true }, { "showHints", true }, { "aiModelListNativeMode", true }, { "autoAccuracyCheckEnabled", false }, { "naturalPitchShiftEnabled", false }, { "sustainLongNotesEnabled", true }, { "themeIndex", 0 }, { "themeTextColour", true }, { "provider", "openai" } },
          [] (MainComponentStateTest& f) { EXPECT_EQ (f.editor->getTimerRateHz(), 20); } },
        { "refresh rate 0 runs at 1 Hz, self-check 9 keeps 5, variety -5 is 0",
          [] (SettingsDialog::SettingsData& d) {
              // Refresh 0 rises to 1, self-check rounds 9 fall to 5, variety -5 rises to 0.
              d.guiRefreshRateHz = 0;
              d.aiSelfCheckRounds = 9;
              d.soundVariety = -5;
          },
          { { "guiRefreshRateHz", 1 }, { "aiSelfCheckRounds", 5 }, { "soundVariety", 0 } },
          [] (MainComponentStateTest& f) {
              EXPECT_EQ (f.editor->getTimerRateHz(), 1);
              EXPECT_EQ (f.editor->getAiSelfCheckRounds(), 5);
              EXPECT_EQ (f.processor.soundVariety, 0);
          } },
        { "refresh rate 60 runs at 30 Hz, self-check -2 is off, variety 150 is 100",
          [] (SettingsDialog::SettingsData& d) {
              // Refresh 60 falls to 30, self-check -2 rises to 0 (off), variety 150 falls to 100.
              d.guiRefreshRateHz = 60;
              d.aiSelfCheckRounds = -2;
              d.soundVariety = 150;
          },
          { { "guiRefreshRateHz", 30 }, { "aiSelfCheckRounds", 0 }, { "soundVariety", 100 } },
          [] (MainComponentStateTest& f) {
              EXPECT_EQ (f.editor->getTimerRateHz(), 30);
              EXPECT_EQ (f.processor.soundVariety, 100);
          } },
        { "every switch turned the other way",
          [] (SettingsDialog::SettingsData& d) {
              d.themeTextColour = false;
              d.animatedBackground = false;
              d.autoAccuracyCheckEnabled = true;
              d.compactMidiPreview = false;
              d.autoLoadMidi = false;
              d.autoLoadDefaultSound = false;
              d.showHints = false;
              d.aiModelListNativeMode = false;
              d.naturalPitchShiftEnabled = true;
              d.sustainLongNotesEnabled = false;
          },
          { { "themeTextColour", false }, { "animatedBackground", false }, { "autoAccuracyCheckEnabled", true }, { "compactMidiPreview", false }, { "autoLoadMidi", false }, { "autoLoadDefaultSound", false }, { "showHints", false }, { "aiModelListNativeMode", false }, { "naturalPitchShiftEnabled", true }, { "sustainLongNotesEnabled", false } },
          [] (MainComponentStateTest& f) {
              // Two of the switches are also checked on the editor itself, not only in the tree.
              EXPECT_FALSE (f.editor->getShowHints());
              EXPECT_FALSE (f.editor->getThemeTextColour());
          } },
        { "a theme past the end is the last theme, a provider is selected",
          [] (SettingsDialog::SettingsData& d) {
              // Index 99 is clamped to the last theme.
              d.themeIndex = 99;
              d.provider = "anthropic";
          },
          { { "themeIndex", lastTheme }, { "provider", "anthropic" } },
          [lastTheme] (MainComponentStateTest& f) {
              EXPECT_EQ (f.editor->getThemeIndex(), lastTheme);
              // The provider also becomes the selected one in the provider settings, beyond the
              // tree key.
              EXPECT_EQ (AiProviderSettings::getSelectedProvider(), "anthropic");
          } },
        { "no theme selection is the first theme, an unknown provider falls back",
          [] (SettingsDialog::SettingsData& d) {
              // Index -1 (no selection) becomes theme 0. An unknown provider name is written as
              // "openai".
              d.themeIndex = -1;
              d.provider = "nobody";
          },
          { { "themeIndex", 0 }, { "provider", "openai" } },
          [] (MainComponentStateTest& f) { EXPECT_EQ (f.editor->getThemeIndex(), 0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsDialog::SettingsData data;
        c.edit (data);
        // The tree is read straight after applySettings, so the writes happen within the call.
        editor->applySettings (data);

        const auto t = processor.copyState();
        for (const auto& [key, value] : c.tree)
            EXPECT_EQ (t[key], value) << key;
        c.check (*this);
    }
}

TEST_F (MainComponentStateTest, DataFolderSettingMovesTheLibraryOrKeepsTheOldFolderWithAMessage)
{
    openWith ([] (juce::ValueTree&) {});
    // The same ProductPaths instance the editor uses, so its override can be read after each
    // apply.
    auto& paths = ProductPaths::getInstance();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto elsewhere = home.getChildFile ("elsewhere");
    // A plain file, so no folder can be created beneath it.
    const auto blocker = home.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder must be"));

    const auto apply = [this] (const juce::String& folder) {
        SettingsDialog::SettingsData data;
        data.dataDirectory = folder;
        // The banner is hidden before each apply, so a banner left by an earlier call cannot pass
        // the next check.
        editor->hideValidationMessage();
        editor->applySettings (data);
    };
    const auto bannerShown = [this] {
        const auto* banner = editor->getValidationOverlay();
        return banner->isVisible() && banner->message == "Could not use that folder - check it's writable, and try again.";
    };

    // The path comes with spaces around it. The override is expected to equal the bare folder, so
    // the text is trimmed.
    apply ("  " + elsewhere.getFullPathName() + " ");
    EXPECT_FALSE (bannerShown());
    EXPECT_EQ (paths.getDataDirectoryOverride(), elsewhere);
    EXPECT_EQ (editor->getMidiFolder(), elsewhere.getChildFile ("Midi"));
    // Applying a folder creates its Midi and Presets subfolders.
    EXPECT_TRUE (elsewhere.getChildFile ("Midi").isDirectory());
    EXPECT_TRUE (elsewhere.getChildFile ("Presets").isDirectory());

    // "/proc" exists but takes no new file, not even from root.
    for (const auto& unusable : { blocker.getChildFile ("sub").getFullPathName(), juce::String ("relative/folder"), juce::String ("/proc") })
    {
        SCOPED_TRACE (unusable);
        apply (unusable);
        EXPECT_TRUE (bannerShown());
        EXPECT_EQ (paths.getDataDirectoryOverride(), elsewhere);
        EXPECT_EQ (editor->getMidiFolder(), elsewhere.getChildFile ("Midi"));
    }

    // "(default)" clears the override to an empty File, and the MIDI folder returns to the default
    // data directory.
    apply ("(default)");
    EXPECT_FALSE (bannerShown());
    EXPECT_EQ (paths.getDataDirectoryOverride(), juce::File());
    EXPECT_EQ (editor->getMidiFolder(), paths.getDefaultDataDirectory().getChildFile ("Midi"));
}

TEST_F (MainComponentStateTest, ThemeIndexIsClampedRecordedAndRecoloursTheEditor)
{
    const auto themes = tovrin::ui::getThemeList();
    ASSERT_GT (themes.size(), 2);

    struct Case
    {
        int index;
        bool textColour;
        int expected;
        /** The theme's own label colours stand out from the dark backdrop (the last theme's
            dark ones do not, so its labels keep the fixed light palette). */
        bool themedLabels;
    };
    // Index -1 becomes 0 and 99 becomes the last theme, whose labels keep the fixed palette. Theme
    // 2 with themed text off keeps the fixed palette too.
    const Case cases[] = { { -1, true, 0, true }, { 2, true, 2, true }, { 99, true, themes.size() - 1, false }, { 2, false, 2, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + (c.textColour ? " themed text" : " fixed text"));
        // Reset first, so the old editor's destructor save cannot land on the tree openWith
        // writes.
        editor.reset();
        openWith ([&c] (juce::ValueTree& t) { t.setProperty ("themeTextColour", c.textColour, nullptr); });
        // applyTheme both recolours and records. The check expects the clamped index in the tree
        // and the text-colour switch left as restored.
        editor->applyTheme (c.index);

        const auto& theme = themes.getReference (c.expected);
        const auto t = processor.copyState();
        EXPECT_EQ ((int) t["themeIndex"], c.expected);
        EXPECT_EQ ((bool) t["themeTextColour"], c.textColour);
        EXPECT_EQ (editor->getThemeIndex(), c.expected);

        EXPECT_EQ (editor->findColour (juce::ResizableWindow::backgroundColourId), theme.windowBackground);
        // Fixed-palette labels use the fixed colours: white for the title and the colour given
        // here for instruction labels.
        EXPECT_EQ (editor->getTitleLabel().findColour (juce::Label::textColourId), c.themedLabels ? theme.titleText : juce::Colours::white);
        EXPECT_EQ (editor->getAiInstructionsLabel().findColour (juce::Label::textColourId),
                   c.themedLabels ? theme.labelText : juce::Colour (0xffc6d5e8));
        if (c.textColour)
        {
            // The theme's input colour, or (where it would not stand out from the box) that
            // colour moved just far enough to.
            const auto text = child<juce::ComboBox> ("keyBox").findColour (juce::ComboBox::textColourId);
            // Whatever colour the key box's text takes, it must reach the minimum contrast on the
            // control background.
            EXPECT_GE (tovrin::ui::ColourContrast::ratioOn (text, theme.controlBackground), tovrin::ui::ColourContrast::minimumTextRatio);
            // Only when the theme's own input colour already has enough contrast must it be used
            // unchanged.
            if (tovrin::ui::ColourContrast::ratioOn (theme.inputText, theme.controlBackground) >= tovrin::ui::ColourContrast::minimumTextRatio)
            {
                EXPECT_EQ (text, theme.inputText);
            }
        }

        // The theme's focus colour, except where it would vanish on the dark backdrop (the last
        // theme's dark green): that one is lightened just far enough to show.
        const auto thumb = child<juce::Slider> ("bpmSlider").findColour (juce::Slider::thumbColourId);
        // The last theme is expected to have its thumb lightened. Every other theme uses the focus
        // colour exactly.
        if (c.expected == themes.size() - 1)
            EXPECT_GT (thumb.getPerceivedBrightness(), theme.focusOutline.getPerceivedBrightness());
        else
            EXPECT_EQ (thumb, theme.focusOutline);
        // The toggled colour of these buttons is the plain focus colour for every theme, the last
        // one included.
        for (const auto* id : { "loopButton", "setDefaultSoundButton" })
            EXPECT_EQ (child<tovrin::ui::TovrinIconTextButton> (id).getToggledColour(), theme.focusOutline) << id;
        for (const auto* id : { "playButton", "pauseButton", "loopButton", "setDefaultSoundButton", "saveDefaultMidiButton" })
        {
            const auto& button = child<tovrin::ui::TovrinIconTextButton> (id);
            // The icon image and the drawn size both stay 20 for every theme.
            EXPECT_EQ (button.getIcon().getWidth(), 20) << id;
            EXPECT_FLOAT_EQ (button.getIconSize(), 20.0f) << id;
        }
    }
}

TEST_F (MainComponentStateTest, SavesNeverOverwriteWhatOnlyTheSettingsWrite)
{
    openWith ([] (juce::ValueTree&) {});
    // Writes the default record, so the editor holds its own values for these keys. Those differ
    // from the ones the other writer sets below, so any overwrite would show.
    editor->applySettings ({});

    // Another writer (a second editor's settings, a host restoring a project) changes the
    // values that only the settings write; this editor's own saves must leave them alone.
    const std::pair<const char*, juce::var> dialogOnly[] = {
        { "themeIndex", 3 },
        { "themeTextColour", false },
        { "animatedBackground", false },
        { "guiRefreshRateHz", 7 },
        { "aiSelfCheckRounds", 2 },
        { "autoAccuracyCheckEnabled", true },
        { "soundVariety", 42 },
        { "sustainLongNotesEnabled", false },
        { "aiModelListNativeMode", false },
    };
    auto t = processor.copyState();
    for (const auto& [key, value] : dialogOnly)
        t.setProperty (key, value, nullptr);
    // The new values reach the tree while this editor is open, and the editor takes no part in the
    // change.
    processor.replaceState (t);

    // A knob edit and two saves give the editor every chance to write its settings back over the
    // other writer's.
    child<juce::Slider> ("spicyKnob").setValue (3.0, juce::sendNotificationSync);
    editor->saveState();
    editor.reset(); // the destructor saves too

    // A new editor reads the tree, so the checks below cover both the stored keys and what the
    // editor applies from them.
    openWith ([] (juce::ValueTree&) {});
    t = processor.copyState();
    for (const auto& [key, value] : dialogOnly)
        EXPECT_EQ (t[key], value) << key;
    EXPECT_EQ ((int) t["spicy"], 3);

    EXPECT_EQ (editor->getThemeIndex(), 3);
    EXPECT_FALSE (editor->getThemeTextColour());
    // themeTextColour is false, so the title keeps the fixed white.
    EXPECT_EQ (editor->getTitleLabel().findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_EQ (editor->getTimerRateHz(), 7);
    EXPECT_EQ (editor->getAiSelfCheckRounds(), 2);
    EXPECT_EQ (processor.soundVariety, 42);
}

TEST_F (MainComponentStateTest, AStateLoadedWhileTheEditorIsOpenIsShownAtOnceAndKept)
{
    struct Case
    {
        const char* name;
        bool fromHostThread;  // some hosts restore a project from a thread of their own
        bool editBeforeShown; // the user's next edit reaches the editor before the new state does
        bool loadedHasPhrase;
    };
    // Three of the cases keep the phrase and vary only how the state arrives. The last loads a
    // state with an empty phrase.
    const Case cases[] {
        { "on the message thread", false, false, true },
        { "on a host thread", true, false, true },
        { "an edit before it shows", false, true, true },
        { "a state without a phrase", false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        openWith ([] (juce::ValueTree& t) {
            t.setProperty ("keyRoot", "C", nullptr);
            t.setProperty ("scaleMode", "major", nullptr);
            t.setProperty ("spicy", 1, nullptr);
            t.setProperty ("density", 0, nullptr);
            t.setProperty ("bass", true, nullptr);
            t.setProperty ("style", "the old instructions", nullptr);
            t.setProperty ("midiPreviewResult", phraseJson (R"({"note":60,"startBeat":0,"durationBeats":1,"velocity":90})"), nullptr);
        });
        ASSERT_EQ (editor->getCurrentResult().notes.size(), 1);

        // Starts from what the open editor's tree holds, so keys not set here keep their current
        // values.
        auto loaded = processor.copyState();
        loaded.setProperty ("keyRoot", "F#", nullptr);
        loaded.setProperty ("scaleMode", "dorian", nullptr);
        loaded.setProperty ("spicy", -4, nullptr);
        loaded.setProperty ("density", 7, nullptr);
        loaded.setProperty ("bass", false, nullptr);
        loaded.setProperty ("style", "the loaded instructions", nullptr);
        loaded.setProperty ("midiPreviewResult",
                            c.loadedHasPhrase ? phraseJson (R"({"note":72,"startBeat":0,"durationBeats":2,"velocity":80},)"
                                                            R"({"note":74,"startBeat":2,"durationBeats":2,"velocity":80})")
                                              : juce::String(),
                            nullptr);
        const auto blob = stateBlobOf (loaded);

        if (c.fromHostThread)
        {
            // Joined at once: the host thread only changes the processor. Showing the state is
            // left to the message thread, which pumpUntil runs below.
            std::thread host ([&] { processor.setStateInformation (blob.getData(), (int) blob.getSize()); });
            host.join();
        }
        else
        {
            processor.setStateInformation (blob.getData(), (int) blob.getSize());
        }

        // Written back at once, as every knob turn is.
        if (c.editBeforeShown)
            child<juce::Slider> ("spaceKnob").setValue (5.0, juce::sendNotificationSync);

        // Waits until the key box shows the loaded root, a sign the loaded state has reached the
        // editor. The remaining controls are then checked once.
        ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return comboText ("keyBox") == "F#"; }, 20000));
        EXPECT_EQ (comboText ("modeBox"), "dorian");
        EXPECT_EQ (child<juce::Slider> ("spicyKnob").getValue(), -4.0);
        EXPECT_EQ (child<juce::Slider> ("densityKnob").getValue(), 7.0);
        EXPECT_EQ (child<juce::Slider> ("spaceKnob").getValue(), 0.0);
        EXPECT_FALSE (child<juce::Button> ("bassToggle").getToggleState());
        EXPECT_EQ (child<juce::TextEditor> ("styleBox").getText(), "the loaded instructions");

        const auto& phrase = editor->getCurrentResult().notes;
        const auto& shown = editor->getMidiPreview().getNotes();
        ASSERT_EQ (phrase.size(), c.loadedHasPhrase ? 2 : 0);
        // The preview and the current result must hold the same notes, including zero notes when
        // the loaded phrase is empty.
        ASSERT_EQ (shown.size(), phrase.size());
        if (c.loadedHasPhrase)
        {
            EXPECT_EQ (phrase[0].note, 72);
            EXPECT_EQ (shown[1].note, 74);
        }

        // The next edit goes over the loaded state, not over the one the editor showed before.
        child<juce::Slider> ("complexityKnob").setValue (3.0, juce::sendNotificationSync);
        const auto t = processor.copyState();
        EXPECT_EQ (t["keyRoot"].toString(), "F#");
        EXPECT_EQ (t["style"].toString(), "the loaded instructions");
        EXPECT_EQ ((int) t["spicy"], -4);
        EXPECT_EQ ((int) t["complexity"], 3);
        EXPECT_FALSE ((bool) t["bass"]);
        MidiResult stored;
        // The return value is ignored. The note count is compared with the shown phrase, which
        // covers both the two-note and the empty case.
        PhraseState::fromStoredForm (t["midiPreviewResult"].toString(), stored);
        EXPECT_EQ (stored.notes.size(), phrase.size());

        // Reset here so this editor's destructor save lands before the next case's openWith
        // replaces the tree.
        editor.reset();
    }
}

namespace
{
/** The longest phrase a state holds, with a title and an answer that need escaping in XML. */
MidiResult longestPhrase()
{
    // The seed is fixed, so every call builds the same phrase and tests can compare with a second
    // copy.
    MidiResult phrase;
    phrase.title = "Long \"take\" <1>";
    phrase.rawJson = R"({"notes": "..."})";
    juce::Random random (1357);

    for (int i = 0; i < MidiResult::maximumNotes; ++i)
        phrase.notes.add ({ 36 + random.nextInt (48), (i % 4000) * 0.25, 0.125 * (1 + random.nextInt (8)), 1 + random.nextInt (127) });

    return phrase;
}

/** Runs the call on another thread and waits for it at most boundMs; false when it is still
    running then. The call cannot be stopped: whatever it uses must then be left to it.
*/
bool finishesWithin (int boundMs, std::function<void()> call)
{
    // Shared so the event outlives this function when the worker is detached and still running.
    auto done = std::make_shared<juce::WaitableEvent>();
    std::thread worker ([done, call = std::move (call)] {
        call();
        done->signal();
    });

    // True when the worker signalled within boundMs. The worker is then joined, since a
    // std::thread must be joined or detached before it is destroyed.
    if (done->wait (boundMs))
    {
        worker.join();
        return true;
    }

    // Timed out. The thread is detached and left to run, together with whatever it captured.
    worker.detach();
    return false;
}
} // namespace

TEST_F (MainComponentStateTest, TheLongestPhraseComesBackFromAStateOfThisOrAnEarlierVersion)
{
    const auto phrase = longestPhrase();

    struct Case
    {
        const char* name;
        juce::String stored;
    };
    // The same phrase in two stored forms: the current stored form and the plain JSON, whose
    // quotes become references when written into XML.
    const Case cases[] { { "this version's form", PhraseState::toStoredForm (phrase) },
                         { "an earlier version's JSON text, every quote a reference", PhraseState::toJson (phrase) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto tree = processor.copyState();
        tree.setProperty ("midiPreviewResult", c.stored, nullptr);
        const auto blob = stateBlobOf (tree);

        // Left to the restore when it never ends, so that the test can report it.
        auto* restored = new NuvelAudioProcessor();
        bool taken = false;

        // The bound is 60000 ms, the minute named in the failure message.
        if (! finishesWithin (60000, [restored, &blob, &taken] { taken = restored->restoreStateBlob (blob.getData(), (int) blob.getSize()); }))
        {
            ADD_FAILURE() << "restoring a state of " << blob.getSize() << " bytes took longer than a minute";
            // The processor is left to the running restore, and the next case still runs.
            continue;
        }

        std::unique_ptr<NuvelAudioProcessor> owner (restored);
        ASSERT_TRUE (taken);

        // An editor built straight over the restored processor, so it shows what restoreStateBlob
        // produced.
        MainComponent shown (*restored);
        const auto& notes = shown.getCurrentResult().notes;
        ASSERT_EQ (notes.size(), phrase.notes.size());
        EXPECT_EQ (shown.getMidiPreview().getNumNotes(), phrase.notes.size());
        EXPECT_EQ (shown.getCurrentResult().title, phrase.title);

        // Checks the first notes, the last note before the start times wrap (3999), the first
        // after the wrap (4000) and the very last.
        for (const auto i : { 0, 1, 3999, 4000, MidiResult::maximumNotes - 1 })
        {
            EXPECT_EQ (notes[i].note, phrase.notes[i].note) << i;
            EXPECT_DOUBLE_EQ (notes[i].startBeat, phrase.notes[i].startBeat) << i;
            EXPECT_DOUBLE_EQ (notes[i].durationBeats, phrase.notes[i].durationBeats) << i;
            EXPECT_EQ (notes[i].velocity, phrase.notes[i].velocity) << i;
        }
    }
}

TEST_F (MainComponentStateTest, TheSavedPhraseIsKeptThroughEditsUntilThePhraseChanges)
{
    const auto phrase = longestPhrase();
    // Restored from the plain JSON form, so any rewrite would have to produce the current stored
    // form.
    openWith ([&phrase] (juce::ValueTree& t) { t.setProperty ("midiPreviewResult", PhraseState::toJson (phrase), nullptr); });
    ASSERT_EQ (editor->getCurrentResult().notes.size(), phrase.notes.size());

    // The same text, not an equal one written again.
    const auto storedText = [this] { return processor.copyState()["midiPreviewResult"].toString(); };
    // juce::String shares its text by reference, so an untouched property keeps the same buffer.
    // Rewriting even equal text gives a new address.
    const auto* asRestored = storedText().getCharPointer().getAddress();

    child<juce::Slider> ("spicyKnob").setValue (3.0, juce::sendNotificationSync);
    child<juce::Button> ("bassToggle").triggerClick();
    auto& style = child<juce::TextEditor> ("styleBox");
    style.moveCaretToEnd();
    style.insertTextAtCaret ("!");
    nuvel::test::pumpMessages (30);
    // An explicit save after edits to knob, toggle and text. None of them changes the phrase.
    editor->saveState();

    EXPECT_EQ ((int) processor.copyState()["spicy"], 3);
    EXPECT_TRUE (processor.copyState()["style"].toString().endsWith ("!"));
    EXPECT_EQ (storedText().getCharPointer().getAddress(), asRestored) << "an edit that leaves the phrase alone wrote it again";

    // A change of the phrase writes it again, in this version's form.
    editor->shiftOctave (-1);
    const auto afterShift = storedText();
    EXPECT_NE (afterShift.getCharPointer().getAddress(), asRestored);
    EXPECT_TRUE (afterShift.startsWith (PhraseState::storedFormPrefix));
    MidiResult stored;
    ASSERT_TRUE (PhraseState::fromStoredForm (afterShift, stored));
    ASSERT_EQ (stored.notes.size(), phrase.notes.size());
    EXPECT_EQ (stored.notes[7].note, phrase.notes[7].note - 12);

    // After the rewrite, a knob edit again leaves the phrase text untouched.
    child<juce::Slider> ("spicyKnob").setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (storedText().getCharPointer().getAddress(), afterShift.getCharPointer().getAddress());
}

TEST_F (MainComponentStateTest, OnlyAnEditOfTheUsersIsToldToTheHost)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::ValueTree&)> project;
        std::function<void (MainComponentStateTest&)> user;
        int notices;
    };

    // A user step that does nothing, for cases where only restoring should happen.
    const auto nothing = [] (MainComponentStateTest&) {};
    // Four cases only restore and expect no notice. The last two make one user edit each and
    // expect exactly one.
    const Case cases[] = {
        // The editor fills in the keys the tree lacks (bpm, autoBpm, provider, the phrase ...)
        // with what the state already means.
        { "a state saved before the editor was ever opened", [] (juce::ValueTree&) {}, nothing, 0 },
        { "a state without the musical keys either",
          [] (juce::ValueTree& t) {
              // Every musical key is removed. The editor fills them with their defaults and must
              // not count that as a change.
              for (const auto* key : { "keyRoot", "scaleMode", "octave", "bars", "style", "previewPreset" })
                  t.removeProperty (key, nullptr);
          },
          nothing, 0 },
        { "a knob beyond its range, brought into it", [] (juce::ValueTree& t) { t.setProperty ("spicy", 99, nullptr); }, nothing, 0 },
        { "a state an earlier editor wrote in full",
          [] (juce::ValueTree& t) {
              NuvelAudioProcessor earlier;
              { MainComponent (earlier).saveState(); }
              t = earlier.copyState();
          },
          nothing, 0 },
        { "a knob turned", [] (juce::ValueTree&) {},
          [] (MainComponentStateTest& f) { f.child<juce::Slider> ("densityKnob").setValue (4.0, juce::sendNotificationSync); }, 1 },
        { "a phrase cleared", [] (juce::ValueTree& t) { t.setProperty ("midiPreviewResult", phraseJson (R"({"note":60,"startBeat":0,"durationBeats":1})"), nullptr); },
          [] (MainComponentStateTest& f) { f.editor->clearMidi(); }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor supplies the project's starting state.
        NuvelAudioProcessor fresh;
        auto project = fresh.copyState();
        c.project (project);
        const auto blob = stateBlobOf (project);
        // The state is loaded into the fixture's processor before any editor exists.
        ASSERT_TRUE (processor.restoreStateBlob (blob.getData(), (int) blob.getSize()));
        // Messages from the restore run before notices are counted, so they are not counted.
        nuvel::test::pumpMessages (30);

        // Counting starts before the editor is made, so its restore writes would be counted if
        // they produced notices.
        nuvel::test::StateChangeNotices notices (processor);
        editor = std::make_unique<MainComponent> (processor);
        nuvel::test::pumpMessages (400); // the restore's own writes, and a quiet interval
        c.user (*this);
        editor.reset(); // saves, and tells what is still to be told
        nuvel::test::pumpMessages (400);

        // Counts notices from the editor's restore, the user step and the destructor's save
        // together.
        EXPECT_EQ (notices.count, c.notices);
    }
}

TEST_F (MainComponentStateTest, WithTheLongestPhraseShownTypingAndClickingGoOnAsUsual)
{
    // A display is needed because clicks and key presses below go through a real window.
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const auto phrase = longestPhrase();
    openWith ([&phrase] (juce::ValueTree& t) { t.setProperty ("midiPreviewResult", PhraseState::toStoredForm (phrase), nullptr); });
    // On the desktop the editor gets a peer, which the clicks need to reach it.
    editor->addToDesktop (0);
    editor->setVisible (true);
    nuvel::test::PeerInput input;
    const auto storedBefore = processor.copyState()["midiPreviewResult"].toString();

    // As a user would: twenty letters into the instructions, then "settings".
    auto& style = child<juce::TextEditor> ("styleBox");
    // The click gives the style box focus, so the key presses go into it.
    ASSERT_TRUE (input.click (style, style.getLocalBounds().getCentre()));
    style.moveCaretToEnd();

    // One key press per character, each with its own character, as typing would send.
    for (const auto letter : juce::String ("twenty more letters!"))
        ASSERT_TRUE (nuvel::test::PeerInput::pressKeyInto (style, juce::KeyPress ((int) letter, {}, letter)));

    auto& settings = child<juce::Button> ("settingsButton");
    ASSERT_TRUE (input.click (settings, settings.getLocalBounds().getCentre()));
    // Waits until the settings window exists and shows, so the click took effect while the typed
    // text was still unreported.
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return editor->getSettingsWindow() != nullptr && editor->getSettingsWindow()->isShowing(); }, 30000));

    // The editor hears of typing through a message of its own.
    EXPECT_TRUE (nuvel::test::pumpUntil ([this] { return processor.copyState()["style"].toString().endsWith ("twenty more letters!"); }, 30000));
    // Typing and opening the settings leave the phrase text's buffer unchanged, so the long phrase
    // was not written again.
    EXPECT_EQ (processor.copyState()["midiPreviewResult"].toString().getCharPointer().getAddress(), storedBefore.getCharPointer().getAddress());
    EXPECT_EQ (editor->getMidiPreview().getNumNotes(), phrase.notes.size());

    // Hidden before the editor goes away.
    editor->getSettingsWindow()->setVisible (false);
    editor.reset();
    MidiResult kept;
    // After the destructor's save the phrase still reads back in the stored form with every note.
    ASSERT_TRUE (PhraseState::fromStoredForm (processor.copyState()["midiPreviewResult"].toString(), kept));
    EXPECT_EQ (kept.notes.size(), phrase.notes.size());
}
