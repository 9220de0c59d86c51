// A model's answer for one preset of an AI preset package, read and normalised as the editor
// does before it writes the preset file.

#include "FuzzTarget.h"

#include "editor/PresetPackageAnswer.h"
#include "engine/system/Utf8Text.h"

NUVEL_FUZZ_TARGET (PresetPackageAnswer)
{
    const auto answer = PresetPackageAnswer::parsePackageAnswer (Utf8Text::fromBytes (data, size));

    if (! answer.isObject())
        return;

    for (const auto* field : { "name", "type", "style" })
    {
        const auto name = PresetPackageAnswer::sanitiseFileName (answer[field].toString(), "Preset");
        nuvel::fuzz::requireThat (name.isNotEmpty() && name != "." && name != ".." && ! name.startsWithChar ('.')
                                      && name.length() <= PresetPackageAnswer::maximumNameLength && ! name.containsAnyOf ("/\\"),
                                  "a name the model chose is one harmless file name");
    }

    for (const auto* field : { "octave", "bars", "spicy", "space", "complexity", "density" })
    {
        const int value = PresetPackageAnswer::clampedInt (answer[field], -10, 64, 0);
        nuvel::fuzz::requireThat (value >= -10 && value <= 64, "numbers stay in their range");
    }

    for (const auto* field : { "bass", "onlyPrompt" })
        juce::ignoreUnused (PresetPackageAnswer::isTrue (answer[field]));
}
