// A content archive installed into the data folder.

#include "FuzzTarget.h"

#include "engine/system/ContentArchive.h"

NUVEL_FUZZ_TARGET (ContentZip)
{
    // The home is a fresh folder of this process (the test runner and the fuzz driver both
    // make one), so parallel runs never share the target.
    const auto target = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("fuzz-content");
    target.deleteRecursively();

    juce::String error;
    const auto installed = ContentArchive::installArchive (data, size, target, &error);
    nuvel::fuzz::requireThat (installed || error.isNotEmpty(), "a refused archive says why");

    target.deleteRecursively();
}
