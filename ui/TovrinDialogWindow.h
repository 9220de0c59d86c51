#pragma once

#include "ui/DialogTitleBarLookAndFeel.h"
#include "ui/EscapeClosesWindow.h"
#include "ui/ScreenFitWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{

//==============================================================================
/** The editor's secondary window: shows a component it does not own, hides (never deletes
    itself) on its close button or Escape, and is configured once from an Options record.
    Escape closes it from inside its text fields too (see EscapeClosesWindow).

    Content that wants to close the window finds it as its enclosing juce::DialogWindow and
    hides it.

    Whenever it shows, and whenever its content asks for another size, the window lies wholly
    inside the user area of the display it is on, no larger than that; a resizable one may be
    made as small as that area even where its options ask for more. Content larger than the
    window is laid out at the window's size (see ContentScroller for content that scrolls).
*/
class TovrinDialogWindow final : public juce::DialogWindow
{
public:
    struct Options
    {
        juce::String title;
        juce::Colour backgroundColour;
        /** The window is centred on this component and takes its desktop scale; may be null. */
        juce::Component* centreAround = nullptr;
        bool resizable = false;
        /** 0 or less: the width that fits the content (each dimension on its own). */
        int width = 0;
        /** 0 or less: the height that fits the content (each dimension on its own). */
        int height = 0;
        /** Resize limits, applied only when resizable. */
        int minWidth = 200, minHeight = 150, maxWidth = 4096, maxHeight = 4096;
        /** The component that launched the window; only a weak reference is kept. */
        juce::Component* owner = nullptr;
    };

    /** Builds the window hidden on the desktop around the content; the caller shows it. */
    TovrinDialogWindow (juce::Component* content, const Options& options);

    /** Leaves the content alive: it belongs to its owner. */
    ~TovrinDialogWindow() override;

    void visibilityChanged() override;
    void closeButtonPressed() override;

    /** Moves (and where it must, shrinks) the window into the user area of its display. */
    void fitOnTheScreen();

    /** The launching component, or null once it has been deleted. */
    [[nodiscard]] juce::Component* getOwnerComponent() const noexcept { return owner.getComponent(); }

    /** True when a visible window of this process is always on top; a dialog opened then has
        to be as well or it would vanish behind that window. */
    [[nodiscard]] static bool isAnyVisibleWindowAlwaysOnTop();

protected:
    void childBoundsChanged (juce::Component* child) override;

private:
    juce::Component::SafePointer<juce::Component> owner;
    // The smallest size the options ask for; the screen may allow less.
    juce::Point<int> smallestWanted;
    /** The title bar's close cross stands out from the bar in every theme. */
    DialogTitleBarLookAndFeel titleBarLookAndFeel;
    EscapeClosesWindow escapeCloses { *this };
    ScreenFitWatch fitWatch { *this, [this] { fitOnTheScreen(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinDialogWindow)
};

} // namespace tovrin::ui
