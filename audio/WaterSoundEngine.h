#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tovrin::audio
{

//==============================================================================
/** The settings of the water texture. The procedural generator always uses
    these defaults and only sets the release time.
*/
struct WaterParameters
{
    float level1 = 1.0f, level2 = 1.0f;
    float pan = 0.0f; ///< master pan -1..1
    float dropDensity = 0.66f;
    float dropIntensity = 0.468f;
    float bubbleDensity = 0.14f;
    float bubbleMix = 0.2f;      ///< bubbles in the dry mix
    float resonatorRise = 0.55f; ///< rise time of each resonator
    float glide = 0.0f;          ///< upward pitch glide of the resonators
    bool flowNoise = true;
    float flowNoiseLevel = 0.175f;
    float flowCutoff = 0.48f;
    float flowMotion = 0.5f; ///< period and depth of the flow's slow movement
    float flowFloor = 0.4f;  ///< minimum flow amplitude
    float flowDepth = 1.2f;
    float flowWidth = 0.75f;
    float bodyAmount = 0.354f;
    float dropPitch = 0.704f;
    float dropPan = 0.65f; ///< pan spread of drops and bubbles
    float reflections = 0.225f;
    float releaseTime = 1.0f; ///< seconds
    float trim = 1.0f;        ///< output trim 0..4
};

//==============================================================================
/** A stochastic water texture: randomly triggered decaying sine resonators (drops
    and rarer, larger bubbles) over slowly wandering filtered noise, with a body
    filter, two cross-fed early reflections and a soft clipper.

    Seeded from the system on construction, so no two renderings are alike.
    One engine per rendering; it is not shared between threads.
*/
class WaterSoundEngine final
{
public:
    /** Four resonator lanes, processed together. */
    struct ResonatorGroup
    {
        float y1[4] {}, y2[4] {}, coefficient[4] {}, r2[4] {}, gain[4] {}, panL[4] {}, panR[4] {};
        float baseFrequency[4] {}; ///< 0 = lane never used
        float decayTime[4] {}, age[4] {};
        int countdown[4] {};
    };

    explicit WaterSoundEngine (float pitchExponent) noexcept;

    /** Sets the engine's own rate; the caller keeps it at 8000 Hz or above. */
    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }
    [[nodiscard]] double getSampleRate() const noexcept { return sampleRate; }

    /** Clears the running state; rate, note values and the random generator stay. */
    void reset() noexcept;

    void noteOn (float frequencyHz, float noteAmount, const WaterParameters& parameters) noexcept;
    void startRelease() noexcept;

    /** Adds the engine's output into both channels from startSample on. */
    void renderBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                      const WaterParameters& parameters) noexcept;

    [[nodiscard]] bool isActive() const noexcept { return active; }
    [[nodiscard]] bool isReleasing() const noexcept { return releasing; }
    [[nodiscard]] float getPitchScale() const noexcept { return pitchScale; }

private:
    void triggerResonator (ResonatorGroup& group, const WaterParameters& parameters, float panSpread, bool bubble) noexcept;
    void processGroup (ResonatorGroup& group, const WaterParameters& parameters, float& leftSum, float& rightSum) noexcept;
    void restartFlow() noexcept;

    double sampleRate = 44100.0;
    float pitchExponent;
    float frequency = 440.0f, amount = 1.0f, pitchScale = 1.0f;
    float gate = 0.0f, gain = 0.0f, fadeIn = 0.0f;
    bool active = false, releasing = false;
    float bodyL = 0.0f, bodyR = 0.0f;
    float cutoffSmooth = 600.0f, noiseLevel = 0.0f;
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f, h1 = 0.0f, h2 = 0.0f;
    float lfoPhaseA = 0.0f, lfoPhaseB = 0.0f;
    int dropCount = 0, bubbleCount = 0;
    juce::Random random;
    ResonatorGroup drops[3], bubbles[2];

    static constexpr int delaySize = 8192;
    static constexpr int delayMask = delaySize - 1;
    float delayL[delaySize] {}, delayR[delaySize] {};
    int writeIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaterSoundEngine)
};

} // namespace tovrin::audio
