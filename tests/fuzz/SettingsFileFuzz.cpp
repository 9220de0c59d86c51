// The shared settings and paths files, read as a save reads them before it merges its changes
// over what another process wrote.

#include "FuzzTarget.h"

#include "engine/system/PropertiesFileText.h"

NUVEL_FUZZ_TARGET (SettingsFile)
{
    bool complete = false;
    const auto values = PropertiesFileText::read (data, size, &complete);

    for (const auto& [key, value] : values)
        nuvel::fuzz::requireThat (key.isNotEmpty(), "every value read has a name");

    // What is read is written back as it was: a merge never changes another process's values.
    // And what is written is a whole file, never one taken for damaged.
    bool rewrittenComplete = false;
    nuvel::fuzz::requireThat (PropertiesFileText::read (PropertiesFileText::write (values), &rewrittenComplete) == values,
                              "values survive a write and a read");
    nuvel::fuzz::requireThat (rewrittenComplete, "a written file reads as whole");

    // A whole file cut anywhere before its end is no longer whole.
    if (complete && size > 0)
    {
        bool cutComplete = true;
        const auto whole = juce::String (PropertiesFileText::write (values));
        const auto cut = whole.substring (0, whole.lastIndexOf ("</PROPERTIES>") + 5);
        juce::ignoreUnused (PropertiesFileText::read (cut, &cutComplete));
        nuvel::fuzz::requireThat (! cutComplete, "a file cut short reads as damaged");
    }
}
