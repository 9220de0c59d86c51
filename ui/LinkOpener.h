#pragma once

#include <juce_core/juce_core.h>

namespace tovrin::ui
{

//==============================================================================
/** Opens web addresses in the user's browser, and local folders in the file manager, through
    xdg-open, the desktop's own opener.

    Only http and https addresses are handed on: a link comes from a configuration file or the
    provider table, and a "file:" or other scheme would let such a text open or run anything the
    desktop associates with it. The program is started with its argument list, never through a
    shell, and detached: nothing of ours waits for it, and it leaves no zombie behind.
*/
class LinkOpener final
{
public:
    /** Starts the opener for the address. Empty on success, else a message for the status line
        (never containing more of the address than the user already saw). */
    [[nodiscard]] static juce::String openInBrowser (const juce::String& address);

    /** Starts the opener for an existing local folder, handed over as one absolute path. Empty on
        success, else a message for the status line. */
    [[nodiscard]] static juce::String openFolder (const juce::File& folder);

    /** The first executable of that name in a PATH folder (absolute entries only); an empty
        File when there is none. */
    [[nodiscard]] static juce::File findOnSearchPath (const juce::String& programName);

    /** True for an http or https address with a host. */
    [[nodiscard]] static bool isWebAddress (const juce::String& address);

    static constexpr const char* openerMissingMessage =
        "Could not open the link: xdg-open was not found (install it with \"apt install xdg-utils\").";
    static constexpr const char* folderOpenerMissingMessage =
        "Could not open the folder: xdg-open was not found (install it with \"apt install xdg-utils\").";

private:
    enum class Outcome
    {
        started,
        openerMissing,
        startFailed
    };

    [[nodiscard]] static Outcome startOpener (const juce::String& argument);

    /** Runs the program with the arguments in a new session that no process of ours waits
        for; true once it is running.
    */
    [[nodiscard]] static bool startDetached (const juce::StringArray& arguments);

    LinkOpener() = delete;
};

} // namespace tovrin::ui
