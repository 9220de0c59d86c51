/*
 * Exercises DemoController against a FakeDemoHost, a DemoTargetRegistry and a DemoOverlay, using a
 * clock the test moves by hand. A script is loaded as JSON and its narration is prepared, either
 * from cached files or by a worker that runs edge-tts. start then begins a timeline that each
 * timerCallback advances, running actions on the host and overlay and restoring the host state at
 * the end. The tests cover action order and timing, narration holds, parameter ramps and easing,
 * rejection of bad scripts and non-finite numbers, overlay switching, and the runtime log written
 * to a folder per rig.
 */
#include "demo/DemoController.h"
#include "demo/DemoTestSupport.h"

#include "support/MessagePump.h"
#include "support/ProcessLocale.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tovrin::demo;
using nuvel::test::FakeDemoHost;
using nuvel::test::FakeParameter;

namespace
{
//==============================================================================
/** A controller on a fake host, with a clock the test moves by hand. */
struct ControllerRig
{
    ControllerRig()
    {
        // The injected clock returns nowMs, so controller time moves only when tick changes it.
        controller.setClock ([this] { return nowMs; });
        overlay.setBounds (0, 0, 800, 600);
        controller.attachOverlay (overlay);
    }

    /** Loads the script, waits for its (empty or cached) narration, starts it. */
    bool loadAndStart (const juce::String& json)
    {
        // A script that fails to load returns false here without waiting or starting.
        if (! controller.loadScript (json))
            return false;

        // Preparation finishes on its own thread, so messages are pumped for up to 30000 ms until
        // it reports done. Only then is start called.
        EXPECT_TRUE (nuvel::test::pumpUntil ([this] { return controller.isPreparationFinished(); }, 30000));
        controller.start();
        return controller.isRunning();
    }

    void tick (double seconds)
    {
        // Time moves before timerCallback runs, so each callback sees the new time. For example,
        // tick (0.5) from 1000 ms moves the clock to 1500 ms.
        nowMs += seconds * 1000.0;
        controller.timerCallback();
    }

    /** Ticks at 60 Hz until the demo ends; false when it has not ended by the limit. */
    bool runToEnd (double limitSeconds)
    {
        // The limit counts simulated seconds in steps of 1/60 s, not wall time. isRunning is
        // checked before each step, so a demo that is already over returns true at once.
        for (double t = 0.0; t < limitSeconds; t += 1.0 / 60.0)
        {
            if (! controller.isRunning())
                return true;
            tick (1.0 / 60.0);
        }

        return ! controller.isRunning();
    }

    [[nodiscard]] juce::String log() const { return nuvel::test::readRuntimeLog (logs); }

    /** Makes the narration file of a text exist, so preparation has nothing to produce. */
    juce::File cacheNarration (const juce::String& text, const juce::var& openai = {})
    {
        // The path comes from getTtsCacheFile with the controller's narration folder and the
        // settings read from openai, so preparation finds the file and has nothing to produce.
        const auto file = getTtsCacheFile (controller.getNarrationFolder(), text, readTtsSettings (openai));
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("cached speech");
        return file;
    }

    // Each rig gets a fresh folder under the home directory, named with a UUID, so log reads see
    // only that rig's lines.
    juce::File logs { juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("demo-logs-" + juce::Uuid().toString()) };
    double nowMs = 1000.0;
    FakeDemoHost host;
    DemoTargetRegistry registry;
    DemoOverlay overlay;
    // Declared last, so it is built after, and destroyed before, the host, registry and overlay it
    // is given.
    DemoController controller { host, registry, "NuvelDemoTest", logs };
};

int countOf (const juce::String& text, const juce::String& part)
{
    int count = 0;
    // Each search restarts one character after the last hit, so overlapping occurrences are
    // counted too.
    for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + 1, part))
        ++count;
    return count;
}
} // namespace

//==============================================================================
TEST (DemoControllerTest, ConstructionAndDestructionAreLogged)
{
    // The controller lives in an inner scope so its destructor has run before the log is read
    // again.
    const auto logs = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("demo-logs-" + juce::Uuid().toString());
    {
        FakeDemoHost host;
        DemoTargetRegistry registry;
        DemoController controller (host, registry, "NuvelDemoTest", logs);
        EXPECT_TRUE (nuvel::test::readRuntimeLog (logs).contains ("] DemoController constructed\r\n"));
    }

    const auto text = nuvel::test::readRuntimeLog (logs);
    // Destruction writes a stop line and then the destroyed line as the last entry. The checked
    // lines all end in CRLF.
    EXPECT_TRUE (text.contains ("] Demo stopped\r\n"));
    EXPECT_TRUE (text.endsWith ("] DemoController destroyed\r\n"));
}

TEST (DemoControllerTest, StopBeforeAnyStartCallsNoHostOperation)
{
    ControllerRig rig;
    rig.controller.stop();
    // A stop with no run started touches neither MIDI nor the state restore, yet it still logs the
    // stop.
    EXPECT_EQ (rig.host.stopMidiCalls, 0);
    EXPECT_EQ (rig.host.restoreCalls, 0);
    EXPECT_TRUE (rig.log().contains ("] Demo stopped\r\n"));
}

