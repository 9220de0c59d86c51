#pragma once

#include "FuzzTarget.h"

#include "editor/ControlValue.h"
#include "presets/PresetFiles.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace nuvel::fuzz
{
/** One input of the preset XML target: the bytes of a preset file as the library scan, the
    toolbar's list and its load job read them (parse, metadata attributes, state tree), and
    the numbers of its state as the editor's controls take them.
*/
inline void presetXmlOneInput (const std::uint8_t* data, std::size_t size)
{
    namespace PresetFiles = tovrin::presets::PresetFiles;

    auto root = PresetFiles::parseXml (data, size);

    if (root == nullptr)
        return;

    for (const auto* attribute : { "name", "author", "type", "style", "package", "description", "presetName" })
        (void) root->getStringAttribute (attribute).length();

    (void) PresetFiles::parseTags (root->getStringAttribute ("tags"));

    if (auto* child = root->getFirstChildElement())
    {
        // The numbers the editor takes from the generation state reach its knobs and boxes
        // only through the same check: finite and inside the control's range, whatever the
        // attribute holds ("nan", "-inf", "1e999").
        const auto state = juce::ValueTree::fromXml (*child);

        for (const auto* key : { "spicy", "space", "complexity", "density", "octave", "bars" })
        {
            const auto value = ControlValue::clamped (state.getProperty (key), -10.0, 10.0, 0.0);
            requireThat (std::isfinite (value) && value >= -10.0 && value <= 10.0, "a preset's number reaches a control in range");
        }
    }

    (void) juce::ValueTree::fromXml (*root).getNumChildren();
}
} // namespace nuvel::fuzz
