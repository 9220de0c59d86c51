/*
 * Runs the clipboard reader against a real X server and checks that each reading comes back whole
 * or with a stated reason. A test program owns the clipboard and offers a text whole or in INCR
 * pieces, stays silent, stops partway or ends its program, as each case asks. readWaiting starts a
 * read and handles messages on this thread until the callback delivers the reading. The reading's
 * outcome, text, repaired flag, byte count and problem are then compared with each case. The last
 * test checks two more things: a refused or abandoned read still takes the owner's transfer to its
 * end, and an abandoned read never calls back.
 */
#include <gtest/gtest.h>

#include "engine/system/Utf8Text.h"
#include "support/MessagePump.h"
#include "support/X11SelectionOwner.h"
#include "support/X11TestDisplay.h"
#include "ui/X11ClipboardReader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

using tovrin::ui::X11ClipboardReader;
using Outcome = X11ClipboardReader::Reading::Outcome;
using nuvel::test::X11SelectionOwner;

namespace
{
juce::MemoryBlock bytesOf (const char* text)
{
    // The bytes stop before the terminating zero, so the offer holds exactly the characters
    // written.
    return { text, std::strlen (text) };
}

juce::String textOf (const juce::MemoryBlock& bytes)
{
    // Decodes the same bytes the owner offers, so the expected text is built the way a correct
    // read builds it.
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

/** Reads as a paste does, handling messages until the reading arrives; an empty optional
    when it has not arrived within boundMs. */
std::optional<X11ClipboardReader::Reading> readWaiting (juce::int64 maximumBytes, int boundMs = 60000)
{
    // The slot is shared so the callback's copy stays valid however long the reader keeps the
    // callback.
    auto arrived = std::make_shared<std::optional<X11ClipboardReader::Reading>>();
    // The read stays alive only while pending is held; the last test shows that dropping the
    // handle abandons it.
    const auto pending = X11ClipboardReader::startReading (maximumBytes, [arrived] (const X11ClipboardReader::Reading& r) { *arrived = r; });
    // The reader's work and the callback happen while messages are handled, so this thread must
    // keep pumping rather than block.
    nuvel::test::pumpUntil ([arrived] { return arrived->has_value(); }, boundMs);
    return *arrived;
}
} // namespace

TEST (X11ClipboardReaderTest, ReadsWhatAnotherProgramOffersWholeOrSaysWhyNot)
{
    // Every case needs a running X server; without one the test stops here instead of failing in
    // each case.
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

    // Each row gives the owner's offer, the byte bound handed to the reader, and the reading
    // expected. Rows whose outcome is tooLarge, failed or nothing expect an empty text.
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
        // A new owner for each case takes the clipboard, and it lets go when the iteration ends,
        // so no case sees another's offer.
        X11SelectionOwner owner (c.offer);
        ASSERT_TRUE (owner.holdsTheClipboard());

        // The bound is the case's own. For example, 3,000,000 bytes announced against 1,000,000
        // must come back as tooLarge.
        const auto arrived = readWaiting (c.maximumBytes);
        ASSERT_TRUE (arrived.has_value()) << "no reading came back";
        const auto& reading = *arrived;
        EXPECT_EQ (reading.outcome, c.outcome) << reading.problem;
        // Only the length is printed, because a failing 3,000,000-character text would flood the
        // log.
        EXPECT_TRUE (reading.text == c.text) << "got " << reading.text.length() << " characters";
        EXPECT_EQ (reading.repaired, c.repaired);
        // Every outcome must give valid UTF-8 text, including the empty text of a refusal or
        // failure.
        EXPECT_TRUE (Utf8Text::isValid (reading.text));

        if (c.outcome == Outcome::failed)
        {
            EXPECT_TRUE (reading.problem.isNotEmpty());
        }

        if (c.outcome == Outcome::tooLarge)
        {
            // A refusal reports the size it found, which must exceed the bound. For example,
            // 500,000 bytes offered whole against a bound of 1000.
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
    // The framework's own copy is checked first, so a failure there is not blamed on the reader.
    juce::SystemClipboard::copyTextToClipboard (copied);
    ASSERT_EQ (juce::SystemClipboard::getTextFromClipboard(), copied);

    const auto reading = readWaiting (4000000);
    ASSERT_TRUE (reading.has_value()) << "no reading came back";
    EXPECT_EQ (reading->outcome, Outcome::text) << reading->problem;
    EXPECT_TRUE (reading->text == copied);

    // The same 600,000-character copy against a bound of 1000 must be refused, even though it
    // comes from this program.
    const auto tooLarge = readWaiting (1000);
    ASSERT_TRUE (tooLarge.has_value()) << "no reading came back";
    EXPECT_EQ (tooLarge->outcome, Outcome::tooLarge);
}

TEST (X11ClipboardReaderTest, ReadsFromAnOwnerThatAnswersOnlyWhenTheMessageThreadIsFree)
{
    // A host serves what it copied from its GUI thread, which is the plug-in's message thread:
    // the read must leave that thread free until the answer is in.
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const auto large = X11SelectionOwner::textBytes (300000, true, 'h');

    struct Case
    {
        const char* name;
        X11SelectionOwner::Offer offer;
        juce::String text;
    };

    const Case cases[] = {
        { "a track name offered whole", { bytesOf ("Bass 2"), true, 0, true, -1, true }, "Bass 2" },
        { "300,000 bytes in INCR pieces", { large, true, 65536, true, -1, true }, textOf (large) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        X11SelectionOwner owner (c.offer);
        ASSERT_TRUE (owner.holdsTheClipboard());

        // readWaiting keeps handling messages, which is what lets such an owner answer at all.
        const auto reading = readWaiting (4000000);
        ASSERT_TRUE (reading.has_value()) << "no reading came back";
        EXPECT_EQ (reading->outcome, Outcome::text) << reading->problem;
        EXPECT_TRUE (reading->text == c.text) << "got " << reading->text.length() << " characters";
    }
}

TEST (X11ClipboardReaderTest, AnOwnerThatFallsSilentIsGivenUpOnAfterItsBoundOfSilenceAndOneWhoseProgramEndedAtOnce)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const auto large = X11SelectionOwner::textBytes (3000000, true, 'x');

    struct Case
    {
        const char* name;
        X11SelectionOwner::Offer offer;
        const char* problem;
    };

    const Case cases[] = {
        { "an owner that never answers", { bytesOf ("never"), true, 0, false }, "the program that holds the clipboard did not answer" },
        { "an owner that stops in the middle of its pieces", { large, true, 65536, true, 3 }, "the program that holds the clipboard stopped sending its text" },
        { "an owner whose program ends instead of answering", { bytesOf ("never"), true, 0, false, -1, false, true },
          "the program that held the clipboard went away without answering" },
        { "an owner whose program ends in the middle of its pieces", { large, true, 65536, true, 3, false, true },
          "the program that held the clipboard went away before it sent all of its text" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        X11SelectionOwner owner (c.offer);
        ASSERT_TRUE (owner.holdsTheClipboard());

        // The bound of silence is given up on; a minute is far more than a loaded machine needs
        // to notice it, and far less than a user would wait.
        const auto reading = readWaiting (4000000, 60000);
        ASSERT_TRUE (reading.has_value()) << "the reader was still waiting for a silent owner after a minute";
        EXPECT_EQ (reading->outcome, Outcome::failed);
        // The problem text is compared word for word, because it tells silence apart from an owner
        // whose program ended.
        EXPECT_EQ (reading->problem, c.problem);
        // The owner's program ended only in the cases that asked for it. The other cases must fail
        // through silence alone.
        EXPECT_EQ (owner.hasEnded(), c.offer.endsWhenSilent);
    }
}

TEST (X11ClipboardReaderTest, ATextOverTheBoundOrAReadAbandonedIsStillTakenToItsEndSoTheOwnerIsNotLeftWaiting)
{
    // An owner in the middle of an INCR transfer waits for its requestor to take the next
    // piece (xclip keeps waiting even after another program takes the clipboard).
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const auto large = X11SelectionOwner::textBytes (5000000, true, 'f');

    {
        SCOPED_TRACE ("5 MB refused");
        X11SelectionOwner owner ({ large, true, 65536 });
        ASSERT_TRUE (owner.holdsTheClipboard());

        const auto reading = readWaiting (1000000);
        ASSERT_TRUE (reading.has_value()) << "no reading came back";
        EXPECT_EQ (reading->outcome, Outcome::tooLarge);
        // Refusing still reports at least the full 5,000,000 bytes, so the reader counted the
        // whole transfer.
        EXPECT_GE (reading->bytes, 5000000);
        // Passes only if the reader kept taking pieces after refusing, until the owner had sent
        // them all.
        EXPECT_TRUE (nuvel::test::pumpUntil ([&owner] { return owner.finishedEveryTransfer(); }, 60000))
            << "the owner still waits to send the rest after " << owner.getPiecesSent() << " pieces";
    }

    {
        SCOPED_TRACE ("a read abandoned as it starts");
        X11SelectionOwner owner ({ large, true, 65536 });
        ASSERT_TRUE (owner.holdsTheClipboard());

        bool called = false;
        // The handle is dropped the moment it is returned, which abandons the read as it starts.
        X11ClipboardReader::startReading (8000000, [&called] (const X11ClipboardReader::Reading&) { called = true; }).reset();
        // Requiring at least one request keeps the check from passing before the owner has been
        // asked for anything.
        EXPECT_TRUE (nuvel::test::pumpUntil ([&owner] { return owner.getRequestsTaken() > 0 && owner.finishedEveryTransfer(); }, 60000))
            << "the owner still waits to send the rest after " << owner.getPiecesSent() << " pieces";
        // Any callback still queued is delivered here, so the check below would see it.
        nuvel::test::dispatchQueuedMessages();
        EXPECT_FALSE (called) << "an abandoned read still called back";
    }
}
