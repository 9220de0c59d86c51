#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace nuvel::test
{
//==============================================================================
/** Another instance of the program on this process's HOME, in a process of its own, as the
    standalone program beside a plug-in in a host would be. Process-wide caches (the paths and
    settings files) keep what they first read, so a second instance in this process would not
    be one. The process runs SettingsStoreMoveProcessTest.DISABLED_MovesTheDataFolder of this
    test program: it moves the product's data folder as the settings dialog's Save does, then
    stores the key, when one is given, as a key typed into its API Keys tab.
*/
struct SecondInstance
{
    static constexpr const char* productVariable = "NUVEL_TEST_SECOND_INSTANCE_PRODUCT";
    static constexpr const char* folderVariable = "NUVEL_TEST_SECOND_INSTANCE_FOLDER";
    static constexpr const char* keyVariable = "NUVEL_TEST_SECOND_INSTANCE_KEY";
    static constexpr const char* homeVariable = "NUVEL_TEST_SECOND_INSTANCE_HOME";
    static constexpr const char* configHomeVariable = "NUVEL_TEST_SECOND_INSTANCE_CONFIG_HOME";

    /** Starts it; it ends by itself once it has stored what it was asked to. */
    static bool startMovingTheDataFolder (juce::ChildProcess& process, const juce::String& product, const juce::File& moveTo,
                                          const juce::String& key = {})
    {
        ::setenv (productVariable, product.toRawUTF8(), 1);
        ::setenv (folderVariable, moveTo.getFullPathName().toRawUTF8(), 1);
        ::setenv (keyVariable, key.toRawUTF8(), 1);
        ::setenv (homeVariable, juce::SystemStats::getEnvironmentVariable ("HOME", {}).toRawUTF8(), 1);
        ::setenv (configHomeVariable, juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}).toRawUTF8(), 1);

        return process.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                  "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=SettingsStoreMoveProcessTest.DISABLED_MovesTheDataFolder" });
    }

    /** In that process: takes the starting process's HOME (every test process gets a fresh one). */
    static void takeTheStartingProcessesHome()
    {
        ::setenv ("HOME", juce::SystemStats::getEnvironmentVariable (homeVariable, {}).toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", juce::SystemStats::getEnvironmentVariable (configHomeVariable, {}).toRawUTF8(), 1);
    }
};

} // namespace nuvel::test
