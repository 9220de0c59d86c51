// The transform panel on its own: its record, its setters and the order of its callbacks.

#include "settings/MidiTransformPanelComponent.h"

#include "engine/midi/MidiTransform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Panel = tovrin::ui::MidiTransformPanelComponent;

// Finds a panel child by component ID and casts it to the wanted control type. A missing child or
// one of another type is recorded as a failure naming the ID.
template <typename Kind>
Kind& find (Panel& panel, const char* id)
{
    auto* found = dynamic_cast<Kind*> (panel.findChildWithID (id));
    EXPECT_NE (found, nullptr) << id;
    return *found;
}

// A panel with the real key and scale lists loaded, whose three callbacks append their names to
// calls so a test can check which fired and in what order.
struct FilledPanel
{
    Panel panel;
    std::vector<std::string> calls;

    FilledPanel()
    {
        panel.setKeyNames (MidiTransform::getKeyNames());
        panel.setScaleNames (MidiTransform::getScaleNames());
        panel.onSettingsChanged = [this] { calls.push_back ("changed"); };
        panel.onApply = [this] { calls.push_back ("apply"); };
        panel.onRevert = [this] { calls.push_back ("revert"); };
    }

    // Sets the live-change switch without notification, so setting up a case adds nothing to
    // calls.
    void setLive (bool on) { find<juce::Button> (panel, "transformLiveChangeToggle").setToggleState (on, juce::dontSendNotification); }
    // Calls the button's onClick directly, the same handler a user's click would run.
    void click (const char* id) { find<juce::Button> (panel, id).onClick(); }
};
} // namespace

// A fresh panel's defaults: complexity 50, mood-affects 2, new notes 1, chord awareness and live
// change on, 480 by 295 pixels. Loading the lists fires no callback.
TEST (MidiTransformPanelComponentTest, AFreshPanelReportsTheRecordDefaultsWithNoKeyOrScale)
{
    FilledPanel f;
    const auto s = f.panel.getSettings();

    EXPECT_EQ (s.mood, 0.0);
    EXPECT_EQ (s.brightness, 0.0);
    EXPECT_EQ (s.complexity, 50);
    EXPECT_EQ (s.bass, 0);
    EXPECT_TRUE (s.keyRoot.isEmpty());
    EXPECT_TRUE (s.scaleMode.isEmpty());
    EXPECT_EQ (s.bassOctave, 0);
    EXPECT_EQ (s.moodAffects, 2);
    EXPECT_EQ (s.newNotes, 1);
    EXPECT_TRUE (s.chordAware);
    EXPECT_TRUE (f.panel.isLiveChangeOn());
    EXPECT_EQ (f.panel.getWidth(), 480);
    EXPECT_EQ (f.panel.getHeight(), 295);
    EXPECT_TRUE (f.calls.empty());
}

