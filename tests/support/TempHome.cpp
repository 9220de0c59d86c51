/*
 * Gives a test a HOME and XDG_CONFIG_HOME of its own: the constructor remembers whether each was
 * set and to what, makes fresh folders with mkdtemp and points both variables at them; clear
 * empties them between cases; the destructor puts back or unsets the old values and deletes the
 * folders. Every emptying and deletion is limited to paths under the temp prefix, so the "/tmp"
 * fallback after a failed mkdtemp is never touched.
 */
#include "TempHome.h"

#include <cstdlib>

namespace nuvel::test
{
namespace
{
    constexpr const char* tempPrefix = "/tmp/nuvel-test-";

    juce::File makeTempFolder()
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/nuvel-test-XXXXXX";
        const char* made = ::mkdtemp (pattern);
        jassert (made != nullptr);
        return juce::File (juce::String (made != nullptr ? made : "/tmp"));
    }

    void emptyFolder (const juce::File& folder)
    {
        if (! folder.getFullPathName().startsWith (tempPrefix))
            return;

        // The first pass takes the visible children, the second the dot-named ones; neither
        // follows symlinks out of the folder.
        for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*", juce::File::FollowSymlinks::no))
            child.deleteRecursively (false);

        for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*", juce::File::FollowSymlinks::no))
            child.deleteRecursively (false);
    }
} // namespace

TempHome::TempHome (ConfigHome where)
{
    if (const char* h = std::getenv ("HOME"))
    {
        hadHome = true;
        oldHome = h;
    }

    if (const char* c = std::getenv ("XDG_CONFIG_HOME"))
    {
        hadConfigHome = true;
        oldConfigHome = c;
    }

    home = makeTempFolder();
    configHome = where == ConfigHome::apart ? makeTempFolder() : home.getChildFile (".config");
    configHome.createDirectory();

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
}

void TempHome::clear() const
{
    emptyFolder (home);

    // A config home inside the home was already emptied with it; only one made apart needs its own
    // pass.
    if (! configHome.isAChildOf (home))
        emptyFolder (configHome);

    // Emptying the home also deletes a .config inside it, so the config folder is made again.
    configHome.createDirectory();
}

TempHome::~TempHome()
{
    if (hadHome)
        ::setenv ("HOME", oldHome.toRawUTF8(), 1);
    else
        ::unsetenv ("HOME");

    if (hadConfigHome)
        ::setenv ("XDG_CONFIG_HOME", oldConfigHome.toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");

    for (const auto& folder : { home, configHome })
        if (folder.getFullPathName().startsWith (tempPrefix))
            folder.deleteRecursively();
}

} // namespace nuvel::test
