// Presets and sounds in the editor: the generation state a preset carries, loading a preset with
// its default MIDI and default sound, saving those defaults, the sound browser and its window,
// and the transport buttons that depend on them.

#include "editor/MainComponent.h"

#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFolders.h"
#include "editor/PhraseState.h"
#include "engine/system/LiteralChildFile.h"
#include "presets/PresetFiles.h"
#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"
#include "ui/ControlValue.h"
#include "engine/system/AsciiText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{
juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

/** The state element of a preset document: the first child of a "TOVRIN_PRESET" root, else
    the root itself (older files).
*/
juce::XmlElement* stateElementOf (juce::XmlElement& root)
{
    return root.hasTagName ("TOVRIN_PRESET") ? root.getFirstChildElement() : &root;
}

int leadingInt (const juce::String& text) { return text.trim().getIntValue(); }

/** A stored default-sound path with "/" separators, or empty when it must not be looked up at
    all: an absolute path, a home-folder path or one with a ".." step could lead out of the
    sounds folders.

    "." steps and empty ones (repeated separators) are taken out here, in one pass over the
    text, leaving the same file: the framework's own clean-up takes out one "." at a time and
    moves every step after it each time, so a path of many of them costs the square of its
    length.
*/
juce::String cleanDefaultSoundPath (const juce::String& relativePath)
{
    const auto cleaned = relativePath.replaceCharacter ('\\', '/').trim();

    if (cleaned.isEmpty() || juce::File::isAbsolutePath (cleaned) || cleaned.startsWithChar ('/') || cleaned.startsWithChar ('~'))
        return {};

    const auto* text = cleaned.toRawUTF8();
    const auto length = cleaned.getNumBytesAsUTF8();
    std::string kept;
    kept.reserve (length);

    for (size_t start = 0; start <= length;)
    {
        const auto* slash = static_cast<const char*> (std::memchr (text + start, '/', length - start));
        const auto end = slash != nullptr ? (size_t) (slash - text) : length;
        const std::string_view step (text + start, end - start);

        if (step == "..")
            return {};

        if (! step.empty() && step != ".")
        {
            if (! kept.empty())
                kept += '/';

            kept.append (step);
        }

        start = end + 1;
    }

    // The framework reads a path that starts with "~" as one in a home folder; one that came
    // after a "." step ("./~x") stays below the sounds folder, as it did with the step.
    const auto path = juce::String::fromUTF8 (kept.data(), (int) kept.size());
    return path.startsWithChar ('~') ? "./" + path : path;
}

/** Whether a file lies below a folder, judged on the path's text alone: the framework's own
    check walks up one level at a time and copies the path at each, which costs the square of
    the path's depth, and more again for each level a caller walks.
*/
bool liesInside (const juce::File& file, const juce::File& folder)
{
    const auto& path = file.getFullPathName();
    const auto folderPath = folder.getFullPathName();
    const auto prefixLength = folderPath.endsWithChar (juce::File::getSeparatorChar()) ? folderPath.length() - 1 : folderPath.length();

    // Compared as files, so the letter case counts as the file system counts it.
    return path.length() > prefixLength + 1 && path[prefixLength] == juce::File::getSeparatorChar()
           && juce::File (prefixLength == 0 ? juce::String (juce::File::getSeparatorString()) : path.substring (0, prefixLength)) == folder;
}

/** The deepest folder of the steps from @p folder down to @p file that exists (@p folder
    itself when the first step is missing); @p file lies inside @p folder.
*/
juce::File deepestExistingFolder (const juce::File& folder, const juce::File& file)
{
    const auto steps = juce::StringArray::fromTokens (file.getParentDirectory().getFullPathName()
                                                          .substring (folder.getFullPathName().length()),
                                                      juce::File::getSeparatorString(), {});
    auto deepest = folder;

    for (const auto& step : steps)
    {
        if (step.isEmpty())
            continue;

        const auto next = deepest.getChildFile (step);

        if (! next.isDirectory())
            break;

        deepest = next;
    }

    return deepest;
}
} // namespace

//==============================================================================
juce::File MainComponent::defaultMidiBeside (const juce::File& presetFile)
{
    return LiteralChildFile::in (presetFile.getParentDirectory(), presetFile.getFileNameWithoutExtension() + ".mid");
}

