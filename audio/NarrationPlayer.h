#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

//==============================================================================
/** Plays one spoken narration file at a time on top of whatever the preview rendered.

    The file is streamed from disk by a read-ahead thread and resampled to the device rate by
    the transport, so a 22.05 kHz recording sounds at its own pitch on a 48 kHz device. A file
    always plays to its end; a new play() replaces the one still sounding.
*/
class NarrationPlayer final
{
public:
    NarrationPlayer();
    ~NarrationPlayer();

    //==============================================================================
    /** Host thread (through the processor). */
    void prepareToPlay (double sampleRate, int blockSize);
    void releaseResources();

    /** Message thread. Starts the file from its beginning; false with a reason in error when
        the player is not prepared or the file cannot be opened (a narration already playing
        then keeps playing).
    */
    bool play (const juce::File& file, juce::String& error);

    /** Audio thread: adds the next output.getNumSamples() samples of narration to the block. */
    void mixInto (juce::AudioBuffer<float>& output);

    /** True from a successful play() until the file has played to its end. */
    [[nodiscard]] bool isPlaying() const { return transport.isPlaying(); }

    //==============================================================================
    static constexpr int readAheadSamples = 32768;
    static constexpr int maxFileChannels = 2;
    static constexpr int minimumMixSamples = 256;

private:
    juce::AudioFormatManager formatManager;
    juce::TimeSliceThread readAheadThread { "NarrationPlayer read-ahead" };
    juce::AudioTransportSource transport;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    juce::AudioBuffer<float> mixBuffer;
    // Written on the message and host threads, read on the audio thread.
    std::atomic<bool> monoSource { false };
    std::atomic<bool> prepared { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NarrationPlayer)
};
