#pragma once

#include "engine/midi/MidiResult.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace tovrin::audio
{
//==============================================================================
/** TEMPORARY stand-in for the preview sampler, which another branch is building: a silent
    player with an empty sound list, so that the processor's forwarding layer, its tests and
    the plug-in build and run before the real player is merged. It carries exactly the calls
    the processor makes and nothing more; it goes away when SamplePreviewPlayer arrives.
*/
class PreviewPlayerStandIn final
{
public:
    using StatusHook = std::function<void (const juce::String&)>;

    PreviewPlayerStandIn() = default;

    void prepare (double) {}
    void releaseResources() {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { buffer.clear(); }

    void setResult (const MidiResult&, bool) {}
    void setBpm (double) {}
    void setLooping (bool) {}
    void play() {}
    void pause() {}
    void stop() {}
    [[nodiscard]] double getPlayheadBeats() const { return -1.0; }
    [[nodiscard]] int getTransportState() const { return 0; }
    [[nodiscard]] bool consumeFinishedFlag() { return false; }
    void auditionNote (int) {}
    void stopAuditionNotes() {}

    void rescanSounds() {}
    [[nodiscard]] int getNumEntries() const { return 0; }
    [[nodiscard]] juce::String getEntryPath (int) const { return {}; }
    [[nodiscard]] juce::String getEntryDisplayName (int) const { return {}; }
    [[nodiscard]] int getSelectedIndex() const { return 0; }
    void selectSound (int) {}
    bool selectSoundFile (const juce::File&, bool) { return false; }
    [[nodiscard]] bool hasUsableSounds() const { return false; }
    void setPitchMode (int) {}
    void setSustainLongNotes (bool) {}

    bool renderToWavFile (const juce::File&, juce::String& error)
    {
        error = "The preview sampler is not available in this build.";
        return false;
    }

    void setStatusHook (StatusHook hook) { statusHook = std::move (hook); }
    void setStatus (const juce::String& text) { statusText = text; }
    [[nodiscard]] juce::String getStatusText() const { return statusText; }

private:
    StatusHook statusHook;
    juce::String statusText { "Preview idle." };
};

} // namespace tovrin::audio