TEST (DemoControllerTest, ADurationOfZeroEndsOnTheFirstTickWithTheStateRestored)
{
    ControllerRig rig;
    // The script has no duration, so the first tick runs the zero-time actions and then ends the
    // run. start takes one host capture, and the end hands it back to restore.
    ASSERT_TRUE (rig.loadAndStart (R"({"actions": [{"type": "callCommand", "command": "generate"},
        {"type": "caption", "text": "Welcome"}, {"type": "highlight", "target": "x"}]})"));
    EXPECT_EQ (rig.host.captureCalls, 1);
    EXPECT_TRUE (rig.log().contains ("] Demo started\r\n"));

    rig.tick (1.0 / 60.0);

    EXPECT_FALSE (rig.controller.isRunning());
    EXPECT_EQ (rig.host.commands, juce::StringArray ({ "generate" }));
    EXPECT_EQ (rig.host.stopMidiCalls, 1);
    ASSERT_EQ (rig.host.restoreCalls, 1);
    // The snapshot captured from the fake host is the one restore receives. The overlay's caption,
    // highlight and progress are all cleared at the end.
    EXPECT_EQ (rig.host.restoredSnapshots[0].toString(), "snapshot");
    EXPECT_TRUE (rig.overlay.getState().captionText.isEmpty());
    EXPECT_TRUE (rig.overlay.getState().highlightBounds.isEmpty());
    EXPECT_EQ (rig.overlay.getState().progress, 0.0f);
    EXPECT_FALSE (rig.log().fromLastOccurrenceOf ("Demo started", false, false).contains ("Demo stopped")) << "the natural end writes no line";
}

TEST (DemoControllerTest, ActionsFallDueInScriptOrderAndNeverAfterTheEnd)
{
    ControllerRig rig;
    ASSERT_TRUE (rig.loadAndStart (R"({"duration": 3, "actions": [
        {"type": "callCommand", "command": "a", "at": 1},
        {"type": "callCommand", "command": "late", "at": 2},
        {"type": "callCommand", "command": "early", "at": 0.5},
        {"type": "callCommand", "command": "never", "at": 4}]})"));

    // Due actions run in list order, and each waits for every earlier one. At 0.6 s, "a" (due at
    // 1) still blocks "early" (due at 0.5). The clock then reads 1.1, 1.6 and 2.1, so "late" and
    // "early" both run on the tick that reaches 2.1.
    rig.tick (0.6);
    EXPECT_TRUE (rig.host.commands.isEmpty()) << "\"early\" waits for those listed before it";
    rig.tick (0.5);
    EXPECT_EQ (rig.host.commands, juce::StringArray ({ "a" }));
    rig.tick (0.5);
    rig.tick (0.5);
    EXPECT_EQ (rig.host.commands, juce::StringArray ({ "a", "late", "early" }));
    ASSERT_TRUE (rig.runToEnd (10.0));
    // "never" at 4 s lies past the 3 s duration, so the run ends without it.
    EXPECT_FALSE (rig.host.commands.contains ("never"));
}

TEST (DemoControllerTest, AStalledThreadMovesTheClockByAtMostHalfASecond)
{
    ControllerRig rig;
    ASSERT_TRUE (rig.loadAndStart (R"({"duration": 10, "actions": []})"));
    // One 5 s tick moves demo time by only 0.5 s. Progress is time over duration: 0.5 / 10 = 0.05.
    rig.tick (5.0);
    EXPECT_DOUBLE_EQ (rig.controller.getTime(), 0.5);
    EXPECT_FLOAT_EQ (rig.overlay.getState().progress, 0.05f);
}

//==============================================================================
TEST (DemoControllerTest, ANarrationWithADurationRunsOnceAndTheDemoEnds)
{
    ControllerRig rig;
    rig.cacheNarration ("Spoken once.");
    ASSERT_TRUE (rig.loadAndStart (R"({"duration": 3, "actions": [
        {"type": "tts", "text": "Spoken once.", "at": 0, "duration": 5},
        {"type": "caption", "text": "Shown once", "at": 1, "duration": 5},
        {"type": "playAudio", "arguments": {"file": "/x.wav"}, "at": 1, "duration": 5}]})"));

    // Each action lasts 5 s in a 3 s script. Each still runs once, and the run still ends.
    EXPECT_TRUE (rig.runToEnd (30.0));
    ASSERT_EQ (rig.host.audioPlays.size(), 2u) << "one narration, one playAudio";
    EXPECT_EQ (rig.host.audioPlays[0].getProperty ("type", {}).toString(), "tts");
}

