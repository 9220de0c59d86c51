#include <gtest/gtest.h>

#include "engine/system/Utf8Text.h"
#include "support/MessagePump.h"
#include "support/X11SelectionOwner.h"
#include "support/X11TestDisplay.h"
#include "ui/X11ClipboardReader.h"

#include <juce_gui_basics/juce_gui_basics.h>

using tovrin::ui::X11ClipboardReader;
using Outcome = X11ClipboardReader::Reading::Outcome;
using nuvel::test::X11SelectionOwner;

namespace
{
juce::MemoryBlock bytesOf (const char* text)
{
    return { text, std::strlen (text) };
}

juce::String textOf (const juce::MemoryBlock& bytes)
{
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}
} // namespace

TEST (X11ClipboardReaderTest, ReadsWhatAnotherProgramOffersWholeOrSaysWhyNot)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const auto large = X11SelectionOwner::textBytes (3000000, true, 'x');
    const auto juceCut = X11SelectionOwner::textBytes (500000, false, 'q');

    struct Case
    {
        const char* name;
        X11SelectionOwner::Offer offer;
        juce::int64 maximumBytes;
        Outcome outcome;
        juce::String text;
        bool repaired;
    };

    const Case cases[] = {
        { "a short text offered whole", { bytesOf ("lead melody, 128 BPM") }, 1000, Outcome::text, "lead melody, 128 BPM", false },
        // More than the framework's reader takes (400,000 bytes), and in INCR pieces, which it
        // does not read at all.
        { "3,000,000 bytes in INCR pieces", { large, true, 65536 }, 4000000, Outcome::text, textOf (large), false },
        { "500,000 bytes offered whole", { juceCut }, 4000000, Outcome::text, textOf (juceCut), false },
        { "INCR announcing more than the bound", { large, true, 65536 }, 1000000, Outcome::tooLarge, {}, false },
        { "a whole text over the bound", { juceCut }, 1000, Outcome::tooLarge, {}, false },
        // A cut sequence at the end: the bytes after it are no text, and nothing reads past them.
        { "UTF-8 cut at the end", { bytesOf ("abc\x80\xc3") }, 1000, Outcome::text, juce::String (juce::CharPointer_UTF8 ("abc\xef\xbf\xbd\xef\xbf\xbd")), true },
        { "UTF-8 cut in INCR pieces", { bytesOf ("abcdefgh\xe3\x81"), true, 4 }, 1000, Outcome::text, juce::String (juce::CharPointer_UTF8 ("abcdefgh\xef\xbf\xbd\xef\xbf\xbd")), true },
        { "a zero byte inside", { juce::MemoryBlock ("a\0b", 3) }, 1000, Outcome::text, juce::String (juce::CharPointer_UTF8 ("a\xef\xbf\xbd")) + "b", true },
        { "only STRING, in ISO Latin-1", { bytesOf ("caf\xe9"), false }, 1000, Outcome::text, juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")), false },
        { "an owner that never answers", { bytesOf ("never"), true, 0, false }, 1000, Outcome::failed, {}, false },
        { "an owner that stops in the middle of its pieces", { large, true, 65536, true, 3 }, 4000000, Outcome::failed, {}, false },
        { "an empty text", { juce::MemoryBlock() }, 1000, Outcome::nothing, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        X11SelectionOwner owner (c.offer);
        ASSERT_TRUE (owner.holdsTheClipboard());

        const auto reading = X11ClipboardReader::read (c.maximumBytes);
        EXPECT_EQ (reading.outcome, c.outcome) << reading.problem;
        EXPECT_TRUE (reading.text == c.text) << "got " << reading.text.length() << " characters";
        EXPECT_EQ (reading.repaired, c.repaired);
        EXPECT_TRUE (Utf8Text::isValid (reading.text));

        if (c.outcome == Outcome::failed)
        {
            EXPECT_TRUE (reading.problem.isNotEmpty());
        }

        if (c.outcome == Outcome::tooLarge)
        {
            EXPECT_GT (reading.bytes, c.maximumBytes);
        }
    }
}

TEST (X11ClipboardReaderTest, TakesThisProgramsOwnCopyFromTheFrameworkWhole)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());

    // The framework answers the X server for its own copy only on the message thread, which is
    // the one that reads: the copy comes from the framework itself, whatever its length.
    const auto copied = juce::String::repeatedString ("w", 600000);
    juce::SystemClipboard::copyTextToClipboard (copied);
    ASSERT_EQ (juce::SystemClipboard::getTextFromClipboard(), copied);

    const auto reading = X11ClipboardReader::read (4000000);
    EXPECT_EQ (reading.outcome, Outcome::text) << reading.problem;
    EXPECT_TRUE (reading.text == copied);

    EXPECT_EQ (X11ClipboardReader::read (1000).outcome, Outcome::tooLarge);
}
