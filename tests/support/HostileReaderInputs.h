#pragma once

#include <juce_core/juce_core.h>

#include <limits>

/** Texts of about a given size in the shapes on which a reader of outside input once took time
    growing with the square of their size. Header-only, so that the tests and the benchmarks
    build the same ones.
*/
namespace nuvel::test::hostile
{
/** The member names "m9999999", "m9999998", ...: each one new to the framework's pool of
    names, and each sorted before all the names that came before it, so every insert into the
    pool's sorted array moves all of them.
*/
inline juce::String memberName (int index)
{
    return "m" + juce::String (9999999 - index).paddedLeft ('0', 7);
}

/** A stored phrase (JSON text) of about @p bytes, or of @p numNames member names if that
    comes first, whose notes carry 64 member names each, all different, and nothing a phrase
    reads.
*/
inline juce::String phraseOfManyNames (size_t bytes, int numNames = std::numeric_limits<int>::max())
{
    juce::MemoryOutputStream out;
    out << "{\"notes\": [";
    int index = 0;

    for (bool first = true; out.getDataSize() < bytes && index < numNames; first = false)
    {
        out << (first ? "{" : ",{");

        for (int i = 0; i < 64 && index < numNames; ++i)
            out << (i == 0 ? "\"" : ",\"") << memberName (index++) << "\":0";

        out << "}";
    }

    out << "]}";
    return out.toUTF8();
}

/** A JSON object of about @p bytes whose members all have distinct names, as a provider's
    answer or a downloaded list might be: {"data": [], "m0": 0, "m1": 0, ...}.
*/
inline juce::String objectOfManyNames (size_t bytes)
{
    juce::MemoryOutputStream out;
    out << "{\"data\": []";

    for (int index = 0; out.getDataSize() < bytes; ++index)
        out << ",\"" << memberName (index) << "\":0";

    out << "}";
    return out.toUTF8();
}

/** A JSON object of about @p bytes whose members cycle through @p distinctNames names: as many
    different names as a reader lets through, each given again and again.
*/
inline juce::String objectOfRepeatedNames (size_t bytes, int distinctNames)
{
    juce::MemoryOutputStream out;
    out << "{\"data\": []";

    for (int index = 0; out.getDataSize() < bytes; ++index)
        out << ",\"" << memberName (index % distinctNames) << "\":0";

    out << "}";
    return out.toUTF8();
}

/** A preset's tags of about @p bytes, all different: "t0, t1, t2, ...". */
inline juce::String distinctTags (size_t bytes)
{
    juce::MemoryOutputStream out;

    for (int index = 0; out.getDataSize() < bytes; ++index)
        out << (index == 0 ? "t" : ", t") << index;

    return out.toUTF8();
}

/** A default-sound path of about @p bytes that steps on the spot: "a/./././.../x.wav". */
inline juce::String pathOfDotSteps (size_t bytes)
{
    return "a/" + juce::String::repeatedString ("./", (int) (bytes / 2)) + "x.wav";
}

/** A settings file whose one value is @p bytes long: plain letters, or escaped ampersands. */
inline juce::String settingsWithLongValue (size_t bytes, bool ampersands)
{
    const auto value = ampersands ? juce::String::repeatedString ("&amp;", (int) (bytes / 5))
                                  : juce::String::repeatedString ("v", (int) bytes);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"long\" val=\"" + value + "\"/>\n</PROPERTIES>\n";
}
} // namespace nuvel::test::hostile
