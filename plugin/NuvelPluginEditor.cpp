#include "plugin/NuvelPluginEditor.h"

#include "audio/NuvelAudioProcessor.h"
#include "plugin/X11ErrorFilter.h"
#include "ui/ScreenFit.h"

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

    // A host asks for the editor's size as soon as it has one: it opens no larger than the
    // screen the host's windows are likely on.
    if (ownerProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        fitIntoTheDisplay();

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
    scroller.layOut (getLocalBounds(), { minimumWidth, minimumHeight });
}

void NuvelPluginEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! scroller.scrollForWheel (e, wheel))
        juce::AudioProcessorEditor::mouseWheelMove (e, wheel);
}

void NuvelPluginEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();

    // Once the host's window holds the editor, the display it is really on is known.
    if (auto* peer = getPeer(); peer != nullptr && peer != peerFittedTo && audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
    {
        peerFittedTo = peer;
        fitIntoTheDisplay();
    }
}

void NuvelPluginEditor::fitInto (juce::Point<int> room)
{
    const auto smallest = tovrin::ui::ScreenFit::capToRoom ({ minimumWidth, minimumHeight }, room);
    const auto* limits = getConstrainer();

    if (limits == nullptr || limits->getMinimumWidth() != smallest.x || limits->getMinimumHeight() != smallest.y)
        setResizeLimits (smallest.x, smallest.y, maximumWidth, maximumHeight);

    const auto size = tovrin::ui::ScreenFit::capToRoom ({ getWidth(), getHeight() }, room);

    if (size.x != getWidth() || size.y != getHeight())
        setSize (juce::jmax (size.x, smallest.x), juce::jmax (size.y, smallest.y));
}

void NuvelPluginEditor::fitIntoTheDisplay()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();

    if (display == nullptr)
        return;

    // The editor's units are the desktop's, scaled by the transform a host may give it.
    const auto scale = juce::jmax (0.01f, juce::Component::getApproximateScaleFactorForComponent (this));
    const auto room = display->userArea.toFloat() / scale;
    fitInto ({ (int) room.getWidth() - hostFrameWidth, (int) room.getHeight() - hostFrameHeight });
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
