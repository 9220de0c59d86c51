/*
 * Test doubles and helpers for the demo player's tests. FakeParameter and FakeDemoHost keep every
 * value and call they receive in public fields, so a test sets the answers before a run and
 * inspects the record afterwards. The free functions write executable shell scripts into a folder,
 * make that folder win PATH lookups, and read the runtime log of a logs folder. A test that drives
 * outside programs writes them and prepends their folder before the code under test looks them up.
 */
#pragma once

#include "demo/DemoHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

namespace nuvel::test
{
//==============================================================================
/** A plain host parameter whose value the demo can read and drive. */
class FakeParameter final : public juce::AudioProcessorParameter
{
public:
    // explicit keeps a bare float from turning into a parameter by implicit conversion.
    explicit FakeParameter (float initial = 0.0f)
        : value (initial)
    {
    }

    float getValue() const override { return value; }
    // Every call appends to history, even when the value is unchanged, so a test can count and
    // order the writes; after any write, value equals the last entry of history.
    void setValue (float newValue) override
    {
        value = newValue;
        history.push_back (newValue);
    }
    // The default is fixed at 0 whatever initial value was given.
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int) const override { return "fake"; }
    juce::String getLabel() const override { return {}; }
    // getFloatValue reads a leading number, so text that is not a number gives 0.
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

    float value = 0.0f;
    std::vector<float> history;
};

//==============================================================================
/** Records every call the demo player makes and answers as the test says. */
class FakeDemoHost final : public tovrin::demo::DemoHost
{
public:
    // An unknown name answers nullptr, which lets a test check how the demo reacts to a missing
    // parameter; the map holds non-owning pointers, so the parameters must outlive the host.
    juce::AudioProcessorParameter* findParameter (const juce::String& name) override
    {
        const auto found = parameters.find (name);
        return found != parameters.end() ? found->second : nullptr;
    }

    bool highlightParameter (const juce::String& parameterId) override
    {
        highlightedParameters.add (parameterId);
        return true;
    }

    bool loadPreset (const juce::String& preset) override
    {
        loadedPresets.add (preset);
        return true;
    }

    // The arguments are ignored; only the command name is recorded, and the answer comes from
    // commandResult so a test can make commands fail.
    bool callCommand (const juce::String& command, const juce::var&) override
    {
        commands.add (command);
        return commandResult;
    }

    bool playMidi (const juce::var&) override
    {
        ++playMidiCalls;
        return true;
    }

    void stopMidi() override { ++stopMidiCalls; }

    bool playAudio (const juce::var& arguments) override
    {
        audioPlays.push_back (arguments);
        return true;
    }

    bool isAudioPlaying() override { return audioPlaying; }

    // Every capture hands out the same snapshotToGive, so restoredSnapshots can be compared
    // against it to see that the captured state came back.
    juce::var captureState() override
    {
        ++captureCalls;
        return snapshotToGive;
    }

    bool restoreState (const juce::var& snapshot) override
    {
        ++restoreCalls;
        restoredSnapshots.push_back (snapshot);
        return true;
    }

    bool setBypassComparison (bool bypassed) override
    {
        bypassCalls.push_back (bypassed);
        return true;
    }

    std::map<juce::String, juce::AudioProcessorParameter*> parameters;
    juce::StringArray highlightedParameters, loadedPresets, commands;
    bool commandResult = true;
    int playMidiCalls = 0, stopMidiCalls = 0, captureCalls = 0, restoreCalls = 0;
    std::vector<juce::var> audioPlays, restoredSnapshots;
    std::vector<bool> bypassCalls;
    bool audioPlaying = false;
    juce::var snapshotToGive { "snapshot" };
};

//==============================================================================
/** Writes an executable shell script (a stand-in for an outside program) into the folder. */
inline juce::File writeFakeProgram (const juce::File& folder, const juce::String& name, const juce::String& body)
{
    // The folder may not exist yet, and the script cannot be written until it does.
    folder.createDirectory();
    auto file = folder.getChildFile (name);
    // The shebang makes sh run the body, and the "\n" line-feed argument keeps CR characters out
    // of the script, which sh would otherwise read as part of each line.
    file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    // Without the execute bit a PATH search would pass over the script and launching it would
    // fail.
    file.setExecutePermission (true);
    return file;
}

/** Puts the folder first on PATH for the rest of the test process. */
inline void prependToPath (const juce::File& folder)
{
    // The old PATH is kept after the new folder, so real programs still resolve; every call
    // prepends again, so the most recently added folder wins.
    const auto old = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (folder.getFullPathName() + ":" + old).toRawUTF8(), 1);
}

/** Reads the whole runtime log of a folder ("" when there is none). */
inline juce::String readRuntimeLog (const juce::File& logsFolder)
{
    return logsFolder.getChildFile ("runtime.log").loadFileAsString();
}

} // namespace nuvel::test
