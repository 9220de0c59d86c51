#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tovrin::ui
{

//==============================================================================
/** The windows a component opens that delete themselves when dismissed: asynchronous message
    boxes, and dialogs launched to own themselves. The framework keeps such a window alive on
    its own, so a plug-in editor closed while one is open would leave a live window behind whose
    code the host may unload right after. Holding them here lets the opener take every window
    still open along when it goes.

    Message thread only.
*/
class TransientWindows final
{
public:
    TransientWindows() = default;
    /** Closes every window still open (see closeAll). */
    ~TransientWindows();

    /** Tracks a window that deletes itself when dismissed; returns it. Null is ignored. */
    template <typename WindowType>
    WindowType* add (WindowType* window)
    {
        addWindow (window);
        return window;
    }

    /** An asynchronous message box, as juce::AlertWindow::showAsync shows it: the buttons answer
        1, 2 ... in order, the last one 0 (a single button answers 0). onResult is not called for
        a box that closeAll (or the destructor) took down.
    */
    void showMessageBox (const juce::MessageBoxOptions& options, std::function<void (int)> onResult);

    /** A two-button question; answer (true) for the first button, false for the second or Escape. */
    void showOkCancelBox (juce::MessageBoxIconType iconType, const juce::String& title, const juce::String& message,
                          const juce::String& okText, const juce::String& cancelText, juce::Component* associatedComponent,
                          std::function<void (bool)> answer);

    /** Deletes every tracked window still open, at once. */
    void closeAll();

    /** The tracked windows still open. */
    [[nodiscard]] int getNumOpen() const;

private:
    void addWindow (juce::Component* window);

    juce::Array<juce::Component::SafePointer<juce::Component>> windows;
    /** Shared with the callbacks of the open boxes; false once they must no longer answer. */
    std::shared_ptr<bool> answering = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransientWindows)
};

} // namespace tovrin::ui