TEST (DemoControllerTest, NarrationHoldsTheClockForLeadInAudioAndHold)
{
    ControllerRig rig;
    const auto file = rig.cacheNarration ("Listen.");
    // durationaftertts sets a 1.5 s hold that is kept after the narration audio stops.
    ASSERT_TRUE (rig.loadAndStart (R"({"duration": 10, "tts": {"durationaftertts": 1.5},
        "actions": [{"type": "tts", "text": "Listen.", "at": 1}]})"));

    // Ticks in steps of 0.1 s until the narration due at 1 s plays, giving up at 2 s.
    while (rig.host.audioPlays.empty() && rig.controller.getTime() < 2.0)
        rig.tick (0.1);

    ASSERT_EQ (rig.host.audioPlays.size(), 1u);
    EXPECT_EQ (rig.host.audioPlays[0].getProperty ("file", {}).toString(), file.getFullPathName());
    // With no openai block, the exact cache file is played in ogg format, and its text becomes the
    // caption.
    EXPECT_EQ (rig.host.audioPlays[0].getProperty ("format", {}).toString(), "ogg");
    EXPECT_EQ (rig.overlay.getState().captionText, "Listen.");
    const auto startedAt = rig.controller.getTime();
    // This is what the fake host reports while audio plays. The clock stays still as long as it is
    // true.
    rig.host.audioPlaying = true;

    // Lead-in (0.6 s), then the audio: the clock stays.
    for (int i = 0; i < 30; ++i)
        rig.tick (0.1);
    EXPECT_DOUBLE_EQ (rig.controller.getTime(), startedAt);

    // The audio ends: the hold of 1.5 s keeps the clock and the caption.
    rig.host.audioPlaying = false;
    // After playback stops, these 13 ticks of 0.1 s (1.3 s) are still inside the 1.5 s hold.
    rig.tick (0.1);
    for (int i = 0; i < 12; ++i)
        rig.tick (0.1);
    EXPECT_DOUBLE_EQ (rig.controller.getTime(), startedAt);
    EXPECT_EQ (rig.overlay.getState().captionText, "Listen.");

    // 0.3 s more makes 1.6 s, past the hold, so the clock resumes and the caption clears.
    rig.tick (0.3);
    EXPECT_GT (rig.controller.getTime(), startedAt);
    EXPECT_TRUE (rig.overlay.getState().captionText.isEmpty());
}

TEST (DemoControllerTest, SplitNarrationChunksPlayOneAfterTheOther)
{
    ControllerRig rig;
    for (const auto* chunk : { "One.", "Two.", "Three." })
        rig.cacheNarration (chunk);

    // The text splits into the three sentences cached above, and each is played as its own audio
    // in turn.
    ASSERT_TRUE (rig.loadAndStart (R"({"duration": 8, "actions": [{"type": "tts", "text": "One. Two. Three.", "at": 5}]})"));
    EXPECT_TRUE (rig.runToEnd (60.0));
    ASSERT_EQ (rig.host.audioPlays.size(), 3u);
}

TEST (DemoControllerTest, AMissingNarrationFileIsReportedAndTheTimelineGoesOn)
{
    ControllerRig rig;
    const auto file = rig.cacheNarration ("Here now.");
    ASSERT_TRUE (rig.loadAndStart (R"({"duration": 2, "actions": [{"type": "tts", "text": "Here now.", "at": 0.5}]})"));
    // The file is removed after preparation, so the loss shows only when the narration falls due
    // at 0.5 s.
    file.deleteFile();
    EXPECT_TRUE (rig.runToEnd (10.0));
    EXPECT_EQ (rig.controller.getLastError(), "TTS cache file is missing");
    EXPECT_TRUE (rig.host.audioPlays.empty());
}

//==============================================================================
TEST (DemoControllerTest, RampsEaseFromTheStartValueWithoutSnapping)
{
    ControllerRig rig;
    FakeParameter gain (0.2f), pan (0.0f);
    rig.host.parameters["gain"] = &gain;
    rig.host.parameters["pan"] = &pan;

    ASSERT_TRUE (rig.loadAndStart (R"({"duration": 5, "actions": [
        {"type": "setParameter", "parameter": "gain", "value": 1.0, "duration": 2, "easing": "EASE-IN"},
        {"type": "parameter", "parameter": "pan", "value": 0.5}]})"));

    rig.tick (0.5);
    // Ease-in at a quarter of the 2 s ramp: t = 0.25 and t² = 0.0625, so 0.2 + 0.8 × 0.0625 =
    // 0.25. The ramp eases from gain's own 0.2. The "parameter" action has no duration, so it sets
    // pan to 0.5 at once.
    EXPECT_NEAR (gain.value, 0.2f + 0.8f * 0.0625f, 1e-5f);
    EXPECT_FLOAT_EQ (pan.value, 0.5f);

    for (int i = 0; i < 4; ++i)
        rig.tick (0.3);
    // time 1.7: t = 0.85
    EXPECT_NEAR (gain.value, 0.2f + 0.8f * 0.85f * 0.85f, 1e-5f);
    rig.tick (0.4); // time 2.1, outside the range: nothing more is set
    // The value stays at the last in-range setting, 0.2 + 0.8 × 0.7225 = 0.778, and is not snapped
    // to the target of 1.0.
    EXPECT_NEAR (gain.value, 0.2f + 0.8f * 0.85f * 0.85f, 1e-5f);
}

TEST (DemoControllerTest, EasingNamesReadInAnyCaseUnderATurkishLocale)
{
    // Turkish case mapping lowers "I" to a dotless i.
    NUVEL_UNDER_LOCALE ("tr_TR.UTF-8");

    ControllerRig rig;
    FakeParameter gain (0.0f);
    rig.host.parameters["gain"] = &gain;

    // The uppercase "EASE-IN" has to match "ease-in" even here. The result 0.0625 shows the
    // ease-in curve was chosen.
    ASSERT_TRUE (rig.loadAndStart (R"({"duration": 5, "actions": [
        {"type": "setParameter", "parameter": "gain", "value": 1.0, "duration": 2, "easing": "EASE-IN"}]})"));

    rig.tick (0.5); // a quarter of the ramp: eased in, a sixteenth of the way
    EXPECT_NEAR (gain.value, 0.0625f, 1e-5f);
}

