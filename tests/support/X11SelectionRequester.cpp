/*
 * Plays another X client that requests a selection and reads the answer synchronously. askIn sends
 * XConvertSelection, waits for SelectionNotify through waitFor and reads the property with
 * readAndDelete. When the type is INCR, it keeps reading each new value until an empty piece
 * arrives, a wait times out or piecesToTake is reached. askAndWait opens a fresh connection and
 * window for each call on a std::thread it joins, while Session keeps one connection, window and
 * property across calls. Answer holds what came back and decodes it as UTF-8 text or as atom
 * names.
 */
#include "support/X11SelectionRequester.h"

#include <poll.h>

#include <cmath>
#include <thread>

// After every framework header: Xlib defines macros (None, True, Bool...) that clash with them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace nuvel::test
{
namespace
{
    using Answer = X11SelectionRequester::Answer;

    /** The next event on the window that matches, waiting at most until the deadline. */
    template <typename Match>
    bool waitFor (Display* display, ::Window window, XEvent& event, double deadlineMs, Match matches)
    {
        for (;;)
        {
            // Drains every queued event before polling; those that do not match are consumed, not
            // requeued.
            while (XPending (display) > 0)
            {
                XNextEvent (display, &event);

                if (event.xany.window == window && matches (event))
                    return true;
            }

            // deadlineMs is absolute, on the same hi-res counter, so repeated polls never extend
            // the total wait.
            const auto left = deadlineMs - juce::Time::getMillisecondCounterHiRes();

            if (left <= 0.0)
                return false;

            // The remaining time is rounded up: 0.3 ms left polls for 1 ms rather than 0, which
            // would spin.
            pollfd connection { ConnectionNumber (display), POLLIN, 0 };
            ::poll (&connection, 1, (int) std::ceil (left));
        }
    }

    /** Reads the property whole and deletes it (which asks an INCR owner for the next piece). */
    void readAndDelete (Display* display, ::Window window, Atom property, Answer& answer, bool append)
    {
        Atom type = None;
        int format = 0;
        unsigned long numItems = 0, bytesLeft = 0;
        unsigned char* data = nullptr;
        // Asks for up to 0x7fffffff/4 long units and deletes the property in the same call (True),
        // the deletion an INCR owner waits for.
        XGetWindowProperty (display, window, property, 0, 0x7fffffff / 4, True, AnyPropertyType, &type, &format, &numItems, &bytesLeft, &data);

        // Type and format are taken only from a first read; appended INCR pieces add bytes alone.
        if (! append)
        {
            answer.format = format;

            if (type != None)
            {
                auto* name = XGetAtomName (display, type);
                answer.type = name;
                XFree (name);
            }
        }

        if (data != nullptr)
        {
            if (format == 32)
            {
                // Xlib hands 32-bit items over as longs.
                for (unsigned long i = 0; i < numItems; ++i)
                {
                    // Two TARGETS atoms arrive as two longs and are stored as 8 bytes, 4 per atom,
                    // which atomNames reads back.
                    const auto item = (juce::uint32) reinterpret_cast<const long*> (data)[i];
                    answer.bytes.append (&item, sizeof (item));
                }
            }
            else
            {
                // Bytes per item are format / 8, so for 8-bit data the item count is the byte
                // count.
                answer.bytes.append (data, numItems * (size_t) (format / 8));
            }

            XFree (data);
        }
    }

    /** Asks over a window and property that may have been asked in before; piecesToTake < 0
        takes every INCR piece, otherwise the transfer is left after that many. */
    Answer askIn (Display* display, ::Window window, Atom property, const char* selectionName, const char* targetName, int waitMs, int piecesToTake)
    {
        Answer answer;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        XConvertSelection (display, XInternAtom (display, selectionName, False), XInternAtom (display, targetName, False), property, window, CurrentTime);
        XFlush (display);

        XEvent event;

        // No SelectionNotify within waitMs leaves answered false and bytes empty.
        if (! waitFor (display, window, event, started + waitMs, [] (const XEvent& e) { return e.type == SelectionNotify; }))
            return answer;

        answer.answered = true;
        answer.answerMs = juce::Time::getMillisecondCounterHiRes() - started;
        answer.refused = event.xselection.property == None;

        if (answer.refused)
            return answer;

        readAndDelete (display, window, event.xselection.property, answer, false);

        if (answer.type != "INCR")
            return answer;

        // The INCR property held the announced size, not text, so it is dropped before any piece
        // is added.
        answer.bytes.reset();
        XFlush (display);

        while (piecesToTake < 0 || answer.incrPieces < piecesToTake)
        {
            // Each piece within the same bound after the one before, as Qt waits.
            const auto newValue = [&] (const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
            };

            // Each piece gets a fresh waitMs from now; a timeout sets answered false while earlier
            // pieces stay in bytes.
            if (! waitFor (display, window, event, juce::Time::getMillisecondCounterHiRes() + waitMs, newValue))
            {
                answer.answered = false;
                break;
            }

            const auto before = answer.bytes.getSize();
            // The first piece is read with append false, so type and format then describe the
            // piece's data type rather than INCR.
            readAndDelete (display, window, property, answer, answer.incrPieces > 0);
            ++answer.incrPieces;
            XFlush (display);

            // An unchanged size means the empty piece came, which ends the transfer and is still
            // counted in incrPieces.
            if (answer.bytes.getSize() == before)
                break;
        }

        return answer;
    }

    Answer ask (const char* selectionName, const char* targetName, int waitMs)
    {
        // One connection and window per request, all closed before returning; without a display a
        // default Answer comes back.
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return {};

        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        // Needed to receive PropertyNotify, the event that signals each INCR piece.
        XSelectInput (display, window, PropertyChangeMask);
        const auto answer = askIn (display, window, XInternAtom (display, "NUVEL_TEST_SELECTION", False), selectionName, targetName, waitMs, -1);
        XDestroyWindow (display, window);
        XCloseDisplay (display);
        return answer;
    }
} // namespace

juce::String X11SelectionRequester::Answer::text() const
{
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

juce::StringArray X11SelectionRequester::Answer::atomNames() const
{
    juce::StringArray names;

    // Only format-32 answers hold atoms; any other answer yields no names.
    if (format != 32)
        return names;

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return names;

    // Steps 4 bytes at a time; a trailing remainder shorter than 4 bytes is ignored.
    for (size_t offset = 0; offset + 4 <= bytes.getSize(); offset += 4)
    {
        juce::uint32 atom = 0;
        bytes.copyTo (&atom, (int) offset, sizeof (atom));

        if (auto* name = XGetAtomName (display, (Atom) atom))
        {
            names.add (name);
            XFree (name);
        }
    }

    XCloseDisplay (display);
    return names;
}

X11SelectionRequester::Answer X11SelectionRequester::askAndWait (const char* selection, const char* target, int waitMs)
{
    Answer answer;
    // The calling thread blocks in join without running its message loop.
    std::thread requester ([&] { answer = ask (selection, target, waitMs); });
    requester.join();
    return answer;
}

//==============================================================================
struct X11SelectionRequester::Session::Connection
{
    // Opened while the Connection is built; when it fails the window and property stay unset and
    // ask returns a default Answer.
    Display* display = XOpenDisplay (nullptr);
    ::Window window = 0;
    Atom property = None;
};

X11SelectionRequester::Session::Session()
    : connection (std::make_unique<Connection>())
{
    if (auto* display = connection->display)
    {
        connection->window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput (display, connection->window, PropertyChangeMask);
        connection->property = XInternAtom (display, "NUVEL_TEST_SELECTION", False);
    }
}

X11SelectionRequester::Session::~Session()
{
    if (auto* display = connection->display)
    {
        XDestroyWindow (display, connection->window);
        XCloseDisplay (display);
    }
}

X11SelectionRequester::Answer X11SelectionRequester::Session::ask (const char* selection, const char* target, int piecesToTake, int waitMs)
{
    if (connection->display == nullptr)
        return {};

    return askIn (connection->display, connection->window, connection->property, selection, target, waitMs, piecesToTake);
}

unsigned long X11SelectionRequester::ownerOf (const char* selection)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return 0;

    // 0 when no window owns the selection.
    const auto owner = XGetSelectionOwner (display, XInternAtom (display, selection, False));
    XCloseDisplay (display);
    return (unsigned long) owner;
}

} // namespace nuvel::test
