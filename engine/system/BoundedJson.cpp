#include "engine/system/BoundedJson.h"

#include "engine/system/NamePool.h"
#include "engine/system/Utf8Text.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace
{
bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

/** The digits of a run with leading zeros skipped, and the run's end. */
struct DigitRun
{
    size_t begin = 0, end = 0, firstSignificant = 0;

    [[nodiscard]] size_t significant() const noexcept { return end - firstSignificant; }
};

DigitRun readDigits (const char* text, size_t length, size_t from) noexcept
{
    DigitRun run { from, from, from };

    while (run.end < length && isDigit (text[run.end]))
        ++run.end;

    run.firstSignificant = run.begin;

    while (run.firstSignificant < run.end && text[run.firstSignificant] == '0')
        ++run.firstSignificant;

    return run;
}

/** The value of a digit run, saturating well above maximumExponent. */
long long saturatedValue (const char* text, const DigitRun& run) noexcept
{
    long long value = 0;

    for (auto i = run.firstSignificant; i < run.end; ++i)
        value = juce::jmin (1000000LL, value * 10 + (text[i] - '0'));

    return value;
}

/** Rewrites one number token at `from` (its first digit) into `out` when the framework would
    overflow on it; returns the token's end. `out` receives the token either way.
*/
size_t rewriteNumber (const char* text, size_t length, size_t from, std::string& out, bool& changed)
{
    const auto integer = readDigits (text, length, from);
    auto pos = integer.end;

    DigitRun fraction { pos, pos, pos };
    bool hasPoint = false;

    if (pos < length && text[pos] == '.')
    {
        hasPoint = true;
        fraction = readDigits (text, length, pos + 1);
        pos = fraction.end;
    }

    bool hasExponent = false, negativeExponent = false;
    DigitRun exponent;

    if (pos < length && (text[pos] == 'e' || text[pos] == 'E'))
    {
        auto p = pos + 1;

        if (p < length && (text[p] == '+' || text[p] == '-'))
            negativeExponent = text[p++] == '-';

        exponent = readDigits (text, length, p);

        if (exponent.end > p)
        {
            hasExponent = true;
            pos = exponent.end;
        }
    }

    // The framework accumulates the integer part in an int64 (overflow from 19 digits) and
    // the exponent in an int (overflow from 10 digits).
    const bool longInteger = integer.significant() >= 19;
    const bool longExponent = hasExponent && exponent.significant() > 4;

    if (! longInteger && ! longExponent)
    {
        out.append (text + from, pos - from);
        return pos;
    }

    changed = true;
    long long exponentValue = hasExponent ? saturatedValue (text, exponent) : 0;

    if (negativeExponent)
        exponentValue = -exponentValue;

    std::string mantissa;

    if (longInteger)
    {
        // d.ddd... with the digits a double can hold; the point moves into the exponent.
        constexpr size_t keptDigits = 18;
        mantissa.push_back (text[integer.firstSignificant]);
        mantissa.push_back ('.');
        mantissa.append (text + integer.firstSignificant + 1, juce::jmin (keptDigits - 1, integer.significant() - 1));
        exponentValue += (long long) integer.significant() - 1;
    }
    else
    {
        mantissa.append (text + integer.begin, integer.end - integer.begin);

        if (hasPoint)
        {
            mantissa.push_back ('.');
            mantissa.append (text + fraction.begin, fraction.end - fraction.begin);
        }
    }

    exponentValue = juce::jlimit ((long long) -BoundedJson::maximumExponent, (long long) BoundedJson::maximumExponent, exponentValue);
    out += mantissa;
    out += 'e';
    out += std::to_string (exponentValue);
    return pos;
}

/** The framework's reader starts a number at a digit and, for "e" or ".", reads it again as a
    double; a text without the point or the exponent is only ever read as an integer.
*/
std::string clampNumbersIn (const char* text, size_t length, bool& changed)
{
    std::string out;
    out.reserve (length);
    char quote = 0;

    for (size_t i = 0; i < length;)
    {
        const auto c = text[i];

        if (quote != 0)
        {
            out.push_back (c);
            ++i;

            if (c == '\\' && i < length)
                out.push_back (text[i++]);
            else if (c == quote)
                quote = 0;

            continue;
        }

        if (c == '"' || c == '\'')
        {
            quote = c;
            out.push_back (c);
            ++i;
            continue;
        }

        if (isDigit (c))
        {
            i = rewriteNumber (text, length, i, out, changed);
            continue;
        }

        out.push_back (c);
        ++i;

        if (c == '-')
        {
            // After a minus the framework takes the next character as a digit whatever it is
            // ("-{" starts at 75), so a run of digits behind it overflows unchecked. "0 " there
            // makes it read "-0", end the number at the space (an "e" right after the zero would
            // start an exponent it reads unchecked) and stop at that character as the syntax
            // error it is.
            auto next = i;

            while (next < length && juce::CharacterFunctions::isWhitespace (text[next]))
                ++next;

            if (next >= length || ! isDigit (text[next]))
            {
                out += "0 ";
                changed = true;
            }
        }
    }

    return out;
}

juce::String clampedForReading (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    bool changed = false;
    auto clamped = clampNumbersIn (raw, std::strlen (raw), changed);
    return changed ? juce::String::fromUTF8 (clamped.data(), (int) clamped.size()) : text;
}

/** The index of the bracket that closes the array or object whose content starts at `from`,
    or `length` when the text ends first. Strings are stepped over by the reader's rules.
*/
size_t closingBracketOf (const char* text, size_t length, size_t from) noexcept
{
    int depth = 0;
    char quote = 0;

    for (auto i = from; i < length; ++i)
    {
        const auto c = text[i];

        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;

            continue;
        }

        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && depth-- == 0)
            return i;
    }

    return length;
}

