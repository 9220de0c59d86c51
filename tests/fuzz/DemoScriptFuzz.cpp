// A demo script file, read and checked as the demo player reads it.

#include "FuzzTarget.h"
#include "DemoScriptFuzzTarget.h"

NUVEL_FUZZ_TARGET (DemoScript)
{
    nuvel::fuzz::demoScriptOneInput (data, size);
}
