// The demo player's host side of the editor: the host slots, the named commands a script
// reaches, setting registered controls, the overlays over side windows, and autoplay.

#include "editor/MainComponent.h"

#include "BinaryData.h"
#include "audio/NuvelAudioProcessor.h"
#include "demo/RuntimeLog.h"
#include "engine/system/ProductPaths.h"
#include "ui/ControlValue.h"

#include <iostream>

namespace
{
bool hasArgument (const juce::var& arguments, const juce::Identifier& name)
{
    auto* object = arguments.getDynamicObject();
    return tovrin::demo::isJsonObject (arguments) && object != nullptr && object->hasProperty (name);
}

juce::var argumentOf (const juce::var& arguments, const juce::Identifier& name)
{
    return tovrin::demo::isJsonObject (arguments) ? arguments.getProperty (name, {}) : juce::var();
}

/** A script's number as an index, clamped so a huge value cannot overflow; the fallback (the
    control's current index) when it is not a finite number.
*/
int indexArgument (const juce::var& arguments, const juce::Identifier& name, int fallback)
{
    return ControlValue::clampedInt (argumentOf (arguments, name), -1000000000, 1000000000, fallback);
}

juce::MemoryBlock builtInDemoScript()
{
    return { BinaryData::DefaultDemo_json, (size_t) BinaryData::DefaultDemo_jsonSize };
}

/** Puts the built-in tour at the file unless something is there already: a copy the user has
    edited is what plays. False, with the reason, when the file cannot be had.
*/
bool writeDefaultDemoScriptIfMissing (const juce::File& file, juce::String& reason)
{
    if (file.existsAsFile())
        return true;

    if (file.exists())
    {
        reason = file.getFullPathName() + " is not a file";
        return false;
    }

    const auto folder = file.getParentDirectory();

    if (! folder.createDirectory() || ! folder.isDirectory())
    {
        reason = "the folder " + folder.getFullPathName() + " could not be created";
        return false;
    }

    // Written beside it and moved into place, so a demo started at the same time elsewhere
    // never reads half a script.
    const auto script = builtInDemoScript();
    juce::TemporaryFile temporary (file);

    if (! temporary.getFile().replaceWithData (script.getData(), script.getSize()) || ! temporary.overwriteTargetFileWithTemporary())
    {
        reason = file.getFullPathName() + " could not be written";
        return false;
    }

    return true;
}
} // namespace

//==============================================================================
juce::AudioProcessorParameter* MainComponent::findParameter (const juce::String&)
{
    // The editor exposes no host parameters.
    return nullptr;
}

bool MainComponent::highlightParameter (const juce::String&)
{
    return false;
}

bool MainComponent::loadPreset (const juce::String& preset)
{
    const juce::File file (preset);

    if (! juce::File::isAbsolutePath (preset) || ! file.existsAsFile())
        return false;

    presetToolbar.loadPresetFile (file);
    return true;
}

bool MainComponent::playMidi (const juce::var&)
{
    return false;
}

void MainComponent::stopMidi()
{
}

bool MainComponent::playAudio (const juce::var& arguments)
{
    const auto path = argumentOf (arguments, "file").toString();

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return false;

    juce::String error;
    return processor.playNarrationFile (juce::File (path), error);
}

bool MainComponent::isAudioPlaying()
{
    return processor.isNarrationPlaying();
}

juce::var MainComponent::captureState()
{
    return {};
}

bool MainComponent::restoreState (const juce::var&)
{
    return false;
}

bool MainComponent::setBypassComparison (bool)
{
    return false;
}

//==============================================================================
void MainComponent::attachDemoOverlay (DemoOverlayIndex index)
{
    demoController.attachOverlay (demoOverlays[(size_t) index]);
}

void MainComponent::placeDemoOverlay (DemoOverlayIndex index, juce::Component& window)
{
    auto& overlay = demoOverlays[(size_t) index];

    if (overlay.getParentComponent() == nullptr)
    {
        window.addAndMakeVisible (overlay);
        overlayBoundsSyncs.push_back (std::make_unique<OverlayBoundsSync> (window, overlay));
    }

    overlay.toFront (false);
}

