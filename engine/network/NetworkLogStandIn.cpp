/*
 * Supplies the default application-data "Tovrin/Nuvel/Logs" folder, a debug switch that is always
 * off, and log level 0.
 */
#include "engine/network/NetworkLogStandIn.h"

namespace network_log_stand_in
{
juce::File getLogsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Tovrin")
        .getChildFile ("Nuvel")
        .getChildFile ("Logs");
}

bool getDebugSwitch()
{
    return false;
}

int getLogLevel()
{
    return 0;
}
} // namespace network_log_stand_in
