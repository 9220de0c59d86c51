#include "presets/PresetSaveDialog.h"

namespace tovrin::presets
{
PresetSaveDialog::Values PresetSaveDialog::read (juce::AlertWindow& dialog)
{
    Values values;
    values.name = dialog.getTextEditorContents ("name");
    values.description = dialog.getTextEditorContents ("description");
    values.tags = dialog.getTextEditorContents ("tags");

    for (auto [field, target] : { std::pair { "author", &values.author }, std::pair { "type", &values.type },
                                  std::pair { "style", &values.style }, std::pair { "package", &values.package } })
        if (auto* box = dialog.getComboBoxComponent (field))
            *target = box->getText();

    return values;
}

void PresetSaveDialog::show (std::unique_ptr<juce::AlertWindow>& holder, std::weak_ptr<bool> alive,
                             std::function<void (const Values&)> onSave)
{
    auto* shown = holder.get();

    if (shown == nullptr)
        return;

    auto* slot = &holder;
    auto finished = [slot, alive, shown, onSave = std::move (onSave)] (int result)
    {
        if (alive.lock() == nullptr || slot->get() != shown)
            return;

        if (result == 1 && onSave != nullptr)
            onSave (read (*shown));

        for (auto* child : shown->getChildren())
            child->setLookAndFeel (nullptr);

        shown->setLookAndFeel (nullptr);

        // Not from inside the dialog's own modal callback.
        juce::MessageManager::callAsync ([slot, alive, shown]
        {
            if (alive.lock() != nullptr && slot->get() == shown)
                slot->reset();
        });
    };

    shown->enterModalState (true, juce::ModalCallbackFunction::create (std::move (finished)), false);
}

} // namespace tovrin::presets
