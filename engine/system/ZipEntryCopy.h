#pragma once

#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
/** Copies one file entry of a ZIP archive into a file, trusting nothing the archive says.

    The framework's reader takes an entry's size from the archive's directory but does not stop
    there: a deflated entry inflates for as long as its data lasts, so an entry that claims a
    few bytes can fill the disk. The copy here writes no byte beyond the size the archive
    declares and refuses an entry whose data is longer or shorter than that.
*/
class ZipEntryCopy final
{
public:
    enum class Outcome
    {
        copied,
        cannotRead,          ///< no stream for the entry
        cannotWrite,         ///< the file could not be created or written (disk full, say)
        largerThanDeclared,  ///< the data goes on past the declared size
        shorterThanDeclared, ///< the data ends before the declared size (a damaged archive)
        stopped              ///< shouldStop said so
    };

    /** Writes entry @p index of @p archive into @p destination (created or replaced). On any
        outcome but copied, @p destination is removed again. @p shouldStop (may be empty) is
        asked before every block of 64 KiB.
    */
    static Outcome toFile (juce::ZipFile& archive, int index, const juce::File& destination,
                           const std::function<bool()>& shouldStop = {});

    ZipEntryCopy() = delete;
};
