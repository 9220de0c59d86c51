/*
 * Reads the two diagnostic options from the argument list, with the key option taking priority
 * over the self-test.
 */
#include "app/StandaloneCommandLine.h"

StandaloneCommandLine StandaloneCommandLine::parse (const juce::StringArray& arguments)
{
    StandaloneCommandLine result;

    for (const auto& argument : arguments)
    {
        // The first key option ends parsing, so any self-test option is ignored;
        // "--print-saved-provider-key-to= x =out/k.txt" gives id "x" and path "out/k.txt".
        if (argument.startsWith (printKeyPrefix))
        {
            const auto rest = argument.substring ((int) std::strlen (printKeyPrefix));
            result.printKey = true;
            result.keyProviderId = rest.upToFirstOccurrenceOf ("=", false, false).trim();
            result.keyOutputPath = rest.containsChar ('=') ? rest.fromFirstOccurrenceOf ("=", false, false) : juce::String();
            return result;
        }
    }

    for (const auto& argument : arguments)
    {
        // Each match overwrites the path, so the last self-test option wins.
        if (argument.startsWith (selfTestPrefix))
        {
            result.runSelfTest = true;
            result.selfTestOutputPath = argument.substring ((int) std::strlen (selfTestPrefix));
        }
    }

    return result;
}

juce::File StandaloneCommandLine::resolveOutputFile (const juce::String& path)
{
    // An empty path stays an empty File, which the report writer takes as no output.
    if (path.isEmpty())
        return {};

    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
