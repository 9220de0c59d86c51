#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

#include <string>

namespace nuvel::test
{
/** Makes a chain of folders named "a", each inside the one before, below parent (made too when
    missing); returns the deepest. One level at a time: File::createDirectory looks at every
    level above the new one, each time.
*/
inline juce::File makeFolderChain (const juce::File& parent, int depth)
{
    if (! parent.isDirectory() && ! parent.createDirectory().wasOk())
        return {};

    auto path = parent.getFullPathName().toStdString();

    for (int i = 0; i < depth; ++i)
    {
        path += "/a";

        if (::mkdir (path.c_str(), 0755) != 0 && ! juce::File (juce::String::fromUTF8 (path.c_str())).isDirectory())
            return {};
    }

    return juce::File (juce::String::fromUTF8 (path.c_str()));
}
} // namespace nuvel::test
