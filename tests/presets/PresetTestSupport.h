#pragma once

#include "support/ExternalReaders.h"

#include <juce_core/juce_core.h>

#include <ostream>

namespace juce
{
// Readable failure messages for lists of texts.
inline void PrintTo (const StringArray& values, std::ostream* out)
{
    *out << "[" << values.joinIntoString ("|") << "]";
}
} // namespace juce

namespace nuvel::test
{
//==============================================================================
/** A fresh folder below the test's HOME for one library (database file, presets, sounds). */
inline juce::File makeLibraryFolder (const juce::String& name = "Library")
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

/** Writes text into a file, creating its folders. */
inline juce::File writeTextFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, "\n");
    return file;
}

/** Runs SQL through the sqlite3 command-line program on the file; what it printed, trimmed. */
inline juce::String sqliteCli (const juce::File& dbFile, const juce::String& sql)
{
    return runProgram ({ "sqlite3", dbFile.getFullPathName(), sql }).trim();
}

} // namespace nuvel::test
