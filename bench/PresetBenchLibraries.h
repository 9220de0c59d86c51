#pragma once

#include <juce_core/juce_core.h>

namespace nuvel::bench
{
/** A fresh folder under the temporary folder for the library benchmarks' files. */
juce::File benchFolder();

/** A library of n rows: names of two words and a serial, 50 authors, 10 types, 0..3 of 30 tags,
    every seventh a favourite, every fifth a sound, and one row in a thousand with the rare word
    "qzxjv" in its name. Made once per size and kept for the run.
*/
juce::File libraryWithRows (int n);

/** n small preset files in 20 author and 7 package folders. Made once per size. */
juce::File presetTree (int n);
} // namespace nuvel::bench
