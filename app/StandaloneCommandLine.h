#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The standalone program's two diagnostic options, read from the command-line parameters
    as the system hands them over (one entry per argument, so paths may contain blanks).
*/
struct StandaloneCommandLine
{
    static constexpr const char* printKeyPrefix = "--print-saved-provider-key-to=";
    static constexpr const char* selfTestPrefix = "--ai-provider-selftest-to=";

    /** The first "--print-saved-provider-key-to=" option was given. */
    bool printKey = false;
    /** The provider id before the first "=" of the option's value, trimmed. */
    juce::String keyProviderId;
    /** The path after that "=" (not trimmed; empty when there is no "="). */
    juce::String keyOutputPath;
    /** The last "--ai-provider-selftest-to=" option was given (and no key option). */
    bool runSelfTest = false;
    juce::String selfTestOutputPath;

    [[nodiscard]] static StandaloneCommandLine parse (const juce::StringArray& arguments);

    /** A path as the user typed it: relative paths are taken from the working folder. Empty
        for an empty path.
    */
    [[nodiscard]] static juce::File resolveOutputFile (const juce::String& path);
};