TEST (DemoControllerTest, RampsWithTheSameIdShareOneStartValue)
{
    ControllerRig rig;
    FakeParameter gain (0.0f);
    rig.host.parameters["gain"] = &gain;

    ASSERT_TRUE (rig.loadAndStart (R"({"duration": 5, "actions": [
        {"type": "setParameter", "id": "sweep", "parameter": "gain", "value": 1.0, "duration": 1},
        {"type": "setParameter", "id": "sweep", "parameter": "gain", "value": 0.0, "at": 2, "duration": 1}]})"));

    // Five ticks of 0.5 s reach 2.5 s, halfway through the second ramp. Had that ramp started from
    // the current 1.0, gain would read 0.5 here.
    for (int i = 0; i < 5; ++i)
        rig.tick (0.5);
    // time 2.5: the second ramp runs from the first ramp's start value (0) to 0.
    EXPECT_NEAR (gain.value, 0.0f, 1e-6f);
}

TEST (DemoControllerTest, AnUnknownParameterFailsOnceAndTheTimelineGoesOn)
{
    ControllerRig rig;
    ASSERT_TRUE (rig.loadAndStart (R"({"duration": 1, "actions": [{"type": "setParameter", "parameter": "nope", "value": 1},
        {"type": "callCommand", "command": "after", "at": 0.5}]})"));
    // The failing action sets the last error and logs one line, and the command due at 0.5 s still
    // runs.
    EXPECT_TRUE (rig.runToEnd (10.0));
    EXPECT_EQ (rig.controller.getLastError(), "unknown parameter: nope");
    EXPECT_EQ (countOf (rig.log(), "] Action failed | unknown parameter: nope\r\n"), 1);
    EXPECT_EQ (rig.host.commands, juce::StringArray ({ "after" }));
}

TEST (DemoControllerTest, ARampOnAnUnknownParameterWritesOneLineAndHowOftenItCameAgain)
{
    // Many ramps on one missing parameter fail on every tick of their ranges.
    juce::StringArray ramps;

    // 200 ramps start 10 ms apart and each lasts 2 s, so each fails on every tick it covers.
    for (int i = 0; i < 200; ++i)
        ramps.add (R"({"type": "setParameter", "parameter": "nope", "value": 1, "at": )" + juce::String (i * 0.01) + R"(, "duration": 2})");

    ControllerRig rig;
    ASSERT_TRUE (rig.loadAndStart (R"({"duration": 3, "actions": [)" + ramps.joinIntoString (",") + "]}"));
    EXPECT_TRUE (rig.runToEnd (10.0));

    const auto log = rig.log();
    // Repeats of the failure are folded into one extra line with a count in parentheses. 200 ramps
    // over about 2 s at 60 ticks a second push the count past 12000, yet the log stays under 4096
    // characters.
    EXPECT_EQ (countOf (log, "] Action failed | unknown parameter: nope\r\n"), 1);
    EXPECT_EQ (countOf (log, "] Action failed"), 2) << log.substring (0, 2000);
    const auto repeats = log.fromFirstOccurrenceOf ("unknown parameter: nope (", false, false).getIntValue();
    EXPECT_GT (repeats, 200 * 60);
    EXPECT_LT (log.length(), 4096);

    // A new run says it again.
    ASSERT_TRUE (rig.loadAndStart (R"({"duration": 0.1, "actions": [{"type": "setParameter", "parameter": "nope", "value": 1}]})"));
    EXPECT_TRUE (rig.runToEnd (10.0));
    // A new run resets the folding, so the failure is logged as a fresh line again.
    EXPECT_EQ (countOf (rig.log(), "] Action failed | unknown parameter: nope\r\n"), 2);
}

