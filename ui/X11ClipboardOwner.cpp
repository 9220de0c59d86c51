#include "ui/X11ClipboardOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

// After every framework header: Xlib defines macros (None, True, Bool...) that clash with them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern "C"
{
    // Xlib's converter of an error from the wire, per error code and connection (an extension
    // writer's call, declared in Xlibint.h, whose wire form is not looked at here); a converter
    // that returns False drops the error before the process's handler sees it.
    typedef Bool (*NuvelWireToError) (Display*, XErrorEvent*, void*);
    NuvelWireToError XESetWireToError (Display*, int, NuvelWireToError);
}

namespace juce
{
// The text editor's clipboard hooks (cmake/juce_TextEditor.patch).
struct TextEditorClipboardHooks
{
    bool (*copyText) (const String&) = nullptr;
    bool (*getOwnText) (String&) = nullptr;
};

extern TextEditorClipboardHooks textEditorClipboardHooks;
} // namespace juce

namespace tovrin::ui
{
namespace
{
    // Errors on the owner's connection are its own races (a requestor's window destroyed while
    // a text goes to it): dropped there, so that they never reach the process's handler, which
    // in a host is the host's, and which ends GTK hosts.
    Bool dropError (Display*, XErrorEvent*, void*)
    {
        return False;
    }

    /** ISO Latin-1, '?' for every character outside it. */
    std::string toLatin1 (const juce::String& text)
    {
        std::string bytes;
        bytes.reserve ((size_t) text.length());

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            bytes.push_back (c < 256 ? (char) c : '?');
        }

        return bytes;
    }

    bool isLatin1 (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (p.getAndAdvance() >= 256)
                return false;

        return true;
    }
} // namespace

//==============================================================================
/** The connection, the window and the thread that answers on them. */
class X11ClipboardOwner::Server final : private juce::Thread
{
public:
    Server()
        : juce::Thread ("X11ClipboardOwner")
    {
        if (::pipe2 (wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
            wakePipe[0] = wakePipe[1] = -1;

        display = XOpenDisplay (nullptr);

        if (display == nullptr || wakePipe[0] < 0)
            return;

        for (int code = 1; code < 256; ++code)
            XESetWireToError (display, code, dropError);

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput (display, window, PropertyChangeMask);
        clipboard = XInternAtom (display, "CLIPBOARD", False);
        targets = XInternAtom (display, "TARGETS", False);
        timestamp = XInternAtom (display, "TIMESTAMP", False);
        utf8String = XInternAtom (display, "UTF8_STRING", False);
        textAtom = XInternAtom (display, "TEXT", False);
        incr = XInternAtom (display, "INCR", False);
        timestampProperty = XInternAtom (display, "NUVEL_CLIPBOARD_TIME", False);
        XFlush (display);
        startThread();
    }

    ~Server() override
    {
        if (isThreadRunning())
        {
            signalThreadShouldExit();
            wake();
            stopThread (-1);
        }

        if (display != nullptr)
        {
            if (window != 0)
                XDestroyWindow (display, window);

            XCloseDisplay (display);
        }

        for (auto fd : wakePipe)
            if (fd >= 0)
                ::close (fd);
    }

    [[nodiscard]] bool isOpen() const noexcept { return display != nullptr && window != 0 && wakePipe[0] >= 0; }
    [[nodiscard]] ::Window getWindow() const noexcept { return window; }

    /** Hands the text to the thread, and waits until it holds the selections with it. */
    bool offer (const juce::String& text)
    {
        std::unique_lock<std::mutex> hold (lock);
        offered = std::make_shared<const juce::String> (text);
        const auto generation = ++offeredGeneration;
        wake();

        // The thread answers at once; the bound only keeps a dead X server from hanging the caller.
        if (! settled.wait_for (hold, std::chrono::seconds (10), [&] { return takenGeneration >= generation; }))
            return false;

        return takenWith;
    }

    bool getOwnText (juce::String& text)
    {
        std::lock_guard<std::mutex> hold (lock);

        if (! holdsClipboard || served == nullptr)
            return false;

        text = *served;
        return true;
    }

private:
    /** A text going to one requestor in INCR pieces, each sent when it deleted the one before. */
    struct Transfer
    {
        ::Window requestor = 0;
        Atom property = None;
        Atom type = None;
        std::shared_ptr<const std::string> bytes;
        size_t sent = 0;
        double lastActivityMs = 0.0;
    };

    void wake()
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1);
    }

    void run() override
    {
        const pollfd watched[] { { ConnectionNumber (display), POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };

        while (! threadShouldExit())
        {
            takeOfferedText();

            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                handle (event);
            }

            dropStalledTransfers();
            XFlush (display);

            pollfd fds[2] { watched[0], watched[1] };
            ::poll (fds, 2, 1000);

            char drained[64];

            while (::read (wakePipe[0], drained, sizeof (drained)) > 0)
            {
            }
        }

        giveUpSelections();
    }

