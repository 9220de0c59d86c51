/*
 * Compares each LineEnds conversion, byte for byte, with the chain of whole-text replaces it
 * stands in for. The texts mix LF, CR and CR LF, include multi-byte characters, and end with one
 * long text of many lines. The two stream writers must also report failure when the stream refuses
 * a write.
 */
#include <gtest/gtest.h>

#include "engine/system/LineEnds.h"

namespace
{
// The conversions as the log files were first written and the status lines first shown, one
// whole-text replace after another: the bytes on disk and the lines shown must not change.
juce::String windowsByReplace (const juce::String& text) { return text.replace ("\r\n", "\n").replace ("\n", "\r\n"); }
// Every LF gains a CR, even one that already has it, so "a\r\nb" becomes "a\r\r\nb".
juce::String crBeforeEveryLfByReplace (const juce::String& text) { return text.replace ("\n", "\r\n"); }
juce::String withoutPairsByReplace (const juce::String& text) { return text.replace ("\r\n", "\n"); }
// Pairs collapse first, so "\r\n" gives one LF, not two.
juce::String everyLineEndAsLfByReplace (const juce::String& text) { return text.replace ("\r\n", "\n").replaceCharacter ('\r', '\n'); }
// A pair becomes one space, and a lone CR or LF one space each, so "a\r\n\rb" gives "a" followed
// by two spaces and "b".
juce::String asSpacesByReplace (const juce::String& text) { return text.replace ("\r\n", " ").replaceCharacters ("\r\n", "  "); }

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// The write is expected to succeed into memory. The bytes are returned even if it fails, so the
// comparison still runs.
juce::MemoryBlock written (bool (*write) (juce::OutputStream&, const juce::String&), const juce::String& text)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (write (out, text));
    return out.getMemoryBlock();
}

juce::StringArray mixedTexts()
{
    juce::StringArray texts { "",
                              "\n",
                              "\r",
                              "\r\n",
                              "no line end",
                              "a\nb\r\nc\rd",
                              "\r\r\n\n\n\r",
                              "\n\r\n\r\r\n\n",
                              "ends in a lone cr\r",
                              "ends in a pair\r\n" };

    // Multi-byte UTF-8 characters sit next to each kind of line end, so a conversion that split a
    // sequence would show up.
    texts.add (juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9\r\n\xe5\xa4\x9c\n\xf0\x9f\x8e\xb5\r\xe2\x80\xa8\n")));

    // Many lines of every kind, as a long diagnostics text has them.
    juce::String many;
    const char* const ends[] = { "\n", "\r\n", "\r", "\r\r\n", "\n\n" };

    // Cycles through five endings over 3,000 lines, including "\r\r\n", where a lone CR meets a
    // pair.
    for (int i = 0; i < 3000; ++i)
        many << "note=" << i << " velocity=" << (i % 127) << ends[i % 5];

    texts.add (many);
    return texts;
}
} // namespace

TEST (LineEndsTest, EveryConversionGivesTheBytesTheWholeTextReplacesGave)
{
    for (const auto& text : mixedTexts())
    {
        // Line ends are shown as <CR> and <LF> so a failure message stays on one readable line.
        const auto label = text.substring (0, 40).replace ("\r", "<CR>").replace ("\n", "<LF>");

        EXPECT_EQ (written (LineEnds::writeWindows, text), bytesOf (windowsByReplace (text))) << label;
        EXPECT_EQ (written (LineEnds::writeCrBeforeEveryLf, text), bytesOf (crBeforeEveryLfByReplace (text))) << label;
        EXPECT_EQ (bytesOf (LineEnds::withoutCrLfPairs (text)), bytesOf (withoutPairsByReplace (text))) << label;
        EXPECT_EQ (bytesOf (LineEnds::withEveryLineEndAsLf (text)), bytesOf (everyLineEndAsLfByReplace (text))) << label;
        EXPECT_EQ (bytesOf (LineEnds::withLineEndsAsSpaces (text)), bytesOf (asSpacesByReplace (text))) << label;
    }
}

TEST (LineEndsTest, AStreamThatRefusesAWriteIsReported)
{
    // Every write returns false, so each writer must pass that failure on instead of reporting
    // success.
    struct Refusing final : juce::OutputStream
    {
        void flush() override {}
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return 0; }
        bool write (const void*, size_t) override { return false; }
    } out;

    EXPECT_FALSE (LineEnds::writeWindows (out, "a\nb"));
    EXPECT_FALSE (LineEnds::writeCrBeforeEveryLf (out, "a"));
}
