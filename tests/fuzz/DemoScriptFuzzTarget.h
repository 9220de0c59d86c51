#pragma once

#include "FuzzTarget.h"
#include "demo/DemoController.h"
#include "demo/DemoScript.h"
#include "demo/DemoTestSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace nuvel::fuzz
{
/** One input of the demo-script target: the bytes of a script file as autoplay reads them
    (UTF-8 check, parse, validation, narration splitting), then, when it parses, every action
    run once against a fake host with an overlay.
*/
inline void demoScriptOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace tovrin::demo;

    DemoScript script;
    juce::Array<DemoScriptError> errors;

    if (! parseDemoScriptBytes (juce::MemoryBlock (data, size), script, errors))
        return;

    requireThat (std::isfinite (script.duration), "a script that parses has a timeline that ends");

    nuvel::test::FakeDemoHost host;
    DemoTargetRegistry registry;
    DemoOverlay overlay;
    overlay.setBounds (0, 0, 640, 480);
    DemoController controller (host, registry, "NuvelFuzz", juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("demo-fuzz-logs"));
    controller.attachOverlay (overlay);
    controller.setScript (script);

    for (const auto& action : script.actions)
    {
        controller.executeAction (action);
        overlay.advanceAnimation(); // a glide under way shows where it is heading

        const auto pointer = overlay.getState().pointerPosition;
        requireThat (std::isfinite (pointer.x) && std::isfinite (pointer.y), "the pointer stays somewhere on the overlay");
    }
}
} // namespace nuvel::fuzz
