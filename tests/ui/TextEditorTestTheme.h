#pragma once

#include "ui/ColourTheme.h"

namespace nuvel::test
{

/** A theme whose text-editor colours are far apart, so painted pixels tell which one was used;
    the outlines stand out from the panel, as a field's outline must. */
inline tovrin::ui::ColourTheme vividTextEditorTheme()
{
    auto theme = tovrin::ui::getThemeByIndex (0);
    theme.controlBackground = juce::Colour (0xff202020);
    theme.controlOutline = juce::Colour (0xff6060ff);
    theme.focusOutline = juce::Colour (0xffff0000);
    theme.controlText = juce::Colour (0xff00ff00);
    theme.mutedText = juce::Colour (0xffff00ff);
    return theme;
}

} // namespace nuvel::test
