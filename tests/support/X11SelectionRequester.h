#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace nuvel::test
{
//==============================================================================
/** Another program asking for a selection the way Qt does: on a thread that is not the
    message thread, over a connection of its own, it asks and then waits for the answer
    synchronously, up to waitMs, doing nothing else meanwhile; it follows INCR as Qt does.
    The caller waits for it without running the message loop, as a host's GUI thread is
    blocked while Qt waits on it. Needs a display (prepareBareXServer first).
*/
struct X11SelectionRequester final
{
    struct Answer
    {
        /** A SelectionNotify came within waitMs. */
        bool answered = false;
        /** It named no property: the owner has nothing in that form. */
        bool refused = false;
        juce::String type;
        int format = 0;
        /** The property's bytes; 32-bit items as the 4 bytes each that went over the wire. */
        juce::MemoryBlock bytes;
        /** The pieces after an INCR announcement, the closing empty one included; 0 without INCR. */
        int incrPieces = 0;
        /** Milliseconds from the request to the SelectionNotify. */
        double answerMs = 0.0;

        [[nodiscard]] juce::String text() const;
        /** The names of the atoms of an ATOM answer (TARGETS). */
        [[nodiscard]] juce::StringArray atomNames() const;
    };

    /** Asks for `selection` ("CLIPBOARD", "PRIMARY") as `target` and waits, all on a thread of
        its own, while the calling thread waits for that thread without doing anything else.
    */
    static Answer askAndWait (const char* selection, const char* target, int waitMs = 5000);

    /** A requestor that keeps its window and its property from one request to the next, as a
        program's clipboard reader does, and that may leave a transfer in INCR pieces halfway.
        It asks and waits on the calling thread. Needs a display.
    */
    class Session final
    {
    public:
        Session();
        ~Session();

        /** Asks as askAndWait does; piecesToTake < 0 takes every piece, otherwise the requestor
            stops after that many, leaving the last one's property in place.
        */
        Answer ask (const char* selection, const char* target, int piecesToTake = -1, int waitMs = 5000);

    private:
        struct Connection;
        std::unique_ptr<Connection> connection;
    };

    /** The window that owns the selection now (0 for none), asked over a connection of its own. */
    static unsigned long ownerOf (const char* selection);
};

} // namespace nuvel::test
