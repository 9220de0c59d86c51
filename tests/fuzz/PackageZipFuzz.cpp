// A downloaded content package, checked and installed as the Downloads tab installs it.

#include "FuzzTarget.h"
#include "PackageZipFuzzTarget.h"

NUVEL_FUZZ_TARGET (PackageZip)
{
    nuvel::fuzz::packageZipOneInput (data, size);
}
