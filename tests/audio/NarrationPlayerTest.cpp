/*
 * Exercises NarrationPlayer through its public calls: each test writes a sine WAV into the
 * fixture's temporary file, prepares the player, starts the file and pulls the mixed output block
 * by block with mixInto, as an audio device would. The checks cover the wording of each refusal,
 * resampling to the device rate, blocks larger than the announced size, adding onto existing
 * output, and restarting. A file is refused unless prepareToPlay was called first and
 * releaseResources was not called since.
 */
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "audio/NarrationPlayer.h"

#include <cmath>
#include <thread>

namespace
{
// Writes the same 0.5-amplitude sine to every channel, e.g. 22050 Hz for 1.0 s gives 22050 frames;
// returns an empty File if no writer could be made.
juce::File writeSineWav (const juce::File& file, double sampleRate, int channels, double frequency, double seconds)
{
    juce::WavAudioFormat wav;
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 16, {}, 0));
    if (writer == nullptr)
        return {};
    // Once creation succeeds the writer owns the stream, so it is released here to avoid deleting
    // it twice.
    stream.release();

    juce::AudioBuffer<float> buffer (channels, (int) std::lround (sampleRate * seconds));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

/** Waits until the read-ahead thread has had time to fill its buffer, then pulls the whole
    narration block by block until the transport stops.
*/
juce::AudioBuffer<float> pullAll (NarrationPlayer& player, int outputChannels, int blockSize, int maxSamples)
{
    // Gives the player's background reader time to fill its buffer before the first block is
    // pulled.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    juce::AudioBuffer<float> all (outputChannels, maxSamples);
    all.clear();
    int written = 0;

    // Stops when the player reports it has finished, or when maxSamples would be exceeded by a
    // player that never stops; written stays a multiple of blockSize.
    while (player.isPlaying() && written + blockSize <= maxSamples)
    {
        juce::AudioBuffer<float> block (outputChannels, blockSize);
        block.clear();
        player.mixInto (block);

        for (int ch = 0; ch < outputChannels; ++ch)
            all.copyFrom (ch, written, block, ch, 0, blockSize);

        written += blockSize;

        // Keep ahead of nothing: give the read-ahead thread its share of time like a device would.
        if ((written / blockSize) % 16 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // Trims the unused tail and keeps what was written.
    all.setSize (outputChannels, written, true);
    return all;
}

/** Frequency from rising zero crossings in the middle of the buffer. */
double measureFrequency (const juce::AudioBuffer<float>& buffer, int channel, double sampleRate)
{
    const auto* data = buffer.getReadPointer (channel);
    // Only the middle half is measured, away from the resampler's edges; for 48000 samples that is
    // 12000 to 36000.
    const auto from = buffer.getNumSamples() / 4;
    const auto to = buffer.getNumSamples() * 3 / 4;
    int firstCrossing = -1, lastCrossing = -1, crossings = 0;

    for (int i = from + 1; i < to; ++i)
    {
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
        {
            if (firstCrossing < 0)
                firstCrossing = i;
            lastCrossing = i;
            ++crossings;
        }
    }

    if (crossings < 2)
        return 0.0;

    // The first and last rising crossings span crossings - 1 whole periods, e.g. 10 crossings 900
    // samples apart at 48000 Hz give 9 * 48000 / 900 = 480 Hz; fewer than two crossings give 0.
    return (crossings - 1) * sampleRate / (lastCrossing - firstCrossing);
}

struct NarrationPlayerTest : ::testing::Test
{
    // A fresh fixture per test, so each test starts with an unprepared player and a new file.
    juce::TemporaryFile temp { ".wav" };
    NarrationPlayer player;
};
} // namespace

TEST_F (NarrationPlayerTest, RefusalsNameTheirReason)
{
    juce::String error;
    const auto missing = temp.getFile().getSiblingFile ("missing.wav");
    const auto notAudio = temp.getFile().getSiblingFile ("notes.txt");
    ASSERT_TRUE (notAudio.replaceWithText ("plain words, no audio"));

    // The missing preparation is reported before the file is even looked at.
    EXPECT_FALSE (player.play (missing, error));
    EXPECT_EQ (error, "NarrationPlayer::prepareToPlay() was not called yet");

    player.prepareToPlay (48000.0, 512);

    EXPECT_FALSE (player.play (missing, error));
    EXPECT_EQ (error, "Narration file not found: " + missing.getFullPathName());

    EXPECT_FALSE (player.play (notAudio, error));
    EXPECT_EQ (error, "Unrecognised or unreadable audio format: " + notAudio.getFullPathName());

    EXPECT_FALSE (player.play (missing.getParentDirectory(), error)) << "a folder is not a file";

    // A damaged sound is refused before the framework's reader sees it, and the reason says so.
    const auto damaged = juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus/PreviewSound/sound-extensible-channel-mask.wav");
    ASSERT_TRUE (damaged.existsAsFile());
    EXPECT_FALSE (player.play (damaged, error));
    EXPECT_EQ (error, "Narration file refused: " + damaged.getFullPathName() + ": the \"fmt \" chunk declares 13311 channels for 3 speaker positions");

    // Releasing resources returns the player to the unprepared state, so even a valid file is
    // refused.
    player.releaseResources();
    ASSERT_TRUE (writeSineWav (temp.getFile(), 44100.0, 1, 440.0, 0.1).existsAsFile());
    EXPECT_FALSE (player.play (temp.getFile(), error));
    EXPECT_EQ (error, "NarrationPlayer::prepareToPlay() was not called yet");
    notAudio.deleteFile();
}

TEST_F (NarrationPlayerTest, AMonoFileAtLowerRatePlaysOnBothChannelsAtItsOwnPitchAndLength)
{
    // The device runs at 48000 Hz, about 2.18 times the file's rate, so the output should still
    // last one second and keep 441 Hz.
    ASSERT_TRUE (writeSineWav (temp.getFile(), 22050.0, 1, 441.0, 1.0).existsAsFile());
    player.prepareToPlay (48000.0, 480);

    juce::String error;
    ASSERT_TRUE (player.play (temp.getFile(), error)) << error;
    // Three seconds of room lets the loop end because playback stopped rather than because the
    // buffer is full.
    const auto out = pullAll (player, 2, 480, 48000 * 3);

    // One second of audio at the device rate (give or take the resampler's edges).
    EXPECT_NEAR (out.getNumSamples(), 48000, 2000);
    EXPECT_NEAR (measureFrequency (out, 0, 48000.0), 441.0, 3.0);
    EXPECT_NEAR (measureFrequency (out, 1, 48000.0), 441.0, 3.0);
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.4f);

    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << "sample " << i;

    EXPECT_FALSE (player.isPlaying());
}

