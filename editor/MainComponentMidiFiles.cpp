// The current phrase in and out of files (drag-out, Save as, Load) and the two direct edits
// of the piano roll (clear, octave shift). Message thread only.

#include "editor/MainComponent.h"

#include "audio/NuvelAudioProcessor.h"
#include "editor/PhraseState.h"
#include "engine/midi/MidiFileReader.h"
#include "engine/system/LiteralChildFile.h"
#include "engine/system/ProductPaths.h"

namespace
{
juce::File folderFromPath (const juce::String& path, const juce::File& fallback)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : fallback;
}

juce::String describeWavCopiesLeft (int left)
{
    return "WAV not ready: " + juce::String (left) + (left == 1 ? " pitched copy" : " pitched copies") + " left to make.";
}
} // namespace

void MainComponent::bindMidiFileControls()
{
    using Control = tovrin::ui::MidiPreviewComponent::Control;

    midiPreview.onDragOut = [this] { dragCurrentMidiOut(); };
    midiPreview.onControl = [this] (Control control) {
        switch (control)
        {
            case Control::octaveUp: shiftOctave (1); break;
            case Control::octaveDown: shiftOctave (-1); break;
            case Control::save: saveMidiAs(); break;
            case Control::load: openMidiFileDialog(); break;
            case Control::clear: clearMidi(); break;
            case Control::transform: openTransformWindow(); break;
        }
    };

    octaveUpButton.onClick = [this] { shiftOctave (1); };
    octaveDownButton.onClick = [this] { shiftOctave (-1); };
    saveMidiButton.onClick = [this] { saveMidiAs(); };
    loadMidiButton.onClick = [this] { openMidiFileDialog(); };

    startExternalFileDrag = [this] (const juce::File& file) {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this, nullptr);
    };

    confirmReplaceFile = [this] (const juce::File& file, std::function<void (bool)> answer) {
        transientWindows.showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Replace file?",
                                          file.getFileName() + " already exists. Do you want to replace it?", "Replace", "Cancel",
                                          this, std::move (answer));
    };
}

double MainComponent::getPreviewTempo() const
{
    return bpmSlider.isVisible() ? bpmSlider.getValue() : 120.0;
}

//==============================================================================
void MainComponent::updatePreviewNoteRange()
{
    if (! compactMidiPreview)
    {
        midiPreview.setFitToNoteRange (false);
        midiPreview.setNoteRange (0, 127);
        return;
    }

    int low = 36, high = 84;

    if (! currentResult.notes.isEmpty())
    {
        low = 127;
        high = 0;

        for (const auto& n : currentResult.notes)
        {
            low = juce::jmin (low, n.note);
            high = juce::jmax (high, n.note);
        }

        if (low == high)
        {
            const int n = low;
            low = juce::jmax (0, n - 6);
            high = juce::jmin (127, n + 6);
        }
    }

    midiPreview.setFitToNoteRange (true);
    midiPreview.setNoteRange (low, high);
}

void MainComponent::updateMidiPreview()
{
    // Every change of the phrase ends here, so its stored form is written again at the next save.
    storedPhraseOutdated = true;

    juce::Array<tovrin::ui::MidiPreviewComponent::PreviewNote> notes;
    notes.ensureStorageAllocated (currentResult.notes.size());

    for (const auto& n : currentResult.notes)
        notes.add ({ n.note, n.startBeat, n.durationBeats });

    updatePreviewNoteRange();
    midiPreview.setNotes (notes);

    juce::String name;
    const juce::File file = folderFromPath (midiFilePath, {});

    if (midiFilePath.isNotEmpty() && file.existsAsFile())
        name = file.getFileName();
    else if (currentResult.midiName.isNotEmpty())
        name = currentResult.midiName + ".mid";

    midiPreview.setMidiName (name);
}

void MainComponent::refreshAfterPhraseChange()
{
    updateMidiPreview();
    processor.stopPreview();
    processor.setPreviewBpm (getPreviewTempo());
    processor.setPreviewResult (currentResult, false);
    saveState();
    refreshStatusLine();
    updateTransportButtons();
}

GenerationParameters MainComponent::buildExportParameters() const
{
    auto params = lastParameters;
    params.appendedText = buildTransformSummary();

    if (currentResult.parameterText.isNotEmpty())
        params.preparedText = currentResult.parameterText;
    else if (currentResult.importedFromFile)
        params.preparedText = "# Tovrin Nuvel MIDI generator\n\n- Source: imported MIDI file (no generation parameters stored)";

    return params;
}

