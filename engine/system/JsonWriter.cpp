#include "engine/system/JsonWriter.h"

juce::String JsonWriter::toString (const juce::var& value, bool allOnOneLine, int maximumDecimalPlaces)
{
    return escapeForJson (juce::JSON::toString (value, allOnOneLine, maximumDecimalPlaces));
}

juce::String JsonWriter::escapeForJson (const juce::String& frameworkJson)
{
    if (! frameworkJson.contains ("\\a"))
        return frameworkJson;

    // Outside its strings the writer puts no backslash, and inside them every backslash starts
    // an escape of two characters (or six, "\uXXXX", whose fifth is never one): so each
    // backslash seen here begins an escape, and its next character says which.
    juce::String out;
    out.preallocateBytes (frameworkJson.getNumBytesAsUTF8() + 16);

    for (auto p = frameworkJson.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c != '\\' || p.isEmpty())
        {
            out += c;
            continue;
        }

        const auto escaped = p.getAndAdvance();

        if (escaped == 'a')
            out += "\\u0007";
        else
        {
            out += c;
            out += escaped;
        }
    }

    return out;
}
