/*
 * Builds the transform window's content around a panel it does not own. The panel sits on top,
 * then a row with the detected-key label and the set-scale button, and the read-only info text
 * fills the rest. The button hands the current info text to onSetScaleFromInfo when that callback
 * is set. The destructor detaches the panel so that it can outlive this content.
 */
#include "editor/TransformDialogContentComponent.h"

MainComponent::TransformDialogContentComponent::TransformDialogContentComponent (tovrin::ui::MidiTransformPanelComponent& panelToShow)
    : panel (&panelToShow)
{
    infoEditor.setMultiLine (true, true);
    infoEditor.setReturnKeyStartsNewLine (false);
    infoEditor.setReadOnly (true);
    infoEditor.setCaretVisible (false);
    infoEditor.setScrollbarsShown (true);
    infoEditor.setFont (juce::Font (12.0f));

    detectedLabel.setFont (juce::Font (12.5f, juce::Font::plain));
    detectedLabel.setJustificationType (juce::Justification::centredLeft);
    detectedLabel.setTooltip ("The key and scale found by analysing the notes of the loaded MIDI");

    setScaleButton.setTooltip ("Use the Key and Scale written in the MIDI's own info text above as the starting (default) Key/Scale of "
                               "this panel");
    setScaleButton.setIconPlacement (tovrin::ui::TovrinIconTextButton::iconLeft);
    setScaleButton.setIcon (paintSetScaleIcon (juce::Colours::white));
    setScaleButton.setIconSize (18.0f);
    setScaleButton.onClick = [this] {
        if (onSetScaleFromInfo)
            onSetScaleFromInfo (infoEditor.getText());
    };

    addAndMakeVisible (*panel);
    addAndMakeVisible (infoEditor);
    addAndMakeVisible (detectedLabel);
    addAndMakeVisible (setScaleButton);

    setSize (panel->getWidth(), panel->getHeight() + heightBelowPanel);
}

MainComponent::TransformDialogContentComponent::~TransformDialogContentComponent()
{
    // The panel lives on in the editor; it must not keep a parent that is gone.
    if (panel != nullptr && panel->getParentComponent() == this)
        removeChildComponent (panel);
}

void MainComponent::TransformDialogContentComponent::resized()
{
    auto area = getLocalBounds();
    // The panel keeps its own height unless the content is shorter; then it takes all of it, and
    // the rows below get none.
    panel->setBounds (area.removeFromTop (juce::jmin (panel->getHeight(), area.getHeight())));
    area.removeFromTop (8);
    auto row = area.removeFromTop (28);
    // The button takes the right 190 pixels of the 28-pixel row, an 8-pixel gap follows, and the
    // label gets what remains.
    setScaleButton.setBounds (row.removeFromRight (190));
    row.removeFromRight (8);
    detectedLabel.setBounds (row);
    area.removeFromTop (8);
    infoEditor.setBounds (area);
}

juce::Image MainComponent::TransformDialogContentComponent::paintSetScaleIcon (juce::Colour colour)
{
    constexpr float s = 18.0f;
    // The image starts cleared to transparent, so only the drawn shapes show.
    juce::Image image (juce::Image::ARGB, 18, 18, true);
    juce::Graphics g (image);
    g.setColour (colour);
    // Two overlapping rounded rectangles in 18-pixel proportions: an outlined one up and to the
    // right, behind a filled one down and to the left.
    g.drawRoundedRectangle (0.30f * s, 0.08f * s, 0.58f * s, 0.62f * s, 2.0f, 1.5f);
    g.fillRoundedRectangle (0.12f * s, 0.28f * s, 0.58f * s, 0.64f * s, 2.0f);
    return image;
}