TEST (DemoControllerTest, EasingCurvesFollowTheirFormulas)
{
    struct Case
    {
        const char* name;
        double t, expected;
    };

    // Unknown names and the empty name fall back to linear. Worked values: ease-in gives 0.5² =
    // 0.25; smoothstep 3t² − 2t³ at 0.25 gives 0.1875 − 0.03125 = 0.15625; exponential gives
    // 0.03125 at 0.5 but exactly 0 and 1 at the ends; logarithmic at 0.1 gives log10 (1 + 9 × 0.1)
    // = log10 1.9.
    const Case cases[] = {
        { "linear", 0.3, 0.3 },         { "", 0.3, 0.3 },          { "bouncy", 0.3, 0.3 },
        { "ease-in", 0.5, 0.25 },       { "ease-out", 0.5, 0.75 }, { "ease-in-out", 0.25, 0.125 },
        { "ease-in-out", 0.75, 0.875 }, { "smoothstep", 0.5, 0.5 }, { "smoothstep", 0.25, 0.15625 },
        { "sine", 0.5, 0.5 },           { "sine", 1.0, 1.0 },      { "exponential", 0.0, 0.0 },
        { "exponential", 1.0, 1.0 },    { "exponential", 0.5, 0.03125 }, { "logarithmic", 1.0, 1.0 },
        { "logarithmic", 0.0, 0.0 },    { "logarithmic", 0.1, std::log (1.9) / std::log (10.0) },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (DemoController::applyEasing (c.name, c.t), c.expected, 1e-12) << c.name << " at " << c.t;
}

//==============================================================================
TEST (DemoControllerTest, LoadingABadScriptMidRunLeavesTheRunAlone)
{
    ControllerRig rig;
    ASSERT_TRUE (rig.loadAndStart (R"({"id": "first", "duration": 5, "actions": [{"type": "caption", "text": "x", "at": 4}]})"));
    // Half a second in, before the caption due at 4 s.
    rig.tick (0.5);

    // Both bad scripts are refused with an error. The running script, its clock and the host state
    // stay as they were, so the clock goes on from 0.5 to 1.0.
    EXPECT_FALSE (rig.controller.loadScript (R"({"actions": {}, "duration": -1})"));
    EXPECT_EQ (rig.controller.getLastError(), "must be an array");
    EXPECT_FALSE (rig.controller.loadScript ("not json"));
    EXPECT_TRUE (rig.controller.isRunning());
    EXPECT_EQ (rig.controller.getScript().id, "first");
    EXPECT_EQ (rig.host.restoreCalls, 0);

    rig.tick (0.5);
    EXPECT_DOUBLE_EQ (rig.controller.getTime(), 1.0);

    // A valid script stops the run first, with the state restored.
    EXPECT_TRUE (rig.controller.loadScript (R"({"id": "second", "actions": []})"));
    EXPECT_FALSE (rig.controller.isRunning());
    EXPECT_EQ (rig.host.restoreCalls, 1);
    EXPECT_EQ (rig.controller.getScript().id, "second");
}

TEST (DemoControllerTest, AMissingScriptFileStartsNothing)
{
    ControllerRig rig;
    // A file that cannot be read leaves an error, no run and no pending start.
    EXPECT_FALSE (rig.controller.loadScriptFileAndStart (juce::File ("/nonexistent/demo.json")));
    EXPECT_FALSE (rig.controller.getLastError().isEmpty());
    EXPECT_FALSE (rig.controller.isRunning());
    EXPECT_FALSE (rig.controller.isStartPending());
}

TEST (DemoControllerTest, AScriptFileWhoseDurationIsNoFiniteNumberStartsNothing)
{
    // Each is refused as a duration: the quoted "nan" and "1e999", and the bare 1e999, a number
    // too large for a double.
    for (const auto* duration : { "\"nan\"", "\"1e999\"", "1e999" })
    {
        SCOPED_TRACE (duration);
        ControllerRig rig;
        // The script is written beside the log folder under a fresh name for each case, and
        // deleted afterwards.
        const auto file = rig.logs.getSiblingFile ("demo-" + juce::Uuid().toString() + ".json");
        ASSERT_TRUE (file.replaceWithText (juce::String (R"({"duration": )") + duration + R"(, "actions": [{"type": "caption", "text": "t"}]})"));

        EXPECT_FALSE (rig.controller.loadScriptFileAndStart (file));
        EXPECT_EQ (rig.controller.getLastError(), "must be a finite number");
        EXPECT_FALSE (rig.controller.isRunning());
        EXPECT_FALSE (rig.controller.isStartPending());
        file.deleteFile();
    }
}

TEST (DemoControllerTest, ANarrationHoldThatIsNoFiniteNumberHoldsNothing)
{
    // A hold of infinity, NaN or an overflowing number holds nothing, so the run still ends within
    // 30 s with one narration played.
    for (const auto* hold : { "\"inf\"", "\"nan\"", "1e999" })
    {
        SCOPED_TRACE (hold);
        ControllerRig rig;
        rig.cacheNarration ("Listen.");
        ASSERT_TRUE (rig.loadAndStart (juce::String (R"({"duration": 2, "tts": {"durationaftertts": )") + hold
                                       + R"(}, "actions": [{"type": "tts", "text": "Listen.", "at": 0.5}]})"));
        EXPECT_TRUE (rig.runToEnd (30.0));
        EXPECT_EQ (rig.host.audioPlays.size(), 1u);
    }
}

TEST (DemoControllerTest, StartWaitsForPreparationWithoutBlockingAndThenPlays)
{
    const auto programs = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("gated-" + juce::Uuid().toString());
    const auto gate = programs.getChildFile ("gate");
    // A fake edge-tts that loops until the gate file exists, then writes its output to the path
    // after --write-media. Putting it first on PATH makes preparation run it.
    nuvel::test::writeFakeProgram (programs, "edge-tts", "while [ ! -e '" + gate.getFullPathName() + R"(' ]; do sleep 0.05; done
out=""
while [ $# -gt 0 ]; do
  if [ "$1" = "--write-media" ]; then out="$2"; fi
  shift
done
printf 'SPEECH' > "$out")");
    nuvel::test::prependToPath (programs);

    ControllerRig rig;
    const auto scriptFile = programs.getChildFile ("demo.json");
    scriptFile.replaceWithText (R"({"duration": 1, "openai": {"format": "mp3"}, "actions": [{"type": "tts", "text": "Made now.", "at": 0.2}]})");

    const auto before = juce::Time::getMillisecondCounterHiRes();
    // The call returns while the fake program still waits on the gate. The start is left pending
    // and nothing runs yet.
    EXPECT_TRUE (rig.controller.loadScriptFileAndStart (scriptFile));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 5000.0) << "the message thread does not wait for edge-tts";
    EXPECT_TRUE (rig.controller.isStartPending());
    EXPECT_FALSE (rig.controller.isRunning());

    // Creating the gate lets the worker finish. Pumping messages then lets the pending start
    // begin.
    gate.create();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return rig.controller.isRunning(); }, 30000));
    EXPECT_TRUE (rig.controller.isNarrationReady());
    EXPECT_TRUE (rig.log().contains ("] TTS preparation complete\r\n"));
    EXPECT_TRUE (rig.log().contains ("] Demo started\r\n"));
    EXPECT_TRUE (rig.runToEnd (30.0));
    EXPECT_EQ (rig.host.audioPlays.size(), 1u);
}