bool MainComponent::callCommand (const juce::String& command, const juce::var& arguments)
{
    if (command == "generate")
    {
        startGeneration();
        return true;
    }

    if (command == "highlightTarget")
    {
        const auto target = argumentOf (arguments, "target").toString();
        return target.isNotEmpty() && demoController.highlightTarget (target);
    }

    if (command == "loadMidiFromPath")
    {
        const auto path = argumentOf (arguments, "file").toString();
        return path.isNotEmpty() && juce::File::isAbsolutePath (path) && loadMidiFile (juce::File (path));
    }

    if (command == "openSoundBrowser")
    {
        openSoundsWindow();
        attachDemoOverlay (DemoOverlayIndex::soundBrowser);
        return true;
    }

    if (command == "closeSoundBrowser")
    {
        if (soundsWindow != nullptr)
            soundsWindow->setVisible (false);

        attachDemoOverlay (DemoOverlayIndex::main);
        return true;
    }

    if (command == "openPresetBrowser")
    {
        presetToolbar.openPresetBrowser();

        if (auto* window = presetToolbar.getBrowserWindow())
        {
            demoTargets.registerChildren (*window, {});
            placeDemoOverlay (DemoOverlayIndex::presetBrowser, *window);
            attachDemoOverlay (DemoOverlayIndex::presetBrowser);
        }

        return true;
    }

    if (command == "closePresetBrowser")
    {
        presetToolbar.closePresetBrowser();
        attachDemoOverlay (DemoOverlayIndex::main);
        return true;
    }

    if (command == "attachDemoOverlay")
    {
        const auto target = argumentOf (arguments, "target").toString();
        auto index = DemoOverlayIndex::main;

        if (target == "soundBrowser")
            index = DemoOverlayIndex::soundBrowser;
        else if (target == "presetBrowser")
            index = DemoOverlayIndex::presetBrowser;
        else if (target == "settings")
            index = DemoOverlayIndex::settings;
        else if (target == "transform")
            index = DemoOverlayIndex::transform;

        attachDemoOverlay (index);
        return true;
    }

    if (command == "openSettings")
    {
        openSettingsWindow ({});
        attachDemoOverlay (DemoOverlayIndex::settings);
        return true;
    }

    if (command == "setSettingsTab")
    {
        if (! tovrin::demo::isJsonObject (arguments) || settingsWindow == nullptr)
            return false;

        auto& tabs = settingsDialog.getTabs();
        const auto last = juce::jmax (0, tabs.getNumTabs() - 1);
        tabs.setCurrentTabIndex (juce::jlimit (0, last, indexArgument (arguments, "index", tabs.getCurrentTabIndex())), true);
        return true;
    }

    if (command == "openTransformPanel")
    {
        openTransformWindow();

        if (transformWindow != nullptr)
            placeDemoOverlay (DemoOverlayIndex::transform, *transformWindow);

        attachDemoOverlay (DemoOverlayIndex::transform);

        // Left of the editor with a 12 px gap, so both stay in view while the demo runs.
        if (transformWindow != nullptr)
        {
            const auto editorTopLeft = getScreenPosition();
            transformWindow->setTopLeftPosition (editorTopLeft.x - transformWindow->getWidth() - 12, editorTopLeft.y);
        }

        return true;
    }

    if (command == "closeTransformPanel")
    {
        if (transformWindow != nullptr)
            transformWindow->setVisible (false);

        attachDemoOverlay (DemoOverlayIndex::main);
        return true;
    }

    if (command == "auditionSound")
    {
        const auto path = argumentOf (arguments, "file").toString();

        if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
            processor.selectPreviewSoundFile (juce::File (path), false);

        // An out-of-range note plays the selected sound at its root note.
        processor.auditionPreviewNote (-1);
        syncSoundSelection();
        return true;
    }

    if (command == "playPreview")
    {
        processor.playPreview();
        return true;
    }

    if (command == "setControlValue")
        return setControlValue (arguments);

    return false;
}

