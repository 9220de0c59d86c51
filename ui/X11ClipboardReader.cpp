#include "ui/X11ClipboardReader.h"

#include "engine/system/ThreadPoolEnd.h"
#include "engine/system/Utf8Text.h"
#include "ui/DisplayConnectionLoss.h"
#include "ui/X11ClipboardOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/XcbConnection.h"

#include <cmath>
#include <utility>

namespace juce
{
// The framework's window that owns the clipboard for this program (juce_linux_XWindowSystem.cpp).
extern unsigned long juce_messageWindowHandle;
} // namespace juce

namespace tovrin::ui
{
namespace
{
    using Reading = X11ClipboardReader::Reading;

    Reading failedBecause (const juce::String& problem)
    {
        Reading reading;
        reading.outcome = Reading::Outcome::failed;
        reading.problem = problem;
        return reading;
    }

    Reading tooLarge (juce::int64 bytes)
    {
        Reading reading;
        reading.outcome = Reading::Outcome::tooLarge;
        reading.bytes = bytes;
        return reading;
    }

    //==============================================================================
    /** A connection and a window of our own, which the owner hands the text to. Used on the
        reading thread only: waiting here never holds up the message thread, from which the
        owner may be answering. The connection is an XCB one, which ends nothing when the
        display goes: the read says so instead.
    */
    class Requestor final
    {
    public:
        Requestor (int silenceMsToAllow, std::function<bool()> shouldStopWaiting)
            : silenceMs (silenceMsToAllow)
            , shouldStop (std::move (shouldStopWaiting))
        {
            if (! x.isOpen())
                return;

            window = x.createWindow (XCB_EVENT_MASK_PROPERTY_CHANGE);
            property = x.internAtom ("NUVEL_CLIPBOARD");
            utf8String = x.internAtom ("UTF8_STRING");
            incr = x.internAtom ("INCR");
            clipboard = x.internAtom ("CLIPBOARD");
        }

        [[nodiscard]] bool isOpen() { return x.isOpen() && window != XCB_WINDOW_NONE; }

        /** The window that owns the selection; XCB_WINDOW_NONE for none. */
        [[nodiscard]] xcb_window_t ownerOf (xcb_atom_t selection)
        {
            auto* reply = xcb_get_selection_owner_reply (x.get(), xcb_get_selection_owner (x.get(), selection), nullptr);
            const auto owner = reply != nullptr ? reply->owner : (xcb_window_t) XCB_WINDOW_NONE;
            std::free (reply);
            return owner;
        }