//==============================================================================
void MainComponent::dragCurrentMidiOut()
{
    if (currentResult.notes.isEmpty())
        return;

    // The WAV must sound as the finished preview does, and the pitched copies of a long sound
    // take a minute: rather than hold the window (in a host the host's) up for them, the drag
    // says how many are left, and the status line says when the next drag gets the file.
    // Nothing is written meanwhile, so refused drags leave no files behind.
    if (midiPreview.isDragFormatWav() && showWavCopiesLeft())
        return;

    const auto midiFile = currentResult.exportToFolder (buildExportParameters(), midiFolder);

    if (! midiFile.existsAsFile())
    {
        // Nothing was written: the phrase keeps the file it had, and the user learns why
        // nothing can be dragged, in the words Save uses.
        const juce::String message ("Could not save the MIDI file.");
        statusLabel.setText (message, juce::dontSendNotification);
        showValidationMessage (message, false, false);
        return;
    }

    midiFilePath = midiFile.getFullPathName();
    refreshGeneratedFilesCount();

    // A host may store its project while the editor stays open: the file just written is the
    // phrase's file from now on, also for the next session.
    saveState();

    if (! midiPreview.isDragFormatWav())
    {
        if (startExternalFileDrag)
            startExternalFileDrag (midiFile);

        return;
    }

    const auto wavFile = midiFile.withFileExtension ("wav");
    juce::String error;
    const bool rendered = processor.renderPreviewToWavFile (wavFile, error);
    updateTransportButtons();

    if (rendered)
    {
        if (startExternalFileDrag)
            startExternalFileDrag (wavFile);

        return;
    }

    const auto message = "Could not render the WAV export" + (error.isNotEmpty() ? ": " + error : juce::String ("."));
    statusLabel.setText (message, juce::dontSendNotification);
    showValidationMessage (message, false, false);
}

bool MainComponent::showWavCopiesLeft()
{
    const int left = processor.getPreviewPitchedCopiesLeft();

    if (left <= 0)
        return false;

    wavCopiesLeftShown = left;
    const auto message = describeWavCopiesLeft (left);
    statusLabel.setText (message, juce::dontSendNotification);
    showValidationMessage (message, false, false);
    return true;
}

void MainComponent::updateWavCopiesNotice()
{
    if (wavCopiesLeftShown <= 0)
        return;

    // A user who went back to MIDI or cleared the phrase waits for no WAV any more.
    if (! midiPreview.isDragFormatWav() || currentResult.notes.isEmpty())
    {
        wavCopiesLeftShown = 0;
        return;
    }

    const int left = processor.getPreviewPitchedCopiesLeft();

    if (left == wavCopiesLeftShown)
        return;

    // The count goes on only while the line still shows it; whatever was said since stays.
    const bool stillShown = statusLabel.getText() == describeWavCopiesLeft (wavCopiesLeftShown);
    wavCopiesLeftShown = juce::jmax (0, left);

    if (left > 0)
    {
        if (stillShown)
            statusLabel.setText (describeWavCopiesLeft (left), juce::dontSendNotification);

        return;
    }

    const juce::String message ("WAV ready: drag the phrase out again.");
    statusLabel.setText (message, juce::dontSendNotification);
    showValidationMessage (message, true, false);
}

void MainComponent::saveMidiAs()
{
    if (currentResult.notes.isEmpty())
    {
        const juce::String message ("No MIDI generated yet.");
        statusLabel.setText (message, juce::dontSendNotification);
        showValidationMessage (message, false, false);
        return;
    }

    const auto defaultFolder = ProductPaths::getInstance().getDataDirectory().getChildFile ("Midi");

    if (lastMidiFolder.isEmpty())
        lastMidiFolder = defaultFolder.getFullPathName();

    const auto folder = folderFromPath (lastMidiFolder, defaultFolder);
    folder.createDirectory();

    const juce::File current = folderFromPath (midiFilePath, {});
    const auto proposed = LiteralChildFile::in (folder, midiFilePath.isNotEmpty() && current.existsAsFile() ? current.getFileName()
                                                                                                          : juce::String ("melody.mid"));

    midiFileChooser = std::make_unique<juce::FileChooser> ("Save MIDI file", proposed, "*.mid", true);
    midiFileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting,
                                  [editor = juce::Component::SafePointer<MainComponent> (this)] (const juce::FileChooser& chooser) {
                                      const auto chosen = chooser.getResult();

                                      if (editor == nullptr || chosen == juce::File())
                                          return;

                                      editor->saveMidiToChosenFile (chosen);
                                  });
}