    /** A new text asks the server for a timestamp first: the time of a change to a property
        of our own window, which the selections are then taken with (and TIMESTAMP tells).
    */
    void takeOfferedText()
    {
        std::lock_guard<std::mutex> hold (lock);

        if (offeredGeneration == pendingGeneration)
            return;

        pendingGeneration = offeredGeneration;
        pendingText = offered;
        XChangeProperty (display, window, timestampProperty, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    }

    void handle (const XEvent& event)
    {
        switch (event.type)
        {
            case PropertyNotify:
                if (event.xproperty.window == window && event.xproperty.atom == timestampProperty)
                    takeSelections (event.xproperty.time);
                else if (event.xproperty.state == PropertyDelete)
                    sendNextPiece (event.xproperty.window, event.xproperty.atom);
                break;

            case SelectionClear:
                handleSelectionClear (event.xselectionclear);
                break;

            case SelectionRequest:
                answer (event.xselectionrequest);
                break;

            default:
                break;
        }
    }

    void takeSelections (Time time)
    {
        std::shared_ptr<const juce::String> text;
        juce::uint64 generation = 0;

        {
            std::lock_guard<std::mutex> hold (lock);

            if (pendingText == nullptr)
                return;

            text = std::move (pendingText);
            generation = pendingGeneration;
        }

        XSetSelectionOwner (display, clipboard, window, time);
        XSetSelectionOwner (display, XA_PRIMARY, window, time);
        const auto clipboardTaken = XGetSelectionOwner (display, clipboard) == window;
        const auto primaryTaken = XGetSelectionOwner (display, XA_PRIMARY) == window;

        std::lock_guard<std::mutex> hold (lock);
        ownedSince = time;
        holdsClipboard = clipboardTaken;
        holdsPrimary = primaryTaken;
        served = clipboardTaken || primaryTaken ? text : nullptr;
        takenWith = clipboardTaken;
        takenGeneration = generation;
        settled.notify_all();
    }

    void handleSelectionClear (const XSelectionClearEvent& clear)
    {
        std::lock_guard<std::mutex> hold (lock);

        // A clear from before the last take belongs to a text given up already.
        if (clear.time != CurrentTime && clear.time < ownedSince)
            return;

        if (clear.selection == clipboard)
            holdsClipboard = false;
        else if (clear.selection == XA_PRIMARY)
            holdsPrimary = false;

        if (! holdsClipboard && ! holdsPrimary)
            served = nullptr;
    }

    void answer (const XSelectionRequestEvent& request)
    {
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;

        // Requestors from before ICCCM 2 name no property: the target is the property then.
        const auto property = request.property != None ? request.property : request.target;

        if (const auto text = textServedFor (request.selection); text != nullptr && request.owner == window)
        {
            if (request.target == targets)
            {
                const long offeredTargets[] { (long) targets, (long) timestamp, (long) utf8String, (long) XA_STRING, (long) textAtom };
                XChangeProperty (display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (offeredTargets), (int) std::size (offeredTargets));
                reply.xselection.property = property;
            }
            else if (request.target == timestamp)
            {
                const long time = (long) ownedSince;
                XChangeProperty (display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (&time), 1);
                reply.xselection.property = property;
            }
            else if (request.target == utf8String || request.target == XA_STRING || request.target == textAtom)
            {
                // TEXT leaves the form to the owner: STRING where it holds the text, UTF-8 otherwise.
                const auto asLatin1 = request.target == XA_STRING || (request.target == textAtom && isLatin1 (*text));
                const auto type = asLatin1 ? (Atom) XA_STRING : utf8String;
                auto bytes = std::make_shared<const std::string> (asLatin1 ? toLatin1 (*text) : text->toStdString());
                send (request.requestor, property, type, std::move (bytes));
                reply.xselection.property = property;
            }
        }

        XSendEvent (display, request.requestor, False, NoEventMask, &reply);
    }

    std::shared_ptr<const juce::String> textServedFor (Atom selection)
    {
        std::lock_guard<std::mutex> hold (lock);

        if ((selection == clipboard && holdsClipboard) || (selection == XA_PRIMARY && holdsPrimary))
            return served;

        return nullptr;
    }

    void send (::Window requestor, Atom property, Atom type, std::shared_ptr<const std::string> bytes)
    {
        if (bytes->size() <= pieceBytes)
        {
            XChangeProperty (display, requestor, property, type, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (bytes->data()), (int) bytes->size());
            return;
        }

        // INCR: the size, a lower bound, and then a piece each time the requestor deletes the
        // property, closing with an empty one. The deletions come as events on its window.
        XSelectInput (display, requestor, PropertyChangeMask);
        const long announced = (long) bytes->size();
        XChangeProperty (display, requestor, property, incr, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&announced), 1);
        transfers.push_back ({ requestor, property, type, std::move (bytes), 0, juce::Time::getMillisecondCounterHiRes() });
    }

