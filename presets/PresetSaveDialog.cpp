/*
 * Fills, limits and runs a preset save AlertWindow owned by the caller's unique_ptr, and reads its
 * fields back by component name. The entry point is show: it limits the fields, applies the
 * optional refill and reason, orders the focus and enters a non-blocking modal state. When the
 * dialog ends, the finish callback posts a second callback that empties the holder and only then
 * calls onSave. read and fill use the same seven names, three text editors and four combo boxes,
 * and skip any that the dialog lacks. prepareCategoryBoxes sets up the combo boxes on its own and
 * is not called from show.
 */
#include "presets/PresetSaveDialog.h"

#include "presets/PresetSaveDialogWindow.h"

#include "ui/PastingInputFilter.h"
#include "ui/PastingTextEditor.h"

namespace tovrin::presets
{
PresetSaveDialog::Values PresetSaveDialog::read (juce::AlertWindow& dialog)
{
    Values values;
    values.name = dialog.getTextEditorContents ("name");
    values.description = dialog.getTextEditorContents ("description");
    values.tags = dialog.getTextEditorContents ("tags");

    // A missing box leaves its value empty.
    for (auto [field, target] : { std::pair { "author", &values.author }, std::pair { "type", &values.type },
                                  std::pair { "style", &values.style }, std::pair { "package", &values.package } })
        if (auto* box = dialog.getComboBoxComponent (field))
            *target = box->getText();

    return values;
}

void PresetSaveDialog::prepareCategoryBoxes (juce::AlertWindow& dialog, const PresetFiles::LastSave& last, const juce::String& idPrefix)
{
    const std::pair<const char*, juce::String> combos[] { { "author", last.author }, { "type", last.type }, { "style", last.style },
                                                          { "package", last.package } };
    const char* placeholders[] { "Enter or select author", "Enter or select type", "Enter or select style", "Enter or select package" };
    const char* comboTips[] { "Author to credit this preset to - type a new one or pick an existing value",
                              "Category to file this preset under - type a new one or pick an existing value",
                              "Style sub-category for this preset - type a new one or pick an existing value",
                              "Preset pack to file this preset under - type a new one or pick an existing value" };

    // The three arrays are parallel, four entries each, indexed together.
    for (size_t i = 0; i < 4; ++i)
    {
        if (auto* box = dialog.getComboBoxComponent (combos[i].first))
        {
            box->setEditableText (true);

            // With an empty prefix the component IDs stay as they are.
            if (idPrefix.isNotEmpty())
                box->setComponentID (idPrefix + combos[i].first);

            box->setTextWhenNothingSelected (placeholders[i]);
            box->setTooltip (comboTips[i]);

            // The first item is shown first, then the last save's text replaces it. With items
            // "Bass" and "Lead" and a last type of "Pad", the box shows "Pad" even though no item
            // holds it, since the text is editable.
            if (box->getNumItems() > 0)
                box->setSelectedItemIndex (0, juce::dontSendNotification);

            if (combos[i].second.isNotEmpty())
                box->setText (combos[i].second, juce::dontSendNotification);
        }
    }
}

void PresetSaveDialog::limitFields (juce::AlertWindow& dialog)
{
    using tovrin::ui::PastingInputFilter;
    using tovrin::ui::PastingTextEditor;

    if (auto* description = dialog.getTextEditor ("description"))
    {
        // Multi-line with word wrap, so the description keeps its line breaks.
        description->setMultiLine (true, true);
        PastingInputFilter::attach (*description, PastingTextEditor::multiLineMaximum);
    }

    for (auto* field : { "name", "tags" })
        if (auto* editor = dialog.getTextEditor (field))
            PastingInputFilter::attach (*editor, PastingTextEditor::singleLineMaximum);

    // A combo box edits its text in an editor its label makes anew for each edit.
    for (auto* field : { "author", "type", "style", "package" })
        if (auto* box = dialog.getComboBoxComponent (field))
            for (auto* child : box->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    label->onEditorShow = [label]
                    {
                        // The editor exists only while the label is being edited, so the filter is
                        // attached at each show.
                        if (auto* editor = label->getCurrentTextEditor())
                            PastingInputFilter::attach (*editor, PastingTextEditor::singleLineMaximum);
                    };
}

void PresetSaveDialog::fill (juce::AlertWindow& dialog, const Values& values)
{
    // The false keeps setText from sending a text-change message.
    for (auto [field, text] : { std::pair { "name", &values.name }, std::pair { "description", &values.description },
                                std::pair { "tags", &values.tags } })
        if (auto* editor = dialog.getTextEditor (field))
            editor->setText (*text, false);

    for (auto [field, text] : { std::pair { "author", &values.author }, std::pair { "type", &values.type },
                                std::pair { "style", &values.style }, std::pair { "package", &values.package } })
        if (auto* box = dialog.getComboBoxComponent (field))
            box->setText (*text, juce::dontSendNotification);
}

void PresetSaveDialog::show (std::unique_ptr<juce::AlertWindow>& holder, std::weak_ptr<bool> alive,
                             std::function<void (const Values&)> onSave, const Values* refill, const juce::String& reason)
{
    // This raw pointer identifies the dialog: the callbacks compare it with the holder to tell
    // whether another dialog has replaced it.
    auto* shown = holder.get();

    if (shown == nullptr)
        return;

    limitFields (*shown);

    if (refill != nullptr)
        fill (*shown, *refill);

    if (reason.isNotEmpty())
        shown->setMessage (reason);

    if (auto* window = dynamic_cast<PresetSaveDialogWindow*> (shown))
        window->putFieldsFirstInFocusOrder();

    // A field hands its first text to its value later, from the message loop, and then puts
    // that text back over whatever was typed meanwhile: handed over now, before any key.
    for (auto* field : { "name", "description", "tags" })
        if (auto* editor = shown->getTextEditor (field))
            editor->getTextValue().getValueSource().sendChangeMessage (true);

    // The holder is reached through its address, so the callbacks depend on alive expiring before
    // the holder is destroyed.
    auto* slot = &holder;
    auto finished = [slot, alive, shown, onSave = std::move (onSave)] (int result)
    {
        // A finish for a dialog that was replaced, or whose owner is gone, does nothing.
        if (alive.lock() == nullptr || slot->get() != shown)
            return;

        // Any result other than 1, such as Cancel or Escape, discards what was typed.
        const bool save = result == 1 && onSave != nullptr;
        // Read now, while the window and its fields still exist.
        const auto values = save ? read (*shown) : Values();

        // The look-and-feel is cleared on each child and then on the window before the holder
        // deletes it.
        for (auto* child : shown->getChildren())
            child->setLookAndFeel (nullptr);

        shown->setLookAndFeel (nullptr);

        // Not from inside the dialog's own modal callback. The save comes once the dialog is
        // gone, so that a refusal can open it again with what was typed.
        juce::MessageManager::callAsync ([slot, alive, shown, save, values, onSave]
        {
            if (alive.lock() == nullptr)
                return;

            // The window is deleted only if the holder still holds this one, so a dialog shown
            // again meanwhile is kept.
            if (slot->get() == shown)
                slot->reset();

            // onSave runs after the window is gone, so it can call show again with refill.
            if (save)
                onSave (values);
        });
    };

    // The arguments are: take the keyboard focus, run finished on dismissal, and do not delete the
    // window when dismissed, because the holder owns it.
    shown->enterModalState (true, juce::ModalCallbackFunction::create (std::move (finished)), false);

    // Where the window already has the keyboard focus; otherwise the name takes it, as the
    // first field, once the window manager hands the window the focus.
    if (auto* name = shown->getTextEditor ("name"))
        name->grabKeyboardFocus();
}

} // namespace tovrin::presets