juce::File MainComponent::defaultMidiFallback (const juce::File& midiFolder, const juce::File& presetsFolder, const juce::File& presetFile)
{
    auto folder = midiFolder.getChildFile ("PresetDefaults");
    const auto relative = presetFile.getParentDirectory().getRelativePathFrom (presetsFolder);

    if (relative.isNotEmpty() && relative != "." && ! relative.startsWith ("..") && ! juce::File::isAbsolutePath (relative)
        && presetFile.getParentDirectory().isAChildOf (presetsFolder))
        folder = folder.getChildFile (relative);

    return LiteralChildFile::in (folder, presetFile.getFileNameWithoutExtension() + ".mid");
}

juce::File MainComponent::resolveDefaultSoundFile (const juce::File& soundsFolder, const juce::String& relativePath)
{
    return resolveDefaultSoundFile (juce::Array<juce::File> { soundsFolder }, relativePath);
}

juce::File MainComponent::resolveDefaultSoundFile (const juce::Array<juce::File>& soundsFolders, const juce::String& relativePath)
{
    // The path comes from a preset file that may have been shared: it is only ever looked up
    // inside the sounds folders.
    const auto cleaned = cleanDefaultSoundPath (relativePath);

    if (cleaned.isEmpty())
        return {};

    struct Candidate
    {
        juce::File folder, file;
    };
    std::vector<Candidate> candidates;

    for (const auto& folder : soundsFolders)
    {
        const auto f = folder.getChildFile (cleaned);

        if (folder != juce::File() && liesInside (f, folder))
            candidates.push_back ({ folder, f });
    }

    // The same path may exist in more than one folder (packages are numbered per folder): the
    // sound itself in any folder beats a stand-in for it, and an earlier folder a later one.
    for (const auto& c : candidates)
        if (c.file.existsAsFile())
            return c.file;

    for (const auto& c : candidates)
    {
        const auto ext = AsciiText::toLowerCase (c.file.getFileExtension());

        if (ext == ".wav" || ext == ".ogg")
        {
            const auto other = c.file.withFileExtension (ext == ".wav" ? "ogg" : "wav");

            if (other.existsAsFile())
                return other;
        }
    }

    for (const auto& c : candidates)
    {
        // Only folders that exist can hold a stand-in: the search starts at the deepest one on
        // the path, which a path of thousands of missing levels reaches in one step.
        for (auto folder = deepestExistingFolder (c.folder, c.file); folder != c.folder && liesInside (folder, c.folder);
             folder = folder.getParentDirectory())
        {
            auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav;*.ogg");

            if (! files.isEmpty())
            {
                std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                           { return a.getFullPathName() < b.getFullPathName(); });
                return files.getFirst();
            }
        }
    }

    return candidates.empty() ? juce::File() : candidates.front().file;
}

juce::String MainComponent::defaultSoundPathFor (const juce::File& sound, const juce::Array<juce::File>& soundsFolders)
{
    for (const auto& folder : soundsFolders)
    {
        if (folder == juce::File() || ! sound.isAChildOf (folder))
            continue;

        // Only a path that the lookup accepts and that leads back to this very file is stored.
        const auto relative = cleanDefaultSoundPath (sound.getRelativePathFrom (folder));

        if (relative.isNotEmpty() && folder.getChildFile (relative) == sound)
            return relative;
    }

    return {};
}

