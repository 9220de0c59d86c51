#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/TempHome.h"
#include "support/X11TestDisplay.h"

// Every case runs in a process of its own (CTest runs them one by one), and every process
// gets a fresh HOME and XDG_CONFIG_HOME, so no test sees the data folder of another or the
// developer's own.
int main (int argc, char** argv)
{
    nuvel::test::TempHome home;
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
