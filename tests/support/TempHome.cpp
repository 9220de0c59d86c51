#include "TempHome.h"

#include <cstdlib>

namespace nuvel::test
{
TempHome::TempHome()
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

    char pattern[] = "/tmp/nuvel-test-XXXXXX";
    const char* made = ::mkdtemp (pattern);
    jassert (made != nullptr);
    home = juce::File (juce::String (made != nullptr ? made : "/tmp"));
    getConfigHome().createDirectory();

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", getConfigHome().getFullPathName().toRawUTF8(), 1);
}

void TempHome::clear() const
{
    if (! home.getFullPathName().startsWith ("/tmp/nuvel-test-"))
        return;

    for (const auto& child : home.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*", juce::File::FollowSymlinks::no))
        child.deleteRecursively (false);

    for (const auto& child : home.findChildFiles (juce::File::findFilesAndDirectories, false, ".*", juce::File::FollowSymlinks::no))
        child.deleteRecursively (false);

    getConfigHome().createDirectory();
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

    if (home.getFullPathName().startsWith ("/tmp/nuvel-test-"))
        home.deleteRecursively();
}

} // namespace nuvel::test
