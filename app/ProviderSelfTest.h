#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** STAND-IN for the provider self-test report, which the standalone shell's later work
    replaces: it writes an empty report with its closing line and asks the running program to
    quit, so the option already runs headless and ends by itself. Runs on its own thread.
*/
void runProviderSelfTest (const juce::String& outputPath);
