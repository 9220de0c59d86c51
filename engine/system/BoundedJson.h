#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The framework's JSON reader for texts from outside (provider answers, downloaded lists,
    saved phrases).

    That reader trusts its input in three ways a hostile text breaks:
    - it recurses once per bracket, so a text of a few million "[" exhausts the stack;
    - it accumulates integers and exponents in fixed-size integers without an overflow check
      (undefined behaviour on 20 digits, or on an exponent of 11);
    - it walks the text as UTF-8 without checking, so a stray lead byte carries it past the end;
    - it puts every member name into the process's one pool of names (see NamePool), where each
      new name costs time in proportion to all the names there, so a text naming a hundred
      thousand different members takes minutes.
    These readers refuse too-deep or malformed text and text naming too many different members,
    and clamp numbers before the framework's reader sees them. The limits lie far beyond any
    real answer.
*/
class BoundedJson final
{
public:
    static constexpr int maximumNesting = 256;

    /** Exponents are clamped to this magnitude: well past the range of a double, so the value
        read is still 0 or infinity as the text meant, but small enough for an int.
    */
    static constexpr int maximumExponent = 400;

    /** Texts naming more different members than this are refused. An answer, a list, a script
        or a saved phrase names a few dozen.
    */
    static constexpr int maximumMemberNames = 1024;

    /** False when brackets nest deeper than maximumNesting. Strings are skipped by the reader's
        own rules (double or single quotes, backslash escapes), so brackets hidden in them
        neither count nor hide real ones. Safe on any text, valid UTF-8 or not: it never reads
        past the text's terminating zero.
    */
    [[nodiscard]] static bool isNestingParseable (const juce::String& text);

    /** False when the text names more than maximumMemberNames different members. A name counts
        where the framework's reader would take one (the first double-quoted string after a "{",
        or after a "," inside an object), by its spelling in the text: one name spelled with and
        without an escape counts twice. Safe on any text, as isNestingParseable.
    */
    [[nodiscard]] static bool memberNamesAreWithinLimit (const juce::String& text);

    /** The text with every number the framework's reader would overflow on rewritten to a
        value it reads safely: integers of 19 or more digits in scientific form, exponents
        clamped to maximumExponent. Numbers inside strings are left alone. Any other text
        comes back unchanged.
    */
    [[nodiscard]] static juce::String clampNumbers (const juce::String& text);

    /** juce::JSON::parse (an object or array); a void var when the text is not valid UTF-8,
        nests too deeply or names too many different members.
    */
    [[nodiscard]] static juce::var parse (const juce::String& text);

    /** As parse, with the reader's result (a failure for refused text). */
    static juce::Result parse (const juce::String& text, juce::var& result);

    /** How much parse (text, limits, cut) builds at most. */
    struct Limits
    {
        int itemsPerArray = 0;
        int membersPerObject = 0;
        /** Arrays, objects, items and members together. */
        int valuesInAll = 0;
    };

    /** As parse, but what lies past the limits is stepped over in the text and never built:
        the items of an array after itemsPerArray, the members of an object after
        membersPerObject, everything after valuesInAll values. A text of a few megabytes can
        hold millions of empty objects, each of which the framework's reader would allocate;
        here the cost stays with the limits. @p cut tells whether anything was left out. Member
        names count only in what is kept.
    */
    [[nodiscard]] static juce::var parse (const juce::String& text, const Limits& limits, bool& cut);

    /** juce::JSON::fromString (any value); a void var when the text is refused as by parse. */
    [[nodiscard]] static juce::var fromString (const juce::String& text);

    /** A JSON value as a double without undefined behaviour: numbers as they are, number texts
        read with their exponent clamped (the framework's text reader overflows on long
        exponents too), anything else 0.
    */
    [[nodiscard]] static double toDouble (const juce::var& value);

    /** A number text read as by toDouble. */
    [[nodiscard]] static double readNumber (const juce::String& text);

    BoundedJson() = delete;
};