TEST (DemoControllerTest, AFailedPreparationKeepsTheWorkersReason)
{
    ::setenv ("PATH", "/nonexistent", 1);
    // With PATH set to a missing directory, edge-tts cannot be found. Preparation fails, and the
    // worker's reason is appended to the last error.
    ControllerRig rig;
    ASSERT_TRUE (rig.controller.loadScript (R"({"duration": 1, "actions": [{"type": "tts", "text": "Cannot be spoken."}]})"));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return rig.controller.isPreparationFinished(); }, 30000));
    rig.controller.start();

    EXPECT_FALSE (rig.controller.isRunning());
    EXPECT_TRUE (rig.controller.getLastError().startsWith ("TTS preparation failed: edge-tts not found")) << rig.controller.getLastError();
    const auto log = rig.log();
    EXPECT_TRUE (log.contains ("] TTS generation failed | edge-tts not found")) << log;
    EXPECT_TRUE (log.contains ("] TTS preparation failed\r\n")) << log;
    // The generation failure is logged before the preparation failure, and no run starts.
    EXPECT_LT (log.indexOf ("TTS generation failed"), log.indexOf ("TTS preparation failed\r\n"));
    EXPECT_FALSE (log.contains ("Demo started"));
}

TEST (DemoControllerTest, StartWithoutAnyScriptReportsUnpreparedNarration)
{
    ControllerRig rig;
    // With no script loaded, start fails with the preparation error alone, with no reason
    // appended.
    rig.controller.start();
    EXPECT_FALSE (rig.controller.isRunning());
    EXPECT_EQ (rig.controller.getLastError(), "TTS preparation failed");
}

//==============================================================================
TEST (DemoControllerTest, OnlyTheMainOverlayShowsCaptions)
{
    ControllerRig rig;
    DemoOverlay side;
    // The side overlay starts with the caption "old". Attaching it hides and clears that caption,
    // while the caption overlay stays the main one.
    auto state = side.getState();
    state.captionText = "old";
    side.setState (state);

    rig.controller.attachOverlay (side);
    EXPECT_EQ (rig.controller.getActiveOverlay(), &side);
    EXPECT_FALSE (side.getState().showCaption);
    EXPECT_TRUE (side.getState().captionText.isEmpty());
    EXPECT_EQ (rig.controller.getCaptionOverlay(), &rig.overlay);

    DemoAction caption;
    caption.type = "caption";
    caption.text = "On the main one";
    EXPECT_TRUE (rig.controller.executeAction (caption));
    EXPECT_EQ (rig.overlay.getState().captionText, "On the main one");
}

TEST (DemoControllerTest, AnOverlayLeftForAnotherKeepsNoHighlightOrProgress)
{
    // A script that opens a side window, works in it and closes it again: the side window's
    // overlay is drawn no more once the main one is attached, so nothing of the run stays on it.
    ControllerRig rig;
    DemoOverlay side;
    side.setBounds (0, 0, 400, 300);
    juce::TextButton button;
    button.setBounds (10, 20, 30, 40);
    side.addChildComponent (button);
    rig.registry.registerTarget ("button", &button, {});

    ASSERT_TRUE (rig.loadAndStart (R"({"duration": 10, "actions": []})"));
    // Side becomes the active overlay while the run is going, so the highlight and progress land
    // on it.
    rig.controller.attachOverlay (side);

    DemoAction highlight;
    highlight.type = "highlight";
    highlight.target = "button";
    EXPECT_TRUE (rig.controller.executeAction (highlight));
    rig.tick (4.0);
    ASSERT_FALSE (side.getState().highlightBounds.isEmpty());
    ASSERT_GT (side.getState().progress, 0.0f);

    // Reattaching the main overlay wipes the highlight and progress left on the side overlay.
    rig.controller.attachOverlay (rig.overlay);
    EXPECT_TRUE (side.getState().highlightBounds.isEmpty());
    EXPECT_EQ (side.getState().progress, 0.0f);

    ASSERT_TRUE (rig.runToEnd (20.0));
    EXPECT_EQ (rig.overlay.getState().progress, 0.0f);
    side.removeChildComponent (&button);
}

