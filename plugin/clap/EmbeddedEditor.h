#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace tovrin::clap
{
//==============================================================================
/** The processor's editor inside a window the host gives.

    Holds the editor as its only child, always the editor's size, and lives as a child window
    of the host's X11 window. Sizes towards the host are in physical pixels (the X display's
    scale), the editor's own in logical pixels. When the editor resizes itself (its corner
    handle), the host is asked to follow through onResizeRequest.

    Main thread only.
*/
class EmbeddedEditor final : public juce::Component
{
public:
    explicit EmbeddedEditor (juce::AudioProcessor& processor);
    ~EmbeddedEditor() override;

    /** False when the processor made no editor. */
    [[nodiscard]] bool hasEditor() const noexcept { return editor != nullptr; }

    /** Embeds this component into the given X11 window. */
    bool attachToWindow (unsigned long x11Window);

    [[nodiscard]] juce::Point<int> getPhysicalSize() const;
    [[nodiscard]] bool isResizable() const;

    /** The nearest size the editor accepts, both ways in physical pixels. */
    [[nodiscard]] juce::Point<int> constrainPhysicalSize (juce::Point<int> physical) const;

    /** Takes the nearest accepted size; true when that is the size asked for. */
    bool setPhysicalSize (juce::Point<int> physical);

    /** Called with a physical size when the editor changed its own size. */
    std::function<void (juce::Point<int>)> onResizeRequest;

    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    void paint (juce::Graphics& g) override;

private:
    [[nodiscard]] float getScale() const;

    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingEditor = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedEditor)
};

} // namespace tovrin::clap