        /** The selection's text in the target's form, from its owner (the window that owns it);
            `refused` where the owner has none in it.
        */
        Reading transfer (xcb_atom_t selection, xcb_window_t owner, xcb_atom_t target, juce::int64 maximumBytes, bool& refused)
        {
            refused = false;
            xcb_delete_property (x.get(), window, property);
            xcb_convert_selection (x.get(), window, selection, target, property, XCB_CURRENT_TIME);
            x.flush();

            xcb_atom_t answeredIn = XCB_ATOM_NONE;

            const auto answer = waitFor (owner, [&] (const xcb_generic_event_t& e) {
                if ((e.response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                    return false;

                const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&> (e);

                if (notify.requestor != window)
                    return false;

                answeredIn = notify.property;
                return true;
            });

            if (answer == Wait::ownerGone)
                return failedBecause ("the program that held the clipboard went away without answering");

            if (answer != Wait::arrived)
                return silence ("the program that holds the clipboard did not answer");

            if (answeredIn == XCB_ATOM_NONE)
            {
                refused = true;
                return {};
            }

            const auto size = measure();

            if (size.type == incr)
                return transferInPieces (owner, read().announcedSize(), maximumBytes);

            if ((juce::int64) size.bytesLeft > maximumBytes)
            {
                // Deleting it tells the owner the transfer is over.
                xcb_delete_property (x.get(), window, property);
                x.flush();
                return tooLarge ((juce::int64) size.bytesLeft);
            }

            const auto whole = read();
            return decodeProperty (whole);
        }

        xcb_atom_t utf8String = XCB_ATOM_NONE, clipboard = XCB_ATOM_NONE;

    private:
        XcbConnection x;
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_atom_t property = XCB_ATOM_NONE, incr = XCB_ATOM_NONE;
        const int silenceMs;
        const std::function<bool()> shouldStop;

        struct Property
        {
            xcb_atom_t type = XCB_ATOM_NONE;
            int format = 0;
            juce::uint64 bytesLeft = 0;
            juce::MemoryBlock data;

            /** What an INCR property announces: a lower bound of the text's size. */
            [[nodiscard]] juce::int64 announcedSize() const
            {
                if (format != 32 || data.getSize() < sizeof (uint32_t))
                    return 0;

                uint32_t value = 0;
                data.copyTo (&value, 0, sizeof (value));
                return (juce::int64) value;
            }
        };

        /** Where nothing came: the owner fell silent, or the display went. */
        Reading silence (const juce::String& problem)
        {
            return failedBecause (x.isOpen() ? problem : "the connection to the display ended");
        }

        /** The property's type and size, leaving it in place. */
        Property measure()
        {
            Property p;
            auto* reply = xcb_get_property_reply (x.get(), xcb_get_property (x.get(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);

            if (reply != nullptr)
            {
                p.type = reply->type;
                p.format = reply->format;
                p.bytesLeft = reply->bytes_after;
            }

            std::free (reply);
            return p;
        }

        /** The whole property, deleted once read (deleting a piece asks INCR's owner for the next). */
        Property read()
        {
            const auto size = measure();
            Property p;
            auto* reply = xcb_get_property_reply (x.get(),
                                                  xcb_get_property (x.get(), 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                                                    (uint32_t) std::min<juce::uint64> ((size.bytesLeft + 3) / 4, 0xffffffffu)),
                                                  nullptr);

            if (reply == nullptr)
                return p;

            p.type = reply->type;
            p.format = reply->format;
            p.bytesLeft = reply->bytes_after;

            // XCB hands 16- and 32-bit items over as they went over the wire.
            if (const auto length = xcb_get_property_value_length (reply); length > 0)
                p.data.append (xcb_get_property_value (reply), (size_t) length);

            std::free (reply);
            return p;
        }

        Reading decodeProperty (const Property& p) const
        {
            if (p.format != 8 || (p.type != utf8String && p.type != XCB_ATOM_STRING))
                return p.data.isEmpty() ? Reading() : failedBecause ("the program that holds the clipboard sent something other than text");

            return X11ClipboardReader::decode (p.data.getData(), p.data.getSize(), p.type == utf8String);
        }

        Reading transferInPieces (xcb_window_t owner, juce::int64 announced, juce::int64 maximumBytes)
        {
            // The INCR property is gone (read() deleted it), which asks for the first piece; each
            // piece is deleted once read, and an empty one ends the text. A text over the bound
            // is still taken to its end, its pieces dropped: an owner that is left in the middle
            // of a transfer keeps waiting for the rest.
            x.flush();
            auto refused = announced > maximumBytes;
            juce::int64 received = 0;
            juce::MemoryBlock text;
            Property first;

            for (;;)
            {
                const auto next = waitFor (owner, [this] (const xcb_generic_event_t& e) {
                    if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                        return false;

                    const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&> (e);
                    return notify.window == window && notify.atom == property && notify.state == XCB_PROPERTY_NEW_VALUE;
                });

                if (next != Wait::arrived)
                {
                    if (refused && x.isOpen())
                        return tooLarge (juce::jmax (announced, received));

                    if (next == Wait::ownerGone)
                        return failedBecause ("the program that held the clipboard went away before it sent all of its text");

                    return silence ("the program that holds the clipboard stopped sending its text");
                }

                auto piece = read();
                x.flush();

                if (piece.data.isEmpty())
                    break;

                received += (juce::int64) piece.data.getSize();

                if (refused)
                    continue;

                if (received > maximumBytes)
                {
                    refused = true;
                    text.reset();
                    continue;
                }

                if (first.type == XCB_ATOM_NONE)
                {
                    first.type = piece.type;
                    first.format = piece.format;
                }

                text.append (piece.data.getData(), piece.data.getSize());
            }

            if (refused)
                return tooLarge (juce::jmax (announced, received));

            first.data = std::move (text);
            return decodeProperty (first);
        }

        enum class Wait
        {
            arrived,   ///< the event came
            silent,    ///< the owner was silent for silenceMs
            ownerGone, ///< the owner's window went (its program ended) before the event came
            stopped    ///< the reader is shut down, or the display went
        };

        /** Waits for the next event that matches, for as long as the owner is silent for less
            than silenceMs and its window is there.

            Silence is counted only in the time this thread was awake to see it: where the
            machine keeps this thread waiting for its turn (beyond the slice it asked to sleep),
            the owner, another program or a thread of this one, waits for its turn too, and
            what it has not sent yet is no sign that it will never send it. An owner whose
            program ended is found out soon, by its window being gone.
        */
        template <typename Match>
        Wait waitFor (xcb_window_t owner, Match matches)
        {
            double silent = 0.0, sinceOwnerLooked = 0.0;

            const auto arrivedAlready = [&] {
                while (auto event = x.nextEvent())
                    if (matches (*event))
                        return true;

                return false;
            };

            for (;;)
            {
                if (arrivedAlready())
                    return Wait::arrived;

                if (shouldStop() || ! x.isOpen())
                    return Wait::stopped;

                if (silent >= (double) silenceMs)
                    return Wait::silent;

                if (sinceOwnerLooked >= ownerLookMs)
                {
                    sinceOwnerLooked = 0.0;

                    // The answer may have come just before the window went: it is read first.
                    if (! windowExists (owner))
                        return arrivedAlready() ? Wait::arrived : (x.isOpen() ? Wait::ownerGone : Wait::stopped);
                }

                // In slices, so that a reader that is shut down stops soon.
                const auto slice = juce::jlimit (1, 50, (int) std::ceil ((double) silenceMs - silent));
                const auto before = juce::Time::getMillisecondCounterHiRes();
                x.waitForInput (slice);
                const auto awake = juce::jmin (juce::Time::getMillisecondCounterHiRes() - before, (double) slice);
                silent += awake;
                sinceOwnerLooked += awake;
            }
        }

        /** Whether the window is still there; true also where the server could not say. */
        bool windowExists (xcb_window_t other)
        {
            if (other == XCB_WINDOW_NONE)
                return true;

            xcb_generic_error_t* error = nullptr;
            auto* reply = xcb_get_window_attributes_reply (x.get(), xcb_get_window_attributes (x.get(), other), &error);
            const auto gone = reply == nullptr && error != nullptr && error->error_code == XCB_WINDOW;
            std::free (reply);
            std::free (error);
            return ! gone;
        }

        /** How often a silent owner's window is looked for. */
        static constexpr double ownerLookMs = 250.0;

        JUCE_DECLARE_NON_COPYABLE (Requestor)
    };

    //==============================================================================
    /** The threads that read: reads run side by side, so a silent owner holds up no later
        paste. Deleted with the framework's other singletons, stopping what still waits. */
    class ReadingThreads final : public juce::DeletedAtShutdown
    {
    public:
        ReadingThreads() = default;

        ~ReadingThreads() override
        {
            pool.removeAllJobs (true, 10000);
            ThreadPoolEnd::stopThreads (pool);
            clearSingletonInstance();
        }

        juce::ThreadPool pool { 4 };

        JUCE_DECLARE_SINGLETON (ReadingThreads, false)
        JUCE_DECLARE_NON_COPYABLE (ReadingThreads)
    };

    JUCE_IMPLEMENT_SINGLETON (ReadingThreads)
} // namespace

//==============================================================================
/** What a pending read and its reading thread share. The callback is touched on the message
    thread only. */
struct X11ClipboardReader::PendingRead::Shared
{
    std::function<void (const Reading&)> whenRead;
    juce::int64 maximumBytes = 0;
    int silenceMs = 0;
    /** The framework's window, which holds the clipboard when this program copied. */
    unsigned long frameworkWindow = 0;

    /** Hands the reading to the message thread, unless the read was abandoned by then. */
    static void deliver (std::shared_ptr<Shared> shared, std::function<Reading()> reading)
    {
        juce::MessageManager::callAsync ([shared = std::move (shared), reading = std::move (reading)] {
            if (auto whenRead = std::exchange (shared->whenRead, nullptr))
                whenRead (reading());
        });
    }
};

namespace
{
    using Shared = X11ClipboardReader::PendingRead::Shared;

    /** A text this program holds itself, as a reading. */
    Reading ownCopy (const juce::String& own, juce::int64 maximumBytes)
    {
        const auto* raw = own.toRawUTF8();
        const auto numBytes = std::strlen (raw);

        if ((juce::int64) numBytes > maximumBytes)
            return tooLarge ((juce::int64) numBytes);

        return X11ClipboardReader::decode (raw, numBytes, true);
    }

    /** This program's own copy, which the framework keeps as text (and falls back to PRIMARY
        for itself where it is empty). Message thread only. */
    Reading frameworksOwnCopy (juce::int64 maximumBytes)
    {
        return ownCopy (juce::SystemClipboard::getTextFromClipboard(), maximumBytes);
    }

    class ReadingJob final : public juce::ThreadPoolJob
    {
    public:
        explicit ReadingJob (std::shared_ptr<Shared> sharedState)
            : juce::ThreadPoolJob ("X11ClipboardReader")
            , shared (std::move (sharedState))
        {
        }

        JobStatus runJob() override
        {
            XcbConnection::blockBrokenPipeSignalOnThisThread();
            const auto maximumBytes = shared->maximumBytes;
            Requestor requestor (shared->silenceMs, [this] { return shouldExit(); });

            if (! requestor.isOpen())
                return deliver (failedBecause (DisplayConnectionLoss::hasHappened() ? "the connection to the display ended"
                                                                                     : "there is no X display to read it from"));

            for (const auto selection : { requestor.clipboard, (xcb_atom_t) XCB_ATOM_PRIMARY })
            {
                const auto owner = requestor.ownerOf (selection);

                if (owner == XCB_WINDOW_NONE)
                    continue;

                if (owner == shared->frameworkWindow)
                {
                    // The framework answers the X server for it on the message thread; it
                    // keeps the text itself, so it is taken from there without asking.
                    Shared::deliver (shared, [maximumBytes] { return frameworksOwnCopy (maximumBytes); });
                    return jobHasFinished;
                }

                // The program's own clipboard thread holds the text too: asking it over the
                // server would wait on a thread that a loaded machine may keep from running.
                if (owner == (xcb_window_t) X11ClipboardOwner::getWindow())
                    if (juce::String own; X11ClipboardOwner::getOwnText (own))
                        return deliver (ownCopy (own, maximumBytes));

                bool refused = false;
                auto reading = requestor.transfer (selection, owner, requestor.utf8String, maximumBytes, refused);

                if (refused)
                    reading = requestor.transfer (selection, owner, XCB_ATOM_STRING, maximumBytes, refused);

                if (! refused && reading.outcome != Reading::Outcome::nothing)
                    return deliver (std::move (reading));
            }

            return deliver ({});
        }

    private:
        JobStatus deliver (Reading reading)
        {
            Shared::deliver (shared, [reading = std::move (reading)] { return reading; });
            return jobHasFinished;
        }

        const std::shared_ptr<Shared> shared;

        JUCE_DECLARE_NON_COPYABLE (ReadingJob)
    };
} // namespace

//==============================================================================
X11ClipboardReader::PendingRead::PendingRead (std::shared_ptr<Shared> sharedState)
    : shared (std::move (sharedState))
{
}

X11ClipboardReader::PendingRead::~PendingRead()
{
    // The thread goes on to the end of the transfer; only the answer goes nowhere.
    shared->whenRead = nullptr;
}

std::unique_ptr<X11ClipboardReader::PendingRead> X11ClipboardReader::startReading (juce::int64 maximumBytes,
                                                                                   std::function<void (const Reading&)> whenRead,
                                                                                   int silenceMs)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto shared = std::make_shared<PendingRead::Shared>();
    shared->whenRead = std::move (whenRead);
    shared->maximumBytes = maximumBytes;
    shared->silenceMs = silenceMs;
    shared->frameworkWindow = juce::juce_messageWindowHandle;

    ReadingThreads::getInstance()->pool.addJob (new ReadingJob (shared), true);
    return std::unique_ptr<PendingRead> (new PendingRead (std::move (shared)));
}

X11ClipboardReader::Reading X11ClipboardReader::decode (const void* data, size_t numBytes, bool isUtf8)
{
    Reading reading;
    reading.bytes = (juce::int64) numBytes;

    if (data == nullptr || numBytes == 0)
        return reading;

    if (isUtf8)
    {
        reading.repaired = ! Utf8Text::isValid (data, numBytes);
        reading.text = Utf8Text::fromBytes (data, numBytes);
    }
    else
    {
        // ISO Latin-1: every byte is the character of its own number.
        juce::MemoryOutputStream utf8 (numBytes * 2 + 1);

        for (size_t i = 0; i < numBytes; ++i)
        {
            const auto byte = static_cast<const juce::uint8*> (data)[i];

            if (byte == 0)
            {
                reading.repaired = true;
                utf8 << juce::String::charToString ((juce::juce_wchar) 0xfffd);
            }
            else if (byte < 0x80)
            {
                utf8.writeByte ((char) byte);
            }
            else
            {
                utf8.writeByte ((char) (0xc0 | (byte >> 6)));
                utf8.writeByte ((char) (0x80 | (byte & 0x3f)));
            }
        }

        reading.text = juce::String::fromUTF8 (static_cast<const char*> (utf8.getData()), (int) utf8.getDataSize());
    }

    reading.outcome = reading.text.isEmpty() ? Reading::Outcome::nothing : Reading::Outcome::text;
    return reading;
}

} // namespace tovrin::ui
