#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::demo
{
//==============================================================================
/** STAND-IN for the demo overlay, which the demo work replaces: a transparent layer that
    draws nothing and lets every click through.
*/
class DemoOverlay final : public juce::Component
{
public:
    DemoOverlay()
    {
        setOpaque (false);
        setInterceptsMouseClicks (false, false);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoOverlay)
};

} // namespace tovrin::demo
