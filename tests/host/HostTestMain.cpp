#include <gtest/gtest.h>

#include "HostSupport.h"

// CTest runs every case in a process of its own; each gets a fresh home, so the plug-in finds
// an empty data folder.
int main (int argc, char** argv)
{
    const auto home = nuvel::host::useFreshHome();
    nuvel::host::ignoreXErrors();
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
