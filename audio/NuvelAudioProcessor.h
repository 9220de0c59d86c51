#pragma once

#include "audio/NarrationPlayer.h"
#include "audio/PreviewSoundIdentity.h"
#include "audio/ProcessorStatusCallback.h"
#include "audio/SamplePreviewPlayer.h"
#include "engine/system/StateChangeNotice.h"
#include "engine/midi/GenerationParameters.h"
#include "engine/midi/MidiResult.h"
#include "ui/X11ClipboardOwner.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

//==============================================================================
/** An AI answer that arrived while no editor existed, kept until the next editor takes it. */
struct PendingGenerationResult
{
    enum Kind
    {
        none = 0,
        generationAnswer = 1,
        selfCheckAnswer = 2,
        accuracyCheckAnswer = 3
    };

    int kind = none;
    juce::String responseText;
    /** Accuracy check only: the provider and model the check ran with. */
    juce::String checkProvider;
    juce::String checkModel;
    GenerationParameters parameters;
    /** Self-check and accuracy check: the phrase the check ran on. */
    MidiResult result;
    /** Self-check: the round the answer belongs to. */
    int attempt = 0;
    /** Self-check and accuracy check: NuvelAudioProcessor::phraseRevision when the check was
        asked for; the editor that takes the answer over drops it when the phrase has changed
        since.
    */
    int phraseRevision = 0;
};

//==============================================================================
/** The one audio processor of the program and of the plug-in.

    To a host it is a plain source: one stereo output, no input, no MIDI, no parameters. What it
    plays is the preview of the current phrase, auditioned sounds and demo narration. The rest is
    for the main editor: the "NUVEL_UI" state tree the host stores, the bookkeeping of the one AI
    generation that may be in flight, the status channel, the preview forwarding layer and the
    background job that writes a sound package.

    Unless a member says otherwise, everything here is called on the message thread.
*/
class NuvelAudioProcessor final : public juce::AudioProcessor
{
public:
    NuvelAudioProcessor();
    ~NuvelAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** A deep copy of the "NUVEL_UI" tree; the editor changes the copy and writes it back. */
    [[nodiscard]] juce::ValueTree copyState() const;

    /** Takes a deep copy of the tree when it has the type "NUVEL_UI"; other trees are ignored
        (and false is returned).
    */
    bool replaceState (const juce::ValueTree& tree);

    /** replaceState, unless a state was loaded (setStateInformation) since the writer read the
        count it passes: the writer's copy is then older than the loaded state, which must not
        be overwritten with it. False when nothing was taken. With isUserEdit false the host
        is not told of the change (the editor writes what the state already meant).
    */
    bool replaceStateUnlessLoadedSince (const juce::ValueTree& tree, juce::uint32 loadCountSeen, bool isUserEdit = true);

    /** How many states were loaded from a host or a file (setStateInformation) so far. */
    [[nodiscard]] juce::uint32 getStateLoadCount() const;

    /** Called on the message thread after setStateInformation took a new state, whichever
        thread the host loaded it on. The editor sets it to show the loaded state; the plug-in
        editor clears it when it closes.
    */
    ProcessorStatusCallback stateLoadedCallback;

    /** What setStateInformation does, with the outcome: false (and the state left as it was)
        when the blob is no state of ours. The CLAP module reports that to its host. A refused
        blob is kept as a file in the data folder, and the status text that says so (beginning
        with refusedStateText) goes to the editor, or waits for the next one when none is open
        (see takeUnsaidStateRefusal).
    */
    bool restoreStateBlob (const void* data, int sizeInBytes);

    /** The text of a refusal that came while no editor was open, once; empty when there was none. */
    [[nodiscard]] juce::String takeUnsaidStateRefusal();

    /** The status text of a state setStateInformation refused. */
    static constexpr const char* refusedStateText = "Could not load that state: it is not a saved state of Nuvel-LiltWarden, or it is "
                                                    "damaged. Nothing was changed.";

    static const juce::Identifier stateType;

    //==============================================================================
    /** While one exists, and until the messages queued before it ended have been delivered,
        the editor's writes to the state are not reported to the host as changes: they are
        what the editor writes while it shows a state it has just read (its own opening, a
        state the host loaded), not edits of the user's. Message thread.
    */
    class StateRestoreScope final
    {
    public:
        explicit StateRestoreScope (NuvelAudioProcessor& processorToHold);
        ~StateRestoreScope();

    private:
        std::shared_ptr<int> holds;

        JUCE_DECLARE_NON_COPYABLE (StateRestoreScope)
    };

    /** Tells the host now of a change that would otherwise be told a little later (the
        editor that made it is closing).
    */
    void flushStateChangeNotice();

    //==============================================================================
    /** Starts a generation: false (and nothing changes) while one is already in flight;
        otherwise keeps the parameters, drops any parked answer and returns true.
    */
    bool beginGeneration (const GenerationParameters& parameters);