//==============================================================================
void MainComponent::bindPresetControls()
{
    presetToolbar.stateProvider = [this] { return createGenerationState(); };
    presetToolbar.onPresetLoaded = [this] (const juce::ValueTree& state, const juce::String& presetName)
    {
        applyGenerationState (state);

        if (auto* browser = presetToolbar.getBrowser())
            browser->selectByPath (presetToolbar.getCurrentPresetFile().getFullPathName(), presetName);
    };
    presetToolbar.hasDefaultMidi = [this] (const juce::File& presetFile) { return hasPresetDefaultMidi (presetFile); };
    presetToolbar.getDefaultSoundPath = [] (const juce::File& presetFile) { return getPresetDefaultSoundName (presetFile); };
    presetToolbar.onError = [this] (const juce::String& message) { showRefusal (message); };

    soundBrowserButton.onClick = [this] { openSoundsWindow(); };
    setDefaultSoundButton.onClick = [this] { setDefaultSound (false); };
    saveDefaultMidiButton.onClick = [this] { saveDefaultMidi(); };

    soundBrowser.onSelectionChanged = [this] (tovrin::presets::PresetRecord& record)
    {
        if (juce::File::isAbsolutePath (record.filePath) && processor.selectPreviewSoundFile (juce::File (record.filePath), false))
        {
            soundBrowser.clearNotice();
            syncSoundSelection();
            saveState();
            refreshStatusLine();
        }
        else
        {
            reportUnusableSound (record.filePath);
        }
    };
    soundBrowser.onAudition = [this] (const juce::File& file)
    {
        if (processor.selectPreviewSoundFile (file, false))
        {
            // Nothing sounds without an audio path: the row must not show it as playing (the
            // processor's text says why, here too). One that sounds ends that word.
            if (processor.auditionPreviewNote (auditionNote()))
                soundBrowser.clearNotice();
            else
                soundBrowser.clearAuditionMarker();

            syncSoundSelection();
            saveState();
            refreshStatusLine();
        }
        else
        {
            soundBrowser.clearAuditionMarker();
            reportUnusableSound (file.getFullPathName());
        }
    };
    soundBrowser.onStopAudition = [this]
    {
        processor.stopAuditionNotes();
        refreshStatusLine();
    };
    soundBrowser.onScanFinished = [this]
    {
        // The preview's list follows the window's Rescan, read off the message thread.
        rescanPreviewSounds ({});

        if (pendingSoundSelectionPath.isNotEmpty())
        {
            soundBrowser.selectPathAfterReload (pendingSoundSelectionPath);
            pendingSoundSelectionPath.clear();
        }
    };
    soundBrowser.onPathSelected = [this] (const juce::File& file)
    {
        if (processor.selectPreviewSoundFile (file, false))
            syncSoundSelection();
    };
    soundBrowser.onError = [this] (const juce::String& message) { showRefusal (message); };

    settingsDialog.onGeneratePackage = [this] (const SettingsDialog::PackageGenerationRequest& request)
    {
        startPresetPackageGeneration (request);
    };
    settingsDialog.onStopPackageGeneration = [this] { stopPresetPackageGeneration(); };
}

void MainComponent::reportUnusableSound (const juce::String& path)
{
    // The browser lists every sound file it finds (MP3 and FLAC too); the preview plays the
    // WAV and Ogg Vorbis files of its own list, which leaves out the damaged ones. A row it
    // cannot take must not look chosen with nothing said, and a damaged file is not mended by
    // a rescan, so its row says what is wrong with it.
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    juce::String message;

    if (! file.existsAsFile())
        message = "Sound file missing: " + path;
    else if (const auto why = processor.getWhyPreviewLeftOut (file); why.isNotEmpty())
        message = file.getFileName() + " was left out of the preview: " + why + ".";
    else if (AsciiText::hasFileExtension (file, ".wav;.ogg"))
        message = file.getFileName() + " is not among the preview's sounds; rescan the sounds to add it.";
    else
        message = file.getFileName() + " cannot be used as the preview sound: the preview plays WAV and Ogg Vorbis files.";

    statusLabel.setText (message, juce::dontSendNotification);

    // The Sounds window, where the row was clicked, covers the status line.
    soundBrowser.showNotice (message);
}

int MainComponent::auditionNote() const
{
    return soundBrowser.isNormalizeEnabled() ? 12 * soundBrowser.getNormalizeNoteId() : -1;
}

//==============================================================================
juce::ValueTree MainComponent::createGenerationState() const
{
    juce::ValueTree state ("NuvelGenerationState");
    state.setProperty ("keyRoot", keyBox.getText(), nullptr);
    state.setProperty ("scaleMode", modeBox.getText(), nullptr);
    state.setProperty ("octave", leadingInt (octaveBox.getText()), nullptr);
    state.setProperty ("bars", leadingInt (barsBox.getText()), nullptr);
    state.setProperty ("bass", bassToggle.getToggleState(), nullptr);
    state.setProperty ("spicy", (int) std::lround (spicyKnob.getValue()), nullptr);
    state.setProperty ("space", (int) std::lround (spaceKnob.getValue()), nullptr);
    state.setProperty ("complexity", (int) std::lround (complexityKnob.getValue()), nullptr);
    state.setProperty ("density", (int) std::lround (densityKnob.getValue()), nullptr);
    state.setProperty ("style", getStoredInstructions(), nullptr);
    state.setProperty ("freePrompt", freePromptToggle.getToggleState(), nullptr);
    state.setProperty ("defaultSoundPath", defaultSoundPath, nullptr);
    return state;
}