TEST_F (NarrationPlayerTest, BlocksLargerThanTheHostAnnouncedPlayTheFileWithoutAGap)
{
    ASSERT_TRUE (writeSineWav (temp.getFile(), 48000.0, 2, 500.0, 0.5).existsAsFile());
    // The host announces 128-sample blocks, then pulls 1000-sample blocks.
    player.prepareToPlay (48000.0, 128);

    juce::String error;
    ASSERT_TRUE (player.play (temp.getFile(), error)) << error;
    const auto out = pullAll (player, 2, 1000, 48000);

    EXPECT_NEAR (out.getNumSamples(), 24000, 1000);
    EXPECT_NEAR (measureFrequency (out, 0, 48000.0), 500.0, 1.0);

    // A piece boundary that dropped or repeated samples would show as a step in the sine.
    const auto* data = out.getReadPointer (1);
    float largestStep = 0.0f;

    // A 0.5-amplitude 500 Hz sine at 48000 Hz changes by at most 0.5 * 2π * 500 / 48000 ≈ 0.033
    // per sample, under the 0.04 limit.
    for (int i = 2000; i < 20000; ++i)
        largestStep = juce::jmax (largestStep, std::abs (data[i] - data[i - 1]));

    EXPECT_LT (largestStep, 0.04f);
}

TEST_F (NarrationPlayerTest, NarrationIsAddedOnTopOfThePreviewAndAMonoOutputTakesTheFirstChannel)
{
    ASSERT_TRUE (writeSineWav (temp.getFile(), 48000.0, 2, 1000.0, 0.5).existsAsFile());
    player.prepareToPlay (48000.0, 256);

    juce::String error;
    ASSERT_TRUE (player.play (temp.getFile(), error)) << error;
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    // Skip the first blocks, then compare a block mixed over silence with one mixed over a
    // constant "preview" level on a mono bus.
    juce::AudioBuffer<float> mono (1, 256);
    for (int i = 0; i < 10; ++i)
    {
        mono.clear();
        player.mixInto (mono);
    }

    mono.clear();
    // With the narration added, a 0.5-amplitude sine on a 0.25 level spans -0.25 to 0.75; the 256
    // samples hold more than five periods of 1000 Hz, so both peaks appear.
    juce::FloatVectorOperations::fill (mono.getWritePointer (0), 0.25f, 256);
    player.mixInto (mono);

    const auto range = mono.findMinMax (0, 0, 256);
    EXPECT_NEAR (range.getStart(), 0.25f - 0.5f, 0.02f);
    EXPECT_NEAR (range.getEnd(), 0.25f + 0.5f, 0.02f);
}

TEST_F (NarrationPlayerTest, PlayingTheSameFileAgainRestartsItFromTheBeginning)
{
    ASSERT_TRUE (writeSineWav (temp.getFile(), 48000.0, 1, 500.0, 0.5).existsAsFile());
    player.prepareToPlay (48000.0, 512);

    juce::String error;
    ASSERT_TRUE (player.play (temp.getFile(), error));
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    juce::AudioBuffer<float> block (2, 512);
    // Plays 20 blocks, 10240 of the 24000 frames, before starting the file again.
    for (int i = 0; i < 20; ++i)
        player.mixInto (block);

    ASSERT_TRUE (player.play (temp.getFile(), error));
    const auto out = pullAll (player, 2, 512, 48000 * 2);

    // A restart gives the whole 24000 frames again, not the roughly 13760 left over.
    EXPECT_NEAR (out.getNumSamples(), 24000, 1024);
}
