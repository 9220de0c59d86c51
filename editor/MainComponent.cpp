#include "editor/MainComponent.h"

#include "audio/NuvelAudioProcessor.h"

MainComponent::MainComponent (NuvelAudioProcessor& processorToUse)
    : processor (processorToUse)
    , editorState (processorToUse.copyState())
{
    PendingGenerationResult parked;
    if (processor.takePendingResult (parked))
        lastStatusText = "An answer arrived while the editor was closed.";

    processor.statusCallback = [this] (const juce::String& text) {
        lastStatusText = text;
        repaint();
    };
}

MainComponent::~MainComponent()
{
    processor.replaceState (editorState);
}

void MainComponent::startScriptedDemo()
{
    const auto script = juce::SystemStats::getEnvironmentVariable ("NUVEL_DEMO_SCRIPT", {});
    lastStatusText = "Demo script: " + (script.isNotEmpty() ? script : juce::String ("(built-in)"));
    repaint();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e1f24));
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (juce::Font (16.0f));
    g.drawFittedText ("Nuvel-LiltWarden\n" + lastStatusText, getLocalBounds().reduced (24), juce::Justification::centred, 4);
}
