#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Checks every enabled provider that has a saved key: its model list, then a one-word answer
    from each of its first models, one request after another, and writes a plain report line by
    line into the file (a relative path is taken from the working folder). Ends by asking the
    running program to quit. Runs on its own thread; the requests come back on the message
    thread, which must keep running meanwhile.
*/
void runProviderSelfTest (const juce::String& outputPath);
