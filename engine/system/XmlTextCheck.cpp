/*
 * Checks and reads outside XML without the framework's reader. referenceLength measures one "&"
 * reference and serves the reference check, the walk and the decoding of attribute values alike.
 * PlainXmlWalk scans the text once with its own stack of open names. When given an ElementBuilder,
 * it hands the builder each open tag, attribute and close, and the builder turns them into a tree
 * of XmlElements. checkPlainXml and readPlainXml both run anyInstructionStallsTheReader over the
 * whole text before the walk, and readPlainXml then reports to NamePool how many names were
 * pooled. binaryValuesFitTheirData works on a finished tree, recursing once per level.
 */
#include "engine/system/XmlTextCheck.h"

#include "engine/system/NamePool.h"

#include <cstring>
#include <unordered_set>
#include <vector>

namespace
{
/** The white space the reader skips, as far as it matters here (others count as text). */
bool isSpace (char c) noexcept
{
    // Only these four bytes count. A form feed or any non-ASCII space counts as text, so one that
    // follows an instruction makes anyInstructionStallsTheReader report a stall.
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

    // Matching starts at `from`, so a terminator that overlaps the opener is never found: for
    // "<!-->" the search for "-->" starts after "<!--", and the comment stays unterminated. In
    // "ab?>" searched from 0, "?>" matches at 2 and 4 is returned.
    for (auto i = from; i + terminatorLength <= length; ++i)
        if (std::memcmp (text + i, terminator, terminatorLength) == 0)
            return i + terminatorLength;

    // One past the end means the terminator never came, and callers test for that as a result
    // above `length`.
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

        // The bound admits one digit beyond the maximum so that a run which is too long is caught
        // below: "&#x123456789;" has nine hex digits and gives 0.
        while (end < length && end - firstDigit <= maximumDigits
               && (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[end]) >= 0
                       : (text[end] >= '0' && text[end] <= '9')))
            ++end;

        const auto digits = end - firstDigit;
        return digits == 0 || digits > maximumDigits || end >= length || text[end] != ';' ? 0 : end + 1;
    }

    // A name: the reader runs to the first ";", so nothing of the markup may lie before it.
    size_t end = 1;

    // A name stops at any markup character, quote, white space, "&", ";" or zero byte, and only a
    // stop at ";" counts. So "&a b;" and "&;" give 0, while "&foo;" gives 5.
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

        // Lands on the reference's ";", so the loop's ++i resumes just after it.
        i += referenced - 1;
    }

    return true;
}

bool XmlTextCheck::anyInstructionStallsTheReader (const char* text, size_t length) noexcept
{
    if (text == nullptr)
        return false;

    // Each pass looks for the next "<?", and i is then moved past everything the reader would skip
    // from there, so each instruction is examined once.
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
                // An unterminated comment is clamped to the end of the text. Any "<?" inside the
                // comment, as in "<!-- <? -->", means a stall.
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

        // A "<" after the skipped run starts markup and is accepted; anything else is character
        // data. So "<?p?> x" stalls, while "<?xml?><r/>" and an instruction at the very end do
        // not.
        if (p < length && text[p] != '<')
            return true;

        // p lies at least past this instruction's "?>", so the scan always moves forward.
        i = p;
    }

    return false;
}

