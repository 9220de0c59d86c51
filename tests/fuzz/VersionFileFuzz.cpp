// The version file of the update check, read as the Downloads tab reads it.

#include "FuzzTarget.h"
#include "VersionFileFuzzTarget.h"

NUVEL_FUZZ_TARGET (VersionFile)
{
    nuvel::fuzz::versionFileOneInput (data, size);
}
