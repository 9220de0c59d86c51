#include "PropertiesFileText.h"

#include "Utf8Text.h"

#include <algorithm>
#include <map>
#include <string>

namespace
{
/** Appends a character as UTF-8. Texts are built up in bytes and made a String once at the
    end: a String finds its own end at every append, so growing one a character at a time
    costs the square of its length.
*/
void appendUtf8 (std::string& out, juce::juce_wchar c)
{
    if (c < 0x80)
    {
        out += (char) c;
        return;
    }

    char bytes[8];
    juce::CharPointer_UTF8 end (bytes);
    end.write (c);
    out.append (bytes, (size_t) (end.getAddress() - bytes));
}

juce::String fromUtf8 (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

void appendEscapedAttribute (std::string& out, const juce::String& value)
{
    for (auto p = value.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default:
                if (c < 0x20)
                    out += "&#" + std::to_string ((int) c) + ";";
                else
                    appendUtf8 (out, c);
                break;
        }
    }
}

//==============================================================================
/** A forgiving reader of the little XML a properties file holds. It walks the text once, so
    any text, however large or broken, costs time in proportion to its length.
*/
class Reader final
{
public:
    explicit Reader (const juce::String& source)
    {
        for (auto p = source.getCharPointer(); ! p.isEmpty();)
            text.push_back ((char32_t) p.getAndAdvance());
    }

    PropertiesFileText::Values read()
    {
        PropertiesFileText::Values values;
        bool rootIsEmpty = false;

        if (! findRoot (rootIsEmpty))
            return values;

        if (rootIsEmpty)
        {
            complete = true;
            return values;
        }

        int depth = 1;

        while (depth > 0 && skipTo ('<'))
        {
            if (skipMarkup())
                continue;

            if (startsWith ("</"))
            {
                const bool closed = skipPast (">");
                --depth;
                complete = depth == 0 && closed;
                continue;
            }

            ++pos;
            Element element;

            if (! readElement (element))
                continue;

            if (! element.empty)
                ++depth;
            else if (depth == 1 && element.tag == "VALUE" && element.name.isNotEmpty())
                setValue (values, element.name, element.value);
        }

        return values;
    }

private:
    struct Element
    {
        juce::String tag, name, value;
        bool empty = false;
    };

    std::u32string text;
    size_t pos = 0;

public:
    /** Whether the last read found the root element's end: a file cut short has none. */
    bool complete = false;

private:
    std::map<juce::String, size_t> positions; // of each key in the values read so far
    std::string quoted;                       // the attribute value being read, reused

    //==============================================================================
    [[nodiscard]] bool atEnd() const { return pos >= text.size(); }

    [[nodiscard]] bool startsWith (const char* literal) const
    {
        for (size_t i = 0; literal[i] != 0; ++i)
            if (pos + i >= text.size() || text[pos + i] != (char32_t) (unsigned char) literal[i])
                return false;

        return true;
    }

    bool skipTo (char32_t c)
    {
        while (! atEnd() && text[pos] != c)
            ++pos;

        return ! atEnd();
    }

    /** False when the text ends before the literal. */
    bool skipPast (const char* literal)
    {
        while (! atEnd() && ! startsWith (literal))
            ++pos;

        const bool found = ! atEnd();
        pos = std::min (text.size(), pos + std::char_traits<char>::length (literal));
        return found;
    }

