#pragma once

#include "ui/ColourTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nuvel::test
{
/** Writes a picture for review as <build>/test-artefacts/<fileName> (PNG); returns the file, or
    an empty one when it could not be written.
*/
inline juce::File saveTestPicture (const juce::Image& image, const juce::String& fileName)
{
    const auto target = juce::File (NUVEL_BUILD_DIR).getChildFile ("test-artefacts").getChildFile (fileName);

    if (! target.getParentDirectory().createDirectory().wasOk())
        return {};

    target.deleteFile();
    juce::FileOutputStream out (target);

    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        return {};

    return target;
}

/** The themes windows are reviewed in: a dark one, a light one and the see-through one. */
inline juce::StringArray reviewThemeNames()
{
    return { "Tovrin Dark", "Tovrin Light", "Glass" };
}

/** The index of the built-in theme of that name, or -1. */
inline int themeIndexNamed (const juce::String& name)
{
    const auto themes = tovrin::ui::getThemeList();

    for (int i = 0; i < themes.size(); ++i)
        if (themes.getReference (i).name == name)
            return i;

    return -1;
}

/** "Tovrin Light" -> "tovrin-light", for file names. */
inline juce::String pictureSlug (const juce::String& name)
{
    return name.toLowerCase().replaceCharacter (' ', '-');
}
} // namespace nuvel::test
