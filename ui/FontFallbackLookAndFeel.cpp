#include "ui/FontFallbackLookAndFeel.h"

#include "ui/FallbackTypeface.h"

namespace tovrin::ui
{

JUCE_IMPLEMENT_SINGLETON (FontFallbackLookAndFeel)

void FontFallbackLookAndFeel::install()
{
    auto* lookAndFeel = getInstance();

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == lookAndFeel)
        return;

    juce::Desktop::getInstance().setDefaultLookAndFeel (lookAndFeel);

    // Typefaces handed out before (and glyphs drawn from them) would otherwise be used again.
    juce::Typeface::clearTypefaceCache();
}

FontFallbackLookAndFeel::~FontFallbackLookAndFeel()
{
    // The desktop holds the default weakly and falls back to its own when this goes.
    clearSingletonInstance();
}

juce::Typeface::Ptr FontFallbackLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return new FallbackTypeface (juce::LookAndFeel_V4::getTypefaceForFont (font));
}

} // namespace tovrin::ui