    /** Ends the generation in flight; returns whether one was. */
    bool endGeneration();

    /** Moves the counter on (so a late answer is dropped), drops any parked answer and ends the
        generation in flight; returns whether one was.
    */
    bool cancelGeneration();

    /** Parks an answer that arrived while no editor existed; a later one replaces it. The
        counter is the generationCounter its request started under: an answer a cancel or a
        state load has moved past is not left parked, whichever of the two comes first.
    */
    void storePendingResult (const PendingGenerationResult& result, int counter);

    /** Copies the parked answer out once; false when there is none. */
    bool takePendingResult (PendingGenerationResult& out);

    /** Moves on with every cancel. A completion callback captures it when its request starts
        and drops the answer when it has changed by the time the answer arrives.
    */
    std::atomic<int> generationCounter { 0 };

    /** Moves on with every change of the phrase the editor shows (a new answer, a loaded file,
        Clear, an octave shift, a transform), in whichever editor it is made. A check captures
        it when its request starts: an answer about a phrase that has changed since is dropped,
        as the generation counter alone does not move for such edits.
    */
    std::atomic<int> phraseRevision { 0 };

    /** The single-flight flag of AI generation. */
    std::atomic<bool> generationInFlight { false };

    /** The parameters of the generation last begun; a new editor takes them over while that
        generation is still in flight.
    */
    GenerationParameters currentParameters;

    //==============================================================================
    /** Where every status text of the preview and of the sound-package job goes, on the message
        thread. The editor sets it; the plug-in editor clears it when it closes.
    */
    ProcessorStatusCallback statusCallback;

    /** Delivers a status text through statusCallback; any thread may call it. */
    void postStatus (const juce::String& text);

    //==============================================================================
    /** Starts writing a new sound package (format 0 WAV, 1 Ogg Vorbis) on a background thread.
        False with the reason in message while one is being written; the outcome arrives later
        as a status text beginning "Sound package generated" or "Sound package generation failed".
    */
    bool startSoundPackageGeneration (juce::String& message, int format);
    [[nodiscard]] bool isSoundPackageGenerationRunning() const;

    /** Variety (0..100) handed to every sound package; the editor writes it from its settings. */
    int soundVariety = 10;

    //==============================================================================
    /** Set by a wrapper that can start its audio device again (the standalone program): asked
        once when Play or an audition finds no running audio path. True when one runs now; false
        with what to tell the user in whyNot, or with it empty for the usual text. Message thread.
    */
    std::function<bool (juce::String& whyNot)> restartAudioOutput;

    /** Says that nothing can be heard, and why: "No audio output - " followed by the reason. */
    void reportNoAudioOutput (const juce::String& why);

    void setPreviewResult (const MidiResult& result, bool keepPosition);
    void setPreviewBpm (double bpm);
    void setPreviewLooping (bool shouldLoop);
    void playPreview();
    void pausePreview();
    void stopPreview();
    [[nodiscard]] double getPreviewPlayheadBeats() const;
    /** 0 stopped, 1 playing, 2 paused. */
    [[nodiscard]] int getPreviewTransportState() const;
    /** True once after a preview that does not loop reached its end. */
    bool checkPreviewFinished();
    /** Plays one note of the selected sound; false (and the no-output text posted) when no
        audio path runs that could make it heard.
    */
    bool auditionPreviewNote (int note);
    void stopAuditionNotes();
    /** Reads the sound folders again and waits for the list (and for a scan in progress): for
        callers off the message thread. The editor uses rescanPreviewSoundsInBackground.
    */
    void rescanPreviewSounds();
    /** Has the sound folders read again off the message thread and returns at once. then runs
        on the message thread once the preview holds the new list, with what
        hasUsablePreviewSounds says of it (worked out off the message thread as well, since it
        looks at every listed file); it is not called when the processor goes first.
    */
    void rescanPreviewSoundsInBackground (std::function<void (bool hasUsableSounds)> then);
    [[nodiscard]] int getNumPreviewSounds() const;
    [[nodiscard]] juce::String getPreviewSoundPath (int index) const;
    [[nodiscard]] juce::String getPreviewSoundDisplayName (int index) const;
    [[nodiscard]] int getSelectedPreviewSoundIndex() const;
    /** Stores the index as passed under "previewPreset", then selects the sound (clamped) and
        stores what it is (see writePreviewSoundChoice) once the list is known.
    */
    void selectPreviewSound (int index);

    /** Selects the sound a stored state chose: the file its identity names, or where it holds
        none (older states and projects) the sound at fallbackIndex. A chosen file that is gone
        leaves the sound at fallbackIndex playing, and the text that says so (beginning with
        missingChosenSoundText) goes out through the status channel. The list may not be in
        yet: the choice then waits for it, and is made when it comes.
    */
    void selectChosenPreviewSound (const tovrin::audio::PreviewSoundIdentity& chosen, int fallbackIndex);

