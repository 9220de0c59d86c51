#include "ui/X11ClipboardReader.h"

#include "engine/system/Utf8Text.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <poll.h>

#include <cmath>

// After every framework header: Xlib defines macros (None, True, Bool...) that clash with them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace juce
{
// The framework's window that owns the clipboard for this program (juce_linux_XWindowSystem.cpp).
extern ::Window juce_messageWindowHandle;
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
    /** A connection and a window of our own, which the owner hands the text to. */
    class Requestor final
    {
    public:
        Requestor()
            : display (XOpenDisplay (nullptr))
        {
            if (display == nullptr)
                return;

            window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
            XSelectInput (display, window, PropertyChangeMask);
            property = XInternAtom (display, "NUVEL_CLIPBOARD", False);
            utf8String = XInternAtom (display, "UTF8_STRING", False);
            incr = XInternAtom (display, "INCR", False);
            clipboard = XInternAtom (display, "CLIPBOARD", False);
        }

        ~Requestor()
        {
            if (display != nullptr)
            {
                XDestroyWindow (display, window);
                XCloseDisplay (display);
            }
        }

        [[nodiscard]] bool isOpen() const noexcept { return display != nullptr; }

        /** The selection's text in the target's form; `refused` where the owner has none in it. */
        Reading transfer (Atom selection, Atom target, juce::int64 maximumBytes, int silenceMs, bool& refused)
        {
            refused = false;
            XDeleteProperty (display, window, property);
            XConvertSelection (display, selection, target, property, window, CurrentTime);
            XFlush (display);

            XEvent event;

            if (! waitFor (event, silenceMs, [] (const XEvent& e) { return e.type == SelectionNotify; }))
                return failedBecause ("the program that holds the clipboard did not answer");

            if (event.xselection.property == None)
            {
                refused = true;
                return {};
            }

            auto size = measure();

            if (size.type == incr)
                return transferInPieces (read().announcedSize(), maximumBytes, silenceMs);

            if ((juce::int64) size.bytesLeft > maximumBytes)
                return tooLarge ((juce::int64) size.bytesLeft);

            const auto whole = read();
            return decodeProperty (whole);
        }

        Display* const display;
        ::Window window = 0;
        Atom property = None, utf8String = None, incr = None, clipboard = None;

    private:
        struct Property
        {
            Atom type = None;
            int format = 0;
            unsigned long bytesLeft = 0;
            juce::MemoryBlock data;

            /** What an INCR property announces: a lower bound of the text's size. */
            [[nodiscard]] juce::int64 announcedSize() const
            {
                if (format != 32 || data.getSize() < sizeof (long))
                    return 0;

                long value = 0;
                data.copyTo (&value, 0, sizeof (value));
                return (juce::int64) value;
            }
        };

        /** The property's type and size, leaving it in place. */
        Property measure()
        {
            Property p;
            unsigned long numItems = 0;
            unsigned char* bytes = nullptr;

            if (XGetWindowProperty (display, window, property, 0, 0, False, AnyPropertyType, &p.type, &p.format, &numItems, &p.bytesLeft, &bytes) != Success)
                p = {};

            if (bytes != nullptr)
                XFree (bytes);

            return p;
        }

        /** The whole property, deleted once read (deleting a piece asks INCR's owner for the next). */
        Property read()
        {
            const auto size = measure();
            Property p;
            unsigned long numItems = 0;
            unsigned char* bytes = nullptr;

            if (XGetWindowProperty (display, window, property, 0, (long) ((size.bytesLeft + 3) / 4), True, AnyPropertyType, &p.type, &p.format,
                                    &numItems, &p.bytesLeft, &bytes) != Success)
                return {};

            // Xlib hands 16- and 32-bit items over as shorts and longs.
            const auto itemSize = p.format == 8 ? 1 : (p.format == 16 ? sizeof (short) : (p.format == 32 ? sizeof (long) : 0));

            if (bytes != nullptr)
            {
                p.data.append (bytes, numItems * itemSize);
                XFree (bytes);
            }

            return p;
        }

        Reading decodeProperty (const Property& p) const
        {
            if (p.format != 8 || (p.type != utf8String && p.type != XA_STRING))
                return p.data.isEmpty() ? Reading() : failedBecause ("the program that holds the clipboard sent something other than text");

            return X11ClipboardReader::decode (p.data.getData(), p.data.getSize(), p.type == utf8String);
        }

        Reading transferInPieces (juce::int64 announced, juce::int64 maximumBytes, int silenceMs)
        {
            if (announced > maximumBytes)
                return tooLarge (announced);

            // The INCR property is gone (read() deleted it), which asks for the first piece; each
            // piece is deleted once read, and an empty one ends the text.
            XFlush (display);
            juce::MemoryBlock text;
            Property first;
            XEvent event;

            for (;;)
            {
                if (! waitFor (event, silenceMs, [this] (const XEvent& e) {
                        return e.type == PropertyNotify && e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
                    }))
                    return failedBecause ("the program that holds the clipboard stopped sending its text");

                if (const auto size = measure(); (juce::int64) (text.getSize() + size.bytesLeft) > maximumBytes)
                    return tooLarge ((juce::int64) (text.getSize() + size.bytesLeft));

                auto piece = read();

                if (piece.data.isEmpty())
                    break;

                if (first.type == None)
                {
                    first.type = piece.type;
                    first.format = piece.format;
                }

                text.append (piece.data.getData(), piece.data.getSize());
                XFlush (display);
            }

            first.data = std::move (text);
            return decodeProperty (first);
        }

        /** The next event on our window that matches, waiting at most silenceMs for it. */
        template <typename Match>
        bool waitFor (XEvent& event, int silenceMs, Match matches)
        {
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + silenceMs;

            for (;;)
            {
                while (XPending (display) > 0)
                {
                    XNextEvent (display, &event);

                    if (event.xany.window == window && matches (event))
                        return true;
                }

                const auto left = deadline - juce::Time::getMillisecondCounterHiRes();

                if (left <= 0.0)
                    return false;

                pollfd connection { ConnectionNumber (display), POLLIN, 0 };
                ::poll (&connection, 1, (int) std::ceil (left));
            }
        }

        JUCE_DECLARE_NON_COPYABLE (Requestor)
    };
} // namespace

//==============================================================================
X11ClipboardReader::Reading X11ClipboardReader::read (juce::int64 maximumBytes, int silenceMs)
{
    Requestor requestor;

    if (! requestor.isOpen())
        return failedBecause ("there is no X display to read it from");

    for (const auto selection : { requestor.clipboard, (Atom) XA_PRIMARY })
    {
        const auto owner = XGetSelectionOwner (requestor.display, selection);

        if (owner == None)
            continue;

        if (owner == juce::juce_messageWindowHandle)
        {
            // This program's own copy, which the framework keeps as text (and falls back to
            // PRIMARY for itself where it is empty).
            const auto own = juce::SystemClipboard::getTextFromClipboard();
            const auto* raw = own.toRawUTF8();
            const auto numBytes = std::strlen (raw);

            if ((juce::int64) numBytes > maximumBytes)
                return tooLarge ((juce::int64) numBytes);

            return decode (raw, numBytes, true);
        }

        bool refused = false;
        auto reading = requestor.transfer (selection, requestor.utf8String, maximumBytes, silenceMs, refused);

        if (refused)
            reading = requestor.transfer (selection, XA_STRING, maximumBytes, silenceMs, refused);

        if (! refused && reading.outcome != Reading::Outcome::nothing)
            return reading;
    }

    return {};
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