namespace
{
bool isNameStart (char c) noexcept
{
    // Only ASCII letters, '_' and ':' start a name, so a name that begins with a non-ASCII byte
    // fails readName.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar (char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

/** Appends the character with that code to UTF-8 text, as the framework's reader reads a
    character reference: nothing for 0, U+FFFD for what is no character (a surrogate, a code
    beyond U+10FFFF), which that reader would write as bytes that are no UTF-8.
*/
void appendCharacter (std::string& out, juce::uint64 code)
{
    // Code 0 adds nothing, so "&#0;" vanishes from the value.
    if (code == 0)
        return;

    if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        code = 0xfffd;

    // The buffer is zero-filled and larger than the four bytes a UTF-8 character needs, so the
    // zero left after the written bytes ends what append copies.
    char bytes[8] {};
    juce::CharPointer_UTF8 (bytes).write ((juce::juce_wchar) code);
    out.append (bytes);
}

/** The value of a well-formed reference (`length` bytes from its "&" to its ";"), as the
    framework's reader reads it.
*/
void appendReference (std::string& out, const char* reference, size_t length)
{
    const auto* name = reference + 1;
    // The name is what lies between "&" and ";": for "&#65;" (length 5) it is "#65", 3 bytes long.
    const auto nameLength = length - 2;

    if (nameLength > 0 && name[0] == '#')
    {
        const bool hex = nameLength > 1 && (name[1] == 'x' || name[1] == 'X');
        juce::uint64 code = 0;

        // The walk has already accepted this reference, so its digits are valid and number at most
        // 12 decimal or 8 hexadecimal, which fits in 64 bits. The mask below then keeps the low 32
        // bits, so "&#4294967361;" (2^32 + 65) reads as 'A'.
        for (size_t i = hex ? 2 : 1; i < nameLength; ++i)
            code = hex ? (code << 4) | (juce::uint64) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) name[i])
                       : code * 10 + (juce::uint64) (name[i] - '0');

        // The reader keeps the code in a 32-bit character.
        appendCharacter (out, code & 0xffffffffu);
        return;
    }

    // Names are matched by exact length and in any letter case, so "&QUOT;" gives '"' while
    // "&quo;" gives "quo".
    static constexpr std::pair<const char*, char> predefined[] { { "amp", '&' }, { "quot", '"' }, { "apos", '\'' }, { "lt", '<' }, { "gt", '>' } };

    for (const auto& [entity, character] : predefined)
    {
        if (std::strlen (entity) == nameLength && juce::CharacterFunctions::compareIgnoreCaseUpTo (juce::CharPointer_ASCII (entity), juce::CharPointer_ASCII (name), (int) nameLength) == 0)
        {
            out.push_back (character);
            return;
        }
    }

    // Without a document type any other name reads as itself.
    out.append (name, nameLength);
}

/** Builds the elements and attributes a walk of plain XML meets. Children are collected per
    open element and linked in when it closes, since appending to an element's list walks it.
*/
class ElementBuilder
{
public:
    explicit ElementBuilder (int nameLimit) noexcept
        : maximumNames (nameLimit)
    {
    }

    // The name is counted before it is pooled. Past the limit nothing is built, and false makes
    // the walk stop.
    bool open (const std::string& name)
    {
        if (++names > maximumNames)
            return false;

        // The element is built as soon as its name is read, so the attributes that follow reach it
        // through openElements.back().
        openElements.push_back ({ std::make_unique<juce::XmlElement> (juce::Identifier (name.c_str())), {}, {} });
        return true;
    }

    /** The first of two attributes with one name wins, as with the framework's reader. */
    bool attribute (const std::string& name, const char* rawValue, size_t rawLength)
    {
        if (++names > maximumNames)
            return false;

        auto& open = openElements.back();
        const juce::Identifier id (name.c_str());

        // Names are pooled, so one name is one pointer: a look-up costs the same however many
        // attributes came before, where the element's own look-up compares every earlier name
        // as text.
        if (open.attributeNames.insert (id.getCharPointer().getAddress()).second)
            open.element->setAttribute (id, decode (rawValue, rawLength));

        return true;
    }

    void close()
    {
        auto done = std::move (openElements.back());
        openElements.pop_back();

        // Prepending in reverse leaves the children in document order: for A, B, C, C goes in
        // first, then B before it, then A.
        for (auto child = done.children.rbegin(); child != done.children.rend(); ++child)
            done.element->prependChildElement (child->release());

        // The stack is empty here only after the outermost element closes, and that close sets
        // root.
        if (openElements.empty())
            root = std::move (done.element);
        else
            openElements.back().children.push_back (std::move (done.element));
    }

    // Null until the outermost element closes. readPlainXml hands it out only after a walk that
    // succeeded.
    std::unique_ptr<juce::XmlElement> root;

