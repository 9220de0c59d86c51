// The shared settings and paths files, read as a save reads them before it merges its changes
// over what another process wrote.

#include "FuzzTarget.h"

#include "engine/system/PropertiesFileText.h"

NUVEL_FUZZ_TARGET (SettingsFile)
{
    const auto values = PropertiesFileText::read (data, size);

    for (const auto& [key, value] : values)
        nuvel::fuzz::requireThat (key.isNotEmpty(), "every value read has a name");

    // What is read is written back as it was: a merge never changes another process's values.
    nuvel::fuzz::requireThat (PropertiesFileText::read (PropertiesFileText::write (values)) == values, "values survive a write and a read");
}
