#pragma once

#include <juce_data_structures/juce_data_structures.h>

//==============================================================================
/** A framework properties file (XML storage) that is only ever written through
    OwnerOnlyFile: mode 0600 and replaced atomically. The framework's own saving is never used,
    so open it with Options whose millisecondsBeforeSaving is negative (see makeOptions).
*/
class OwnerOnlyPropertiesFile final : public juce::PropertiesFile
{
public:
    OwnerOnlyPropertiesFile (const juce::File& file, const Options& options);

    /** Writes whatever is unsaved at destruction, so values are not lost at process exit. */
    ~OwnerOnlyPropertiesFile() override;

    /** Options for the given names with the framework's automatic saving turned off. */
    static Options makeOptions (const juce::String& applicationName,
                                const juce::String& filenameSuffix,
                                const juce::String& folderName);

    /** Writes all values now; false when the file could not be replaced (the old one stays). */
    bool saveAtomically();

    /** Writes only when there are unsaved changes; true when there were none. */
    bool saveAtomicallyIfNeeded();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OwnerOnlyPropertiesFile)
};
