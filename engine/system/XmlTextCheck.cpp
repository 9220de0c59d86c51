#include "engine/system/XmlTextCheck.h"

#include <cstring>
#include <vector>

namespace
{
/** The white space the reader skips, as far as it matters here (others count as text). */
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool startsWith (const char* text, size_t length, const char* prefix) noexcept
{
    const auto prefixLength = std::strlen (prefix);
    return length >= prefixLength && std::memcmp (text, prefix, prefixLength) == 0;
}

/** Where `terminator` ends at or after position `from`, or past `length` when it never comes. */
size_t endOf (const char* text, size_t length, size_t from, const char* terminator) noexcept
{
    const auto terminatorLength = std::strlen (terminator);

    for (auto i = from; i + terminatorLength <= length; ++i)
        if (std::memcmp (text + i, terminator, terminatorLength) == 0)
            return i + terminatorLength;

    return length + 1;
}

/** The length of the reference at text[0] (which is "&"), or 0 when the reader would not
    consume exactly it.
*/
size_t referenceLength (const char* text, size_t length) noexcept
{
    if (length >= 2 && text[1] == '#')
    {
        const bool hex = length > 2 && (text[2] == 'x' || text[2] == 'X');
        const size_t firstDigit = hex ? 3 : 2;
        const size_t maximumDigits = hex ? 8 : 12;
        auto end = firstDigit;

        while (end < length && end - firstDigit <= maximumDigits
               && (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[end]) >= 0
                       : (text[end] >= '0' && text[end] <= '9')))
            ++end;

        const auto digits = end - firstDigit;
        return digits == 0 || digits > maximumDigits || end >= length || text[end] != ';' ? 0 : end + 1;
    }

    // A name: the reader runs to the first ";", so nothing of the markup may lie before it.
    size_t end = 1;

    while (end < length && text[end] != 0 && std::strchr ("<>&;\"' \t\r\n", text[end]) == nullptr)
        ++end;

    return end == 1 || end >= length || text[end] != ';' ? 0 : end + 1;
}
} // namespace

bool XmlTextCheck::allReferencesAreWellFormed (const char* text, size_t length) noexcept
{
    if (text == nullptr)
        return length == 0;

    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != '&')
            continue;

        const auto referenced = referenceLength (text + i, length - i);

        if (referenced == 0)
            return false;

        i += referenced - 1;
    }

    return true;
}

bool XmlTextCheck::anyInstructionStallsTheReader (const char* text, size_t length) noexcept
{
    if (text == nullptr)
        return false;

    for (size_t i = 0; i + 1 < length;)
    {
        if (text[i] != '<' || text[i + 1] != '?')
        {
            ++i;
            continue;
        }

        // Where the reader's skipping from this instruction stops. Instructions met on the
        // way (and any "<?" inside them) end where this one does, so they stop there too.
        auto p = i;

        for (;;)
        {
            if (p < length && isSpace (text[p]))
            {
                ++p;
            }
            else if (startsWith (text + p, length - p, "<?"))
            {
                p = endOf (text, length, p + 2, "?>");

                // Unterminated: the reader runs out of text here, and every later "<?" lies
                // in this instruction, unterminated too.
                if (p > length)
                    return false;
            }
            else if (startsWith (text + p, length - p, "<!--"))
            {
                const auto end = juce::jmin (length, endOf (text, length, p + 4, "-->"));

                if (endOf (text, end, p + 4, "<?") <= end)
                    return true;

                p = end;
            }
            else
            {
                break;
            }
        }

        if (p < length && text[p] != '<')
            return true;

        i = p;
    }

    return false;
}

