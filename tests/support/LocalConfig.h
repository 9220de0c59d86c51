#pragma once

#include "engine/system/AppConfig.h"
#include "engine/system/OwnerOnlyFile.h"

namespace nuvel::test
{
/** Writes the owner-only local configuration file ("Nuvel.config") and has the process read its
    configuration again, as a program started now would: the configuration is read once per
    process, and an earlier case of the same process may have read it already.
*/
inline bool writeLocalConfig (const juce::String& text)
{
    if (! OwnerOnlyFile::writeText (AppConfig::getLocalConfigFile(), text))
        return false;

    AppConfig::reload();
    return true;
}
} // namespace nuvel::test
