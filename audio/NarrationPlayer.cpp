#include "audio/NarrationPlayer.h"

NarrationPlayer::NarrationPlayer()
{
    formatManager.registerBasicFormats();
    readAheadThread.startThread();
}

NarrationPlayer::~NarrationPlayer()
{
    transport.setSource (nullptr);
    readAheadThread.stopThread (threadStopTimeoutMs);
    mixBuffer.setSize (0, 0);
    readerSource.reset();
}

//==============================================================================
void NarrationPlayer::prepareToPlay (double sampleRate, int blockSize)
{
    transport.prepareToPlay (blockSize, sampleRate);

    if (mixBuffer.getNumChannels() != 2 || mixBuffer.getNumSamples() != blockSize)
        mixBuffer.setSize (2, juce::jmax (0, blockSize));

    prepared = true;
}

void NarrationPlayer::releaseResources()
{
    prepared = false;
    transport.releaseResources();
}

//==============================================================================
bool NarrationPlayer::play (const juce::File& file, juce::String& error)
{
    if (! prepared)
    {
        error = "NarrationPlayer::prepareToPlay() was not called yet";
        return false;
    }

    if (! file.existsAsFile())
    {
        error = "Narration file not found: " + file.getFullPathName();
        return false;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

    if (reader == nullptr)
    {
        error = "Unrecognised or unreadable audio format: " + file.getFullPathName();
        return false;
    }

    const auto fileRate = reader->sampleRate;
    const auto fileChannels = (int) reader->numChannels;
    auto newSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);

    transport.stop();
    // The transport swaps sources under its own lock, so the audio thread never sees the old
    // one after this returns and it can be deleted.
    transport.setSource (newSource.get(), readAheadSamples, &readAheadThread, fileRate, maxFileChannels);
    readerSource = std::move (newSource);

    monoSource = (fileChannels == 1);

    transport.setPosition (0.0);
    transport.start();
    return true;
}

void NarrationPlayer::mixInto (juce::AudioBuffer<float>& output)
{
    if (! prepared)
        return;

    const auto numSamples = output.getNumSamples();

    // A host may send a larger block than it announced; growing the buffer then allocates.
    if (mixBuffer.getNumChannels() != 2 || mixBuffer.getNumSamples() != numSamples)
        mixBuffer.setSize (2, numSamples, false, false, true);

    if (numSamples < 1)
        return;

    mixBuffer.clear();
    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&mixBuffer, 0, numSamples));

    if (monoSource)
        mixBuffer.copyFrom (1, 0, mixBuffer, 0, 0, numSamples);

    for (int channel = 0; channel < output.getNumChannels(); ++channel)
        output.addFrom (channel, 0, mixBuffer, channel == 0 ? 0 : 1, 0, numSamples);
}
