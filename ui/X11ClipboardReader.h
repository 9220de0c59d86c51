#pragma once

#include <juce_core/juce_core.h>

namespace tovrin::ui
{

//==============================================================================
/** Reads the text on the X clipboard whole.

    The framework's reader takes at most 400,000 bytes, gives up after 200 ms, and does not
    speak INCR, the protocol in which an owner (xclip, a browser) hands over a large text in
    pieces: a large paste came in cut, or not at all, without a word. This one asks the owner
    over a connection of its own, follows INCR, and either reads the text whole or says why
    not. Like the framework it reads CLIPBOARD, and PRIMARY when CLIPBOARD holds no text, and
    takes this program's own clipboard from the framework (the framework answers the X server
    for it on the message thread, which is the thread waiting here).

    Message thread only: it blocks while the owner answers, for at most `silenceMs` between
    two answers.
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

    /** Reads the clipboard's text, refusing more than maximumBytes before reading it. */
    [[nodiscard]] static Reading read (juce::int64 maximumBytes, int silenceMs = 1000);

    /** The bytes an owner sent as text: UTF8_STRING as UTF-8, STRING as ISO Latin-1, as the X
        conventions for selections have it. Malformed UTF-8 and zero bytes become U+FFFD and
        set `repaired`; what comes back is always valid UTF-8.
    */
    [[nodiscard]] static Reading decode (const void* data, size_t numBytes, bool isUtf8);

    X11ClipboardReader() = delete;
};

} // namespace tovrin::ui
