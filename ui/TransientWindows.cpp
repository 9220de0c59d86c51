#include "ui/TransientWindows.h"

#include "ui/TovrinDialogWindow.h"

#include <utility>

namespace tovrin::ui
{

TransientWindows::~TransientWindows()
{
    closeAll();
}

void TransientWindows::addWindow (juce::Component* window)
{
    if (window == nullptr)
        return;

    windows.removeIf ([] (const auto& w) { return w == nullptr; });
    windows.add (window);
}

void TransientWindows::showMessageBox (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
{
    // Built the way juce::AlertWindow::showAsync builds its box, but held here rather than left
    // to the framework alone.
    auto* associated = options.getAssociatedComponent();
    auto& lookAndFeel = associated != nullptr ? associated->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();

    std::unique_ptr<juce::AlertWindow> box (lookAndFeel.createAlertWindow (options.getTitle(), options.getMessage(), options.getButtonText (0),
                                                                           options.getButtonText (1), options.getButtonText (2),
                                                                           options.getIconType(), options.getNumButtons(), associated));

    if (box == nullptr)
        return;

    box->setAlwaysOnTop (TovrinDialogWindow::isAnyVisibleWindowAlwaysOnTop());

    // A box deleted by closeAll still reports to the framework's modal manager, later; by then
    // its opener may be gone, so the answer goes nowhere.
    auto callback = [token = answering, onResult = std::move (onResult)] (int result) {
        if (*token && onResult)
            onResult (result);
    };

    box->enterModalState (true, juce::ModalCallbackFunction::create (std::move (callback)), true);
    addWindow (box.release());
}

void TransientWindows::showOkCancelBox (juce::MessageBoxIconType iconType, const juce::String& title, const juce::String& message,
                                        const juce::String& okText, const juce::String& cancelText, juce::Component* associatedComponent,
                                        std::function<void (bool)> answer)
{
    showMessageBox (juce::MessageBoxOptions()
                        .withIconType (iconType)
                        .withTitle (title)
                        .withMessage (message)
                        .withButton (okText)
                        .withButton (cancelText)
                        .withAssociatedComponent (associatedComponent),
                    [answer = std::move (answer)] (int result) {
                        if (answer)
                            answer (result == 1);
                    });
}

void TransientWindows::closeAll()
{
    *std::exchange (answering, std::make_shared<bool> (true)) = false;

    // Deleting a modal window is safe: the modal manager notices and drops it.
    for (auto& window : std::exchange (windows, {}))
        delete window.getComponent();
}

int TransientWindows::getNumOpen() const
{
    int open = 0;

    for (const auto& w : windows)
        if (w != nullptr)
            ++open;

    return open;
}

} // namespace tovrin::ui
