#pragma once

#include "editor/MainComponent.h"

//==============================================================================
/** What the "Transform MIDI" window shows: the editor's transform panel on top, then the
    detected key with the "Set scale from info" button, then the phrase's info text (its
    parameter block and the summary of the transform in effect).

    The panel belongs to the editor and outlives this content; the content only lays it out.
*/
class MainComponent::TransformDialogContentComponent final : public juce::Component
{
public:
    explicit TransformDialogContentComponent (tovrin::ui::MidiTransformPanelComponent& panelToShow);
    ~TransformDialogContentComponent() override;

    void resized() override;

    /** Raised by the button with the info text as it stands. */
    std::function<void (const juce::String&)> onSetScaleFromInfo;

    tovrin::ui::MidiTransformPanelComponent* panel;
    juce::TextEditor infoEditor;
    juce::Label detectedLabel;
    tovrin::ui::TovrinIconTextButton setScaleButton { "Set scale from info" };

    /** Rows below the panel: gap, button row, gap and the info text at its initial height. */
    static constexpr int heightBelowPanel = 206;

    /** The set-scale button's icon, 18 pixels square, in one colour. */
    static juce::Image paintSetScaleIcon (juce::Colour colour);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransformDialogContentComponent)
};
