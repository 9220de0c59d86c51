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
    addMouseListener (&textFieldFocusKeeper, true);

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
    removeMouseListener (&textFieldFocusKeeper);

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

//==============================================================================
void NuvelPluginEditor::TextFieldFocusKeeper::mouseDown (const juce::MouseEvent& e)
{
    auto* field = dynamic_cast<juce::TextEditor*> (e.eventComponent);

    if (field == nullptr && e.eventComponent != nullptr)
        field = e.eventComponent->findParentComponentOfClass<juce::TextEditor>();

    if (field == nullptr || ! field->isEnabled() || field->isReadOnly())
        return;

    // A click in a window without the focus makes the framework take the focus for the
    // window. The focus event that follows is handled after the click, and hands the keyboard
    // back to whichever component had it when the window last lost the focus: the caret
    // would blink once and the keys go elsewhere (in a host, to its shortcuts). Once the
    // events of the click are through, the field that was clicked gets the keyboard again.
    juce::MessageManager::callAsync ([safeField = juce::Component::SafePointer<juce::TextEditor> (field)]
    {
        if (safeField != nullptr && safeField->isShowing() && ! safeField->hasKeyboardFocus (false))
            safeField->grabKeyboardFocus();
    });
}
