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
void NuvelPluginEditor::TextFieldFocusKeeper::mouseUp (const juce::MouseEvent& e)
{
    auto* field = dynamic_cast<juce::TextEditor*> (e.eventComponent);

    if (field == nullptr && e.eventComponent != nullptr)
        field = e.eventComponent->findParentComponentOfClass<juce::TextEditor>();

    if (field == nullptr || ! field->isEnabled() || field->isReadOnly() || ! field->isShowing()
        || ! field->getLocalBounds().contains (e.getEventRelativeTo (field).getPosition()))
        return;

    // The framework takes the window focus when the button goes down. A host may take it back
    // for its own window before the button comes up (it activates the window it saw clicked):
    // the caret would blink once and the keys would go to the host's shortcuts.
    if (auto* peer = field->getPeer())
        if (! peer->isFocused())
            peer->grabFocus();

    if (! field->hasKeyboardFocus (false))
        field->grabKeyboardFocus();
}
