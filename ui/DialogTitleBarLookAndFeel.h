#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{

//==============================================================================
/** The framework's V4 look for a window that draws its own title bar, with close and minimise
    buttons that stand out from the title bar: the framework's dark red cross all but vanishes
    on its dark grey bar, and its ochre minimise bar is faint there. Each keeps its colour,
    lightened just far enough to show.

    Everything else draws as the framework's default look does, so content that takes its look
    from the window is unchanged.
*/
class DialogTitleBarLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    DialogTitleBarLookAndFeel() = default;

    juce::Button* createDocumentWindowButton (int buttonType) override;

    /** The colour the title bar is filled with. */
    [[nodiscard]] juce::Colour getTitleBarColour();

    /** The colour of the close button's cross on that title bar. */
    [[nodiscard]] juce::Colour getCloseCrossColour();

    /** The colour of the minimise button's bar on that title bar. */
    [[nodiscard]] juce::Colour getMinimiseBarColour();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogTitleBarLookAndFeel)
};

} // namespace tovrin::ui