TEST (DemoControllerTest, HighlightAndMouseActionsPointAtRegisteredTargets)
{
    ControllerRig rig;
    juce::Component window;
    window.setBounds (0, 0, 800, 600);
    window.addAndMakeVisible (rig.overlay);
    juce::TextButton button;
    window.addAndMakeVisible (button);
    // The button's centre is (140, 220) in whole numbers and (140.5, 220.5) in floats. The mouse
    // action lands on the first, highlightTarget on the second.
    button.setBounds (100, 200, 81, 41);
    rig.registry.registerTarget ("button", &button, "gainParam");

    // A mouse block turns the pointer on, and speed 0 makes each pointer move jump straight to its
    // end.
    ASSERT_TRUE (rig.controller.loadScript (R"({"mouse": {"speed": 0}, "actions": []})"));
    EXPECT_TRUE (rig.overlay.getState().showMouse);

    DemoAction mouse;
    mouse.type = "mouse";
    mouse.target = "button";
    EXPECT_TRUE (rig.controller.executeAction (mouse));
    EXPECT_EQ (rig.overlay.getState().pointerPosition, juce::Point<float> (140.0f, 220.0f));

    mouse.target = {};
    mouse.arguments = juce::JSON::parse (R"({"x": 12.5})");
    // x comes from arguments (12.5); y, which arguments lack, comes from value (7).
    mouse.value = juce::JSON::parse (R"({"x": 99, "y": 7})");
    EXPECT_TRUE (rig.controller.executeAction (mouse));
    EXPECT_EQ (rig.overlay.getState().pointerPosition, juce::Point<float> (12.5f, 7.0f));

    DemoAction highlight;
    highlight.type = "highlight";
    highlight.target = "button";
    EXPECT_TRUE (rig.controller.executeAction (highlight));
    EXPECT_EQ (rig.overlay.getState().highlightBounds, juce::Rectangle<float> (100.0f, 200.0f, 81.0f, 41.0f));
    EXPECT_EQ (rig.host.highlightedParameters, juce::StringArray ({ "gainParam" }));

    highlight.target = "unregistered";
    // An unregistered target still succeeds, but it clears the highlight and highlights no host
    // parameter.
    EXPECT_TRUE (rig.controller.executeAction (highlight));
    EXPECT_EQ (rig.host.highlightedParameters.size(), 1);
    EXPECT_TRUE (rig.overlay.getState().highlightBounds.isEmpty());

    EXPECT_TRUE (rig.controller.highlightTarget ("button"));
    EXPECT_TRUE (rig.overlay.getState().autoHighlight);
    EXPECT_EQ (rig.overlay.getState().pointerPosition, juce::Point<float> (140.5f, 220.5f));
    window.removeChildComponent (&rig.overlay);
}

TEST (DemoControllerTest, PointerCoordinatesThatAreNoFiniteNumbersNeverReachTheOverlay)
{
    struct Case
    {
        const char* arguments;
        const char* value;
        juce::Point<float> expected;
    };

    // For each coordinate, a finite arguments entry is used first, then a finite value entry, and
    // otherwise 0. Strings are parsed with padding trimmed, and large values are clamped to ±1e6.
    // In case two, "-inf" and "NaN" are refused, so 5 and "6.5" from value apply.
    const Case cases[] = {
        { R"({"x": "nan", "y": "1e999"})", "null", { 0.0f, 0.0f } },
        { R"({"x": "-inf", "y": "NaN"})", R"({"x": 5, "y": "6.5"})", { 5.0f, 6.5f } },
        { R"({"x": "inf"})", R"({"x": "nan", "y": 1e999})", { 0.0f, 0.0f } },
        { R"({"x": "1e99999999999999999999", "y": "12"})", "null", { 0.0f, 12.0f } },
        { R"({"x": "1e300", "y": -1e300})", "null", { 1.0e6f, -1.0e6f } },
        { R"({"x": "40", "y": " 30 "})", "null", { 40.0f, 30.0f } },
    };

    for (const auto speed : { "0", "0.3" })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.arguments) + " " + c.value + ", speed " + speed);
            ControllerRig rig;
            ASSERT_TRUE (rig.controller.loadScript (juce::String (R"({"actions": [], "mouse": {"speed": )") + speed + "}}"));

            const auto script = juce::String (R"({"type": "mouse", "arguments": )") + c.arguments + R"(, "value": )" + c.value + "}";
            EXPECT_TRUE (rig.controller.executeAction (parseDemoAction (juce::JSON::parse (script))));

            // A glide heads for its end from the first step on; where it heads is checked too.
            rig.overlay.advanceAnimation();
            const auto pointer = rig.overlay.getState().pointerPosition;
            EXPECT_TRUE (std::isfinite (pointer.x) && std::isfinite (pointer.y)) << pointer.toString();

            // Only at speed 0 has the pointer arrived after one step, so the exact point is
            // checked only then.
            if (juce::String (speed) == "0")
            {
                EXPECT_EQ (pointer, c.expected);
            }
        }
    }
}

