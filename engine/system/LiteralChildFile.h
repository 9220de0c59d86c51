#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** A file named in a folder, the name taken literally.

    juce::File::getChildFile and getSiblingFile read a name that starts with "~" as a home
    folder ("~user"), and when no such user exists they leave a relative path that lands in the
    working folder. A name that comes from a file on disk, a preset or a generated prefix such as
    "~regen_" must stay in its folder: it is joined here as text.
*/
class LiteralChildFile final
{
public:
    /** The file `name` directly inside `folder`; `name` is a single path part. */
    [[nodiscard]] static juce::File in (const juce::File& folder, const juce::String& name);

    LiteralChildFile() = delete;
};
