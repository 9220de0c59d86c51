#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tovrin::ui
{

//==============================================================================
/** Hands the program's copies to other programs on the X server, at once.

    The framework keeps a copy on its message window and answers requests for it when its
    message loop runs; inside a plug-in that loop is the host's GUI thread. A host that waits
    for the answer on that same thread (Qt waits up to 5 s, blocking) gets none in time, and the
    late answer arrives in a paste that has given up already. The owner answers from a thread
    of its own, over a connection and a window of its own, whatever the message thread does.

    The connection is an XCB one: when the display goes, the thread tells DisplayConnectionLoss
    and ends quietly, where the X library would end the whole process (in a plug-in, the host's)
    from this thread.

    It offers TARGETS, TIMESTAMP, UTF8_STRING, STRING (ISO Latin-1, '?' for characters outside
    it) and TEXT for CLIPBOARD and PRIMARY, which the framework's copy took too. A text of more
    than one piece (see pieceBytesFor) goes in INCR pieces, so there is no limit on its length. When
    another program takes a selection the owner lets it go; when both are gone, so is the text.

    One owner serves the whole process (or module: each loaded module has its own). It is made
    at the first copy while a Use is held, and shut down, giving up what it still holds, when the
    last Use goes. While a Use is held, every text editor's copy goes to it, and a paste in a text
    editor takes the owner's own text from it directly.
*/
class X11ClipboardOwner final
{
public:
    //==============================================================================
    /** Held by each plug-in instance (and the program's processor) for as long as the program's
        copies are to be served by the owner.
    */
    class Use final
    {
    public:
        Use();
        ~Use();

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Use)
    };

    //==============================================================================
    /** Takes CLIPBOARD and PRIMARY with this text, and returns once the owner holds them. False
        (and nothing taken) while no Use is held, or where there is no X display: the caller
        then copies through the framework, as before.
    */
    static bool copyText (const juce::String& text);

    /** The text copied last, while the owner still holds CLIPBOARD. */
    [[nodiscard]] static bool getOwnText (juce::String& text);

    /** The owner's window, 0 while no owner runs. A reader that finds this window owning a
        selection can take the text from getOwnText rather than over the X server.
    */
    [[nodiscard]] static unsigned long getWindow();

    /** The most bytes of text handed over in one property; longer texts go in INCR pieces of
        at most this size, as GTK hands them.
    */
    static constexpr size_t pieceBytes = 262144;

    /** The size of the pieces on a server whose largest request is maximumRequestUnits 4-byte
        units: pieceBytes, or less where a piece and its request's own fields would not fit one
        request (a server without BIG-REQUESTS takes at most 65,535 units).
    */
    [[nodiscard]] static size_t pieceBytesFor (juce::uint64 maximumRequestUnits);

    /** The name of the owner's thread, as ps, top and debuggers show it: the kernel keeps at
        most 15 characters, and refuses a longer name whole.
    */
    static constexpr const char* serverThreadName = "ClipboardOwner";

    X11ClipboardOwner() = delete;

private:
    class Server;
    struct Shared;

    static Shared& shared();

    JUCE_DECLARE_NON_COPYABLE (X11ClipboardOwner)
};

} // namespace tovrin::ui
