#pragma once

#include "presets/PresetFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tovrin::presets
{
//==============================================================================
/** The modal run of a preset save dialog (the browser's and the toolbar's): the values typed,
    and the dialog's clean end.
*/
class PresetSaveDialog final
{
public:
    /** What the dialog's fields hold; tags as typed. */
    struct Values
    {
        juce::String name, author, type, style, package, description, tags;
    };

    /** Reads the text editors "name", "description", "tags" and the combo boxes "author", "type",
        "style", "package" (their text, typed or chosen).
    */
    [[nodiscard]] static Values read (juce::AlertWindow& dialog);

    /** Makes the four category boxes ("author", "type", "style", "package") editable, with their
        placeholders and tooltips, on their first value and then on the last save's value where
        there is one. A non-empty idPrefix names each box idPrefix + field (for demo scripts).
    */
    static void prepareCategoryBoxes (juce::AlertWindow& dialog, const PresetFiles::LastSave& last, const juce::String& idPrefix);

    /** Shows the filled dialog in the holder without blocking. Save (result 1) hands its values
        to onSave; either way the dialog's parts then drop their look-and-feel and the holder is
        emptied once the modal callback has returned. Nothing happens when the owner is gone
        (alive expired) or the holder has another dialog by then.
    */
    static void show (std::unique_ptr<juce::AlertWindow>& holder, std::weak_ptr<bool> alive,
                      std::function<void (const Values&)> onSave);

    PresetSaveDialog() = delete;
};

} // namespace tovrin::presets
