// A preset file, read as the library scan, the toolbar's list and its load job read it.

#include "FuzzTarget.h"
#include "PresetXmlFuzzTarget.h"

NUVEL_FUZZ_TARGET (PresetXml)
{
    nuvel::fuzz::presetXmlOneInput (data, size);
}
