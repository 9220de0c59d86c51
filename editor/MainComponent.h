#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class NuvelAudioProcessor;

//==============================================================================
/** STAND-IN for the main editor view, which its own branch replaces: it keeps only the
    contract the plug-in editor relies on (constructed with the processor, restores and saves
    the state tree, takes a parked answer, sets and shows status texts, startScriptedDemo), and
    shows the last status text.
*/
class MainComponent final : public juce::Component
{
public:
    explicit MainComponent (NuvelAudioProcessor& processor);
    ~MainComponent() override;

    /** Takes the demo script path from "NUVEL_DEMO_SCRIPT"; the stand-in has no demo player and
        only shows which script would start.
    */
    void startScriptedDemo();

    void paint (juce::Graphics& g) override;

    [[nodiscard]] juce::String getLastStatusText() const { return lastStatusText; }

private:
    NuvelAudioProcessor& processor;
    juce::ValueTree editorState;
    juce::String lastStatusText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