    void skipSpace()
    {
        while (! atEnd() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
            ++pos;
    }

    /** Skips a declaration, comment, CDATA section or document type at pos (a "<"). */
    bool skipMarkup()
    {
        if (startsWith ("<?"))
            skipPast ("?>");
        else if (startsWith ("<!--"))
            skipPast ("-->");
        else if (startsWith ("<![CDATA["))
            skipPast ("]]>");
        else if (startsWith ("<!"))
            skipPast (">");
        else
            return false;

        return true;
    }

    [[nodiscard]] static bool isNameChar (char32_t c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.' || c >= 0x80;
    }

    juce::String readName()
    {
        const auto start = pos;

        while (! atEnd() && isNameChar (text[pos]))
            ++pos;

        return substring (start, pos);
    }

    [[nodiscard]] juce::String substring (size_t start, size_t end) const
    {
        std::string bytes;
        bytes.reserve (end - start);

        for (auto i = start; i < end; ++i)
            appendUtf8 (bytes, (juce::juce_wchar) text[i]);

        return fromUtf8 (bytes);
    }

    /** Moves past the start of the root element; false when there is none or it is not
        "PROPERTIES". isEmpty tells a root without content ("<PROPERTIES/>").
    */
    bool findRoot (bool& isEmpty)
    {
        while (skipTo ('<'))
        {
            if (skipMarkup())
                continue;

            ++pos;
            Element root;

            if (! readElement (root) || root.tag != "PROPERTIES")
                return false;

            isEmpty = root.empty;
            return true;
        }

        return false;
    }

    /** Reads a start tag after its "<": the tag name and the "name" and "val" attributes. False
        (and pos past the next ">") when the tag is malformed.
    */
    bool readElement (Element& element)
    {
        element.tag = readName();

        if (element.tag.isEmpty())
            return skipBadTag();

        for (;;)
        {
            skipSpace();

            if (atEnd())
                return false;

            if (startsWith ("/>"))
            {
                pos += 2;
                element.empty = true;
                return true;
            }

            if (text[pos] == '>')
            {
                ++pos;
                return true;
            }

            const auto attribute = readName();
            skipSpace();

            if (attribute.isEmpty() || atEnd() || text[pos] != '=')
                return skipBadTag();

            ++pos;
            skipSpace();

            if (atEnd() || (text[pos] != '"' && text[pos] != '\''))
                return skipBadTag();

            if (! readQuoted (quoted))
                return false;

            if (attribute == "name")
                element.name = fromUtf8 (quoted);
            else if (attribute == "val")
                element.value = fromUtf8 (quoted);
        }
    }

    bool skipBadTag()
    {
        skipPast (">");
        return false;
    }

    /** Reads a quoted attribute value at pos into @p out as UTF-8, entities decoded; false when
        its quote never closes.
    */
    bool readQuoted (std::string& out)
    {
        out.clear();
        const auto quote = text[pos++];

        while (! atEnd())
        {
            const auto c = text[pos];

            if (c == quote)
            {
                ++pos;
                return true;
            }

            if (c == '&')
                readEntity (out);
            else
            {
                appendUtf8 (out, (juce::juce_wchar) c);
                ++pos;
            }
        }

        return false;
    }

    void readEntity (std::string& out)
    {
        struct Named
        {
            const char* name;
            char character;
        };

        static constexpr Named named[] { { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' } };

        ++pos;

        for (const auto& n : named)
        {
            if (startsWithIgnoringCase (n.name))
            {
                pos += std::char_traits<char>::length (n.name);
                out += n.character;
                return;
            }
        }

        if (! atEnd() && text[pos] == '#')
        {
            const auto start = pos;
            ++pos;
            const bool hex = ! atEnd() && (text[pos] == 'x' || text[pos] == 'X');
            pos += hex ? 1 : 0;

            juce::uint32 code = 0;
            int digits = 0;

            for (; ! atEnd() && digits <= 8; ++pos, ++digits)
            {
                const auto c = text[pos];
                const int digit = (c >= '0' && c <= '9') ? (int) (c - '0')
                                  : (hex && c >= 'a' && c <= 'f') ? (int) (c - 'a' + 10)
                                  : (hex && c >= 'A' && c <= 'F') ? (int) (c - 'A' + 10)
                                                                  : -1;
                if (digit < 0)
                    break;

                code = code * (hex ? 16u : 10u) + (juce::uint32) digit;
            }

            if (digits > 0 && digits <= 8 && ! atEnd() && text[pos] == ';' && code > 0 && code <= 0x10ffff
                && (code < 0xd800 || code > 0xdfff))
            {
                ++pos;
                appendUtf8 (out, (juce::juce_wchar) code);
                return;
            }

            pos = start;
        }

        // Not an entity after all: the "&" stands for itself.
        out += '&';
    }

    [[nodiscard]] bool startsWithIgnoringCase (const char* literal) const
    {
        for (size_t i = 0; literal[i] != 0; ++i)
            if (pos + i >= text.size() || juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) text[pos + i]) != (juce::juce_wchar) literal[i])
                return false;

        return true;
    }

    void setValue (PropertiesFileText::Values& values, const juce::String& key, const juce::String& value)
    {
        const auto [where, isNew] = positions.emplace (key, values.size());

        if (isNew)
            values.emplace_back (key, value);
        else
            values[where->second].second = value;
    }
};
} // namespace

//==============================================================================
juce::String PropertiesFileText::write (const Values& values)
{
    // The element and attribute names are the framework's own, so its reader loads the file.
    std::string text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n");

    for (const auto& [key, value] : values)
    {
        text += "  <VALUE name=\"";
        appendEscapedAttribute (text, key);
        text += "\" val=\"";
        appendEscapedAttribute (text, value);
        text += "\"/>\n";
    }

    text += "</PROPERTIES>\n";
    return fromUtf8 (text);
}

PropertiesFileText::Values PropertiesFileText::read (const juce::String& text, bool* complete)
{
    Reader reader (text);
    auto values = reader.read();

    if (complete != nullptr)
        *complete = reader.complete;

    return values;
}

PropertiesFileText::Values PropertiesFileText::read (const void* data, size_t numBytes, bool* complete)
{
    const auto* bytes = static_cast<const char*> (data);

    if (numBytes >= 3 && (unsigned char) bytes[0] == 0xef && (unsigned char) bytes[1] == 0xbb && (unsigned char) bytes[2] == 0xbf)
    {
        bytes += 3;
        numBytes -= 3;
    }

    return read (Utf8Text::fromBytes (bytes, numBytes), complete);
}
