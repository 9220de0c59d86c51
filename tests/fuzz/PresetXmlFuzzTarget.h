#pragma once

#include "FuzzTarget.h"
#include "editor/MainComponent.h"
#include "presets/PresetFiles.h"
#include "ui/ControlValue.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace nuvel::fuzz
{
/** One input of the preset XML target: the bytes of a preset file as the library scan, the
    toolbar's list and its load job read them (parse, metadata attributes, state tree), the
    numbers of its state as the editor's controls take them, and the editor's lookup of the
    default sound it names.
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

        // A shared preset names its default sound: whatever it says, the sound is looked up
        // inside the sounds folders only.
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        const juce::Array<juce::File> folders { home.getChildFile ("Sounds"), home.getChildFile ("Documents/Sounds") };
        const auto sound = MainComponent::resolveDefaultSoundFile (folders, child->getStringAttribute ("defaultSoundPath"));
        requireThat (sound == juce::File() || sound.isAChildOf (folders[0]) || sound.isAChildOf (folders[1]),
                     "a default sound never lies outside the sounds folders");
    }

    (void) juce::ValueTree::fromXml (*root).getNumChildren();
}
} // namespace nuvel::fuzz
