/*
 * Joins folder path, separator and name as plain text, skipping expansion.
 */
#include "engine/system/LiteralChildFile.h"

juce::File LiteralChildFile::in (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}
