#pragma once

#include "editor/PhraseState.h"

#include <juce_core/juce_core.h>

/** Stored phrases of the crafted kind a project or a state file may bring, packed as the program
    packs its own. Header-only, so that the benchmarks build the same ones as the tests.
*/
namespace nuvel::test
{
/** A stored phrase of `numNotes` empty objects: a few kilobytes of gzip data, each object a
    note to a reader that takes every one.
*/
inline juce::String emptyNotesStoredForm (int numNotes)
{
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream gzip (packed, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        gzip << "{\"notes\": [{}";

        for (int i = 1; i < numNotes; ++i)
            gzip << ",{}";

        gzip << "]}";
    }

    return PhraseState::storedFormPrefix + juce::Base64::toBase64 (packed.getData(), packed.getDataSize());
}
} // namespace nuvel::test
