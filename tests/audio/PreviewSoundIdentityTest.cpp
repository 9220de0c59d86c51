/*
 * Tests for PreviewSoundIdentity. It turns an absolute sound file into a folder role plus a
 * relative path, checked against a pair of sound roots, and resolves that pair back against roots
 * that may have moved. Stored paths are either normalised or rejected. The identity round-trips
 * through a ValueTree under two property keys.
 */
#include "audio/PreviewSoundIdentity.h"

#include <gtest/gtest.h>

namespace
{
using tovrin::audio::PreviewSoundIdentity;

// Builds the two sound roots under a given base. The first entry is the root the "data" role
// resolves into and the second the one the "documents" role uses, as the expectations below show.
juce::Array<juce::File> folders (const juce::String& root)
{
    return { juce::File (root + "/data/Sounds"), juce::File (root + "/docs/Nuvel/Sounds") };
}
} // namespace

//==============================================================================
// A sound is named by the role of the folder that holds it and its path there: the name still
// holds when the data folder has moved, and a stored name never leads out of its folder.
TEST (PreviewSoundIdentityTest, ASoundIsNamedByItsFolderAndPathAndFoundAgainWhereverThatFolderNowIs)
{
    const auto before = folders ("/home/u/old");
    const auto after = folders ("/media/new");

    // The identity keeps only the role and the part of the path below its root, so resolving
    // against the "/media/new" roots swaps the prefix and keeps the tail.
    const auto data = PreviewSoundIdentity::of (juce::File ("/home/u/old/data/Sounds/Package_1/80s/Normal/80s_normal.wav"), before);
    EXPECT_EQ (data, (PreviewSoundIdentity { "data", "Package_1/80s/Normal/80s_normal.wav" }));
    EXPECT_EQ (data.resolve (after), juce::File ("/media/new/data/Sounds/Package_1/80s/Normal/80s_normal.wav"));

    const auto documents = PreviewSoundIdentity::of (juce::File ("/home/u/old/docs/Nuvel/Sounds/Mine/kick.ogg"), before);
    EXPECT_EQ (documents, (PreviewSoundIdentity { "documents", "Mine/kick.ogg" }));
    EXPECT_EQ (documents.resolve (after), juce::File ("/media/new/docs/Nuvel/Sounds/Mine/kick.ogg"));

    // Outside both folders, or beside one with a name that starts the same: no identity.
    EXPECT_TRUE (PreviewSoundIdentity::of (juce::File ("/home/u/old/data/Elsewhere/x.wav"), before).isEmpty());
    // "Sounds2" begins with the same letters as "Sounds" but is a sibling folder. The expected
    // empty result means containment is judged by whole path components, not by a text prefix.
    EXPECT_TRUE (PreviewSoundIdentity::of (juce::File ("/home/u/old/data/Sounds2/x.wav"), before).isEmpty());
}

TEST (PreviewSoundIdentityTest, AStoredNameThatCouldLeadOutOfItsFolderOrNamesNoFolderResolvesToNothing)
{
    struct Case
    {
        const char* folder;
        const char* path;
        const char* expected; // empty: nothing
    };

    // Backslashes and "." or empty segments are folded into a plain relative path. Anything that
    // climbs above the root, is absolute, starts with "~", or reduces to nothing yields no file.
    // Role names match exactly and case-sensitively, so "DATA" fails.
    const Case cases[] = {
        { "data", "Mine/./a//b.wav", "/r/data/Sounds/Mine/a/b.wav" },
        { "data", "Mine\\b.wav", "/r/data/Sounds/Mine/b.wav" },
        { "data", "../../etc/passwd", "" },
        { "data", "Mine/../../x.wav", "" },
        { "data", "/etc/passwd", "" },
        { "data", "~/x.wav", "" },
        { "data", "", "" },
        { "data", "./", "" },
        { "elsewhere", "Mine/b.wav", "" },
        { "", "Mine/b.wav", "" },
        { "DATA", "Mine/b.wav", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.folder) + " | " + c.path);
        const auto resolved = PreviewSoundIdentity { c.folder, c.path }.resolve (folders ("/r"));
        // A default-constructed juce::File has an empty full path name, so the empty expected text
        // stands for "resolved to nothing".
        EXPECT_EQ (resolved.getFullPathName(), juce::String (c.expected));
    }
}

TEST (PreviewSoundIdentityTest, AStateHoldsTheIdentityUnderTwoKeysAndValuesOfAnotherKindAreNone)
{
    juce::ValueTree state ("NUVEL_UI");
    // A tree that never held the keys reads back as an empty identity rather than failing.
    EXPECT_TRUE (PreviewSoundIdentity::readFrom (state).isEmpty());

    PreviewSoundIdentity { "data", "Mine/b.wav" }.writeTo (state);
    EXPECT_EQ (state["previewSoundFolder"].toString(), "data");
    EXPECT_EQ (state["previewSoundPath"].toString(), "Mine/b.wav");
    EXPECT_EQ (PreviewSoundIdentity::readFrom (state), (PreviewSoundIdentity { "data", "Mine/b.wav" }));

    // A number stored under the path key is not converted to text: the whole identity reads as
    // empty.
    state.setProperty ("previewSoundPath", 12, nullptr);
    EXPECT_TRUE (PreviewSoundIdentity::readFrom (state).isEmpty());

    // Writing an empty identity removes both keys instead of storing empty strings.
    PreviewSoundIdentity().writeTo (state);
    EXPECT_FALSE (state.hasProperty ("previewSoundFolder"));
    EXPECT_FALSE (state.hasProperty ("previewSoundPath"));
}