void MainComponent::applyGenerationState (const juce::ValueTree& state)
{
    if (! state.isValid())
        return;

    accuracyLabel.setText ({}, juce::dontSendNotification);
    keyBox.setText (state.getProperty ("keyRoot", keyBox.getText()).toString(), juce::dontSendNotification);
    modeBox.setText (state.getProperty ("scaleMode", modeBox.getText()).toString(), juce::dontSendNotification);

    // A preset file is outside input: its numbers are checked as a host project's are. One that
    // is not a finite number leaves its control as it was.
    if (state.hasProperty ("octave"))
        octaveBox.setText (ControlValue::forNumberBox (octaveBox, state.getProperty ("octave"), octaveBox.getText()), juce::dontSendNotification);

    bassToggle.setToggleState ((bool) state.getProperty ("bass", bassToggle.getToggleState()), juce::dontSendNotification);

    const std::pair<const char*, juce::Slider*> knobs[] { { "spicy", &spicyKnob }, { "space", &spaceKnob }, { "complexity", &complexityKnob },
                                                          { "density", &densityKnob } };

    for (const auto& [property, knob] : knobs)
        knob->setValue (ControlValue::forSlider (*knob, state.getProperty (property, knob->getValue())), juce::sendNotificationAsync);

    // Said after the load's own status line.
    if (state.hasProperty ("style"))
        if (const auto notice = showStoredInstructions (state.getProperty ("style").toString()); notice.isNotEmpty())
            juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<MainComponent> (this), notice] {
                if (editor != nullptr)
                    editor->showRefusal (notice);
            });

    if (state.hasProperty ("freePrompt"))
    {
        onlyPromptMode = (bool) state.getProperty ("freePrompt");
        freePromptToggle.setToggleState (onlyPromptMode, juce::dontSendNotification);
        updateControlEnablement();
    }

    bool loaded = false;

    if (autoLoadMidi)
    {
        const auto presetFile = presetToolbar.getCurrentPresetFile();
        auto candidate = presetFile.existsAsFile() ? defaultMidiBeside (presetFile) : juce::File();

        if (! candidate.existsAsFile() && presetFile != juce::File())
            candidate = defaultMidiFallback (midiFolder, presetToolbar.getPresetFolder(), presetFile);

        if (candidate.existsAsFile())
            loaded = loadMidiFile (candidate);
    }

    if (! loaded)
    {
        if (! currentResult.notes.isEmpty())
        {
            int bars = 4;

            for (const auto& note : currentResult.notes)
                bars = juce::jmax (bars, (int) std::ceil ((note.startBeat + note.durationBeats) / 4.0));

            lastParameters.bars = bars;
            barsBox.setText (juce::String (bars), juce::dontSendNotification);
        }
        else if (state.hasProperty ("bars") && ControlValue::readFinite (state.getProperty ("bars")).has_value())
        {
            barsBox.setText (juce::String (ControlValue::clampedInt (state.getProperty ("bars"), 1, PhraseState::maximumBars, 4)),
                             juce::dontSendNotification);
        }
    }

    defaultSoundPath = state.getProperty ("defaultSoundPath", juce::String()).toString();

    if (autoLoadDefaultSound && defaultSoundPath.isNotEmpty())
    {
        const auto f = resolveDefaultSoundFile (tovrin::audio::getPreviewSoundFolders(), defaultSoundPath);

        if (f.existsAsFile() && processor.selectPreviewSoundFile (f, false))
            syncSoundSelection();
    }

    updateTransportButtons();
    saveState();
    refreshStatusLine();
}

bool MainComponent::isPresetLoaded() const
{
    const auto name = presetToolbar.getCurrentPresetName();
    return presetToolbar.getCurrentPresetFile().existsAsFile() && name.isNotEmpty() && ! AsciiText::equalsIgnoreCase (name, "None");
}

bool MainComponent::hasPresetDefaultMidi (const juce::File& presetFile) const
{
    if (! presetFile.existsAsFile())
        return false;

    return defaultMidiBeside (presetFile).existsAsFile()
           || defaultMidiFallback (midiFolder, presetToolbar.getPresetFolder(), presetFile).existsAsFile();
}

