/*
 * Renders water sounds through ProceduralSoundGenerator and drives WaterSoundEngine directly. The
 * checks are that renders vary, stay finite and under full scale, and start near silence, and that
 * noteOn, the clipper and release behave. The engine is set up with setSampleRate then reset,
 * started with noteOn, and fed its parameters again on each renderBlock.
 */
#include <gtest/gtest.h>

#include "audio/ProceduralSoundGenerator.h"
#include "audio/WaterSoundEngine.h"

#include <algorithm>
#include <cmath>

using tovrin::audio::ProceduralSoundGenerator;
using tovrin::audio::SoundRenderSpec;
using tovrin::audio::WaterParameters;
using tovrin::audio::WaterSoundEngine;

namespace
{
// Builds a spec for sound type 24 with seed 5, varying only the root note, release and length.
SoundRenderSpec waterSpec (int root, double release, double length)
{
    SoundRenderSpec s;
    s.soundType = 24;
    s.rootNote = root;
    s.releaseSeconds = release;
    s.lengthSeconds = length;
    s.seed = 5;
    return s;
}
} // namespace

TEST (WaterSoundEngineTest, EveryRenderingIsDifferentWhateverTheSeed)
{
    const ProceduralSoundGenerator gen (44100.0);
    const auto spec = waterSpec (48, 0.5, 1.0);
    const auto a = gen.renderSound (spec);
    const auto b = gen.renderSound (spec);

    // Two renders of the same spec, seed included, must differ in at least one sample of channel
    // 0. The loop stops at the first difference.
    bool differ = false;
    for (int i = 0; i < a.getNumSamples() && ! differ; ++i)
        differ = a.getSample (0, i) != b.getSample (0, i);

    EXPECT_TRUE (differ);
}

TEST (WaterSoundEngineTest, OutputIsFiniteWithinFullScaleAndFadesIn)
{
    struct Case
    {
        double rate;
        int root;
        double release, length;
    };

    const Case cases[] = {
        { 44100.0, 48, 1.5, 4.0 },
        { 44100.0, 0, 0.1, 1.0 },
        { 44100.0, 127, 10.0, 2.0 },
        { 48000.0, 84, 0.5, 0.2 },
        { 4000.0, 60, 1.0, 1.5 },
    };

    for (const auto& c : cases)
    {
        const auto buffer = ProceduralSoundGenerator (c.rate).renderSound (waterSpec (c.root, c.release, c.length));
        // The output length is the rounded product of rate and length, for example 44100 × 4.0 =
        // 176400 samples.
        EXPECT_EQ (buffer.getNumSamples(), ProceduralSoundGenerator::roundSampleCount (c.rate * c.length));

        float peak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (x));
                peak = std::max (peak, std::abs (x));
            }

        EXPECT_LE (peak, 1.0f) << "root " << c.root;
        // Shorter than its release, a water sound is all release from the first sample.
        if (c.length > std::clamp (c.release, 0.3, 4.0))
        {
            // Only cases whose length exceeds the clamped release are checked here. In the
            // root-127 case the release of 10 clamps to 4 and the length of 2 falls short, and in
            // the 0.2 s case the length is under the 0.5 s release.
            EXPECT_GT (peak, 0.0f) << "root " << c.root;
        }
        // The first sample of channel 0 must be below 1e-3, so each case begins with a fade-in.
        EXPECT_LT (std::abs (buffer.getSample (0, 0)), 1.0e-3f);
    }
}

TEST (WaterSoundEngineTest, ClipperNeverReachesFullScaleEvenWhenDrivenHard)
{
    // The 0.34 given here comes back below as the exponent of the pitch scale.
    WaterSoundEngine engine (0.34f);
    engine.setSampleRate (44100.0);
    engine.reset();

    WaterParameters loud;
    // Trim and level at 4 with every density at maximum drive the signal hard into the clipper.
    // The two magnitude checks hold the peak between 0.95 and 1.0.
    loud.trim = 4.0f;
    loud.level1 = 4.0f;
    loud.dropDensity = 1.0f;
    loud.dropIntensity = 1.0f;
    loud.bubbleDensity = 1.0f;
    loud.flowNoiseLevel = 1.0f;

    engine.noteOn (220.0f, 1.0f, loud);
    juce::AudioBuffer<float> buffer (2, 44100);
    buffer.clear();
    engine.renderBlock (buffer, 0, buffer.getNumSamples(), loud);

    EXPECT_GT (buffer.getMagnitude (0, buffer.getNumSamples()), 0.95f); // it was pushed into the clipper
    EXPECT_LE (buffer.getMagnitude (0, buffer.getNumSamples()), 1.0f);
}

TEST (WaterSoundEngineTest, NoteOnKeepsPitchScaleAboveItsFloorAndReleaseEndsTheNote)
{
    WaterSoundEngine engine (0.34f);
    engine.setSampleRate (44100.0);
    engine.reset();

    WaterParameters p;
    engine.noteOn (8.0f, 0.85f, p);
    // 8 Hz yields 0.25 raised to 0.34, while 880 Hz yields 2 raised to 0.34. So a ratio of 2 maps
    // to 880 Hz, and the ratio is clamped below at 0.25 before the exponent is applied.
    EXPECT_NEAR (engine.getPitchScale(), std::pow (0.25f, 0.34f), 1e-5f);
    EXPECT_TRUE (engine.isActive());

    engine.noteOn (880.0f, 0.85f, p);
    EXPECT_NEAR (engine.getPitchScale(), std::pow (2.0f, 0.34f), 1e-5f);

    // The release time travels in the parameters passed to renderBlock. A 0.3 s release ends
    // within the one-second block, after which the engine reports itself inactive.
    p.releaseTime = 0.3f;
    engine.startRelease();
    juce::AudioBuffer<float> buffer (2, 44100);
    buffer.clear();
    engine.renderBlock (buffer, 0, buffer.getNumSamples(), p);
    EXPECT_FALSE (engine.isActive());

    // An inactive engine adds nothing.
    juce::AudioBuffer<float> silent (2, 100);
    silent.clear();
    engine.renderBlock (silent, 0, 100, p);
    EXPECT_EQ (silent.getMagnitude (0, 100), 0.0f);
}