    /** Element and attribute names put into the pool of names so far. */
    [[nodiscard]] int namesRead() const noexcept { return juce::jmin (names, maximumNames); }

private:
    // One element that is still open. Its children wait here until it closes, and attributeNames
    // holds the pooled pointers of the attribute names already set, so a repeated name is found in
    // constant time.
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
        std::unordered_set<const void*> attributeNames;
    };

    juce::String decode (const char* raw, size_t length)
    {
        // Without any "&", the raw bytes are the value as they stand.
        const auto* firstReference = static_cast<const char*> (std::memchr (raw, '&', length));

        if (firstReference == nullptr)
            return juce::String::fromUTF8 (raw, (int) length);

        // One buffer is reused for every value; clear keeps its capacity, so it grows only for a
        // value longer than any before.
        std::string& out = buffer;
        out.clear();

        for (size_t i = 0; i < length;)
        {
            if (raw[i] != '&')
            {
                const auto* next = static_cast<const char*> (std::memchr (raw + i, '&', length - i));
                const auto end = next == nullptr ? length : (size_t) (next - raw);
                out.append (raw + i, end - i);
                i = end;
                continue;
            }

            // Only values the walk has accepted reach decode, so n is never 0 here; with 0 this
            // loop would not advance.
            const auto n = referenceLength (raw + i, length - i);
            appendReference (out, raw + i, n);
            i += n;
        }

        return juce::String::fromUTF8 (out.data(), (int) out.size());
    }

    const int maximumNames;
    // Goes one past maximumNames when the limit is hit, which namesRead clamps.
    int names = 0;
    std::vector<OpenElement> openElements;
    std::string buffer;
};

/** A strict reader of the text that walks it, with its own stack of open names, and hands what
    it meets to a builder when it has one.
*/
class PlainXmlWalk
{
public:
    // Without a builder the walk only checks the text.
    PlainXmlWalk (const char* textToWalk, size_t textLength, int depthLimit, ElementBuilder* builderToFeed = nullptr) noexcept
        : text (textToWalk), length (textLength), maximumDepth (depthLimit), builder (builderToFeed)
    {
    }

    juce::Result walk()
    {
        // A UTF-8 byte order mark at the very start is skipped.
        if (at ("\xef\xbb\xbf"))
            pos = 3;

        if (! skipMisc())
            return failure();

        // Any "<!" before the root other than a comment or character data is taken for a document
        // type. A character data section, a close tag or text in that place fails as "no root
        // element".
        if (! at ("<") || at ("</") || at ("<!"))
            return at ("<!") && ! at ("<!--") && ! at ("<![CDATA[") ? juce::Result::fail ("The XML holds a document type declaration")
                                                                     : fail ("no root element");

        if (! readElement())
            return failure();

        // When skipMisc stops on an unterminated comment or instruction, that message is kept.
        // Only a clean stop with bytes left, as in "<r/>x", reports text after the root element.
        if (! skipMisc() || pos < length)
            return pos < length && error.isEmpty() ? fail ("text after the root element") : failure();

        return juce::Result::ok();
    }

private:
    const char* text;
    size_t length;
    int maximumDepth;
    ElementBuilder* builder;
    size_t pos = 0;
    // Holds the first message only: fail and setError leave an earlier one in place, while
    // tooManyNames and the depth check overwrite it.
    juce::String error;

    bool tooManyNames()
    {
        error = "more than " + juce::String (XmlTextCheck::maximumNamesRead) + " elements and attributes";
        return false;
    }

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
        // The byte offset is where the walk stood when it gave up.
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
        // Names are runs of ASCII letters, digits, '_', ':', '-' and '.' that do not begin with a
        // digit, '-' or '.'.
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
        // Uses the same measure that decode relies on, so only references that decode can read
        // pass, in character data and attribute values alike.
        const auto n = referenceLength (text + pos, length - pos);

        if (n == 0)
            return setError ("a malformed reference");

