/*
 * Plays another X client that owns CLIPBOARD and PRIMARY: the constructor opens its own display
 * connection, makes a 1×1 window, interns the atoms, takes both selections and then starts the
 * thread whose run loop answers requests. run answers TARGETS with two atoms and the offered type
 * either with the whole text or with an INCR announcement. After an announcement, each
 * PropertyDelete from that requestor sends the next piece through sendPiece. Connection holds the
 * display, window, atoms and INCR transfers, used by the constructor, run and the destructor; the
 * counters the tests read are atomics written from run.
 */
#include "support/X11SelectionOwner.h"

#include <juce_events/juce_events.h>

#include <poll.h>

#include <vector>

// After every framework header: Xlib defines macros (None, True, Bool...) that clash with them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace nuvel::test
{
// Xlib state of the owner's own connection and every INCR transfer begun; once startThread has
// run, only run touches it until the destructor has stopped the thread.
struct X11SelectionOwner::Connection
{
    /** One requestor taking the text in INCR pieces. */
    struct Transfer
    {
        ::Window requestor;
        // The property on the requestor's window that pieces are written into; a PropertyDelete is
        // matched on this together with the requestor.
        Atom property;
        // Bytes of the text already written; the next piece starts at this offset.
        size_t sent = 0;
        // Set once a zero-byte piece has gone out, which closes the transfer; finished transfers
        // are skipped.
        bool finished = false;
    };

    Display* display = nullptr;
    ::Window window = 0;
    // Interned once in the constructor and compared with each request's target in run.
    Atom clipboard = None, targets = None, utf8String = None, incr = None;
    // An entry is appended for each INCR request and never removed, so finished transfers stay in
    // the list.
    std::vector<Transfer> transfers;
};

X11SelectionOwner::X11SelectionOwner (Offer offerToMake)
    : juce::Thread ("X11SelectionOwner")
    , offer (std::move (offerToMake))
    , connection (std::make_unique<Connection>())
{
    auto& c = *connection;
    c.display = XOpenDisplay (nullptr);

    // Without a display no selection is taken, the thread is never started and holding stays
    // false.
    if (c.display == nullptr)
        return;

    c.window = XCreateSimpleWindow (c.display, DefaultRootWindow (c.display), 0, 0, 1, 1, 0, 0, 0);
    c.clipboard = XInternAtom (c.display, "CLIPBOARD", False);
    c.targets = XInternAtom (c.display, "TARGETS", False);
    c.utf8String = XInternAtom (c.display, "UTF8_STRING", False);
    c.incr = XInternAtom (c.display, "INCR", False);
    // PRIMARY too, as the framework's own copy takes both: a reader that finds no text on
    // CLIPBOARD looks there next, and must not find another program's selection.
    XSetSelectionOwner (c.display, c.clipboard, c.window, CurrentTime);
    XSetSelectionOwner (c.display, XA_PRIMARY, c.window, CurrentTime);
    // Reads the owners back, so holding is true only if both selections really went to this
    // window.
    holding = XGetSelectionOwner (c.display, c.clipboard) == c.window && XGetSelectionOwner (c.display, XA_PRIMARY) == c.window;
    // Started only after the selections are taken, so every request the thread reads can be
    // answered.
    startThread();
}

X11SelectionOwner::~X11SelectionOwner()
{
    // The thread is stopped (waiting up to 10 s) before the display is touched, as run uses the
    // same connection.
    stopThread (10000);

    if (connection->display != nullptr)
    {
        // When end() already destroyed the window, it is not destroyed again.
        if (! ended)
            XDestroyWindow (connection->display, connection->window);

        XCloseDisplay (connection->display);
    }
}

juce::MemoryBlock X11SelectionOwner::textBytes (int length, bool spaced, char letter)
{
    juce::MemoryBlock bytes ((size_t) length);

    // Index i becomes a space when i % 8 == 7: length 10, spaced, 'a' gives seven 'a', a space,
    // then two 'a'.
    for (int i = 0; i < length; ++i)
        bytes[(size_t) i] = spaced && i % 8 == 7 ? ' ' : letter;

    return bytes;
}

juce::MemoryBlock X11SelectionOwner::lineBytes (int length)
{
    juce::MemoryOutputStream lines ((size_t) length + 64);

    // Whole lines are appended until the stream holds at least length bytes.
    for (int line = 0; (int) lines.getDataSize() < length; ++line)
        lines << "notes line " << line << " of a long pasted description\n";

    // Keeps only the first length bytes, cutting the last line wherever it falls.
    juce::MemoryBlock bytes (lines.getData(), (size_t) length);

    // The cut may end on an LF or a space; overwriting the last byte with 'x' keeps trimming from
    // removing anything. Length 0 has no byte to change.
    if (length > 0)
        bytes[(size_t) length - 1] = 'x';

    return bytes;
}

void X11SelectionOwner::run()
{
    auto& c = *connection;
    // Besides TARGETS, only this one type is given data; every other target is refused.
    const Atom offeredType = offer.utf8 ? c.utf8String : XA_STRING;
    const auto* data = static_cast<const unsigned char*> (offer.bytes.getData());
    const auto size = offer.bytes.getSize();

    // Its window goes, as a program's windows go when it ends; the connection stays for the
    // destructor, which then has nothing more to destroy.
    const auto end = [&] {
        // Acts once, and only with endsWhenSilent; otherwise falling silent just means no reply
        // goes out.
        if (! offer.endsWhenSilent || ended)
            return;

        XDestroyWindow (c.display, c.window);
        XFlush (c.display);
        ended = true;
        holding = false;
    };

    const auto pause = [&] {
        // Sleeps in 5 ms steps so a stop request is noticed within about 5 ms even during a long
        // pauseMs.
        for (const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) offer.pauseMs;
             juce::Time::getMillisecondCounter() < until && ! threadShouldExit();)
            juce::Thread::sleep (5);
    };

    const auto sendPiece = [&] (Connection::Transfer& t) {
        // piecesSent is shared by all transfers, so the limit counts pieces across every
        // requestor, not per transfer.
        if (offer.piecesBeforeStalling >= 0 && piecesSent >= offer.piecesBeforeStalling)
        {
            end();
            return;
        }

        pause();

        // For 10 bytes with pieceBytes 4 the pieces are 4, 4, 2 and then 0; the empty one finishes
        // the transfer.
        const auto piece = juce::jmin (offer.pieceBytes, size - t.sent);
        XChangeProperty (c.display, t.requestor, t.property, offeredType, 8, PropModeReplace, data + t.sent, (int) piece);
        t.sent += piece;
        t.finished = piece == 0;
        ++piecesSent;

        if (t.finished)
            --transfersLeft;
    };

    while (! threadShouldExit())
    {
        // Pending events are read only after the message thread has run a message; if stopping is
        // asked first, run returns.
        if (offer.answersOnlyWhenTheMessageThreadIsFree && XPending (c.display) > 0 && ! waitForTheMessageThread())
            return;

        while (XPending (c.display) > 0)
        {
            XEvent event;
            XNextEvent (c.display, &event);

            // Only losing CLIPBOARD clears holding; losing PRIMARY alone leaves it set.
            if (event.type == SelectionClear && event.xselectionclear.selection == c.clipboard)
                holding = false;

            if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete)
            {
                // The requestor took the last piece (or the INCR property): the next one.
                for (auto& t : c.transfers)
                    if (! t.finished && t.requestor == event.xproperty.window && t.property == event.xproperty.atom)
                        sendPiece (t);
            }

            // Other events, and any request after end(), get no reply at all.
            if (event.type != SelectionRequest || ended)
                continue;

            // The request gets no SelectionNotify; with endsWhenSilent the window goes instead.
            if (! offer.answers)
            {
                end();
                continue;
            }

            const auto& request = event.xselectionrequest;

            // TARGETS queries are not counted as requests for the text.
            if (request.target != c.targets)
                ++requestsTaken;

            XEvent reply {};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = c.display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor the request was refused; it stays so for any target but
            // TARGETS and the offered type.
            reply.xselection.property = None;

            if (request.target == c.targets)
            {
                // Xlib takes format-32 property data as longs, so the two atoms go in a long
                // array.
                const long offered[] { (long) c.targets, (long) offeredType };
                XChangeProperty (c.display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (offered), 2);
                reply.xselection.property = request.property;
            }
            else if (request.target == offeredType)
            {
                pause();

                // INCR is used only when pieces are enabled and the text exceeds one piece; a text
                // of exactly pieceBytes goes whole.
                if (offer.pieceBytes > 0 && size > offer.pieceBytes)
                {
                    // Pieces follow each deletion of the property by the requestor.
                    XSelectInput (c.display, request.requestor, PropertyChangeMask);
                    // The INCR property carries only the total size; the data follows once the
                    // requestor deletes it.
                    const long announced = (long) size;
                    XChangeProperty (c.display, request.requestor, request.property, c.incr, 32, PropModeReplace,
                                     reinterpret_cast<const unsigned char*> (&announced), 1);
                    c.transfers.push_back ({ request.requestor, request.property });
                    // Counted down again when this transfer's empty piece goes out.
                    ++transfersLeft;
                }
                else
                {
                    XChangeProperty (c.display, request.requestor, request.property, offeredType, 8, PropModeReplace, data, (int) size);
                }

                reply.xselection.property = request.property;
            }

            // Sent for TARGETS, the offered type and refused targets alike.
            XSendEvent (c.display, request.requestor, False, NoEventMask, &reply);
        }

        // Flushes the replies, then waits up to 20 ms for input, so threadShouldExit is checked at
        // least that often.
        XFlush (c.display);
        pollfd fd { ConnectionNumber (c.display), POLLIN, 0 };
        ::poll (&fd, 1, 20);
    }
}

bool X11SelectionOwner::waitForTheMessageThread()
{
    // Shared with the callback, so the event outlives this call if the thread returns before the
    // message runs.
    auto ran = std::make_shared<juce::WaitableEvent>();
    juce::MessageManager::callAsync ([ran] { ran->signal(); });

    // Waits in 20 ms steps so a stop request is noticed while the message thread stays blocked.
    while (! ran->wait (20))
        if (threadShouldExit())
            return false;

    return true;
}

} // namespace nuvel::test
