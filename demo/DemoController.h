#pragma once

#include "demo/DemoHost.h"
#include "demo/DemoOverlay.h"
#include "demo/DemoTargetRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::demo
{
//==============================================================================
/** STAND-IN for the demo player, which the demo work replaces. It keeps the constructor and
    the three calls the editor makes; it plays no script.
*/
class DemoController final
{
public:
    DemoController (DemoHost& hostToUse, DemoTargetRegistry& registryToUse, const juce::String& applicationName, const juce::File& logsFolder)
        : host (hostToUse)
        , registry (registryToUse)
        , appName (applicationName)
        , logFolder (logsFolder)
    {
    }

    void attachOverlay (DemoOverlay& overlay) { activeOverlay = &overlay; }
    void highlightTarget (const juce::String&) {}
    /** The stand-in cannot play scripts: always false. */
    bool loadAndStart (const juce::File&) { return false; }

    [[nodiscard]] DemoOverlay* getActiveOverlay() const noexcept { return activeOverlay.getComponent(); }
    [[nodiscard]] const juce::String& getApplicationName() const noexcept { return appName; }
    [[nodiscard]] const juce::File& getLogsFolder() const noexcept { return logFolder; }

private:
    DemoHost& host;
    DemoTargetRegistry& registry;
    juce::String appName;
    juce::File logFolder;
    juce::Component::SafePointer<DemoOverlay> activeOverlay;

    JUCE_DECLARE_NON_COPYABLE (DemoController)
};

} // namespace tovrin::demo
