#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Temporary source of the process-wide log's folder and switches until the data-folder
    and built-in configuration classes are available: the default data folder's "Logs",
    debug off, level 0.
*/
namespace network_log_stand_in
{
[[nodiscard]] juce::File getLogsFolder();
[[nodiscard]] bool getDebugSwitch();
[[nodiscard]] int getLogLevel();
} // namespace network_log_stand_in
