#include "ui/X11ClipboardOwner.h"

#include "ui/DisplayConnectionLoss.h"
#include "ui/XcbConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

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
/** The connection, the window and the thread that answers on them. The connection is an XCB
    one: when the display goes, the thread tells DisplayConnectionLoss and ends, where the X
    library would end the process from this thread.
*/
class X11ClipboardOwner::Server final : private juce::Thread
{
public:
    Server()
        : juce::Thread (serverThreadName)
    {
        if (::pipe2 (wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
            wakePipe[0] = wakePipe[1] = -1;

        if (! x.isOpen() || wakePipe[0] < 0)
            return;

        window = x.createWindow (XCB_EVENT_MASK_PROPERTY_CHANGE);
        clipboard = x.internAtom ("CLIPBOARD");
        targets = x.internAtom ("TARGETS");
        timestamp = x.internAtom ("TIMESTAMP");
        utf8String = x.internAtom ("UTF8_STRING");
        textAtom = x.internAtom ("TEXT");
        incr = x.internAtom ("INCR");
        timestampProperty = x.internAtom ("NUVEL_CLIPBOARD_TIME");
        piece = pieceBytesFor (xcb_get_maximum_request_length (x.get()));

        if (x.flush() && window != XCB_WINDOW_NONE)
            startThread();
    }

    ~Server() override
    {
        // The thread never ends the process, so it is never the one tearing this down; the
        // check only keeps a thread from waiting for itself whatever happens. The window goes
        // with the connection: nothing is written to a server that may have gone.
        if (isThreadRunning() && juce::Thread::getCurrentThreadId() != getThreadId())
        {
            signalThreadShouldExit();
            wake();
            stopThread (-1);
        }

        for (auto fd : wakePipe)
            if (fd >= 0)
                ::close (fd);
    }

    [[nodiscard]] bool isOpen() const noexcept { return isThreadRunning(); }
    [[nodiscard]] xcb_window_t getWindow() const noexcept { return window; }

    /** Hands the text to the thread, and waits until it holds the selections with it. */
    bool offer (const juce::String& text)
    {
        std::unique_lock<std::mutex> hold (lock);

        if (broken)
            return false;

        offered = std::make_shared<const juce::String> (text);
        const auto generation = ++offeredGeneration;
        wake();

        // The thread answers at once; the bound only keeps a server that hangs from hanging the caller.
        if (! settled.wait_for (hold, std::chrono::seconds (10), [&] { return takenGeneration >= generation || broken; }))
            return false;

        return takenWith && ! broken;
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
        xcb_window_t requestor = XCB_WINDOW_NONE;
        xcb_atom_t property = XCB_ATOM_NONE;
        xcb_atom_t type = XCB_ATOM_NONE;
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
        XcbConnection::blockBrokenPipeSignalOnThisThread();

        while (! threadShouldExit() && x.isOpen())
        {
            takeOfferedText();

            while (auto event = x.nextEvent())
                handle (*event);

            dropStalledTransfers();

            if (! x.flush())
                break;

            x.waitForInput (1000, wakePipe[0]);

            char drained[64];

            while (::read (wakePipe[0], drained, sizeof (drained)) > 0)
            {
            }
        }

        if (x.isOpen())
        {
            giveUpSelections();
            return;
        }

        // The display is gone (and told): nothing is held any more, and a copy waiting for
        // the selections hears so now.
        std::lock_guard<std::mutex> hold (lock);
        broken = true;
        holdsClipboard = holdsPrimary = false;
        served = nullptr;
        settled.notify_all();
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
        xcb_change_property (x.get(), XCB_PROP_MODE_APPEND, window, timestampProperty, XCB_ATOM_INTEGER, 32, 0, nullptr);
    }

    void handle (const xcb_generic_event_t& event)
    {
        switch (event.response_type & 0x7f)
        {
            case XCB_PROPERTY_NOTIFY:
            {
                const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&> (event);

                if (notify.window == window && notify.atom == timestampProperty)
                    takeSelections (notify.time);
                else if (notify.state == XCB_PROPERTY_DELETE)
                    sendNextPiece (notify.window, notify.atom);

                break;
            }

            case XCB_SELECTION_CLEAR:
                handleSelectionClear (reinterpret_cast<const xcb_selection_clear_event_t&> (event));
                break;

            case XCB_SELECTION_REQUEST:
                answer (reinterpret_cast<const xcb_selection_request_event_t&> (event));
                break;

            default:
                break;
        }
    }

    [[nodiscard]] xcb_window_t ownerOf (xcb_atom_t selection)
    {
        auto* reply = xcb_get_selection_owner_reply (x.get(), xcb_get_selection_owner (x.get(), selection), nullptr);
        const auto owner = reply != nullptr ? reply->owner : (xcb_window_t) XCB_WINDOW_NONE;
        std::free (reply);
        return owner;
    }

    void takeSelections (xcb_timestamp_t time)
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

        xcb_set_selection_owner (x.get(), window, clipboard, time);
        xcb_set_selection_owner (x.get(), window, XCB_ATOM_PRIMARY, time);
        const auto clipboardTaken = ownerOf (clipboard) == window;
        const auto primaryTaken = ownerOf (XCB_ATOM_PRIMARY) == window;

        std::lock_guard<std::mutex> hold (lock);
        ownedSince = time;
        holdsClipboard = clipboardTaken;
        holdsPrimary = primaryTaken;
        served = clipboardTaken || primaryTaken ? text : nullptr;
        takenWith = clipboardTaken;
        takenGeneration = generation;
        settled.notify_all();
    }

    void handleSelectionClear (const xcb_selection_clear_event_t& clear)
    {
        std::lock_guard<std::mutex> hold (lock);

        // A clear from before the last take belongs to a text given up already.
        if (clear.time != XCB_CURRENT_TIME && clear.time < ownedSince)
            return;

        if (clear.selection == clipboard)
            holdsClipboard = false;
        else if (clear.selection == XCB_ATOM_PRIMARY)
            holdsPrimary = false;

        if (! holdsClipboard && ! holdsPrimary)
            served = nullptr;
    }

    void answer (const xcb_selection_request_event_t& request)
    {
        // Requestors from before ICCCM 2 name no property: the target is the property then.
        const auto property = request.property != XCB_ATOM_NONE ? request.property : request.target;
        xcb_atom_t answeredIn = XCB_ATOM_NONE;

        if (const auto text = textServedFor (request.selection); text != nullptr && request.owner == window)
        {
            if (request.target == targets)
            {
                const uint32_t offeredTargets[] { targets, timestamp, utf8String, XCB_ATOM_STRING, textAtom };
                xcb_change_property (x.get(), XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                     (uint32_t) std::size (offeredTargets), offeredTargets);
                answeredIn = property;
            }
            else if (request.target == timestamp)
            {
                const uint32_t time = ownedSince;
                xcb_change_property (x.get(), XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &time);
                answeredIn = property;
            }
            else if (request.target == utf8String || request.target == XCB_ATOM_STRING || request.target == textAtom)
            {
                // TEXT leaves the form to the owner: STRING where it holds the text, UTF-8 otherwise.
                const auto asLatin1 = request.target == XCB_ATOM_STRING || (request.target == textAtom && isLatin1 (*text));
                const auto type = asLatin1 ? (xcb_atom_t) XCB_ATOM_STRING : utf8String;
                auto bytes = std::make_shared<const std::string> (asLatin1 ? toLatin1 (*text) : text->toStdString());
                send (request.requestor, property, type, std::move (bytes));
                answeredIn = property;
            }
        }

        // Every event goes as 32 bytes.
        char reply[32] {};
        auto& notify = *reinterpret_cast<xcb_selection_notify_event_t*> (reply);
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = answeredIn;
        xcb_send_event (x.get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reply);
    }

    std::shared_ptr<const juce::String> textServedFor (xcb_atom_t selection)
    {
        std::lock_guard<std::mutex> hold (lock);

        if ((selection == clipboard && holdsClipboard) || (selection == XCB_ATOM_PRIMARY && holdsPrimary))
            return served;

        return nullptr;
    }

    void send (xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, std::shared_ptr<const std::string> bytes)
    {
        // A requestor that asks again in the same property has given up the transfer going
        // there: its deletions from now on ask for the new one's pieces.
        const auto replaced = std::find_if (transfers.begin(), transfers.end(),
                                            [&] (const Transfer& t) { return t.requestor == requestor && t.property == property; });
        const auto hadOne = replaced != transfers.end();

        if (hadOne)
            transfers.erase (replaced);

        if (bytes->size() <= piece)
        {
            xcb_change_property (x.get(), XCB_PROP_MODE_REPLACE, requestor, property, type, 8, (uint32_t) bytes->size(), bytes->data());

            if (hadOne)
                stopWatching (requestor);

            return;
        }

        // INCR: the size, a lower bound, and then a piece each time the requestor deletes the
        // property, closing with an empty one. The deletions come as events on its window.
        const uint32_t watched = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes (x.get(), requestor, XCB_CW_EVENT_MASK, &watched);
        const auto announced = (uint32_t) std::min (bytes->size(), (size_t) 0xffffffffu);
        xcb_change_property (x.get(), XCB_PROP_MODE_REPLACE, requestor, property, incr, 32, 1, &announced);
        transfers.push_back ({ requestor, property, type, std::move (bytes), 0, juce::Time::getMillisecondCounterHiRes() });
    }

    void sendNextPiece (xcb_window_t requestor, xcb_atom_t property)
    {
        for (auto t = transfers.begin(); t != transfers.end(); ++t)
        {
            if (t->requestor != requestor || t->property != property)
                continue;

            const auto size = std::min (piece, t->bytes->size() - t->sent);
            xcb_change_property (x.get(), XCB_PROP_MODE_REPLACE, requestor, property, t->type, 8, (uint32_t) size, t->bytes->data() + t->sent);
            t->sent += size;
            t->lastActivityMs = juce::Time::getMillisecondCounterHiRes();

            if (size == 0)
            {
                transfers.erase (t);
                stopWatching (requestor);
            }

            return;
        }
    }

    /** Takes our events off a requestor's window once no transfer goes there. */
    void stopWatching (xcb_window_t requestor)
    {
        if (std::none_of (transfers.begin(), transfers.end(), [requestor] (const Transfer& t) { return t.requestor == requestor; }))
        {
            const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes (x.get(), requestor, XCB_CW_EVENT_MASK, &none);
        }
    }

    /** A requestor that stopped taking pieces (it gave up, or its window is gone). */
    void dropStalledTransfers()
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        for (auto t = transfers.begin(); t != transfers.end();)
        {
            if (now - t->lastActivityMs > stalledTransferMs)
            {
                const auto requestor = t->requestor;
                transfers.erase (t);
                stopWatching (requestor);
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
        for (const auto selection : { clipboard, (xcb_atom_t) XCB_ATOM_PRIMARY })
            if (ownerOf (selection) == window)
                xcb_set_selection_owner (x.get(), XCB_WINDOW_NONE, selection, XCB_CURRENT_TIME);

        // A round trip: the server has taken every request once it answers.
        std::free (xcb_get_input_focus_reply (x.get(), xcb_get_input_focus (x.get()), nullptr));
    }

    static constexpr double stalledTransferMs = 30000.0;

    XcbConnection x;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE, targets = XCB_ATOM_NONE, timestamp = XCB_ATOM_NONE, utf8String = XCB_ATOM_NONE,
               textAtom = XCB_ATOM_NONE, incr = XCB_ATOM_NONE, timestampProperty = XCB_ATOM_NONE;
    size_t piece = pieceBytes;
    int wakePipe[2] { -1, -1 };

    std::mutex lock;
    std::condition_variable settled;
    std::shared_ptr<const juce::String> offered, pendingText, served;
    juce::uint64 offeredGeneration = 0, pendingGeneration = 0, takenGeneration = 0;
    bool takenWith = false, holdsClipboard = false, holdsPrimary = false, broken = false;
    xcb_timestamp_t ownedSince = XCB_CURRENT_TIME;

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

    // Once the display has gone no new connection is opened; the framework's copy says the rest.
    if (state.server == nullptr && ! DisplayConnectionLoss::hasHappened())
    {
        auto server = std::make_unique<Server>();

        if (! server->isOpen())
            return false;

        state.server = std::move (server);
    }

    return state.server != nullptr && state.server->offer (text);
}

size_t X11ClipboardOwner::pieceBytesFor (juce::uint64 maximumRequestUnits)
{
    return std::min (pieceBytes, XcbConnection::maximumPropertyBytesFor (maximumRequestUnits));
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
