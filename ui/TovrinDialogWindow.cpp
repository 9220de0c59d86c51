#include "ui/TovrinDialogWindow.h"

#include "ui/ScreenFit.h"

namespace tovrin::ui
{

namespace
{
    float desktopScaleFor (const juce::Component* centreAround)
    {
        return centreAround != nullptr ? juce::Component::getApproximateScaleFactorForComponent (centreAround)
                                       : 1.0f;
    }
} // namespace

TovrinDialogWindow::TovrinDialogWindow (juce::Component* content, const Options& options)
    : juce::DialogWindow (options.title, options.backgroundColour, true, true, desktopScaleFor (options.centreAround))
{
    owner = options.owner;
    smallestWanted = { options.minWidth, options.minHeight };
    setLookAndFeel (&titleBarLookAndFeel);

    setContentNonOwned (content, true);
    setUsingNativeTitleBar (false);
    setResizable (options.resizable, options.resizable);

    if (options.resizable)
        setResizeLimits (options.minWidth, options.minHeight, options.maxWidth, options.maxHeight);

    // Each dimension on its own: a caller may fix the width and let the content decide the
    // height.
    const int w = options.width > 0 ? options.width : getWidth();
    const int h = options.height > 0 ? options.height : getHeight();
    centreAroundComponent (options.centreAround, w, h);
    fitOnTheScreen();

    setAlwaysOnTop (isAnyVisibleWindowAlwaysOnTop());
}

TovrinDialogWindow::~TovrinDialogWindow()
{
    owner = nullptr;
    // The content belongs to the owner: detach it so the base class leaves it alone.
    clearContentComponent();
    setLookAndFeel (nullptr);
}

void TovrinDialogWindow::visibilityChanged()
{
    juce::DialogWindow::visibilityChanged();

    // The editor may have moved to another display since the window was last shown.
    if (isVisible())
    {
        fitWatch.windowShown();
        escapeCloses.watchFocusedField();
    }
}

void TovrinDialogWindow::childBoundsChanged (juce::Component* child)
{
    // The window takes the size its content asks for (an owner sets the content's size again
    // before each showing); on a small screen that size may be more than the screen holds.
    juce::DialogWindow::childBoundsChanged (child);

    if (child != nullptr && child == getContentComponent())
        fitOnTheScreen();
}

void TovrinDialogWindow::fitOnTheScreen()
{
    ScreenFit::fitWindow (*this, smallestWanted);
}

void TovrinDialogWindow::closeButtonPressed()
{
    setVisible (false);
}

bool TovrinDialogWindow::isAnyVisibleWindowAlwaysOnTop()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i))
            if (c->isVisible() && c->isAlwaysOnTop())
                return true;

    return false;
}

} // namespace tovrin::ui
