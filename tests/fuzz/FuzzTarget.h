#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace nuvel::fuzz
{
//==============================================================================
/** One fuzz target: takes any bytes and must return (no crash, no hang, no sanitizer report)
    whatever they hold. It may abort on purpose (requireThat) when an input breaks a promise
    the code under test makes, so the fuzzer reports that input too.
*/
using FuzzFunction = void (*) (const std::uint8_t* data, std::size_t size);

/** Every target linked into the program, by name (the name of its corpus folder). */
std::map<std::string, FuzzFunction>& getFuzzTargets();

/** Adds a target at static initialisation; use NUVEL_FUZZ_TARGET rather than this. */
struct FuzzTargetRegistration
{
    FuzzTargetRegistration (const char* name, FuzzFunction function);
};

/** Aborts with the message when the condition is false, in every build type: a broken
    promise found by the fuzzer must stop it, and must fail the replay test of the input.
*/
void requireThat (bool condition, const char* message);

} // namespace nuvel::fuzz

//==============================================================================
/** Defines and registers a fuzz target. Put one in tests/fuzz/<Name>Fuzz.cpp:

        NUVEL_FUZZ_TARGET (MidiFile)
        {
            auto phrase = MidiResult::fromMidiData (data, size, "fuzz");
            ...
        }

    `data` and `size` are the input. Its corpus lives in tests/fuzz/corpus/<Name>/.
*/
#define NUVEL_FUZZ_TARGET(Name)                                                                              \
    static void nuvelFuzzTarget_##Name (const std::uint8_t* data, std::size_t size);                          \
    static const ::nuvel::fuzz::FuzzTargetRegistration nuvelFuzzRegistration_##Name (#Name, nuvelFuzzTarget_##Name); \
    static void nuvelFuzzTarget_##Name ([[maybe_unused]] const std::uint8_t* data, [[maybe_unused]] std::size_t size)