void MainComponent::saveMidiToChosenFile (const juce::File& chosen)
{
    const auto target = PhraseState::withMidiExtension (chosen);

    // The dialog warned about the name the user typed; a different file that the forced
    // extension now names must not be replaced without asking again.
    if (target != chosen && target.exists() && confirmReplaceFile)
    {
        confirmReplaceFile (target, [editor = juce::Component::SafePointer<MainComponent> (this), target] (bool replace) {
            if (replace && editor != nullptr)
                editor->writeSavedMidi (target);
        });
        return;
    }

    writeSavedMidi (target);
}

void MainComponent::writeSavedMidi (const juce::File& target)
{
    const auto written = currentResult.exportToFile (buildExportParameters(), target);

    if (written.existsAsFile())
    {
        midiFilePath = written.getFullPathName();
        lastMidiFolder = written.getParentDirectory().getFullPathName();
        saveState();
        refreshGeneratedFilesCount();
        statusLabel.setText ("Saved " + written.getFileName(), juce::dontSendNotification);
        return;
    }

    const juce::String message ("Could not save the MIDI file.");
    statusLabel.setText (message, juce::dontSendNotification);
    showValidationMessage (message, false, false);
}

void MainComponent::openMidiFileDialog()
{
    const auto defaultFolder = ProductPaths::getInstance().getDataDirectory().getChildFile ("Midi");
    const auto start = lastMidiFolder.isNotEmpty() ? folderFromPath (lastMidiFolder, defaultFolder) : defaultFolder;

    midiFileChooser = std::make_unique<juce::FileChooser> ("Load MIDI file", start, "*.mid", true);
    midiFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [editor = juce::Component::SafePointer<MainComponent> (this)] (const juce::FileChooser& chooser) {
                                      const auto chosen = chooser.getResult();

                                      if (editor == nullptr || ! chosen.existsAsFile())
                                          return;

                                      if (! editor->loadMidiFile (chosen))
                                      {
                                          const juce::String message ("Could not read any notes from that MIDI file.");
                                          editor->statusLabel.setText (message, juce::dontSendNotification);
                                          editor->showValidationMessage (message, false, false);
                                      }
                                  });
}

bool MainComponent::loadMidiFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    auto reading = MidiFileReader::readFile (file);

    // A phrase ends at bar 256 wherever it comes from: what is shown is what a restart reads back.
    const auto notesPastTheEnd = PhraseState::keepWithinLongestPhrase (reading.phrase.notes);

    if (reading.phrase.notes.isEmpty())
        return false;

    lastMidiFolder = file.getParentDirectory().getFullPathName();
    currentResult = reading.phrase;
    phraseChanged();
    midiFilePath = file.getFullPathName();

    const int bars = PhraseState::barsForNotes (currentResult.notes);
    lastParameters.bars = bars;
    barsBox.setText (juce::String (bars), juce::dontSendNotification);

    resetTransformBaseline();
    refreshAfterPhraseChange();
    auto status = "Loaded " + file.getFileName();

    // A phrase holds a limited number of notes; a longer file must not look loaded whole.
    if (reading.notesWereDropped() || notesPastTheEnd > 0)
    {
        status << " (kept " << currentResult.notes.size() << " of " << reading.notesInFile << " notes";

        if (notesPastTheEnd > 0)
            status << " up to bar " << PhraseState::maximumBars;

        status << ")";
    }

    statusLabel.setText (status, juce::dontSendNotification);

    // The player reports the phrase just handed to it ("Preview ready: ...") through a posted
    // message; the load's own line is written again after it, so that it stays readable.
    juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<MainComponent> (this), status] {
        if (editor != nullptr)
            editor->statusLabel.setText (status, juce::dontSendNotification);
    });

    return true;
}

void MainComponent::clearMidi()
{
    currentResult = MidiResult();
    phraseChanged();
    midiFilePath.clear();
    resetTransformBaseline();
    updateMidiPreview();
    processor.stopPreview();
    processor.setPreviewResult (currentResult, false);
    saveState();
    refreshStatusLine();
    updateTransportButtons();
}

void MainComponent::shiftOctave (int direction)
{
    if (! PhraseState::shiftOctave (currentResult, direction))
        return;

    phraseChanged();
    refreshAfterPhraseChange();
}
