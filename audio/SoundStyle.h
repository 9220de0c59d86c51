#pragma once

#include <juce_core/juce_core.h>

namespace tovrin::audio
{

//==============================================================================
/** One instrument role of a music style: what to render and the ranges a
    concrete render spec is drawn from (see ProceduralSoundGenerator::createSpecFromRecipe).
*/
struct InstrumentRecipe
{
    InstrumentRecipe() = default;

    InstrumentRecipe (juce::String nameIn, int soundTypeIn, int variantIn, int lowNoteIn, int highNoteIn,
                      double attackMinIn, double attackMaxIn, double releaseMinIn, double releaseMaxIn,
                      double lengthMinIn, double lengthMaxIn, float driveAmountIn, float filterSweepAmountIn,
                      float bitcrushAmountIn, float vinylNoiseAmountIn, float chorusAmountIn,
                      float reverbSizeMultiplierIn, float extraReverbMixIn)
        : name (std::move (nameIn))
        , soundType (soundTypeIn)
        , variant (variantIn)
        , lowNote (lowNoteIn)
        , highNote (highNoteIn)
        , attackMin (attackMinIn)
        , attackMax (attackMaxIn)
        , releaseMin (releaseMinIn)
        , releaseMax (releaseMaxIn)
        , lengthMin (lengthMinIn)
        , lengthMax (lengthMaxIn)
        , driveAmount (driveAmountIn)
        , filterSweepAmount (filterSweepAmountIn)
        , bitcrushAmount (bitcrushAmountIn)
        , vinylNoiseAmount (vinylNoiseAmountIn)
        , chorusAmount (chorusAmountIn)
        , reverbSizeMultiplier (reverbSizeMultiplierIn)
        , extraReverbMix (extraReverbMixIn)
    {
    }

    juce::String name; ///< role name shown to the user
    int soundType = 0;
    int variant = 0;
    int lowNote = 48;
    int highNote = 60;
    double attackMin = 0.01;
    double attackMax = 0.05;
    double releaseMin = 0.15;
    double releaseMax = 0.35;
    double lengthMin = 1.5;
    double lengthMax = 2.5;
    float driveAmount = 0.0f;
    float filterSweepAmount = 0.0f;
    float bitcrushAmount = 0.0f;
    float vinylNoiseAmount = 0.0f;
    float chorusAmount = 0.0f;
    float reverbSizeMultiplier = 1.0f;
    float extraReverbMix = 0.0f;
};

//==============================================================================
/** One music style with its instrument recipes in role order. */
struct SoundStyle
{
    juce::String id;          ///< lower case without blanks ("melodictechno")
    juce::String displayName; ///< "Melodic Techno"
    juce::Array<InstrumentRecipe> recipes;
};

} // namespace tovrin::audio