    void sendNextPiece (::Window requestor, Atom property)
    {
        for (auto t = transfers.begin(); t != transfers.end(); ++t)
        {
            if (t->requestor != requestor || t->property != property)
                continue;

            const auto piece = juce::jmin (pieceBytes, t->bytes->size() - t->sent);
            XChangeProperty (display, requestor, property, t->type, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (t->bytes->data() + t->sent), (int) piece);
            t->sent += piece;
            t->lastActivityMs = juce::Time::getMillisecondCounterHiRes();

            if (piece == 0)
                finish (t);

            return;
        }
    }

    void finish (std::vector<Transfer>::iterator t)
    {
        const auto requestor = t->requestor;
        transfers.erase (t);

        if (std::none_of (transfers.begin(), transfers.end(), [requestor] (const Transfer& other) { return other.requestor == requestor; }))
            XSelectInput (display, requestor, NoEventMask);
    }

    /** A requestor that stopped taking pieces (it gave up, or its window is gone). */
    void dropStalledTransfers()
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        for (auto t = transfers.begin(); t != transfers.end();)
        {
            if (now - t->lastActivityMs > stalledTransferMs)
            {
                finish (t);
                t = transfers.begin();
            }
            else
            {
                ++t;
            }
        }
    }

    void giveUpSelections()
    {
        for (const auto selection : { clipboard, (Atom) XA_PRIMARY })
            if (XGetSelectionOwner (display, selection) == window)
                XSetSelectionOwner (display, selection, None, CurrentTime);

        XSync (display, False);
    }

    static constexpr double stalledTransferMs = 30000.0;

    Display* display = nullptr;
    ::Window window = 0;
    Atom clipboard = None, targets = None, timestamp = None, utf8String = None, textAtom = None, incr = None, timestampProperty = None;
    int wakePipe[2] { -1, -1 };

    std::mutex lock;
    std::condition_variable settled;
    std::shared_ptr<const juce::String> offered, pendingText, served;
    juce::uint64 offeredGeneration = 0, pendingGeneration = 0, takenGeneration = 0;
    bool takenWith = false, holdsClipboard = false, holdsPrimary = false;
    Time ownedSince = CurrentTime;

    // The thread's own.
    std::vector<Transfer> transfers;

    JUCE_DECLARE_NON_COPYABLE (Server)
};

//==============================================================================
struct X11ClipboardOwner::Shared
{
    std::mutex lock;
    int numUses = 0;
    // Made at the first copy while a Use is held; a module unloaded with one still running
    // (its instances leaked by the host) stops the thread as its statics go.
    std::unique_ptr<Server> server;
};

X11ClipboardOwner::Shared& X11ClipboardOwner::shared()
{
    static Shared state;
    return state;
}

X11ClipboardOwner::Use::Use()
{
    auto& state = shared();
    std::lock_guard<std::mutex> hold (state.lock);

    if (state.numUses++ == 0)
    {
        juce::textEditorClipboardHooks.copyText = &X11ClipboardOwner::copyText;
        juce::textEditorClipboardHooks.getOwnText = &X11ClipboardOwner::getOwnText;
    }
}

X11ClipboardOwner::Use::~Use()
{
    auto& state = shared();
    std::unique_ptr<Server> last;

    {
        std::lock_guard<std::mutex> hold (state.lock);

        if (--state.numUses > 0)
            return;

        juce::textEditorClipboardHooks = {};
        last = std::move (state.server);
    }

    // Joins the thread, which gives up what it still holds, outside the lock.
    last.reset();
}

bool X11ClipboardOwner::copyText (const juce::String& text)
{
    auto& state = shared();
    std::lock_guard<std::mutex> hold (state.lock);

    if (state.numUses == 0)
        return false;

    if (state.server == nullptr)
    {
        auto server = std::make_unique<Server>();

        if (! server->isOpen())
            return false;

        state.server = std::move (server);
    }

    return state.server->offer (text);
}

bool X11ClipboardOwner::getOwnText (juce::String& text)
{
    auto& state = shared();
    std::lock_guard<std::mutex> hold (state.lock);
    return state.server != nullptr && state.server->getOwnText (text);
}

unsigned long X11ClipboardOwner::getWindow()
{
    auto& state = shared();
    std::lock_guard<std::mutex> hold (state.lock);
    return state.server != nullptr ? (unsigned long) state.server->getWindow() : 0;
}

} // namespace tovrin::ui
