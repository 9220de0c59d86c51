#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The framework's one pool of names, shared by the whole process: every juce::Identifier,
    every member name its JSON reader reads and every XML element and attribute name goes into
    one sorted array, each new name by an insert that moves all the names after it. A text
    naming a hundred thousand different members takes time growing with the square of that
    number, and the names stay behind after the text is gone (the framework collects what
    nothing uses any more only every 30 seconds).

    The readers of outside text keep the number of new names per text small (BoundedJson,
    XmlTextCheck) and tell this class how many they let in, so the pool does not keep growing
    from one text to the next either.
*/
class NamePool final
{
public:
    /** Once more names than this came in from outside texts since the last collection, the
        next reader that lets names in has the framework remove those nothing uses any more.
        A collection walks the pool once, so its cost is spread over at least this many names.
    */
    static constexpr int collectAfterNames = 8192;

    /** Tells the pool that a reader of outside text has just let up to @p count names into it
        (names it already held count too: a reader cannot tell them apart). Safe on any thread.
    */
    static void namesLetIn (int count);

    NamePool() = delete;
};
