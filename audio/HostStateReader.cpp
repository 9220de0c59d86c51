#include "audio/HostStateReader.h"

#include "engine/system/Utf8Text.h"
#include "engine/system/XmlTextCheck.h"

#include <cstring>

namespace
{
// The magic number copyXmlToBinary writes first.
constexpr juce::uint32 magicXmlNumber = 0x21324356;

bool startsWith (const char* text, size_t length, const char* prefix)
{
    const auto prefixLength = std::strlen (prefix);
    return length >= prefixLength && std::memcmp (text, prefix, prefixLength) == 0;
}

/** Where the text after position `from` first holds `terminator`, at its last byte; else the end. */
size_t skipPast (const char* text, size_t length, size_t from, const char* terminator)
{
    const auto terminatorLength = std::strlen (terminator);

    for (auto i = from; i + terminatorLength <= length; ++i)
        if (std::memcmp (text + i, terminator, terminatorLength) == 0)
            return i + terminatorLength - 1;

    return length;
}

/** Refuses declarations and over-deep nesting.

    The framework's reader recurses once per element level, so a blob of a few hundred
    thousand nested tags would exhaust the stack of the host thread restoring it. Comments,
    character data and quoted attribute values are skipped as the reader skips them; anything
    else that might open an element is counted, so the estimate errs on the deep side.
*/
juce::Result checkMarkup (const char* text, size_t length)
{
    int depth = 0;

    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != '<')
            continue;

        if (startsWith (text + i, length - i, "<!--"))
        {
            i = skipPast (text, length, i + 4, "-->");
            continue;
        }

        if (startsWith (text + i, length - i, "<![CDATA["))
        {
            i = skipPast (text, length, i + 9, "]]>");
            continue;
        }

        // <!DOCTYPE, <!ENTITY and their kind: the state never holds one, and entities are what
        // a hostile project expands without end.
        if (startsWith (text + i, length - i, "<!"))
            return juce::Result::fail ("The state holds a document type declaration");

        if (startsWith (text + i, length - i, "<?"))
        {
            i = skipPast (text, length, i + 2, "?>");
            continue;
        }

        if (startsWith (text + i, length - i, "</"))
        {
            depth = juce::jmax (0, depth - 1);
            continue;
        }

        // An element: find the end of the tag outside quoted attribute values, and whether it
        // closes itself.
        auto end = i + 1;
        bool afterEquals = false;

        for (; end < length && text[end] != '>'; ++end)
        {
            const auto c = text[end];

            if (afterEquals && (c == '"' || c == '\''))
            {
                while (++end < length && text[end] != c)
                {
                }

                afterEquals = false;
            }
            else if (c == '=')
            {
                afterEquals = true;
            }
            else if (! juce::CharacterFunctions::isWhitespace (c))
            {
                afterEquals = false;
            }
        }

        const bool closesItself = end < length && text[end - 1] == '/';

        if (! closesItself && ++depth > HostStateReader::maximumNesting)
            return juce::Result::fail ("The state nests deeper than " + juce::String (HostStateReader::maximumNesting) + " levels");

        i = end;
    }

    return juce::Result::ok();
}

/** The checks that come before the text's structure is walked. */
juce::Result checkBeforeWalking (const char* text, size_t length)
{
    if (! Utf8Text::isValid (text, length))
        return juce::Result::fail ("The state is not valid UTF-8 text");

    if (const auto checked = checkMarkup (text, length); checked.failed())
        return checked;

    if (! XmlTextCheck::allReferencesAreWellFormed (text, length))
        return juce::Result::fail ("The state holds a malformed entity or character reference");

    if (XmlTextCheck::anyInstructionStallsTheReader (text, length))
        return juce::Result::fail ("The state holds a processing instruction before text");

    return juce::Result::ok();
}

} // namespace

//==============================================================================
juce::Result HostStateReader::checkXmlText (const char* text, size_t length)
{
    if (const auto checked = checkBeforeWalking (text, length); checked.failed())
        return checked;

    // Only plain XML is measured exactly; after an error the reader carries on from places
    // (and to depths) no check can follow.
    if (const auto plain = XmlTextCheck::checkPlainXml (text, length, maximumNesting); plain.failed())
        return plain;

    return juce::Result::ok();
}

std::unique_ptr<juce::XmlElement> HostStateReader::readXml (const void* data, int sizeInBytes, juce::String& whyRefused)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
    {
        whyRefused = "The state is not a state of this program";
        return {};
    }

    const auto* text = static_cast<const char*> (data) + 8;
    const auto declared = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    auto length = juce::jmin ((size_t) sizeInBytes - 8, declared);

    // The text ends at its terminating zero, as the framework's reader would see it.
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (size_t) (zero - text);

    if (length == 0)
    {
        whyRefused = "The state is empty";
        return {};
    }

    if (const auto checked = checkBeforeWalking (text, length); checked.failed())
    {
        whyRefused = checked.getErrorMessage();
        return {};
    }

    // Not the framework's reader: a long phrase saved by an earlier version sits in one
    // attribute with every quote written as "&quot;", and that reader takes time growing with
    // the square of their number over it. This one walks the text once, with the same checks
    // of its structure as checkXmlText.
    auto xml = XmlTextCheck::readPlainXml (text, length, maximumNesting, whyRefused);

    if (xml == nullptr)
        return {};

    if (! XmlTextCheck::binaryValuesFitTheirData (*xml))
    {
        whyRefused = "The state holds binary data that claims more bytes than it has";
        return {};
    }

    return xml;
}
