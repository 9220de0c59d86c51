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

    /** Shows the filled dialog in the holder without blocking, its fields limited first (see
        limitFields), the name field taking the keyboard focus with its text selected. With
        refill, the fields then hold those values (what a refused save had), and a reason is
        said in the message line. Save (result 1) empties the holder and then, once the modal
        callback has returned, hands the values to onSave; Cancel only empties the holder. The
        dialog's parts drop their look-and-feel first. Nothing happens when the owner is gone
        (alive expired) or the holder has another dialog by then.
    */
    static void show (std::unique_ptr<juce::AlertWindow>& holder, std::weak_ptr<bool> alive,
                      std::function<void (const Values&)> onSave, const Values* refill = nullptr,
                      const juce::String& reason = {});

    /** Puts the values into the dialog's fields (see read). */
    static void fill (juce::AlertWindow& dialog, const Values& values);

    /** Gives every field of the dialog the program's whole paste and a limit, as the browser's
        own fields have: the description, saved as the preset's notes, keeps its line breaks
        and takes as much as the notes box; the name, the tags and the typed category values a
        line's worth. What a field refuses is said in the dialog's message line. Called once the
        dialog has its look-and-feel (which makes the combo boxes' text boxes anew).
    */
    static void limitFields (juce::AlertWindow& dialog);

    PresetSaveDialog() = delete;
};

} // namespace tovrin::presets
