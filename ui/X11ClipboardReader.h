#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tovrin::ui
{

//==============================================================================
/** Reads the text on the X clipboard whole, without holding up the message thread.

    The framework's reader takes at most 400,000 bytes, gives up after 200 ms, and does not
    speak INCR, the protocol in which an owner (xclip, a browser) hands over a large text in
    pieces: a large paste came in cut, or not at all, without a word. This one asks the owner
    over a connection of its own, follows INCR, and either reads the text whole or says why
    not. Like the framework it reads CLIPBOARD, and PRIMARY when CLIPBOARD holds no text, and
    takes this program's own clipboard from the framework, or from X11ClipboardOwner, without
    asking the X server.

    The owner may answer only from this program's message thread: in a plug-in that is the
    host's GUI thread, and the host serves what it copied from there. So the request is made,
    and the answer waited for, on a thread of the reader's own; the reading comes back to the
    message thread. A transfer that is refused or abandoned is still taken to its end there
    (its pieces read and dropped), so the owner is not left waiting for a requestor that went
    away.
*/
class X11ClipboardReader final
{
public:
    struct Reading
    {
        enum class Outcome
        {
            text,     ///< text holds the clipboard's text, whole
            nothing,  ///< no text on the clipboard
            tooLarge, ///< more than maximumBytes; bytes says how many at least
            failed    ///< problem says why, for the user
        };

        Outcome outcome = Outcome::nothing;
        juce::String text;
        /** Bytes that were no UTF-8 text (or zero bytes) came in as U+FFFD. */
        bool repaired = false;
        juce::int64 bytes = 0;
        juce::String problem;
    };

    //==============================================================================
    /** A read under way. Destroying it abandons the read: its callback is not called. */
    class PendingRead final
    {
    public:
        ~PendingRead();

        struct Shared;

    private:
        friend class X11ClipboardReader;
        explicit PendingRead (std::shared_ptr<Shared> sharedState);

        std::shared_ptr<Shared> shared;

        JUCE_DECLARE_NON_COPYABLE (PendingRead)
    };

    /** Starts reading the clipboard's text, refusing more than maximumBytes before reading it;
        `whenRead` gets the reading on the message thread, unless the read was abandoned first.
        Message thread only; it returns at once.

        The owner is given `silenceMs` between two answers, counted only while the reading
        thread is awake to see them (a machine too loaded to run it keeps the owner waiting
        too); an owner whose window goes (its program ended) is given up on within about a
        quarter of a second. Every read that is not abandoned ends with a reading.
    */
    [[nodiscard]] static std::unique_ptr<PendingRead> startReading (juce::int64 maximumBytes, std::function<void (const Reading&)> whenRead,
                                                                    int silenceMs = defaultSilenceMs);

    /** How long an owner that is alive may stay silent between two answers by default: more
        than any owner that works takes on a loaded machine, little enough for a user to wait.
    */
    static constexpr int defaultSilenceMs = 10000;

    /** The bytes an owner sent as text: UTF8_STRING as UTF-8, STRING as ISO Latin-1, as the X
        conventions for selections have it. Malformed UTF-8 and zero bytes become U+FFFD and
        set `repaired`; what comes back is always valid UTF-8.
    */
    [[nodiscard]] static Reading decode (const void* data, size_t numBytes, bool isUtf8);

    X11ClipboardReader() = delete;
};

} // namespace tovrin::ui
