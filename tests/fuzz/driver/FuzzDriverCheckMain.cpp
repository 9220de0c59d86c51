// Stands in for libFuzzer's own main: runs one input through the driver of the fuzz programs
// (FuzzMain.cpp) and exits as a fuzz program does, so the suite can see the framework shut down
// cleanly at exit (FuzzDriverTest). The input is the path of a file that the one target's
// object writes to when the framework's shutdown deletes it.

#include "FuzzTarget.h"

#include <juce_events/juce_events.h>

#include <string>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
class ShutdownWitness final : private juce::DeletedAtShutdown
{
public:
    explicit ShutdownWitness (const juce::File& fileToWrite)
        : file (fileToWrite)
    {
    }

    ~ShutdownWitness() override
    {
        file.replaceWithText ("deleted at shutdown");
    }

private:
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShutdownWitness)
};
} // namespace

NUVEL_FUZZ_TARGET (DriverCheck)
{
    // The first object the framework keeps until its shutdown is made by an input, as a
    // target's editor or the desktop it asks for is.
    new ShutdownWitness (juce::File (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size)));
}

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;

    LLVMFuzzerInitialize (&argc, &argv);
    const std::string path (argv[1]);
    LLVMFuzzerTestOneInput (reinterpret_cast<const std::uint8_t*> (path.data()), path.size());
    return 0;
}
