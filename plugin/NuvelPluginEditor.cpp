#include "plugin/NuvelPluginEditor.h"

#include "audio/NuvelAudioProcessor.h"
#include "plugin/X11ErrorFilter.h"

NuvelPluginEditor::NuvelPluginEditor (NuvelAudioProcessor& ownerProcessor)
    : juce::AudioProcessorEditor (ownerProcessor)
    , audioProcessor (ownerProcessor)
    , mainComponent (ownerProcessor)
{
    setSize (initialWidth, initialHeight);
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    addAndMakeVisible (mainComponent);

    X11ErrorFilter::installInPlugin();

    const auto applicationExists = juce::JUCEApplicationBase::getInstance() != nullptr;

    if (shouldAutoplayDemo (applicationExists, applicationExists ? juce::JUCEApplicationBase::getCommandLineParameters() : juce::String()))
    {
        juce::MessageManager::callAsync ([safeMain = juce::Component::SafePointer<MainComponent> (&mainComponent)] {
            if (safeMain != nullptr)
                safeMain->startScriptedDemo();
        });
    }
}

NuvelPluginEditor::~NuvelPluginEditor()
{
    // The processor stays in the host after this editor goes: no status text or state-loaded
    // notice that is still on its way may reach the callbacks the main view set.
    audioProcessor.statusCallback = nullptr;
    audioProcessor.stateLoadedCallback = nullptr;
}

void NuvelPluginEditor::resized()
{
    mainComponent.setBounds (getLocalBounds());
}

bool NuvelPluginEditor::shouldAutoplayDemo (bool applicationExists, const juce::String& commandLineParameters)
{
    return applicationExists && commandLineParameters.contains ("--autoplay-demo");
}
