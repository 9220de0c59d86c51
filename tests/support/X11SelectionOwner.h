#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace nuvel::test
{
//==============================================================================
/** Another program on the X server that holds the clipboard (CLIPBOARD and PRIMARY) and hands its text
    over as a test asks: whole, or in INCR pieces as xclip and browsers hand over a large text,
    as UTF8_STRING or only as STRING, or not at all. It runs on a thread of its own with its own
    connection, so it answers while the message thread waits on a reader. Needs a display
    (prepareBareXServer first, so that an X error does not end the test runner).
*/
class X11SelectionOwner final : private juce::Thread
{
public:
    struct Offer
    {
        juce::MemoryBlock bytes;
        /** Offered as UTF8_STRING; otherwise only as STRING (ISO Latin-1). */
        bool utf8 = true;
        /** A text longer than this goes in INCR pieces of this many bytes; 0 sends it whole. */
        size_t pieceBytes = 0;
        /** False: takes every request and never answers. */
        bool answers = true;
        /** INCR: the pieces sent before it falls silent; -1 sends them all. */
        int piecesBeforeStalling = -1;
        /** Answers (and sends each piece) only once the message thread has run a message, as a
            host does that serves its clipboard from its GUI thread, the thread a plug-in's
            editor runs on: a reader that waits on the message thread gets no answer.
        */
        bool answersOnlyWhenTheMessageThreadIsFree = false;
        /** Where it falls silent (never answering, or stalling in INCR), its program ends
            instead: its window goes, as the windows of a program that ends do.
        */
        bool endsWhenSilent = false;
        /** Each answer, and each INCR piece, goes this long after it was asked for, as from an
            owner that a loaded machine keeps from running that long.
        */
        int pauseMs = 0;
    };

    explicit X11SelectionOwner (Offer offerToMake);
    ~X11SelectionOwner() override;

    /** True while it holds CLIPBOARD (and it took PRIMARY too). */
    [[nodiscard]] bool holdsTheClipboard() const noexcept { return holding; }

    /** Requests for the text taken so far. */
    [[nodiscard]] int getRequestsTaken() const noexcept { return requestsTaken; }

    /** True once the last INCR piece (the empty one) went out to every requestor. */
    [[nodiscard]] bool finishedEveryTransfer() const noexcept { return transfersLeft == 0; }

    /** True once its program ended (see Offer::endsWhenSilent). */
    [[nodiscard]] bool hasEnded() const noexcept { return ended; }

    /** INCR pieces sent so far, the closing empty one included. */
    [[nodiscard]] int getPiecesSent() const noexcept { return piecesSent; }

    /** Bytes of the text of a given length: the letter `letter`, with a space every eighth
        character when `spaced`.
    */
    static juce::MemoryBlock textBytes (int length, bool spaced, char letter);

    /** Bytes of numbered lines of ASCII text, each ended by an LF, `length` in all; the last
        byte is a letter, so trimming takes nothing off.
    */
    static juce::MemoryBlock lineBytes (int length);

private:
    struct Connection;

    void run() override;
    /** Waits until the message thread runs a message; false when told to stop first. */
    bool waitForTheMessageThread();

    const Offer offer;
    std::unique_ptr<Connection> connection;
    std::atomic<bool> holding { false };
    std::atomic<int> piecesSent { 0 };
    std::atomic<int> requestsTaken { 0 };
    std::atomic<int> transfersLeft { 0 };
    std::atomic<bool> ended { false };

    JUCE_DECLARE_NON_COPYABLE (X11SelectionOwner)
};

} // namespace nuvel::test
