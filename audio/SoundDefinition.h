#pragma once

#include "audio/SoundRenderSpec.h"

namespace tovrin::audio
{

//==============================================================================
/** One row of the generator's sound-type table. */
struct SoundTypeInfo
{
    const char* id;          ///< lower-case identifier used in file names and sound ids
    const char* displayName; ///< shown to the user
    int typeId;              ///< equal to the row index
    int rootNote;            ///< note a package sound is rendered at and labelled with
    double attackSeconds;
    double releaseSeconds;
    double lengthSeconds; ///< before the variant's extra length
};

/** One row of the generator's variant table. */
struct SoundVariantInfo
{
    int variantId;    ///< equal to the row index
    const char* name; ///< lower case
    const char* displayName;
    double extraLengthSeconds; ///< tail added to a package sound's length
};

//==============================================================================
/** One sound of a package: its id ("taiko_reverbed"), display name
    ("Taiko Drum Reverbed"), file name ("taiko_reverbed.wav") and render spec.
*/
struct SoundDefinition
{
    juce::String id;
    juce::String displayName;
    juce::String fileName;
    SoundRenderSpec spec;
};

} // namespace tovrin::audio
