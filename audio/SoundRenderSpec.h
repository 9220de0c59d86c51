#pragma once

#include <juce_core/juce_core.h>

namespace tovrin::audio
{

//==============================================================================
/** Everything the procedural generator needs to render one instrument sound.
    A plain value: callers copy it, tweak fields and hand it to
    ProceduralSoundGenerator::renderSound.
*/
struct SoundRenderSpec
{
    int soundType = 0; ///< sound type id 0..26 (see ProceduralSoundGenerator::getSoundTypeIds)
    int variant = 0;   ///< 0 normal, 1 resonant, 2 delayed, 3 modulated, 4 reverbed
    int variation = 1; ///< character number 1..5
    int rootNote = 60; ///< MIDI note rendered
    double attackSeconds = 0.01;
    double releaseSeconds = 0.25;
    double lengthSeconds = 2.0;        ///< whole buffer length; variant tails are already included by the caller
    int variety = 10;                  ///< random deviation 0..100 (clamped when rendering)
    int seed = 0;                      ///< 0 seeds from the clock, anything else repeats exactly
    juce::NamedValueSet effectAmounts; ///< optional "driveAmount", "filterSweepAmount", "bitcrushAmount",
                                       ///< "vinylNoiseAmount", "chorusAmount", "extraReverbMix",
                                       ///< "reverbSizeMultiplier"
};

} // namespace tovrin::audio
