#pragma once

#include "editor/MainComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class NuvelAudioProcessor;

//==============================================================================
/** The editor window content: one MainComponent filling it, within fixed size limits.

    In the standalone program only, launching with "--autoplay-demo" starts the scripted demo
    once the window is up.

    One click in any text field of the editor gives that field the keyboard, also when the
    editor's window did not have the focus before the click.
*/
class NuvelPluginEditor final : public juce::AudioProcessorEditor
{
public:
    explicit NuvelPluginEditor (NuvelAudioProcessor& ownerProcessor);
    ~NuvelPluginEditor() override;

    void resized() override;

    //==============================================================================
    static constexpr int initialWidth = 900;
    static constexpr int initialHeight = 620;
    static constexpr int minimumWidth = 800;
    static constexpr int minimumHeight = 560;
    static constexpr int maximumWidth = 1600;
    static constexpr int maximumHeight = 1200;

    /** Whether the scripted demo starts by itself: only in an application of our own (never
        inside a plug-in host, whatever its command line holds), and only when the command-line
        parameters contain "--autoplay-demo" anywhere.
    */
    [[nodiscard]] static bool shouldAutoplayDemo (bool applicationExists, const juce::String& commandLineParameters);

private:
    //==============================================================================
    /** Watches every click in the editor, so that a text field clicked while its window did
        not have the focus ends up with the keyboard.
    */
    struct TextFieldFocusKeeper final : public juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent& e) override;
    };

    NuvelAudioProcessor& audioProcessor;
    TextFieldFocusKeeper textFieldFocusKeeper;
    MainComponent mainComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NuvelPluginEditor)
};