/** The text with the items and members past the limits left out, separators included, so a
    valid text stays valid. Items are counted by the commas between them, values by the
    brackets and commas: both are known before the reader would build anything.
*/
std::string withinLimits (const char* text, size_t length, const BoundedJson::Limits& limits, bool& cut)
{
    struct Open
    {
        bool isArray = false;
        int items = 1;
    };

    std::vector<Open> open;
    std::string out;
    out.reserve (length);
    int values = 0;
    char quote = 0;

    for (size_t i = 0; i < length; ++i)
    {
        const auto c = text[i];

        if (quote != 0)
        {
            out.push_back (c);

            if (c == '\\' && i + 1 < length)
                out.push_back (text[++i]);
            else if (c == quote)
                quote = 0;

            continue;
        }

        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '{' || c == '[')
        {
            out.push_back (c);

            if (++values > limits.valuesInAll)
            {
                // Kept empty: the separator before it is already written.
                cut = true;
                i = closingBracketOf (text, length, i + 1);

                if (i < length)
                    out.push_back (text[i]);

                continue;
            }

            open.push_back ({ c == '[', 1 });
            continue;
        }
        else if (c == '}' || c == ']')
        {
            if (! open.empty())
                open.pop_back();
        }
        else if (c == ',' && ! open.empty())
        {
            auto& container = open.back();

            if (container.items >= (container.isArray ? limits.itemsPerArray : limits.membersPerObject) || ++values > limits.valuesInAll)
            {
                // Everything from this comma to the container's end is left out.
                cut = true;
                i = closingBracketOf (text, length, i + 1);

                if (i < length)
                {
                    out.push_back (text[i]);
                    open.pop_back();
                }

                continue;
            }

            ++container.items;
        }

        out.push_back (c);
    }

    return out;
}

/** The different member names of a text, by their spelling in it, counted up to one past
    `limit`. A name is the first double-quoted string after a "{", or after a "," inside an
    object, with only white space between: where the framework's reader takes one and puts it
    into the pool of names before it looks any further. Any byte the reader might skip as white
    space (a control character, or one of a multi-byte character) keeps the place a name's, so
    a name is never missed; in a text the reader refuses there, it counts a string too many.
*/
int countMemberNames (const char* text, size_t length, int limit)
{
    std::vector<bool> openIsObject;
    std::unordered_set<std::string_view> names;
    bool nameNext = false;

    for (size_t i = 0; i < length; ++i)
    {
        const auto c = text[i];

        if (c == '"' || c == '\'')
        {
            const auto start = i + 1;
            auto end = start;

            while (end < length && text[end] != c)
                end += text[end] == '\\' ? 2 : 1;

            end = juce::jmin (end, length);

            if (nameNext && c == '"')
            {
                names.insert (std::string_view (text + start, end - start));

                if ((int) names.size() > limit)
                    break;
            }

            nameNext = false;
            i = end;
            continue;
        }

        if (c == '{' || c == '[')
        {
            openIsObject.push_back (c == '{');
            nameNext = c == '{';
        }
        else if (c == '}' || c == ']')
        {
            if (! openIsObject.empty())
                openIsObject.pop_back();

            nameNext = false;
        }
        else if (c == ',')
        {
            nameNext = ! openIsObject.empty() && openIsObject.back();
        }
        else if (c > ' ' && c < 0x7f)
        {
            nameNext = false;
        }
    }

    return (int) names.size();
}

int countMemberNames (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    return countMemberNames (raw, std::strlen (raw), BoundedJson::maximumMemberNames);
}

