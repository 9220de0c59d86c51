#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tovrin::ui
{

//==============================================================================
/** The small grip in the piano roll's bottom-right corner. It resizes nothing itself: it
    reports the start of a drag and the vertical screen distance travelled since, and the owner
    of the piano roll decides what height that means. Screen coordinates keep the distance
    steady while the grip itself moves with the component being resized. */
class MidiPreviewResizeHandle final : public juce::Component
{
public:
    MidiPreviewResizeHandle() = default;

    std::function<void()> onDragStart;
    /** Vertical screen distance in pixels since the drag began, down positive. */
    std::function<void (float)> onDrag;

    void setColour (juce::Colour newColour);
    [[nodiscard]] juce::Colour getColour() const noexcept { return colour; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    int dragStartScreenY = 0;
    juce::Colour colour { juce::Colours::white };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPreviewResizeHandle)
};

} // namespace tovrin::ui
