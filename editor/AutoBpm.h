#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Reads a tempo out of free text or an AI Enhance answer, for the Auto BPM switch.

    Only tempi from 40 to 300 BPM count; everything else reads as "no tempo found" (0), so a
    stray number never moves the tempo.
*/
class AutoBpm final
{
public:
    static constexpr int minimumBpm = 40;
    static constexpr int maximumBpm = 300;

    /** The tempo named in a text, or 0. First the digits after the keyword "bpm", then after
        "tempo" (at most three digits each); failing both, the digits just before the first
        "bpm" ("128 BPM").
    */
    [[nodiscard]] static int findBpmInText (const juce::String& text);

    /** The tempo of an Enhance answer ("bpm", or "finalSpecification"."bpm" when that is not
        positive), falling back to the text when it is out of range; when the answer is not an
        object, the text alone. 0 when no usable tempo was found.
    */
    [[nodiscard]] static double resolve (const juce::String& text, const juce::var& enhanceJson);

    [[nodiscard]] static bool isUsable (double bpm) noexcept { return bpm >= minimumBpm && bpm <= maximumBpm; }
};
