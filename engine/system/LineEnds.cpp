#include "engine/system/LineEnds.h"

#include <cstring>

//==============================================================================
bool LineEnds::writeWindows (juce::OutputStream& out, const juce::String& text)
{
    // JUCE's own writer keeps a CR LF pair and a lone CR as they are, in one pass.
    return out.writeText (text, false, false, "\r\n");
}

bool LineEnds::writeCrBeforeEveryLf (juce::OutputStream& out, const juce::String& text)
{
    const auto* const start = text.toRawUTF8();
    const auto* const end = start + text.getNumBytesAsUTF8();
    const auto* chunk = start;

    for (auto* lf = start; (lf = static_cast<const char*> (std::memchr (lf, '\n', (size_t) (end - lf)))) != nullptr; ++lf)
    {
        // The LF itself starts the next chunk, after the CR written here.
        if (! out.write (chunk, (size_t) (lf - chunk)) || ! out.write ("\r", 1))
            return false;

        chunk = lf;
    }

    return out.write (chunk, (size_t) (end - chunk));
}

juce::String LineEnds::withoutCrLfPairs (const juce::String& text)
{
    const auto* const start = text.toRawUTF8();
    const auto* const end = start + text.getNumBytesAsUTF8();
    const auto* chunk = start;
    juce::MemoryOutputStream converted;

    for (auto* cr = start; (cr = static_cast<const char*> (std::memchr (cr, '\r', (size_t) (end - cr)))) != nullptr; ++cr)
    {
        if (cr[1] != '\n')
            continue;

        if (chunk == start)
            converted.preallocate ((size_t) (end - start) + 1);

        // The pair's LF starts the next chunk; its CR is left out.
        converted.write (chunk, (size_t) (cr - chunk));
        chunk = cr + 1;
    }

    // Text with no pair, the most common, is handed back without a copy.
    if (chunk == start)
        return text;

    converted.write (chunk, (size_t) (end - chunk));
    return converted.toUTF8();
}

juce::String LineEnds::withEveryLineEndAsLf (const juce::String& text)
{
    const auto* const start = text.toRawUTF8();
    const auto* const end = start + text.getNumBytesAsUTF8();
    auto* cr = static_cast<const char*> (std::memchr (start, '\r', (size_t) (end - start)));

    if (cr == nullptr)
        return text;

    std::string converted;
    converted.reserve ((size_t) (end - start));
    converted.append (start, (size_t) (cr - start));

    for (auto* c = cr; c < end; ++c)
    {
        if (*c != '\r')
        {
            converted.push_back (*c);
            continue;
        }

        converted.push_back ('\n');

        if (c + 1 < end && c[1] == '\n')
            ++c;
    }

    return juce::String::fromUTF8 (converted.data(), (int) converted.size());
}

juce::String LineEnds::withLineEndsAsSpaces (const juce::String& text)
{
    const auto* const start = text.toRawUTF8();
    const auto* const end = start + text.getNumBytesAsUTF8();

    if (std::memchr (start, '\r', (size_t) (end - start)) == nullptr && std::memchr (start, '\n', (size_t) (end - start)) == nullptr)
        return text;

    std::string converted;
    converted.reserve ((size_t) (end - start));

    for (auto* c = start; c < end; ++c)
    {
        if (*c == '\r' || *c == '\n')
        {
            converted += ' ';

            // The null that ends the text stops a CR at its very end from reading past it.
            if (*c == '\r' && c[1] == '\n')
                ++c;
        }
        else
        {
            converted += *c;
        }
    }

    return juce::String::fromUTF8 (converted.data(), (int) converted.size());
}