// The bass octave is clamped to 0..3, so 9 reads 3 and -2 reads 0. A bass mode the box lacks (7 or
// -1) reads 0, and unknown mood-affects or new-notes values read as the first item, 0. The other
// fields pass through unchanged.
TEST (MidiTransformPanelComponentTest, SetSettingsClampsOrClearsOutOfRangeChoicesWithoutNotifying)
{
    struct Case
    {
        int bass, bassOctave, moodAffects, newNotes;
        int expectBass, expectOctave, expectMoodAffects, expectNewNotes;
        const char* bassOctaveText;
    };

    const Case cases[] {
        { 2, 9, 1, 0, 2, 3, 1, 0, "3" },  // bass octave above the range takes the top item
        { 3, -2, 0, 2, 3, 0, 0, 2, "0" }, // below the range the bottom item
        { 7, 1, 2, 1, 0, 1, 2, 1, "1" },  // an unknown bass mode leaves no selection, read as Off
        { -1, 2, 5, 9, 0, 2, 0, 0, "2" }, // unknown mood-affects and new-notes values read as the first item
    };

    for (const auto& c : cases)
    {
        FilledPanel f;
        Panel::Settings s;
        s.mood = -35;
        s.brightness = 60;
        s.complexity = 80;
        s.bass = c.bass;
        s.bassOctave = c.bassOctave;
        s.moodAffects = c.moodAffects;
        s.newNotes = c.newNotes;
        s.keyRoot = "F#";
        s.scaleMode = "dorian";
        s.chordAware = false;
        // Setting values from code fires none of the callbacks and leaves live change as it was.
        f.panel.setSettings (s);

        const auto read = f.panel.getSettings();
        SCOPED_TRACE (c.bass);
        EXPECT_EQ (read.mood, -35.0);
        EXPECT_EQ (read.brightness, 60.0);
        EXPECT_EQ (read.complexity, 80);
        EXPECT_EQ (read.bass, c.expectBass);
        EXPECT_EQ (read.bassOctave, c.expectOctave);
        EXPECT_EQ (read.moodAffects, c.expectMoodAffects);
        EXPECT_EQ (read.newNotes, c.expectNewNotes);
        EXPECT_EQ (read.keyRoot, "F#");
        EXPECT_EQ (read.scaleMode, "dorian");
        EXPECT_FALSE (read.chordAware);
        EXPECT_EQ (find<juce::ComboBox> (f.panel, "transformBassOctaveBox").getText(), c.bassOctaveText);
        EXPECT_TRUE (f.panel.isLiveChangeOn());
        EXPECT_TRUE (f.calls.empty());
    }
}

// A slider or box change fires "changed", then "apply" only while live change is on. The
// chord-aware switch fires neither. Apply and revert fire only their own callback, whatever the
// live setting.
TEST (MidiTransformPanelComponentTest, CallbacksComeInTheirOrderForLiveChangesApplyAndRevert)
{
    struct Case
    {
        const char* name;
        bool live;
        std::function<void (FilledPanel&)> act;
        std::vector<std::string> expected;
    };

    const Case cases[] {
        { "slider, live on", true, [] (FilledPanel& f) { find<juce::Slider> (f.panel, "transformMoodSlider").setValue (25, juce::sendNotificationSync); },
          { "changed", "apply" } },
        { "slider, live off", false, [] (FilledPanel& f) { find<juce::Slider> (f.panel, "transformComplexitySlider").setValue (70, juce::sendNotificationSync); },
          { "changed" } },
        { "box, live on", true, [] (FilledPanel& f) { find<juce::ComboBox> (f.panel, "transformBassBox").setSelectedId (3, juce::sendNotificationSync); },
          { "changed", "apply" } },
        { "box, live off", false, [] (FilledPanel& f) { find<juce::ComboBox> (f.panel, "transformKeyBox").setSelectedId (5, juce::sendNotificationSync); },
          { "changed" } },
        { "switch click", true, [] (FilledPanel& f) { find<juce::Button> (f.panel, "transformChordAwareToggle").setToggleState (false, juce::sendNotificationSync); },
          {} },
        { "apply, live on", true, [] (FilledPanel& f) { f.click ("transformApplyButton"); }, { "apply" } },
        { "apply, live off", false, [] (FilledPanel& f) { f.click ("transformApplyButton"); }, { "apply" } },
        { "revert", true, [] (FilledPanel& f) { f.click ("transformRevertButton"); }, { "revert" } },
    };

    for (const auto& c : cases)
    {
        FilledPanel f;
        // Live change is set before acting, because the panel reads it when deciding whether a
        // change also applies.
        f.setLive (c.live);
        c.act (f);
        EXPECT_EQ (f.calls, c.expected) << c.name;
    }
}