//==============================================================================
bool MainComponent::setControlValue (const juce::var& arguments)
{
    if (! tovrin::demo::isJsonObject (arguments))
        return false;

    auto* target = demoTargets.findTarget (argumentOf (arguments, "target").toString());

    if (target == nullptr)
        return false;

    if (auto* combo = dynamic_cast<juce::ComboBox*> (target))
    {
        const auto select = [arguments] (juce::ComboBox& box) {
            if (hasArgument (arguments, "text"))
                box.setText (argumentOf (arguments, "text").toString(), juce::sendNotificationSync);
            else if (hasArgument (arguments, "index"))
                box.setSelectedItemIndex (indexArgument (arguments, "index", box.getSelectedItemIndex()), juce::sendNotificationSync);
        };

        const auto openPopup = hasArgument (arguments, "openPopup") ? (bool) argumentOf (arguments, "openPopup") : true;

        if (! openPopup)
        {
            select (*combo);
            return true;
        }

        // Shown like a user would see it, then chosen a moment later.
        if (combo->isShowing())
            combo->grabKeyboardFocus();

        combo->showPopup();

        juce::Timer::callAfterDelay (comboPopupSelectionDelayMs, [safeCombo = juce::Component::SafePointer<juce::ComboBox> (combo), select] {
            if (auto* box = safeCombo.getComponent())
            {
                select (*box);

                if (box->isPopupActive())
                    box->hidePopup();
            }
        });
        return true;
    }

    if (auto* slider = dynamic_cast<juce::Slider*> (target))
    {
        // A value that is no finite number leaves the slider where it is.
        const auto value = ControlValue::forSlider (*slider, argumentOf (arguments, "value"));
        const auto animate = hasArgument (arguments, "animate") ? (bool) argumentOf (arguments, "animate") : true;

        if (! animate)
        {
            slider->setValue (value, juce::sendNotificationSync);
            return true;
        }

        int steps = defaultSliderAnimationSteps;

        if (hasArgument (arguments, "durationMs"))
        {
            // At most ten minutes of steps, so a huge duration cannot overflow the count; one
            // that is no finite number takes the usual length.
            const auto durationMs = ControlValue::clamped (argumentOf (arguments, "durationMs"), (double) sliderAnimationIntervalMs, 600000.0,
                                                           (double) (defaultSliderAnimationSteps * sliderAnimationIntervalMs));
            steps = juce::jmax (1, (int) (durationMs / sliderAnimationIntervalMs));
        }

        animateSlider (*slider, value, steps);
        return true;
    }

    if (auto* button = dynamic_cast<juce::Button*> (target))
    {
        if (hasArgument (arguments, "value") && (bool) argumentOf (arguments, "value") == button->getToggleState())
            return true;

        button->triggerClick();
        return true;
    }

    if (auto* editor = dynamic_cast<juce::TextEditor*> (target))
    {
        const auto text = argumentOf (arguments, "text").toString();

        // A script's text is refused whole, and the user told so, as a typed one is, where the
        // instructions box would hold more than it takes.
        if (dynamic_cast<tovrin::ui::TovrinMemoEditor*> (editor) != nullptr && text.length() > tovrin::ui::TovrinMemoEditor::maximumLength)
        {
            showRefusal ("The demo script's text holds " + tovrin::ui::TovrinMemoEditor::describeOverLimit (text.length())
                         + "; your instructions are unchanged.");
            return false;
        }

        editor->setText (text, true);
        return true;
    }

    if (auto* list = dynamic_cast<juce::ListBox*> (target))
    {
        list->selectRow (indexArgument (arguments, "index", list->getSelectedRow()));
        return true;
    }

    return false;
}

void MainComponent::animateSlider (juce::Slider& slider, double value, int steps)
{
    // Finished animators are dropped whenever a new one starts; the rest go with the editor.
    for (int i = sliderAnimators.size(); --i >= 0;)
        if (sliderAnimators.getUnchecked (i)->isFinished())
            sliderAnimators.remove (i);

    sliderAnimators.add (new SliderValueAnimator (slider, value, steps, sliderAnimationIntervalMs));
}

//==============================================================================
juce::File MainComponent::getDefaultDemoScriptFile()
{
    // The default data folder, not the chosen one: the path stays the same wherever the user
    // keeps presets and sounds, and the narration cache lives there too.
    return ProductPaths::getDefaultDataDirectoryFor (demoApplicationName).getChildFile ("Demo").getChildFile ("DefaultDemo.json");
}

void MainComponent::startScriptedDemo()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("NUVEL_DEMO_SCRIPT", {}).trim();
    const auto logTarget = demoController.getLogTarget();

    const auto reportNotStarted = [logTarget] (const juce::String& what, const juce::String& reason) {
        std::cerr << "--autoplay-demo: " << what << " was not started: " << reason << std::endl;
        tovrin::demo::writeRuntimeLog (logTarget, "Demo not started", reason);
    };

    // A script whose narration cannot be prepared is refused only once the preparation is over,
    // long after the load returned; it is reported then, the same way.
    const auto reportLateRefusals = [this, reportNotStarted] (const juce::String& what) {
        demoController.onStartRefused = [reportNotStarted, what] (const juce::String& reason) { reportNotStarted (what, reason); };
    };

    const auto startFile = [&] (const juce::File& file) {
        const auto what = "the demo script " + file.getFullPathName();
        reportLateRefusals (what);

        if (! demoController.loadScriptFileAndStart (file))
            reportNotStarted (what, demoController.getLastErrorNamingTheField());
    };

    if (path.isNotEmpty())
    {
        startFile (juce::File::getCurrentWorkingDirectory().getChildFile (path));
        return;
    }

    const auto file = getDefaultDemoScriptFile();
    juce::String reason;

    if (writeDefaultDemoScriptIfMissing (file, reason))
    {
        startFile (file);
        return;
    }

    // The data folder cannot hold the tour; it still plays, from the copy built into the program.
    std::cerr << "--autoplay-demo: " << reason << "; playing the built-in demo instead" << std::endl;
    tovrin::demo::writeRuntimeLog (logTarget, "Default demo script not written", reason);
    reportLateRefusals ("the built-in demo");

    if (demoController.loadScript (builtInDemoScript().toString()))
        demoController.start();
    else
        reportNotStarted ("the built-in demo", demoController.getLastErrorNamingTheField());
}
