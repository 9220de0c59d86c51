#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{
//==============================================================================
/** Makes the framework draw every text with FallbackTypeface, so that names from outside
    (presets, sounds, their folders) show in any script an installed font covers, in every
    control and window.

    The framework asks the default look and feel for the typeface of each font, whichever look
    and feel a component draws with. Once installed, this is that default (it looks like the
    framework's own) and every typeface it hands out is a FallbackTypeface around the one the
    framework would have chosen; text made of characters the default fonts have is measured and
    drawn exactly as before. It stays the default until the framework shuts down: taking it
    away would make every window on the desktop lay itself out again, which is not safe while
    one of them is being deleted.
*/
class FontFallbackLookAndFeel final : public juce::LookAndFeel_V4,
                                      private juce::DeletedAtShutdown
{
public:
    /** Makes it the framework's default look and feel, unless it is already; again after the
        framework was shut down and started anew (as a host may do with a plug-in), or after
        something else became the default. Fonts keep the typeface they were first drawn with,
        so this comes before any component that draws names is built. Message thread only.
    */
    static void install();

    /** A member that installs it when its owner is built: declared first, it comes before every
        font of the owner. */
    struct Installed
    {
        Installed() { install(); }
    };

    ~FontFallbackLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    JUCE_DECLARE_SINGLETON (FontFallbackLookAndFeel, false)

private:
    FontFallbackLookAndFeel() = default;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FontFallbackLookAndFeel)
};

} // namespace tovrin::ui
