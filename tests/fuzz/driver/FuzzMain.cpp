// The libFuzzer entry points of one fuzz program. Each program links exactly one
// tests/fuzz/<Name>Fuzz.cpp, whose target these hand every input to (see tests/fuzz/README.md).

#include "FuzzTarget.h"

#include "support/TempHome.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace
{
nuvel::fuzz::FuzzFunction target = nullptr;

/** The framework keeps the objects it deletes at its shutdown in a list that is a static of its
    own, made when the first such object is. Made only by the first input (a target's editor, the
    desktop), the list would be destroyed at exit before the initialiser below, whose shutdown
    then reads the freed list and frees it a second time. One such object made and dropped
    before the initialiser makes the list first, so it outlives the shutdown.
*/
struct ShutdownListMaker final : private juce::DeletedAtShutdown
{
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto& targets = nuvel::fuzz::getFuzzTargets();

    if (targets.size() != 1)
    {
        std::fprintf (stderr, "A fuzz program links exactly one target; this one has %d.\n", (int) targets.size());
        std::abort();
    }

    target = targets.begin()->second;

    // Whatever the targets write (logs, installed content, sound files) goes to a fresh home,
    // never to the user's own data folder. Both live until the process ends.
    static nuvel::test::TempHome home;
    {
        const ShutdownListMaker first;
    }
    static juce::ScopedJuceInitialiser_GUI juce;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    target (data, size);
    return 0;
}