// Revert returns mood, brightness, complexity, bass and chord awareness to their defaults but
// keeps key and scale. The live-change switch stays off.
TEST (MidiTransformPanelComponentTest, RevertKeepsKeyAndScaleResetsTheRestAndLeavesLiveChangeAlone)
{
    FilledPanel f;
    Panel::Settings s;
    s.mood = 40;
    s.brightness = -20;
    s.complexity = 10;
    s.bass = 3;
    s.keyRoot = "A";
    s.scaleMode = "minor";
    s.chordAware = false;
    f.panel.setSettings (s);
    f.setLive (false);
    // Replaces the recorder to check that the controls are already reset when onRevert runs.
    f.panel.onRevert = [&f] {
        // The controls are already back when the owner hears of it.
        const auto now = f.panel.getSettings();
        EXPECT_EQ (now.mood, 0.0);
        f.calls.push_back ("revert");
    };

    f.click ("transformRevertButton");

    const auto read = f.panel.getSettings();
    EXPECT_EQ (f.calls, std::vector<std::string> { "revert" });
    EXPECT_EQ (read.mood, 0.0);
    EXPECT_EQ (read.brightness, 0.0);
    EXPECT_EQ (read.complexity, 50);
    EXPECT_EQ (read.bass, 0);
    EXPECT_EQ (read.keyRoot, "A");
    EXPECT_EQ (read.scaleMode, "minor");
    EXPECT_TRUE (read.chordAware);
    EXPECT_FALSE (f.panel.isLiveChangeOn());
}

// An unknown key such as "H" leaves the previous key selected, while a known scale ("blues") is
// still taken. Neither call fires a callback.
TEST (MidiTransformPanelComponentTest, ResetControlsWithAnUnknownKeyKeepsThePreviousKey)
{
    FilledPanel f;
    f.panel.resetControls ("D", "lydian");
    f.panel.resetControls ("H", "blues");

    const auto read = f.panel.getSettings();
    EXPECT_EQ (read.keyRoot, "D");
    EXPECT_EQ (read.scaleMode, "blues");
    EXPECT_TRUE (f.calls.empty());

    // Matching is exact: another spelling is not the same item.
    f.panel.resetControls ("c#", "Major");
    EXPECT_EQ (f.panel.getSettings().keyRoot, "D");
    EXPECT_EQ (f.panel.getSettings().scaleMode, "blues");
}

// Replacing the key list numbers the new items from ID 1, so the second item has ID 2. The earlier
// selection "E" is cleared and no callback fires.
TEST (MidiTransformPanelComponentTest, KeyAndScaleListsAreReplacedWithNothingSelected)
{
    FilledPanel f;
    f.panel.resetControls ("E", "minor");
    f.panel.setKeyNames ({ "X", "Y" });

    auto& keyBox = find<juce::ComboBox> (f.panel, "transformKeyBox");
    EXPECT_EQ (keyBox.getNumItems(), 2);
    EXPECT_EQ (keyBox.getItemId (1), 2);
    EXPECT_TRUE (f.panel.getSettings().keyRoot.isEmpty());
    EXPECT_TRUE (f.calls.empty());
}

// Theme 3 sets the panel's background and outline colours. Both glow setters must reach the
// chord-aware and live-change pill switches alike.
TEST (MidiTransformPanelComponentTest, ThemeColoursThePanelAndGlowReachesBothSwitches)
{
    FilledPanel f;
    auto theme = tovrin::ui::getThemeByIndex (3);
    f.panel.applyTheme (theme);
    EXPECT_EQ (f.panel.getBackgroundColour(), theme.panelBackground);
    EXPECT_EQ (f.panel.getOutlineColour(), theme.border);

    f.panel.setPillGlow (false);
    f.panel.setPillGlowIntensity (0.4f);
    for (const auto* id : { "transformChordAwareToggle", "transformLiveChangeToggle" })
    {
        auto& pill = dynamic_cast<tovrin::ui::TovrinPillSwitch&> (find<juce::Button> (f.panel, id));
        EXPECT_FALSE (pill.getNeonGlow());
        EXPECT_FLOAT_EQ (pill.getNeonGlowIntensity(), 0.4f);
    }
}
