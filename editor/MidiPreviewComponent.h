#pragma once

#include "engine/midi/MidiResult.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tovrin::ui
{
//==============================================================================
/** STAND-IN for the piano roll, which the MIDI preview work replaces. It keeps the interface
    the main editor binds (control, drag-out and resize callbacks, controls visibility,
    playhead) and draws the notes of the current phrase as plain bars.
*/
class MidiPreviewComponent final : public juce::Component
{
public:
    enum class Control
    {
        octaveUp = 0,
        octaveDown = 1,
        save = 2,
        load = 3,
        clear = 4,
        transform = 5
    };

    MidiPreviewComponent() = default;

    void setResult (const MidiResult& result)
    {
        notes = result.notes;
        repaint();
    }
    void setPlayheadBeat (double beat)
    {
        playheadBeat = beat;
        repaint();
    }
    void setControlsVisible (bool shouldBeVisible) { controlsVisible = shouldBeVisible; }

    [[nodiscard]] bool areControlsVisible() const noexcept { return controlsVisible; }
    [[nodiscard]] double getPlayheadBeat() const noexcept { return playheadBeat; }
    [[nodiscard]] int getNumNotes() const noexcept { return notes.size(); }

    void paint (juce::Graphics& g) override
    {
        auto area = getLocalBounds().toFloat();
        g.setColour (juce::Colour (0xcc0d131c));
        g.fillRoundedRectangle (area, 8.0f);
        g.setColour (juce::Colour (0x33ffffff));
        g.drawRoundedRectangle (area.reduced (0.5f), 8.0f, 1.0f);

        if (notes.isEmpty())
            return;

        double lastBeat = 1.0;
        int low = 127, high = 0;
        for (const auto& n : notes)
        {
            lastBeat = juce::jmax (lastBeat, n.startBeat + n.durationBeats);
            low = juce::jmin (low, n.note);
            high = juce::jmax (high, n.note);
        }

        const auto inner = area.reduced (10.0f);
        const auto rows = (float) juce::jmax (1, high - low + 1);
        g.setColour (juce::Colour (0xff69d2ff));
        for (const auto& n : notes)
        {
            const auto x = inner.getX() + (float) (n.startBeat / lastBeat) * inner.getWidth();
            const auto w = juce::jmax (2.0f, (float) (n.durationBeats / lastBeat) * inner.getWidth());
            const auto y = inner.getBottom() - (float) (n.note - low + 1) * inner.getHeight() / rows;
            g.fillRect (x, y, w, juce::jmax (2.0f, inner.getHeight() / rows - 1.0f));
        }
    }

    std::function<void()> onDragOut;
    std::function<void()> onResizeStart;
    std::function<void (float)> onResizeDrag;
    std::function<void (Control)> onControl;

private:
    juce::Array<MidiNote> notes;
    double playheadBeat = -1.0;
    bool controlsVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPreviewComponent)
};

} // namespace tovrin::ui
