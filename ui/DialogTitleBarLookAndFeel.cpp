#include "ui/DialogTitleBarLookAndFeel.h"

#include "ui/ColourContrast.h"

namespace tovrin::ui
{

namespace
{
    /** The framework's close cross and minimise bar. */
    const juce::Colour frameworkCloseColour (0xff9a131d);
    const juce::Colour frameworkMinimiseColour (0xffaa8811);

    /** The framework's title-bar button, drawn in the colours given: the shape on the bar's
        colour, and the bar's colour on the shape's while the mouse is over it. */
    class TitleBarButton final : public juce::Button
    {
    public:
        TitleBarButton (const juce::String& name, juce::Colour barColour, juce::Colour shapeColour, juce::Path shapeToDraw)
            : juce::Button (name)
            , bar (barColour)
            , colour (shapeColour)
            , shape (std::move (shapeToDraw))
        {
        }

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override
        {
            g.fillAll (bar);
            g.setColour ((! isEnabled() || down) ? colour.withAlpha (0.6f) : colour);

            if (highlighted)
            {
                g.fillAll();
                g.setColour (bar);
            }

            const auto area = juce::Justification (juce::Justification::centred)
                                  .appliedToRectangle (juce::Rectangle<int> (getHeight(), getHeight()), getLocalBounds())
                                  .toFloat()
                                  .reduced ((float) getHeight() * 0.3f);
            g.fillPath (shape, shape.getTransformToScaleToFit (area, true));
        }

    private:
        juce::Colour bar, colour;
        juce::Path shape;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitleBarButton)
    };
} // namespace

juce::Colour DialogTitleBarLookAndFeel::getTitleBarColour()
{
    return getCurrentColourScheme().getUIColour (ColourScheme::widgetBackground);
}

juce::Colour DialogTitleBarLookAndFeel::getCloseCrossColour()
{
    return ColourContrast::readableOn (getTitleBarColour(), frameworkCloseColour, ColourContrast::minimumMarkRatio);
}

juce::Colour DialogTitleBarLookAndFeel::getMinimiseBarColour()
{
    // A level bar about a pixel and a half thick covers no row of pixels whole where it falls
    // between two: its best row shows three quarters of the colour.
    return ColourContrast::readableInThinStrokesOn (getTitleBarColour(), frameworkMinimiseColour, 0.75f, ColourContrast::minimumMarkRatio);
}

juce::Button* DialogTitleBarLookAndFeel::createDocumentWindowButton (int buttonType)
{
    constexpr float thickness = 0.15f;
    juce::Path shape;

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, thickness);
        shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, thickness);
        return new TitleBarButton ("close", getTitleBarColour(), getCloseCrossColour(), std::move (shape));
    }

    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);
        return new TitleBarButton ("minimise", getTitleBarColour(), getMinimiseBarColour(), std::move (shape));
    }

    return juce::LookAndFeel_V4::createDocumentWindowButton (buttonType);
}

} // namespace tovrin::ui