    /** Writes the chosen sound into a copy of the state: "previewPreset" and the identity of
        the sound that plays. While the list is not in yet, or while a chosen sound is gone and
        no other has been chosen since, the copy keeps what it holds.
    */
    void writePreviewSoundChoice (juce::ValueTree& state);

    /** The beginning of the status text that says a chosen sound is gone. */
    static constexpr const char* missingChosenSoundText = "The chosen sound (";

    /** Selects the listed sound with exactly this path; false when the list has none. */
    bool selectPreviewSoundFile (const juce::File& file, bool forceReload);
    /** Why the preview's last scan left this sound file out (a damaged file, say: the reason
        its log line gives); empty when the list has it or the scan never saw it.
    */
    [[nodiscard]] juce::String getWhyPreviewLeftOut (const juce::File& file) const;
    /** True when a listed preview sound exists that does not lie in an incomplete package (one
        an interrupted run of an earlier version left behind).
    */
    [[nodiscard]] bool hasUsablePreviewSounds() const;
    void setNaturalPitchShiftEnabled (bool enabled);
    void setSustainLongNotesEnabled (bool enabled);
    /** Renders the phrase to a WAV file; refuses, without waiting, while pitched copies of the
        phrase are still being made. */
    bool renderPreviewToWavFile (const juce::File& file, juce::String& error);
    /** How many notes of the phrase still wait for their pitched copy (0 when none do). */
    [[nodiscard]] int getPreviewPitchedCopiesLeft() const;

    //==============================================================================
    /** Starts a narration file over the preview; false with the reason in error. */
    bool playNarrationFile (const juce::File& file, juce::String& error);

    /** Whether narration is still sounding; turns false by itself at the end of the file. */
    [[nodiscard]] bool isNarrationPlaying() const;

private:
    //==============================================================================
    struct SoundPackageJob;
    static void runSoundPackageJob (std::unique_ptr<SoundPackageJob> job);
    void joinSoundPackageThread();
    /** restoreStateBlob short of telling of a refusal. */
    bool takeStateBlob (const void* data, int sizeInBytes);
    /** The identity of a listed sound, worked out once per path: the sounds folders are
        looked up on the disk. Message thread.
    */
    [[nodiscard]] tovrin::audio::PreviewSoundIdentity identityOfPreviewSound (const juce::String& path);
    /** What Play says when nothing can sound: where to turn the audio on. */
    [[nodiscard]] juce::String getNoAudioOutputText() const;
    /** False when nothing could be started; the no-output text has been posted then. */
    bool startWithAudioOutput (const std::function<bool()>& start);

    // What the editors copy is served to other programs from a thread of the owner's own for
    // as long as any instance lives (a host may paste after closing the editor), not from the
    // message loop, which the host blocks while it waits for the text.
    tovrin::ui::X11ClipboardOwner::Use clipboardOwnerUse;

    // Hosts may save or restore the state from a thread of their own while the editor reads
    // or writes it on the message thread.
    mutable juce::CriticalSection stateLock;
    juce::ValueTree state;
    juce::uint32 stateLoadCount = 0; // guarded by stateLock
    juce::String unsaidStateRefusal; // guarded by stateLock
    // A chosen sound that was gone when its state was shown: the state keeps naming it until
    // another sound is chosen, so a folder that is back next time finds it again.
    tovrin::audio::PreviewSoundIdentity missingChosenSound; // guarded by stateLock
    juce::String identityCachePath;
    tovrin::audio::PreviewSoundIdentity identityCache;
    tovrin::audio::SamplePreviewPlayer previewPlayer;
    NarrationPlayer narrationPlayer;
    std::shared_ptr<std::atomic<bool>> soundPackageRunning = std::make_shared<std::atomic<bool>> (false);
    // Set by the destructor so that a running package stops between two sounds.
    std::shared_ptr<std::atomic<bool>> soundPackageCancelled = std::make_shared<std::atomic<bool>> (false);
    std::thread soundPackageThread;
    PendingGenerationResult pendingResult;
    std::atomic<bool> pendingResultAvailable { false };

    // A host learns that the state it saves has changed through the framework's notice of a
    // change of non-parameter state (the VST3 wrapper marks the project dirty, the CLAP module
    // calls its host's mark_dirty).
    void reportStateChange();
    void tellHostStateChanged();
    std::shared_ptr<int> restoreHolds = std::make_shared<int> (0);
    juce::uint32 loadCountAtLastChange = 0;
    StateChangeNotice stateChangeNotice { [this] { tellHostStateChanged(); } };

    // Answers of AI requests arrive on the message thread after an unknown time; a host may
    // have deleted this instance by then, so their callbacks hold a weak reference.
    JUCE_DECLARE_WEAK_REFERENCEABLE (NuvelAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NuvelAudioProcessor)
};
