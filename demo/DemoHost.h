#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tovrin::demo
{
//==============================================================================
// The host side of the demo player: seven small interfaces, one per kind of service a demo
// script may ask of the editor. The controller calls nothing else of the editor, so every
// script action can be tested against a fake host. All calls come on the message thread.

/** Host parameters that ramps drive and highlights point at. */
class DemoParameterHost
{
public:
    virtual ~DemoParameterHost() = default;

    /** The parameter a "setParameter" action drives, or nullptr when the host has none by that
        name. The controller reads and writes its normalised value inside a change gesture.
    */
    virtual juce::AudioProcessorParameter* findParameter (const juce::String& name) = 0;

    /** Called by a "highlight" action whose target was registered with a parameter id. */
    virtual bool highlightParameter (const juce::String& parameterId) = 0;
};

/** Preset loading. */
class DemoPresetHost
{
public:
    virtual ~DemoPresetHost() = default;
    virtual bool loadPreset (const juce::String& preset) = 0;
};

/** The editor's named commands. */
class DemoCommandHost
{
public:
    virtual ~DemoCommandHost() = default;
    virtual bool callCommand (const juce::String& command, const juce::var& arguments) = 0;
};

/** MIDI playback. */
class DemoMidiHost
{
public:
    virtual ~DemoMidiHost() = default;
    virtual bool playMidi (const juce::var& arguments) = 0;
    /** Called when the timeline ends and when a running demo is stopped. */
    virtual void stopMidi() = 0;
};

/** Audio playback, narration included. */
class DemoAudioHost
{
public:
    virtual ~DemoAudioHost() = default;

    /** Narration passes {"type": "tts", "file": full path, "format": the narration format}. */
    virtual bool playAudio (const juce::var& arguments) = 0;

    /** Polled while a narration plays, after its lead-in; false ends the wait. A host that does
        not say ends every narration wait right after the lead-in.
    */
    virtual bool isAudioPlaying() { return false; }
};

/** The snapshot taken when a demo starts and put back when it ends. */
class DemoStateHost
{
public:
    virtual ~DemoStateHost() = default;
    virtual juce::var captureState() = 0;
    /** Never re-entered while a call is under way; the result is not used. */
    virtual bool restoreState (const juce::var& snapshot) = 0;
};

/** The bypass comparison switch. */
class DemoBypassHost
{
public:
    virtual ~DemoBypassHost() = default;
    virtual bool setBypassComparison (bool bypassed) = 0;
};

//==============================================================================
/** Everything a demo script may ask of the editor; no members of its own. */
class DemoHost : public DemoParameterHost,
                 public DemoPresetHost,
                 public DemoCommandHost,
                 public DemoMidiHost,
                 public DemoAudioHost,
                 public DemoStateHost,
                 public DemoBypassHost
{
public:
    ~DemoHost() override = default;
};

} // namespace tovrin::demo