namespace
{
bool isNameStart (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar (char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

/** A strict reader of the text that only walks it, with its own stack of open names. */
class PlainXmlWalk
{
public:
    PlainXmlWalk (const char* textToWalk, size_t textLength, int depthLimit) noexcept
        : text (textToWalk), length (textLength), maximumDepth (depthLimit)
    {
    }

    juce::Result walk()
    {
        if (at ("\xef\xbb\xbf"))
            pos = 3;

        if (! skipMisc())
            return failure();

        if (! at ("<") || at ("</") || at ("<!"))
            return at ("<!") && ! at ("<!--") && ! at ("<![CDATA[") ? juce::Result::fail ("The XML holds a document type declaration")
                                                                     : fail ("no root element");

        if (! readElement())
            return failure();

        if (! skipMisc() || pos < length)
            return pos < length && error.isEmpty() ? fail ("text after the root element") : failure();

        return juce::Result::ok();
    }

private:
    const char* text;
    size_t length;
    int maximumDepth;
    size_t pos = 0;
    juce::String error;

    bool at (const char* s) const noexcept
    {
        const auto n = std::strlen (s);
        return pos + n <= length && std::memcmp (text + pos, s, n) == 0;
    }

    juce::Result fail (const juce::String& what)
    {
        if (error.isEmpty())
            error = what;

        return failure();
    }

    bool setError (const juce::String& what)
    {
        if (error.isEmpty())
            error = what + " at byte " + juce::String ((juce::int64) pos);

        return false;
    }

    juce::Result failure() const
    {
        return juce::Result::fail ("The XML is not plain well-formed XML: " + (error.isEmpty() ? juce::String ("unreadable") : error));
    }

    void skipSpace() noexcept
    {
        while (pos < length && isSpace (text[pos]))
            ++pos;
    }

    bool skipPast (const char* terminator, const char* what)
    {
        const auto end = endOf (text, length, pos, terminator);

        if (end > length)
            return setError (juce::String ("unterminated ") + what);

        pos = end;
        return true;
    }

    /** White space, comments and instructions between elements. */
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();

            if (at ("<!--"))
            {
                pos += 4;

                if (! skipPast ("-->", "comment"))
                    return false;
            }
            else if (at ("<?"))
            {
                pos += 2;

                if (! skipPast ("?>", "instruction"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool readName (std::string& name)
    {
        if (pos >= length || ! isNameStart (text[pos]))
            return setError ("a name expected");

        const auto start = pos;

        while (pos < length && isNameChar (text[pos]))
            ++pos;

        name.assign (text + start, pos - start);
        return true;
    }

    bool readReference()
    {
        const auto n = referenceLength (text + pos, length - pos);

        if (n == 0)
            return setError ("a malformed reference");

        pos += n;
        return true;
    }

    /** An open tag's name and attributes; true with `selfClosing` set when it ends in "/>". */
    bool readOpenTag (std::string& name, bool& selfClosing)
    {
        ++pos; // '<'

        if (! readName (name))
            return false;

        for (;;)
        {
            const auto before = pos;
            skipSpace();

            if (at ("/>"))
            {
                pos += 2;
                selfClosing = true;
                return true;
            }

            if (at (">"))
            {
                ++pos;
                selfClosing = false;
                return true;
            }

            if (pos == before)
                return setError ("white space expected before an attribute");

            std::string attribute;

            if (! readName (attribute))
                return false;

            skipSpace();

            if (! at ("="))
                return setError ("\"=\" expected");

            ++pos;
            skipSpace();

            if (pos >= length || (text[pos] != '"' && text[pos] != '\''))
                return setError ("a quoted value expected");

            const auto quote = text[pos++];

            while (pos < length && text[pos] != quote)
            {
                if (text[pos] == '&')
                {
                    if (! readReference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            if (pos >= length)
                return setError ("unterminated attribute value");

            ++pos;
        }
    }

    /** The element at pos and everything inside it, without recursion. */
    bool readElement()
    {
        std::vector<std::string> open;
        std::string name;
        bool selfClosing = false;

        if (! readOpenTag (name, selfClosing))
            return false;

        if (selfClosing)
            return true;

        open.push_back (name);

        while (! open.empty())
        {
            if (pos >= length)
                return setError ("unclosed element <" + juce::String (open.back()) + ">");

            const auto c = text[pos];

            if (c == '&')
            {
                if (! readReference())
                    return false;
            }
            else if (c != '<')
            {
                ++pos;
            }
            else if (at ("</"))
            {
                pos += 2;
                std::string closing;

                if (! readName (closing))
                    return false;

                skipSpace();

                if (! at (">"))
                    return setError ("\">\" expected");

                if (closing != open.back())
                    return setError ("</" + juce::String (closing) + "> closes <" + juce::String (open.back()) + ">");

                ++pos;
                open.pop_back();
            }
            else if (at ("<!--"))
            {
                pos += 4;

                if (! skipPast ("-->", "comment"))
                    return false;
            }
            else if (at ("<![CDATA["))
            {
                pos += 9;

                if (! skipPast ("]]>", "character data"))
                    return false;
            }
            else if (at ("<!"))
            {
                return setError ("a declaration inside an element");
            }
            else if (at ("<?"))
            {
                pos += 2;

                if (! skipPast ("?>", "instruction"))
                    return false;
            }
            else
            {
                if (! readOpenTag (name, selfClosing))
                    return false;

                if (! selfClosing)
                {
                    if ((int) open.size() >= maximumDepth)
                    {
                        error = "nests deeper than " + juce::String (maximumDepth) + " levels";
                        return false;
                    }

                    open.push_back (name);
                }
            }
        }

        return true;
    }
};
} // namespace

juce::Result XmlTextCheck::checkPlainXml (const char* text, size_t length, int maximumDepth)
{
    if (text == nullptr || length == 0)
        return juce::Result::fail ("The XML text is empty");

    if (anyInstructionStallsTheReader (text, length))
        return juce::Result::fail ("The XML holds a processing instruction before text");

    return PlainXmlWalk (text, length, maximumDepth).walk();
}