juce::String MainComponent::getPresetDefaultSoundName (const juce::File& presetFile)
{
    if (! presetFile.existsAsFile())
        return {};

    auto root = tovrin::presets::PresetFiles::loadXml (presetFile);

    if (root == nullptr)
        return {};

    const auto* element = stateElementOf (*root);

    if (element == nullptr)
        return {};

    return element->getStringAttribute ("defaultSoundPath").replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
}

//==============================================================================
void MainComponent::saveDefaultMidi()
{
    if (currentResult.notes.isEmpty())
    {
        showRefusal ("Generate or load a MIDI phrase first.");
        return;
    }

    if (! isPresetLoaded())
    {
        showRefusal ("Load a preset first - the default MIDI is saved alongside a specific preset.");
        return;
    }

    const auto presetFile = presetToolbar.getCurrentPresetFile();
    const auto presetName = presetToolbar.getCurrentPresetName();
    const auto target = defaultMidiBeside (presetFile);
    juce::Component::SafePointer<MainComponent> safe (this);

    auto write = [safe, presetFile, presetName, target]
    {
        if (safe == nullptr)
            return;

        auto& self = *safe;
        const auto params = self.buildExportParameters();
        auto written = target;

        if (! target.getParentDirectory().createDirectory().wasOk() || ! self.currentResult.exportToFile (params, target).existsAsFile())
        {
            written = defaultMidiFallback (self.midiFolder, self.presetToolbar.getPresetFolder(), presetFile);

            if (written.getParentDirectory().createDirectory().wasOk())
                (void) self.currentResult.exportToFile (params, written);
        }

        if (written.existsAsFile())
        {
            self.statusLabel.setText ("Default MIDI saved for " + quoted (presetName) + ".", juce::dontSendNotification);

            if (auto* browser = self.presetToolbar.getBrowser())
                browser->repaint();
        }
        else
        {
            self.showRefusal ("Could not save the default MIDI file.");
        }
    };

    if (! target.existsAsFile())
    {
        write();
        return;
    }

    if (confirmPresetAction != nullptr)
    {
        confirmPresetAction ("Overwrite default MIDI?", [write] (bool ok) { if (ok) write(); });
        return;
    }

    transientWindows.showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Overwrite default MIDI?",
                                      quoted (presetName) + " already has a default MIDI saved. Replace it with the current one?", "Replace",
                                      "Cancel", this, [write] (bool ok) { if (ok) write(); });
}

void MainComponent::setDefaultSound (bool skipConfirmation)
{
    if (! isPresetLoaded())
    {
        showRefusal ("Load a preset first - the default sound is saved into the preset itself.");
        return;
    }

    const auto index = processor.getSelectedPreviewSoundIndex();
    const auto soundPath = processor.getPreviewSoundPath (index);

    if (soundPath.isEmpty())
    {
        showRefusal ("Select a sound in the sound player first.");
        return;
    }

    // Stored relative to whichever sounds folder holds the sound, so that the preset finds it
    // again on another machine; a path that climbs out of the folder would never be resolved.
    const auto relativePath = defaultSoundPathFor (juce::File (soundPath), tovrin::audio::getPreviewSoundFolders());

    if (relativePath.isEmpty())
    {
        showRefusal ("Could not save the default sound - the sound lies outside the sounds folders.");
        return;
    }

    const auto displayName = processor.getPreviewSoundDisplayName (index);
    const auto presetFile = presetToolbar.getCurrentPresetFile();
    const auto presetName = presetToolbar.getCurrentPresetName();
    juce::Component::SafePointer<MainComponent> safe (this);

    auto write = [safe, presetFile, presetName, relativePath]
    {
        if (safe == nullptr)
            return;

        auto& self = *safe;
        auto root = tovrin::presets::PresetFiles::loadXml (presetFile);
        auto* element = root != nullptr ? stateElementOf (*root) : nullptr;

        if (element == nullptr)
        {
            self.showRefusal ("Could not save the default sound - unexpected preset file format.");
            return;
        }

        element->setAttribute ("defaultSoundPath", relativePath);

        if (! tovrin::presets::PresetFiles::writePresetFile (*root, presetFile))
        {
            self.showRefusal ("Could not save the default sound file.");
            return;
        }

        self.defaultSoundPath = relativePath;
        self.updateTransportButtons();
        self.statusLabel.setText ("Default sound saved for " + quoted (presetName) + ".", juce::dontSendNotification);
    };

    if (skipConfirmation)
    {
        write();
        return;
    }

    if (confirmPresetAction != nullptr)
    {
        confirmPresetAction ("Set default sound?", [write] (bool ok) { if (ok) write(); });
        return;
    }

    transientWindows.showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Set default sound?",
                                      "Set " + quoted (displayName) + " as the default sound for preset " + quoted (presetName) + "?",
                                      "Set default", "Cancel", this, [write] (bool ok) { if (ok) write(); });
}

