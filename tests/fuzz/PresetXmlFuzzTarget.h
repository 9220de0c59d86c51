#pragma once

#include "presets/PresetFiles.h"

#include <cstddef>
#include <cstdint>

namespace nuvel::fuzz
{
/** One input of the preset XML target: the bytes of a preset file as the library scan, the
    toolbar's list and its load job read them (parse, metadata attributes, state tree).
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
        (void) juce::ValueTree::fromXml (*child).getNumProperties();

    (void) juce::ValueTree::fromXml (*root).getNumChildren();
}
} // namespace nuvel::fuzz
