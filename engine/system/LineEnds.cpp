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
    juce::MemoryOutputStream converted ((size_t) (end - start) + 1);

    for (auto* cr = start; (cr = static_cast<const char*> (std::memchr (cr, '\r', (size_t) (end - cr)))) != nullptr; ++cr)
    {
        if (cr[1] != '\n')
            continue;

        // The pair's LF starts the next chunk; its CR is left out.
        converted.write (chunk, (size_t) (cr - chunk));
        chunk = cr + 1;
    }

    converted.write (chunk, (size_t) (end - chunk));
    return converted.toUTF8();
}
