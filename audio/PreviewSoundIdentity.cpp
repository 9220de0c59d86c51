#include "audio/PreviewSoundIdentity.h"

namespace tovrin::audio
{
namespace
{
    /** The roles of the sounds folders, in the order getPreviewSoundFolders gives them. */
    const char* const folderRoles[] { "data", "documents" };
    constexpr int numFolderRoles = (int) (sizeof (folderRoles) / sizeof (folderRoles[0]));

    /** The folder's path followed by one separator: a file lies below the folder when its path
        starts with it. Judged on the text alone, which costs the same however deep the file.
    */
    juce::String prefixOf (const juce::File& folder)
    {
        const auto path = folder.getFullPathName();
        return path.endsWithChar (juce::File::getSeparatorChar()) ? path : path + juce::File::getSeparatorString();
    }

    /** The stored path with "/" separators, or empty when it must not be looked up: an absolute
        path, a home-folder path or one with a ".." step could lead out of its folder.
    */
    juce::String cleanRelativePath (const juce::String& stored)
    {
        const auto path = stored.replaceCharacter ('\\', '/').trim();

        if (path.isEmpty() || juce::File::isAbsolutePath (path) || path.startsWithChar ('/') || path.startsWithChar ('~'))
            return {};

        juce::StringArray kept;

        for (const auto& step : juce::StringArray::fromTokens (path, "/", {}))
        {
            if (step == "..")
                return {};

            if (step.isNotEmpty() && step != ".")
                kept.add (step);
        }

        return kept.joinIntoString ("/");
    }
} // namespace

const juce::Identifier PreviewSoundIdentity::folderKey { "previewSoundFolder" };
const juce::Identifier PreviewSoundIdentity::pathKey { "previewSoundPath" };

PreviewSoundIdentity PreviewSoundIdentity::of (const juce::File& sound, const juce::Array<juce::File>& soundsFolders)
{
    const auto& path = sound.getFullPathName();

    for (int i = 0; i < juce::jmin (numFolderRoles, soundsFolders.size()); ++i)
    {
        if (soundsFolders[i] == juce::File())
            continue;

        const auto prefix = prefixOf (soundsFolders[i]);

        if (! path.startsWith (prefix))
            continue;

        // Only a path that is found again as this very file is kept.
        PreviewSoundIdentity identity { folderRoles[i], path.substring (prefix.length()).replaceCharacter ('\\', '/') };

        if (identity.resolve (soundsFolders) == sound)
            return identity;
    }

    return {};
}

juce::File PreviewSoundIdentity::resolve (const juce::Array<juce::File>& soundsFolders) const
{
    const auto cleaned = cleanRelativePath (relativePath);

    if (cleaned.isEmpty())
        return {};

    for (int i = 0; i < juce::jmin (numFolderRoles, soundsFolders.size()); ++i)
    {
        if (folder != folderRoles[i] || soundsFolders[i] == juce::File())
            continue;

        const auto file = soundsFolders[i].getChildFile (cleaned);
        return file.getFullPathName().startsWith (prefixOf (soundsFolders[i])) ? file : juce::File();
    }

    return {};
}

PreviewSoundIdentity PreviewSoundIdentity::readFrom (const juce::ValueTree& state)
{
    // A value of another type (a number, a binary blob) is no identity.
    const auto* storedFolder = state.getPropertyPointer (folderKey);
    const auto* storedPath = state.getPropertyPointer (pathKey);

    if (storedFolder == nullptr || storedPath == nullptr || ! storedFolder->isString() || ! storedPath->isString())
        return {};

    return { storedFolder->toString(), storedPath->toString() };
}

void PreviewSoundIdentity::writeTo (juce::ValueTree& state) const
{
    if (isEmpty())
    {
        state.removeProperty (folderKey, nullptr);
        state.removeProperty (pathKey, nullptr);
        return;
    }

    state.setProperty (folderKey, folder, nullptr);
    state.setProperty (pathKey, relativePath, nullptr);
}

bool PreviewSoundIdentity::operator== (const PreviewSoundIdentity& other) const noexcept
{
    return folder == other.folder && relativePath == other.relativePath;
}

} // namespace tovrin::audio