/** The checks every reader shares: ok, or why the text is refused. @p names receives the
    number of different member names, for NamePool.
*/
juce::Result checkReadable (const juce::String& text, int& names)
{
    names = 0;

    if (! Utf8Text::isValid (text))
        return juce::Result::fail ("The text is not valid UTF-8");

    if (! BoundedJson::isNestingParseable (text))
        return juce::Result::fail ("The JSON text nests deeper than " + juce::String (BoundedJson::maximumNesting) + " levels");

    names = countMemberNames (text);

    if (names > BoundedJson::maximumMemberNames)
        return juce::Result::fail ("The JSON text names more than " + juce::String (BoundedJson::maximumMemberNames) + " different members");

    return juce::Result::ok();
}
} // namespace

//==============================================================================
bool BoundedJson::isNestingParseable (const juce::String& text)
{
    // Walked byte by byte up to the terminating zero, not by code points: the framework's
    // UTF-8 pointer steps over as many bytes as a lead byte announces, past the end of a text
    // that is not valid UTF-8. Every byte that matters here is ASCII, and no byte of a valid
    // multi-byte sequence is, so valid text gives the same answer either way.
    const auto* raw = text.toRawUTF8();
    const auto length = std::strlen (raw);
    int depth = 0;
    char quote = 0;

    for (size_t i = 0; i < length; ++i)
    {
        const auto c = raw[i];

        if (quote != 0)
        {
            if (c == '\\')
                ++i; // the escaped byte is skipped; the loop's bound still holds
            else if (c == quote)
                quote = 0;

            continue;
        }

        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '{' || c == '[')
        {
            if (++depth > maximumNesting)
                return false;
        }
        else if (c == '}' || c == ']')
            --depth;
    }

    return true;
}

bool BoundedJson::memberNamesAreWithinLimit (const juce::String& text)
{
    return countMemberNames (text) <= maximumMemberNames;
}

juce::String BoundedJson::clampNumbers (const juce::String& text)
{
    return clampedForReading (text);
}

juce::var BoundedJson::parse (const juce::String& text)
{
    juce::var result;
    return parse (text, result).wasOk() ? result : juce::var();
}

juce::Result BoundedJson::parse (const juce::String& text, juce::var& result)
{
    result = juce::var();
    int names = 0;

    if (const auto checked = checkReadable (text, names); checked.failed())
        return checked;

    const auto parsed = juce::JSON::parse (clampedForReading (text), result);
    NamePool::namesLetIn (names);
    return parsed;
}

juce::var BoundedJson::parse (const juce::String& text, const Limits& limits, bool& cut)
{
    cut = false;

    if (! Utf8Text::isValid (text) || ! isNestingParseable (text))
        return {};

    const auto* raw = text.toRawUTF8();
    const auto kept = withinLimits (raw, std::strlen (raw), limits, cut);
    const auto keptText = cut ? juce::String::fromUTF8 (kept.data(), (int) kept.size()) : text;
    const auto names = countMemberNames (keptText);

    if (names > maximumMemberNames)
        return {};

    juce::var result;
    const auto parsed = juce::JSON::parse (clampedForReading (keptText), result);
    NamePool::namesLetIn (names);
    return parsed.wasOk() ? result : juce::var();
}

juce::var BoundedJson::fromString (const juce::String& text)
{
    int names = 0;

    if (checkReadable (text, names).failed())
        return {};

    auto result = juce::JSON::fromString (clampedForReading (text));
    NamePool::namesLetIn (names);
    return result;
}

double BoundedJson::toDouble (const juce::var& value)
{
    if (value.isString())
        return readNumber (value.toString());

    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return static_cast<double> (value);

    return 0.0;
}

double BoundedJson::readNumber (const juce::String& text)
{
    if (! Utf8Text::isValid (text))
        return 0.0;

    // Only the leading number counts, as the framework reads it: whitespace, a sign, then the
    // number, whose exponent (and over-long integer part) is clamped here.
    const auto* raw = text.toRawUTF8();
    const auto length = std::strlen (raw);
    size_t i = 0;

    while (i < length && juce::CharacterFunctions::isWhitespace (raw[i]))
        ++i;

    std::string number;

    if (i < length && (raw[i] == '-' || raw[i] == '+'))
        number.push_back (raw[i++]);

    if (i < length && isDigit (raw[i]))
    {
        bool changed = false;
        rewriteNumber (raw, length, i, number, changed);
    }
    else if (i + 1 < length && raw[i] == '.' && isDigit (raw[i + 1]))
    {
        // ".5" reads as "0.5".
        std::string body ("0");
        body.append (raw + i, length - i);
        bool changed = false;
        rewriteNumber (body.c_str(), body.size(), 0, number, changed);
    }
    else
    {
        // "nan", "inf" or no number at all: nothing there overflows.
        number.append (raw + i, juce::jmin (length - i, (size_t) 16));
    }

    return juce::String::fromUTF8 (number.data(), (int) number.size()).getDoubleValue();
}