//==============================================================================
void MainComponent::openSoundsWindow()
{
    if (soundsWindow == nullptr)
    {
        soundBrowser.setSize (760, 560);
        tovrin::ui::TovrinDialogWindow::Options options;
        options.title = "Sounds";
        options.backgroundColour = tovrin::ui::ColourContrast::shownPanel (tovrin::ui::getThemeByIndex (themeIndex));
        options.centreAround = &soundBrowserButton;
        options.resizable = true;
        options.width = 760;
        options.height = 560;
        options.minWidth = 520;
        options.minHeight = 420;
        options.maxWidth = 1400;
        options.maxHeight = 1000;
        options.owner = this;
        soundsWindow = std::make_unique<tovrin::ui::TovrinDialogWindow> (&soundBrowser, options);
        demoTargets.registerChildren (soundBrowser, {});
        placeDemoOverlay (DemoOverlayIndex::soundBrowser, soundBrowser);
    }

    // The list may have arrived after the sound was chosen (at start-up it is still empty):
    // the window always opens on the sound that plays.
    syncSoundSelection();
    soundsWindow->setVisible (true);
    soundsWindow->toFront (true);
}

bool MainComponent::isDefaultSoundFound (const juce::String& storedPath)
{
    return resolveDefaultSoundFile (tovrin::audio::getPreviewSoundFolders(), storedPath).existsAsFile();
}

void MainComponent::updateTransportButtons()
{
    const auto state = processor.getPreviewTransportState();
    const bool hasNotes = ! currentResult.notes.isEmpty();
    playButton.setEnabled (hasNotes && ! processor.isSoundPackageGenerationRunning() && state != 1);
    pauseButton.setEnabled (state == 1);
    playButton.setToggleState (state == 1, juce::dontSendNotification);
    pauseButton.setToggleState (state == 2, juce::dontSendNotification);

    const auto numSounds = processor.getNumPreviewSounds();
    setDefaultSoundButton.setEnabled (numSounds > 0 && presetToolbar.getCurrentPresetFile().existsAsFile());
    setDefaultSoundButton.setToggleState (defaultSoundPath.isNotEmpty(), juce::dontSendNotification);

    // Looked up off the message thread (the buttons are refreshed many times a second, and the
    // sounds folders may be slow or deep); the marker follows the answer.
    if (defaultSoundPath.isNotEmpty())
        defaultSoundCheck.request (defaultSoundPath);

    if (defaultSoundPath.isNotEmpty() && defaultSoundCheck.isKnownMissing (defaultSoundPath))
    {
        setDefaultSoundButton.setToggledColour (juce::Colour (0xffcc3333));
        setDefaultSoundButton.setTooltip ("This preset's default sound (" + quoted (defaultSoundPath)
                                          + ") no longer exists on disk. Pick a sound and click here to replace it.");
    }
    else
    {
        setDefaultSoundButton.setToggledColour (defaultSoundToggledColour);
        setDefaultSoundButton.setTooltip ("Set the current sound as this preset's default (auto-selectable via Settings > General > \"Auto load "
                                          "default sound\")");
    }

    loopButton.setEnabled (true);
    const auto index = processor.getSelectedPreviewSoundIndex();
    prevPresetButton.setEnabled (index > 0);
    nextPresetButton.setEnabled (index + 1 < numSounds);
}

void MainComponent::syncSoundSelection()
{
    const auto index = processor.getSelectedPreviewSoundIndex();
    const auto name = processor.getPreviewSoundDisplayName (index);
    soundBrowserButton.setButtonText (name.isNotEmpty() ? name : juce::String ("No sounds yet"));
    soundBrowser.selectByPath (processor.getPreviewSoundPath (index), name);
}
