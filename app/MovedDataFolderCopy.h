#pragma once

#include <juce_core/juce_core.h>

#include <map>

//==============================================================================
/** The standalone settings where the next start reads them once the data folder has moved
    while the program runs.

    The program keeps its settings file in the folder it started with until it ends, while the
    next start reads "Nuvel-LiltWarden.settings" in the folder the paths name by then. So what
    goes into the one goes into the other as well: all of it when that folder holds no standalone
    settings yet (or none that can be read), else what this session changed, merged over what
    that folder holds, so that a folder used before keeps the rest of its own. A value this
    session put into a folder once keeps following there, even back to what it was at the start.

    Any thread, one write at a time; isBehind may be asked while a write is on its way.
*/
class MovedDataFolderCopy final
{
public:
    /** For the settings read from ownFile, which held valuesAtStart then. */
    MovedDataFolderCopy (const juce::File& ownFile, const juce::StringPairArray& valuesAtStart);

    /** The settings file the next start reads, when that is not the own file; else an empty File. */
    [[nodiscard]] juce::File findTarget() const;

    /** Whether the next start reads from a file that no write has gone to yet. */
    [[nodiscard]] bool isBehind() const;

    /** Puts the values into the file the next start reads, when that is not the own file.
        False when it could not be written; problem then says why, naming the path and the
        system's reason. written tells whether the file was written (nothing is written when
        it holds what it should already).
    */
    bool write (const juce::StringPairArray& values, juce::String* problem = nullptr, bool* written = nullptr);

private:
    const juce::File ownFile;
    const juce::StringPairArray valuesAtStart;

    juce::CriticalSection lock;
    juce::File lastTarget; // under the lock
    // Per settings file written, the keys this session put there (the writes' own).
    std::map<juce::String, juce::StringArray> keysTaken;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MovedDataFolderCopy)
};
