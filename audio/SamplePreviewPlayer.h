#pragma once

#include "audio/PreviewLimiter.h"
#include "audio/SoundLibraryScanner.h"
#include "audio/SustainLoop.h"
#include "engine/midi/MidiResult.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <bitset>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tovrin::audio
{
/** One timed note-on or note-off of the phrase, in output samples from its start. */
struct PreviewEvent
{
    juce::int64 samplePosition = 0;
    juce::MidiMessage message;
};

//==============================================================================
/** The preview sampler: the list of sound files, the loaded sample with its optional
    pitch-shifted copies, the phrase as timed note events, the transport, auditions and
    the WAV render.

    Threads: processBlock runs on the audio thread; everything else is for the message
    thread (prepare and releaseResources may come from a host thread). Operations are
    serialised among themselves by one lock; the audio thread shares a second lock with
    them that is only ever held to swap finished results in, so file reading, pitch
    shifting, loop analysis, scanning and rendering never make the audio thread wait.

    Pitched copies take seconds each, so a worker thread of the player makes them, holding
    neither lock while it works. It also builds each copy's sampler sound (the loop analysis)
    before it takes the lock, so an arriving copy holds the lock only to swap its sound in;
    until then its note plays the plain sound. A newer phrase, another sound or the end of
    the player makes the worker drop what is no longer wanted within a piece of one copy.
    Nothing waits for the copies: an audition asks the worker for its note's copy, and a
    render refuses while copies of the phrase are still being made, saying how many.

    Sounds a voice may still be playing are released on the message side only: the sounds
    a copy's arrival swaps out stay in the retired list until an operation of the player's
    callers releases them.
*/
class SamplePreviewPlayer final
{
public:
    using FoldersHook = std::function<juce::Array<juce::File>()>;
    using DisplayNameHook = std::function<juce::String (const juce::File&)>;
    using DefaultsHook = std::function<bool (const juce::String& baseName, int& rootNote, double& attackSeconds, double& releaseSeconds)>;
    using StatusHook = std::function<void (const juce::String&)>;

    /** A player with a scanner of its own: scans the sound folders once, on this thread;
        loads no sound (prepare or a selection does).
    */
    SamplePreviewPlayer (FoldersHook folders, DisplayNameHook displayName, DefaultsHook defaults);

    /** A player that shares a scanner with others: takes the list the scanner already has and
        leaves the refresh to the scanner's worker, so constructing it reads no folder. Each
        new list is swapped in as it arrives; a prepared player without a sound, or one asked
        to select a sound before any list was known, loads its selected sound as soon as the
        list names one.
    */
    explicit SamplePreviewPlayer (std::shared_ptr<SoundLibraryScanner> sharedScanner);
    ~SamplePreviewPlayer();

    //==============================================================================
    /** Rebuilds the sound list from the folders; the loaded sample stays as it is. Waits for
        the scan (and for one in progress): not for the message thread.
    */
    void rescanSounds();

    /** Has the scanner read the folders again on its own thread and returns at once; the
        loaded sample stays as it is. then, when given, is called on the scanner's thread once
        this player holds the list of a scan that began after this call (whether or not the
        list changed); never after the player has gone.
    */
    void rescanSoundsInBackground (std::function<void()> then);

    [[nodiscard]] int getNumEntries() const;
    [[nodiscard]] juce::String getEntryPath (int index) const;
    [[nodiscard]] juce::String getEntryDisplayName (int index) const;
    [[nodiscard]] int getSelectedIndex() const noexcept { return selectedIndex.load(); }

    /** True when the list is not empty and every listed file still exists. */
    [[nodiscard]] bool hasUsableSounds() const;

    /** Why the scan of the current list left this sound file out (the reason its log line
        gives); empty when the list has it or the scan never saw it.
    */
    [[nodiscard]] juce::String getWhyLeftOut (const juce::File& file) const;

    //==============================================================================
    /** Selects an entry (clamped into the list), cuts all notes and loads it. */
    void selectSound (int index);

    /** Selects the entry with exactly this path; false when the list has none. Reloads only
        when asked to, when the entry changes or when nothing is loaded. */
    bool selectSoundFile (const juce::File& file, bool forceReload);

    /** Selects the entry with exactly this path, or the one at fallbackIndex (clamped) when the
        list has none, and loads it. While no list is known yet the choice waits for the first
        one; a later selectSound or selectSoundFileOr replaces a choice that still waits.
        outcome, when given, is told whether the path was found once the choice is made: at
        once, or on the scanner's thread when the choice waited, under the player's lock (it
        must only hand the answer on).
    */
    void selectSoundFileOr (const juce::File& file, int fallbackIndex, std::function<void (bool found)> outcome);

    /** 0 plays every note by resampling; 1 keeps a pitch-shifted copy per phrase note. */
    void setPitchMode (int mode);
    [[nodiscard]] int getPitchMode() const;

    /** Whether held preview notes loop a steady part of short samples. */
    void setSustainLongNotes (bool shouldSustain);

    //==============================================================================
    /** The owner's channel for status texts; called on the thread that raised the text. */
    void setStatusHook (StatusHook hook);

    /** Stores a status text without telling the hook. */
    void setStatus (const juce::String& text);
    [[nodiscard]] juce::String getStatusText() const;

    //==============================================================================
    void prepare (double sampleRate);
    void releaseResources();

    /** Audio thread: clears the buffers (host MIDI is dropped) and renders the due events. */
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi);

    /** Takes the phrase's notes. keepPosition lets a playing preview go on where it is. */
    void setResult (const MidiResult& result, bool keepPosition);
    void setBpm (double bpm);
    void setLooping (bool shouldLoop);

    /** Starts the transport. False, with nothing started or reported, when there is a sound
        and a phrase but the player is not prepared (no running audio path), so the caller can
        say where the sound went.
    */
    bool play();
    void pause();
    void stop();

    /** Whether prepare was called and releaseResources not since. */
    [[nodiscard]] bool isPrepared() const;

    /** Beats from the start of the phrase while playing; -1 otherwise. */
    [[nodiscard]] double getPlayheadBeats() const;

    /** 0 stopped, 1 playing, 2 paused. */
    [[nodiscard]] int getTransportState() const;

    /** True once after a phrase played to its end without looping. */
    bool consumeFinishedFlag() noexcept { return finishedFlag.exchange (false); }

    /** Plays one note of the selected sound on its own channel; out-of-range notes play
        the sound's root note. False, with nothing played, while the player is not prepared. */
    bool auditionNote (int note);
    void stopAuditionNotes();

    //==============================================================================
    /** Renders the whole phrase to a 16-bit stereo WAV file. The old file is replaced only
        once the new one is completely written. False with a text in error otherwise, also
        while pitched copies of the phrase are still being made (the file would not sound as
        the preview will): it never waits for them. */
    bool renderToWavFile (const juce::File& file, juce::String& error);

    /** How many notes of the phrase still wait for the worker's pitched copy; 0 when natural
        pitch is off, every copy is in, or no worker is making them (the notes then play the
        plain sound, in the preview and in a render alike). Never waits for the copies. */
    [[nodiscard]] int getPitchedCopiesLeft() const;

    //==============================================================================
    /** What the player holds now; for diagnostics and tests. */
    [[nodiscard]] bool hasLoadedSound() const;
    [[nodiscard]] std::shared_ptr<const juce::AudioBuffer<float>> getLoadedSample() const;
    [[nodiscard]] std::shared_ptr<const juce::AudioBuffer<float>> getPitchedCopy (int note) const;
    [[nodiscard]] juce::Array<int> getPitchedCopyNotes() const;
    [[nodiscard]] size_t getPitchedCopyBytes() const;
    [[nodiscard]] std::vector<PreviewEvent> getEvents() const;
    [[nodiscard]] juce::int64 getLengthInSamples() const;
    [[nodiscard]] juce::int64 getPlayPosition() const;
    [[nodiscard]] PreviewSoundEntry getEntry (int index) const;

    /** For tests and diagnostics: waits until the worker has made every pitched copy asked
        for so far (or dropped the ones no longer wanted); false when that took longer than the
        time given. Must not be called while holding the player's lock: the worker needs it to
        hand its copies over.
    */
    bool waitForPitchedCopies (int timeoutMilliseconds);

    /** For tests: called on the copy worker just before it starts the copy for a note. */
    void setCopyWorkerHook (std::function<void (int note)> hook);

    /** The longest sound file the player loads, in frames (about twelve minutes at 44.1 kHz). */
    static constexpr juce::int64 maxSoundFrames = (juce::int64) 1 << 25;

    /** The highest sample rate of a sound file the player loads. */
    static constexpr double maxSoundSampleRate = 768000.0;

    /** Why a sound file that a reader takes is still no preview sound (a rate no device runs
        at, or longer than the player loads); empty when it plays. The scan leaves such files out
        with this reason.
    */
    [[nodiscard]] static juce::String describeUnplayable (const juce::AudioFormatReader& reader, const juce::File& file);

    /** The longest phrase renderToWavFile accepts, in seconds. */
    static constexpr double maxRenderSeconds = 20.0 * 60.0;

private:
    //==============================================================================
    using SharedBuffer = std::shared_ptr<const juce::AudioBuffer<float>>;
    using SoundList = std::vector<juce::SynthesiserSound::Ptr>;

    /** What the sampler sounds of the loaded sample are built with besides the sample: a copy's
        sound built with one shape is only used while the player's sounds still have it. */
    struct SoundShape
    {
        std::pair<int, int> loopWindow { 0, 0 };
        double sampleRate = 44100.0;
        int rootNote = 60;
        double attackSeconds = 0.01;
        double releaseSeconds = 0.25;

        [[nodiscard]] bool operator== (const SoundShape& other) const noexcept;
        [[nodiscard]] bool operator!= (const SoundShape& other) const noexcept { return ! operator== (other); }
    };

    /** A copy's sound that the worker built before it handed the copy over. */
    struct PrebuiltSound
    {
        const juce::AudioBuffer<float>* copy = nullptr;
        SoundShape shape;
        juce::SynthesiserSound::Ptr sound;
    };

    /** The loop analysis of the loaded sample, kept until another sample is loaded: every
        arriving copy rebuilds the sound of the remaining notes, which plays this sample. */
    struct SampleLoopCache
    {
        SharedBuffer sample; ///< the sample the entries below were found on
        bool windowKnown = false;
        std::pair<int, int> window { 0, 0 };
        std::pair<int, int> baseLoopWindow { -1, -1 }; ///< the window baseLoop was built for
        std::shared_ptr<const SustainLoopData> baseLoop;
    };

    struct EventTable
    {
        std::vector<PreviewEvent> events;
        juce::int64 length = 0;
    };

    /** The copies the worker is to make: of this sample, for these notes. Each request
        replaces the one before; an empty one only cancels. */
    struct CopyRequest
    {
        juce::uint64 generation = 0;
        SharedBuffer sample;
        double rate = 44100.0;
        int rootNote = 60;
        std::vector<int> notes;
    };

    SamplePreviewPlayer (std::shared_ptr<SoundLibraryScanner> scannerToUse, bool refreshInBackground);
    void applySoundList (const PreviewSoundList& fresh);
    bool loadSelectedSound();
    void syncPitchedCopies();
    void preparePitchedCopy (int note);
    void requestMissingCopies();
    void buildSounds();
    [[nodiscard]] SoundList makeSounds (const PrebuiltSound& prebuilt);
    [[nodiscard]] SoundShape currentSoundShape();
    [[nodiscard]] std::shared_ptr<const SustainLoopData> baseLoopFor (std::pair<int, int> window);
    [[nodiscard]] static juce::SynthesiserSound::Ptr makeCopySound (const SharedBuffer& copy, int note, const SoundShape& shape);
    void reportStatus (const juce::String& text);

    [[nodiscard]] EventTable makeEvents() const;
    void rebuildEvents();
    void installSounds (SoundList fresh);
    void clearLoadedSound();
    void releaseRetiredSounds();
    void startQuickRelease();
    void hardStopAllNotes (int channel);
    [[nodiscard]] bool selectedIndexIsValid() const;
    [[nodiscard]] bool isWantedCopyNote (int note) const;

    void requestPitchedCopies (std::vector<int> wantedNotes);
    void runCopyWorker();
    void makeRequestedCopies (const CopyRequest& request);
    [[nodiscard]] bool isCopyStillWanted (const CopyRequest& request, int note);
    [[nodiscard]] bool isCopyMissing (const CopyRequest& request, int note) const;
    void takePitchedCopy (const CopyRequest& request, int note, SharedBuffer copy, const PrebuiltSound& prebuilt);
    [[nodiscard]] bool isCopyWorkerBusy() const;
    void stopCopyWorker();

    //==============================================================================
    std::shared_ptr<SoundLibraryScanner> scanner;
    int listenerId = 0;
    bool prepared = false;
    int pendingSelection = 0; ///< a selection asked for while the list was still empty
    bool selectionWaitsForList = false; ///< that selection is loaded when the first list arrives
    juce::String pendingSelectionPath; ///< the file a selection asked for while the list was still empty
    std::function<void (bool found)> pendingSelectionOutcome; ///< told whether that file was listed
    juce::AudioFormatManager formatManager;
    juce::Synthesiser synth;
    std::vector<PreviewSoundEntry> soundList;
    std::map<juce::String, juce::String> leftOutSounds; ///< the files the scan of soundList left out, and why
    int pitchMode = 0;
    bool sustainLongNotes = true;
    SharedBuffer sampleBuffer;
    juce::String loadedPath; ///< the file sampleBuffer was read from
    double soundSampleRate = 44100.0;
    std::map<int, SharedBuffer> pitchedCopies;
    std::vector<PreviewEvent> events;
    juce::Array<MidiNote> notes;
    std::bitset<128> phraseNotes;     ///< the distinct playable notes of notes
    std::bitset<128> auditionedNotes; ///< other notes auditioned since the last load or sync
    std::atomic<int> selectedIndex { 0 };
    int nextEventIndex = 0;
    juce::int64 playPosition = 0;
    juce::int64 lengthInSamples = 0;
    double deviceSampleRate = 44100.0;
    double bpm = 120.0;
    int transportState = 0;
    bool looping = false;
    juce::String statusText { "Preview idle." };
    StatusHook statusHook;
    std::atomic<bool> finishedFlag { false };

    // Held by every operation for its whole length (re-entrant), never by the audio thread.
    juce::CriticalSection lock;
    // Shared with the audio thread; held only to swap results in and to read what the
    // audio thread writes.
    juce::CriticalSection audioLock;
    juce::CriticalSection statusLock;

    SoundList installedSounds;
    SoundShape installedShape;
    SampleLoopCache loopCache;
    SoundList retiredSounds;
    juce::MidiBuffer blockMidi;
    PreviewLimiter limiter; ///< on the live sum; the WAV render runs one of its own

    // The copy worker's side. copyMutex is only ever taken on its own or inside lock, never
    // the other way round.
    mutable std::mutex copyMutex;
    std::condition_variable copyWake;
    CopyRequest copyRequest;
    juce::uint64 copiesHandled = 0; ///< the generation of the last request worked off
    bool copyWorkerQuit = false;
    std::function<void (int)> copyWorkerHook;
    std::thread copyWorker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePreviewPlayer)
};

} // namespace tovrin::audio
