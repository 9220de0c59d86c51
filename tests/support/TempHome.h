#pragma once

#include <juce_core/juce_core.h>

namespace nuvel::test
{
//==============================================================================
/** Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for its lifetime and puts
    the old values back afterwards. Create it before anything asks JUCE for a user folder.
*/
class TempHome final
{
public:
    /** Where XDG_CONFIG_HOME points: the usual <home>/.config, or a folder outside the home, so
        that whatever ignores the variable lands somewhere else than what honours it.
    */
    enum class ConfigHome
    {
        insideHome,
        apart
    };

    explicit TempHome (ConfigHome where = ConfigHome::insideHome);
    ~TempHome();

    [[nodiscard]] juce::File getHome() const { return home; }

    /** Empties the home again (keeping its path and its empty config folder), so that the next
        test case finds no files of an earlier one.
    */
    void clear() const;

    /** The folder XDG_CONFIG_HOME names. */
    [[nodiscard]] juce::File getConfigHome() const { return configHome; }

    /** The data folder the system uses by default under this home. */
    [[nodiscard]] juce::File getDefaultDataFolder() const
    {
        return getConfigHome().getChildFile ("Tovrin").getChildFile ("Nuvel");
    }

private:
    juce::File home, configHome;
    juce::String oldHome, oldConfigHome;
    bool hadHome = false, hadConfigHome = false;

    JUCE_DECLARE_NON_COPYABLE (TempHome)
};

} // namespace nuvel::test