        pos += n;
        return true;
    }

    /** An open tag's name and attributes; true with `selfClosing` set when it ends in "/>". */
    bool readOpenTag (std::string& name, bool& selfClosing)
    {
        // Callers call this with pos on the '<'; nothing here checks it.
        ++pos; // '<'

        if (! readName (name))
            return false;

        if (builder != nullptr && ! builder->open (name))
            return tooManyNames();

        for (;;)
        {
            // If skipSpace moved nothing, the attribute name would touch what came before it: '<a
            // x="1"y="2">' fails at y.
            const auto before = pos;
            skipSpace();

            if (at ("/>"))
            {
                pos += 2;
                selfClosing = true;

                // A self-closing element is closed in the builder at once and never enters
                // readElement's stack.
                if (builder != nullptr)
                    builder->close();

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

            // The value runs to the next byte equal to its opening quote, so the other kind of
            // quote may appear inside it.
            const auto quote = text[pos++];
            const auto valueStart = pos;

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

            // The builder receives the raw bytes and decodes the references itself.
            if (builder != nullptr && ! builder->attribute (attribute, text + valueStart, pos - valueStart))
                return tooManyNames();

            ++pos;
        }
    }

    /** The element at pos and everything inside it, without recursion. */
    bool readElement()
    {
        // open mirrors the builder's stack. Each push here follows an open in readOpenTag, and
        // each pop below is followed by a close.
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
            // Running out of text with elements still open fails, naming the innermost one.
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
                // Character data advances byte by byte; only "&" and "<" need a closer look.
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

                // A close tag must match the innermost name exactly, letter case included.
                if (closing != open.back())
                    return setError ("</" + juce::String (closing) + "> closes <" + juce::String (open.back()) + ">");

                ++pos;
                open.pop_back();

                if (builder != nullptr)
                    builder->close();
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
                // Any other "<!", a document type among them, is refused inside an element.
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
                    // Checked only for an element that stays open, with the root counted as one
                    // level. With maximumDepth 2, <a><b><c></c></b></a> fails at <c>, while a
                    // self-closing <c/> in that place passes.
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
    // Null and empty texts are refused before anything reads them.
    if (text == nullptr || length == 0)
        return juce::Result::fail ("The XML text is empty");

    // The stall check runs over the whole text first, because the walk skips an instruction
    // followed by text inside an element without complaint.
    if (anyInstructionStallsTheReader (text, length))
        return juce::Result::fail ("The XML holds a processing instruction before text");

    return PlainXmlWalk (text, length, maximumDepth).walk();
}

std::unique_ptr<juce::XmlElement> XmlTextCheck::readPlainXml (const char* text, size_t length, int maximumDepth, juce::String& whyRefused)
{
    if (text == nullptr || length == 0)
    {
        whyRefused = "The XML text is empty";
        return {};
    }

    if (anyInstructionStallsTheReader (text, length))
    {
        whyRefused = "The XML holds a processing instruction before text";
        return {};
    }

    // The builder is limited to maximumNamesRead names.
    ElementBuilder builder (maximumNamesRead);
    const auto walked = PlainXmlWalk (text, length, maximumDepth, &builder).walk();
    // Reported even when the walk failed, because every name the builder read has already gone
    // into the pool of names.
    NamePool::namesLetIn (builder.namesRead());

    if (walked.failed())
    {
        whyRefused = walked.getErrorMessage();
        return {};
    }

    return std::move (builder.root);
}

bool XmlTextCheck::binaryValuesFitTheirData (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto& value = element.getAttributeValue (i);
        const auto dot = value.indexOfChar ('.');

        // Only attributes named "base64:..." whose value holds a '.' are checked; all others pass.
        if (dot < 0 || ! element.getAttributeName (i).startsWith ("base64:"))
            continue;

        const auto claim = value.substring (0, dot);
        // Counts the characters after the first '.'.
        const auto characters = (juce::int64) (value.length() - dot - 1);

        // A claim must be 1 to 10 digits, so "-1" fails. It may also be at most six bits per
        // following character plus one byte: "4.AAAAAA" (6 characters) allows 6*6/8+1 = 5 bytes
        // and passes, while "2000000000.AAAA" fails.
        if (claim.isEmpty() || ! claim.containsOnly ("0123456789") || claim.length() > 10 || claim.getLargeIntValue() > characters * 6 / 8 + 1)
            return false;
    }

    // Recurses once per level of child elements.
    for (const auto* child : element.getChildIterator())
        if (! binaryValuesFitTheirData (*child))
            return false;

    return true;
}