TEST (DemoControllerTest, AParameterValueThatIsNoFiniteNumberIsRefused)
{
    ControllerRig rig;
    FakeParameter gain (0.25f);
    rig.host.parameters["gain"] = &gain;

    // Quoted NaN, negative infinity and an overflowing exponent each fail with the same error and
    // never reach the parameter, whose history stays empty. The quoted "0.75" is parsed and set.
    for (const auto* value : { "\"nan\"", "\"-inf\"", "\"1e99999999999999999999\"" })
    {
        const auto action = parseDemoAction (juce::JSON::parse (juce::String (R"({"type": "setParameter", "parameter": "gain", "value": )") + value + "}"));
        EXPECT_FALSE (rig.controller.executeAction (action)) << value;
        EXPECT_EQ (rig.controller.getLastError(), "parameter value is not a number: gain");
    }

    EXPECT_TRUE (gain.history.empty());
    EXPECT_TRUE (rig.controller.executeAction (parseDemoAction (juce::JSON::parse (R"({"type": "setParameter", "parameter": "gain", "value": "0.75"})"))));
    EXPECT_FLOAT_EQ (gain.value, 0.75f);
}

TEST (DemoControllerTest, WithoutAnOverlayPointerActionsRunTheirNestedActions)
{
    FakeDemoHost host;
    DemoTargetRegistry registry;
    // No log folder and no attached overlay.
    DemoController controller (host, registry, "NuvelDemoTest", {});
    // With no overlay there is nothing to highlight on, so this fails.
    EXPECT_FALSE (controller.highlightTarget ("x"));

    const auto group = parseDemoAction (juce::JSON::parse (R"({"type": "mouse", "actions": [
        {"type": "callCommand", "command": "one"}, {"type": "loadPreset", "preset": "p"}, {"type": "bypassComparison", "bypassed": true}]})"));
    // The nested actions of a mouse action all run on the host, even with no overlay.
    EXPECT_TRUE (controller.executeAction (group));
    EXPECT_EQ (host.commands, juce::StringArray ({ "one" }));
    EXPECT_EQ (host.loadedPresets, juce::StringArray ({ "p" }));
    ASSERT_EQ (host.bypassCalls.size(), 1u);

    host.commandResult = false;
    // Nested actions of any action type run in order and stop at the first failure. commandResult
    // set to false makes the fake host fail the command.
    const auto stopsEarly = parseDemoAction (juce::JSON::parse (R"({"type": "anything", "actions": [
        {"type": "callCommand", "command": "fails"}, {"type": "callCommand", "command": "skipped"}]})"));
    EXPECT_FALSE (controller.executeAction (stopsEarly));
    EXPECT_FALSE (host.commands.contains ("skipped"));

    DemoAction caption;
    caption.type = "caption";
    // A caption needs an overlay, so it fails here.
    EXPECT_FALSE (controller.executeAction (caption));
}

TEST (DemoControllerTest, StyleBlocksSetTheOverlayState)
{
    ControllerRig rig;
    ASSERT_TRUE (rig.controller.loadScript (R"({"actions": [],
        "highlight": {"bordercolor": "#FF0000", "bgopacity": 0.4},
        "mouse": {"size": 0, "color": "#00FF00", "autohighlight": true},
        "tts": {"fontname": "DejaVu Sans", "fontsize": 30, "fontborderwidth": -2, "show": false},
        "progress": {"show": false}})"));

    // s is a reference to the overlay's state, so the checks after the second load read the
    // updated values.
    const auto& s = rig.overlay.getState();
    EXPECT_EQ (s.highlightBorderColour.getARGB(), 0xffff0000u);
    // The fill colour, not given, takes its default. Mouse size 0 is raised to 0.1 and the border
    // width of −2 to 0, speed defaults to 0.3, and the presence of a mouse block shows the
    // pointer.
    EXPECT_EQ (s.highlightFillColour.getARGB(), 0xff00ffffu);
    EXPECT_FLOAT_EQ (s.highlightFillOpacity, 0.4f);
    EXPECT_FLOAT_EQ (s.mouseSize, 0.1f);
    EXPECT_FLOAT_EQ (s.mouseSpeed, 0.3f);
    EXPECT_TRUE (s.showMouse);
    EXPECT_TRUE (s.autoHighlight);
    EXPECT_EQ (s.mouseColour.getARGB(), 0xff00ff00u);
    EXPECT_EQ (s.fontName, "DejaVu Sans");
    EXPECT_FLOAT_EQ (s.fontSize, 30.0f);
    EXPECT_FLOAT_EQ (s.fontBorderWidth, 0.0f);
    EXPECT_FALSE (s.showCaption);
    EXPECT_FALSE (s.showProgress);

    // A later script's blocks: absent colours go back to their defaults, absent blocks change nothing.
    ASSERT_TRUE (rig.controller.loadScript (R"({"actions": [], "highlight": {}, "mouse": {"speed": 1.5}})"));
    // The empty highlight block resets its colours but keeps the opacity of 0.4. The mouse block
    // resets size to 1.0, and with no tts block the font is left as it was.
    EXPECT_EQ (s.highlightBorderColour.getARGB(), 0xff00ffffu);
    EXPECT_FLOAT_EQ (s.highlightFillOpacity, 0.4f);
    EXPECT_FLOAT_EQ (s.mouseSpeed, 1.5f);
    EXPECT_FLOAT_EQ (s.mouseSize, 1.0f);
    EXPECT_EQ (s.fontName, "DejaVu Sans");
}
