#include "audio/SamplePreviewPlayer.h"

#include "audio/PitchShiftBuffer.h"
#include "audio/QuickReleaseSamplerVoice.h"
#include "audio/SoundFileCheck.h"
#include "audio/SoundFolders.h"
#include "audio/SustainSamplerSound.h"
#include "engine/network/NetworkLog.h"
#include "engine/system/AsciiText.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tovrin::audio
{
namespace
{
    constexpr int numVoices = 8;
    constexpr int previewChannel = 1;
    constexpr int auditionChannel = 2;
    constexpr float auditionVelocity = 0.85f;
    constexpr double tailSeconds = 1.5;
    constexpr int renderBlockSize = 1024;

    // Sample positions are computed in double and kept well inside the 64-bit range, so
    // absurd tempos or beat positions cannot overflow them.
    constexpr double largestPosition = 9.0e15;

    /** Hands heap memory the stretchers have freed back to the system. glibc keeps what a
        thread frees for reuse, in the main heap and in one arena per helper thread, and those
        arenas outlive the threads; with a plug-in instance per track that adds up. It walks
        every arena under its lock, so it runs after a batch of copies, never on the audio thread.
    */
    void releaseFreedHeap()
    {
#if defined(__GLIBC__)
        malloc_trim (0);
#endif
    }

    juce::int64 roundPosition (double value)
    {
        return (juce::int64) std::nearbyint (juce::jlimit (-largestPosition, largestPosition, value));
    }

    /** How many frames of the file to load, or -1 when it is too long or too fast to be a
        preview sound.

        The length comes from the file's header, which may claim far more than the file holds
        (a damaged or hostile file); uncompressed data cannot be longer than the file, so such
        a claim is cut down to what is really there before anything is allocated.
    */
    juce::int64 playableFrames (const juce::AudioFormatReader& reader, const juce::File& file)
    {
        auto frames = reader.lengthInSamples;

        if (reader.getFormatName() == juce::WavAudioFormat().getFormatName())
        {
            const auto bytesPerFrame = (juce::int64) juce::jmax (1u, reader.numChannels) * juce::jmax (1u, reader.bitsPerSample / 8u);
            frames = juce::jmin (frames, file.getSize() / bytesPerFrame);
        }

        // The pitch shifter sizes its buffers by the rate, so a made-up rate costs memory too.
        if (! (reader.sampleRate <= SamplePreviewPlayer::maxSoundSampleRate))
            return -1;

        return frames >= 0 && frames <= SamplePreviewPlayer::maxSoundFrames ? frames : -1;
    }

    juce::String describeRate (double rate)
    {
        return std::isfinite (rate) && std::abs (rate) < 1.0e15 ? juce::String ((juce::int64) rate) : juce::String ("no number");
    }

} // namespace

//==============================================================================
SamplePreviewPlayer::SamplePreviewPlayer (FoldersHook folders, DisplayNameHook displayName, DefaultsHook defaults)
    : SamplePreviewPlayer (std::make_shared<SoundLibraryScanner> (std::move (folders), std::move (displayName), std::move (defaults)), false)
{
    rescanSounds();
}

SamplePreviewPlayer::SamplePreviewPlayer (std::shared_ptr<SoundLibraryScanner> sharedScanner)
    : SamplePreviewPlayer (std::move (sharedScanner), true)
{
}

SamplePreviewPlayer::SamplePreviewPlayer (std::shared_ptr<SoundLibraryScanner> scannerToUse, bool refreshInBackground)
    : scanner (std::move (scannerToUse))
{
    formatManager.registerBasicFormats();
    synth.setNoteStealingEnabled (true);

    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new QuickReleaseSamplerVoice());

    synth.setCurrentPlaybackSampleRate (deviceSampleRate);
    blockMidi.ensureSize (4096);

    listenerId = scanner->addListener ([this] (const SoundLibraryScanner::SharedList& list) {
        if (list != nullptr)
            applySoundList (*list);
    });

    if (refreshInBackground)
    {
        // What the scanner already knows is usable at once; whether the folders changed since
        // is found out on its worker, and a changed list is swapped in when it is ready.
        if (const auto known = scanner->getLatest())
            applySoundList (*known);

        scanner->requestRefresh();
    }
}

SamplePreviewPlayer::~SamplePreviewPlayer()
{
    // First, so that no list arrives from the scanner's thread while this player goes.
    scanner->removeListener (listenerId);

    // Before the lock is taken: the worker may be waiting for it to hand a copy over.
    stopCopyWorker();

    const juce::ScopedLock sl (lock);
    const juce::ScopedLock al (audioLock);
    synth.allNotesOff (0, false);
    synth.clearSounds();
}

//==============================================================================
void SamplePreviewPlayer::rescanSounds()
{
    // The scanner hands the list to every player that shares it, this one included.
    scanner->scanNow();
}

void SamplePreviewPlayer::rescanSoundsInBackground (std::function<void()> then)
{
    // The scanner drops this answer when the player removes its listener, and waits for it when
    // it is running, so the player is still there whenever it is called.
    scanner->requestRefresh (listenerId, [this, then = std::move (then)] (const SoundLibraryScanner::SharedList& list) {
        // An unchanged list reaches no listener; it is taken again as a rescan on this thread
        // takes it (a prepared player without a sound tries its sound again).
        if (list != nullptr)
            applySoundList (*list);

        if (then)
            then();
    });
}

void SamplePreviewPlayer::applySoundList (const PreviewSoundList& fresh)
{
    const juce::ScopedLock sl (lock);
    const int oldIndex = selectedIndex.load();
    const auto oldPath = oldIndex >= 0 && oldIndex < (int) soundList.size() ? soundList[(size_t) oldIndex].path : juce::String();

    // A selection made before any list was known is kept for the first list: by its file when
    // it named one, else by its position.
    const auto wantedPath = oldPath.isNotEmpty() ? oldPath : pendingSelectionPath;
    int index = oldPath.isEmpty() ? pendingSelection : 0;
    bool wantedPathFound = false;

    if (wantedPath.isNotEmpty())
        for (size_t i = 0; i < fresh.size(); ++i)
            if (fresh[i].path == wantedPath)
            {
                index = (int) i;
                wantedPathFound = true;
                break;
            }

    soundList = fresh;
    leftOutSounds = fresh.leftOut;
    selectedIndex = juce::jlimit (0, juce::jmax (0, (int) soundList.size() - 1), index);

    if (soundList.empty())
        return;

    pendingSelection = 0;
    pendingSelectionPath.clear();
    const auto outcome = std::exchange (pendingSelectionOutcome, nullptr);

    // A player that is ready to play gets its sound as soon as one is known, and so does a
    // selection made before the list named it: it failed for lack of a list, and with a large
    // library the list comes long after the editor made its choice at start-up. Nothing else
    // would load it where no audio device ever prepares the player.
    const bool selectionWaiting = std::exchange (selectionWaitsForList, false);

    if (sampleBuffer == nullptr && (prepared || selectionWaiting))
        loadSelectedSound();

    if (outcome)
        outcome (wantedPathFound);
}

juce::String SamplePreviewPlayer::describeUnplayable (const juce::AudioFormatReader& reader, const juce::File& file)
{
    if (playableFrames (reader, file) >= 0)
        return {};

    if (! (reader.sampleRate <= maxSoundSampleRate))
        return "it declares a sample rate of " + describeRate (reader.sampleRate) + " Hz, above the " + describeRate (maxSoundSampleRate)
               + " Hz the preview plays";

    if (reader.lengthInSamples < 0)
        return "it declares a negative length";

    return "it is longer than the " + juce::String (maxSoundFrames) + " frames the preview loads";
}

int SamplePreviewPlayer::getNumEntries() const
{
    const juce::ScopedLock sl (lock);
    return (int) soundList.size();
}

juce::String SamplePreviewPlayer::getEntryPath (int index) const
{
    const juce::ScopedLock sl (lock);
    return index >= 0 && index < (int) soundList.size() ? soundList[(size_t) index].path : juce::String();
}

juce::String SamplePreviewPlayer::getEntryDisplayName (int index) const
{
    const juce::ScopedLock sl (lock);
    return index >= 0 && index < (int) soundList.size() ? soundList[(size_t) index].displayName : juce::String();
}

PreviewSoundEntry SamplePreviewPlayer::getEntry (int index) const
{
    const juce::ScopedLock sl (lock);
    return index >= 0 && index < (int) soundList.size() ? soundList[(size_t) index] : PreviewSoundEntry();
}

bool SamplePreviewPlayer::hasUsableSounds() const
{
    const juce::ScopedLock sl (lock);

    if (soundList.empty())
        return false;

    for (const auto& entry : soundList)
        if (! juce::File (entry.path).existsAsFile())
            return false;

    return true;
}

juce::String SamplePreviewPlayer::getWhyLeftOut (const juce::File& file) const
{
    const juce::ScopedLock sl (lock);
    const auto found = leftOutSounds.find (file.getFullPathName());
    return found != leftOutSounds.end() ? found->second : juce::String();
}

bool SamplePreviewPlayer::selectedIndexIsValid() const
{
    const int index = selectedIndex.load();
    return index >= 0 && index < (int) soundList.size();
}

//==============================================================================
void SamplePreviewPlayer::selectSound (int index)
{
    const juce::ScopedLock sl (lock);

    if (soundList.empty())
    {
        pendingSelection = juce::jmax (0, index);
        selectionWaitsForList = true;
    }

    // A newer choice than the file that waited for the list.
    pendingSelectionPath.clear();
    pendingSelectionOutcome = nullptr;

    selectedIndex = juce::jlimit (0, juce::jmax (0, (int) soundList.size() - 1), index);
    hardStopAllNotes (0);
    loadSelectedSound();
}

void SamplePreviewPlayer::selectSoundFileOr (const juce::File& file, int fallbackIndex, std::function<void (bool found)> outcome)
{
    const juce::ScopedLock sl (lock);

    if (soundList.empty())
    {
        selectSound (fallbackIndex);
        pendingSelectionPath = file.getFullPathName();
        pendingSelectionOutcome = std::move (outcome);
        return;
    }

    const bool found = selectSoundFile (file, false);

    if (! found)
        selectSound (fallbackIndex);

    if (outcome)
        outcome (found);
}

bool SamplePreviewPlayer::selectSoundFile (const juce::File& file, bool forceReload)
{
    const juce::ScopedLock sl (lock);
    const auto path = file.getFullPathName();

    for (size_t i = 0; i < soundList.size(); ++i)
    {
        if (soundList[i].path != path)
            continue;

        const bool nothingLoaded = sampleBuffer == nullptr || sampleBuffer->getNumSamples() == 0;

        if (forceReload || (int) i != selectedIndex.load() || nothingLoaded)
        {
            selectedIndex = (int) i;
            hardStopAllNotes (0);
            loadSelectedSound();
        }

        return true;
    }

    return false;
}

bool SamplePreviewPlayer::loadSelectedSound()
{
    const juce::ScopedLock sl (lock);

    if (! selectedIndexIsValid())
    {
        clearLoadedSound();
        reportStatus ("Preview sound index is invalid.");
        return false;
    }

    const auto entry = soundList[(size_t) selectedIndex.load()];
    const juce::File file (entry.path);

    if (! file.existsAsFile())
    {
        clearLoadedSound();
        reportStatus ("Preview sound missing: copy sound files to " + file.getParentDirectory().getFullPathName());
        return false;
    }

    // The scan leaves out the files that fail here; one that changed since then is refused
    // with the same reason, in the log and the status.
    juce::String whyRefused;
    std::unique_ptr<juce::AudioFormatReader> reader { SoundFileCheck::createReader (formatManager, file, whyRefused) };

    if (reader != nullptr)
        whyRefused = describeUnplayable (*reader, file);
    else if (whyRefused.isEmpty())
        whyRefused = SoundFileCheck::describeUnreadable (file);

    if (whyRefused.isNotEmpty())
    {
        NetworkLog::getInstance().logEvent ("preview_sound_skipped", file.getFullPathName() + ": " + whyRefused);
        clearLoadedSound();
        reportStatus ("Unable to open preview sound: " + file.getFullPathName() + ": " + whyRefused + ".");
        return false;
    }

    const auto frames = playableFrames (*reader, file);

    // A file whose header is in order but that holds no frames would load as silence and be
    // reported as loaded.
    if (frames == 0)
    {
        clearLoadedSound();
        reportStatus ("Preview sound holds no audio: " + file.getFullPathName());
        return false;
    }

    // Everything below runs without the audio lock: the old sound keeps playing until the
    // new set is swapped in at the end. The voices play two channels at most, so no more
    // are kept.
    auto loaded = std::make_shared<juce::AudioBuffer<float>> (juce::jlimit (1, 2, (int) reader->numChannels), (int) frames);
    loaded->clear();
    reader->read (loaded.get(), 0, (int) frames, 0, true, true);
    const double rate = reader->sampleRate > 0.0 ? reader->sampleRate : 44100.0;
    reader.reset();

    // The pitched copies of the new sample follow from the worker; until then every note
    // plays the plain sound.
    sampleBuffer = std::move (loaded);
    loadedPath = entry.path;
    soundSampleRate = rate;
    loopCache = {};
    pitchedCopies.clear();
    syncPitchedCopies();

    reportStatus ("Preview sound loaded: " + entry.displayName);
    return true;
}

void SamplePreviewPlayer::clearLoadedSound()
{
    installSounds ({});
    releaseRetiredSounds();
    sampleBuffer.reset();
    loadedPath.clear();
    loopCache = {};
    pitchedCopies.clear();
    requestPitchedCopies ({});
}

void SamplePreviewPlayer::setPitchMode (int mode)
{
    const juce::ScopedLock sl (lock);

    if (mode == pitchMode)
        return;

    pitchMode = mode;
    syncPitchedCopies();
}

int SamplePreviewPlayer::getPitchMode() const
{
    const juce::ScopedLock sl (lock);
    return pitchMode;
}

bool SamplePreviewPlayer::isWantedCopyNote (int note) const
{
    // Copies exist only for playable notes; the phrase producers keep notes in range.
    return note >= 0 && note < 128 && (phraseNotes[(size_t) note] || auditionedNotes[(size_t) note]);
}

void SamplePreviewPlayer::syncPitchedCopies()
{
    const juce::ScopedLock sl (lock);

    // Copies made for auditioned notes stay until the next load or sync.
    auditionedNotes.reset();

    if (pitchMode != 1 || sampleBuffer == nullptr || sampleBuffer->getNumSamples() == 0 || ! selectedIndexIsValid())
    {
        pitchedCopies.clear();
        requestPitchedCopies ({});
        buildSounds();
        return;
    }

    for (auto it = pitchedCopies.begin(); it != pitchedCopies.end();)
        it = isWantedCopyNote (it->first) ? std::next (it) : pitchedCopies.erase (it);

    requestMissingCopies();
    buildSounds();
}

void SamplePreviewPlayer::requestMissingCopies()
{
    const juce::ScopedLock sl (lock);
    std::vector<int> missing;

    for (int note = 0; note < 128; ++note)
        if (isWantedCopyNote (note) && pitchedCopies.count (note) == 0)
            missing.push_back (note);

    requestPitchedCopies (std::move (missing));
}

//==============================================================================
void SamplePreviewPlayer::requestPitchedCopies (std::vector<int> wantedNotes)
{
    const juce::ScopedLock sl (lock);
    std::unique_lock<std::mutex> cl (copyMutex);

    if (copyWorkerQuit)
        return;

    copyRequest.generation++;
    copyRequest.notes = std::move (wantedNotes);
    copyRequest.sample = copyRequest.notes.empty() ? nullptr : sampleBuffer;
    copyRequest.rate = soundSampleRate;
    copyRequest.rootNote = selectedIndexIsValid() ? soundList[(size_t) selectedIndex.load()].rootNote : 60;

    if (! copyWorker.joinable())
    {
        // The worker starts with the first copy anybody wants; until then there is nothing
        // to cancel or to wait for.
        if (copyRequest.notes.empty())
        {
            copiesHandled = copyRequest.generation;
            return;
        }

        try
        {
            copyWorker = std::thread ([this] { runCopyWorker(); });
        }
        catch (const std::system_error&)
        {
            // No thread to spare: the notes keep playing the plain sound.
            copiesHandled = copyRequest.generation;
            return;
        }
    }

    cl.unlock();
    copyWake.notify_all();
}

void SamplePreviewPlayer::runCopyWorker()
{
    juce::Thread::setCurrentThreadName ("Nuvel pitched copies");

    for (;;)
    {
        CopyRequest request;

        {
            std::unique_lock<std::mutex> cl (copyMutex);
            copyWake.wait (cl, [this] { return copyWorkerQuit || copiesHandled != copyRequest.generation; });

            if (copyWorkerQuit)
                return;

            request = copyRequest;
        }

        makeRequestedCopies (request);

        {
            const std::lock_guard<std::mutex> cl (copyMutex);
            copiesHandled = request.generation;
        }

        copyWake.notify_all();
    }
}

void SamplePreviewPlayer::makeRequestedCopies (const CopyRequest& request)
{
    if (request.sample == nullptr || request.notes.empty())
        return;

    // Each copy is independent and takes long, so several are made side by side.
    std::atomic<size_t> next { 0 };

    auto work = [&] {
        for (size_t i = next++; i < request.notes.size(); i = next++)
        {
            const int note = request.notes[i];

            // Asked before each copy too, so that nothing starts once the player goes or the
            // copy is no longer wanted.
            if (! isCopyStillWanted (request, note) || ! isCopyMissing (request, note))
                continue;

            std::function<void (int)> hook;

            {
                const std::lock_guard<std::mutex> cl (copyMutex);
                hook = copyWorkerHook;
            }

            if (hook)
                hook (note);

            auto copy = std::make_shared<juce::AudioBuffer<float>>();

            if (! pitchShiftBuffer (*request.sample, request.rate, note - request.rootNote, *copy,
                                    [&] { return ! isCopyStillWanted (request, note); }))
                continue;

            // The copy's sound (its loop analysis takes a while on a long sample) is built here,
            // outside the lock, with the shape the player's sounds have now; the lock is then
            // held only to swap it in.
            PrebuiltSound prebuilt;

            {
                const juce::ScopedLock sl (lock);
                prebuilt.shape = currentSoundShape();
            }

            prebuilt.copy = copy.get();
            prebuilt.sound = makeCopySound (copy, note, prebuilt.shape);
            takePitchedCopy (request, note, std::move (copy), prebuilt);
        }
    };

    const auto cores = (size_t) juce::jmax (1, juce::SystemStats::getNumCpus() - 1);
    const size_t helpers = juce::jmin (request.notes.size(), cores, (size_t) 4) - 1;
    std::vector<std::thread> threads;

    try
    {
        for (size_t i = 0; i < helpers; ++i)
            threads.emplace_back (work);
    }
    catch (const std::system_error&)
    {
        // Fewer helpers than hoped for; the worker does the rest itself.
    }

    work();

    for (auto& t : threads)
        t.join();

    releaseFreedHeap();
}

bool SamplePreviewPlayer::isCopyStillWanted (const CopyRequest& request, int note)
{
    // Asked between pieces of a copy, so it takes only the worker's own small lock.
    const std::lock_guard<std::mutex> cl (copyMutex);

    if (copyWorkerQuit)
        return false;

    if (copyRequest.generation == request.generation)
        return true;

    return copyRequest.sample == request.sample && copyRequest.rootNote == request.rootNote
        && std::find (copyRequest.notes.begin(), copyRequest.notes.end(), note) != copyRequest.notes.end();
}

bool SamplePreviewPlayer::isCopyMissing (const CopyRequest& request, int note) const
{
    const juce::ScopedLock sl (lock);
    return pitchMode == 1 && sampleBuffer == request.sample && selectedIndexIsValid()
        && soundList[(size_t) selectedIndex.load()].rootNote == request.rootNote
        && pitchedCopies.count (note) == 0 && isWantedCopyNote (note);
}

void SamplePreviewPlayer::takePitchedCopy (const CopyRequest& request, int note, SharedBuffer copy, const PrebuiltSound& prebuilt)
{
    const juce::ScopedLock sl (lock);

    if (! isCopyMissing (request, note))
        return;

    pitchedCopies[note] = std::move (copy);

    // A release took the sounds away on purpose; the next prepare builds them with this copy.
    // The sounds swapped out here are left for the message side to release.
    if (hasLoadedSound())
        installSounds (makeSounds (prebuilt));
}

int SamplePreviewPlayer::getPitchedCopiesLeft() const
{
    const juce::ScopedLock sl (lock);

    if (pitchMode != 1 || sampleBuffer == nullptr || ! isCopyWorkerBusy())
        return 0;

    int left = 0;

    for (int note = 0; note < 128; ++note)
        if (phraseNotes[(size_t) note] && pitchedCopies.count (note) == 0)
            ++left;

    return left;
}

bool SamplePreviewPlayer::waitForPitchedCopies (int timeoutMilliseconds)
{
    std::unique_lock<std::mutex> cl (copyMutex);
    return copyWake.wait_for (cl, std::chrono::milliseconds (juce::jmax (0, timeoutMilliseconds)),
                              [this] { return copyWorkerQuit || copiesHandled == copyRequest.generation; });
}

void SamplePreviewPlayer::setCopyWorkerHook (std::function<void (int)> hook)
{
    const std::lock_guard<std::mutex> cl (copyMutex);
    copyWorkerHook = std::move (hook);
}

bool SamplePreviewPlayer::isCopyWorkerBusy() const
{
    // A request not yet worked off; one that no thread could be started for counts as handled.
    const std::lock_guard<std::mutex> cl (copyMutex);
    return copyWorker.joinable() && ! copyWorkerQuit && copiesHandled != copyRequest.generation;
}

void SamplePreviewPlayer::stopCopyWorker()
{
    {
        const std::lock_guard<std::mutex> cl (copyMutex);
        copyWorkerQuit = true;
    }

    copyWake.notify_all();

    if (copyWorker.joinable())
        copyWorker.join();
}

void SamplePreviewPlayer::preparePitchedCopy (int note)
{
    const juce::ScopedLock sl (lock);

    if (note < 0 || note > 127 || pitchedCopies.count (note) != 0)
        return;

    if (! selectedIndexIsValid() || sampleBuffer == nullptr || sampleBuffer->getNumSamples() == 0)
        return;

    // A note the worker is already making a copy for needs no new request: asking again would
    // only cost the worker a look at what it has in hand.
    if (isWantedCopyNote (note) && isCopyWorkerBusy())
        return;

    auditionedNotes.set ((size_t) note);
    requestMissingCopies();
}

//==============================================================================
void SamplePreviewPlayer::buildSounds()
{
    const juce::ScopedLock sl (lock);
    installSounds (makeSounds ({}));
    releaseRetiredSounds();
}

bool SamplePreviewPlayer::SoundShape::operator== (const SoundShape& other) const noexcept
{
    return loopWindow == other.loopWindow && sampleRate == other.sampleRate && rootNote == other.rootNote
        && attackSeconds == other.attackSeconds && releaseSeconds == other.releaseSeconds;
}

SamplePreviewPlayer::SoundShape SamplePreviewPlayer::currentSoundShape()
{
    const juce::ScopedLock sl (lock);
    SoundShape shape;

    if (! selectedIndexIsValid() || sampleBuffer == nullptr || sampleBuffer->getNumSamples() == 0)
        return shape;

    const auto& entry = soundList[(size_t) selectedIndex.load()];
    shape.sampleRate = soundSampleRate;
    shape.rootNote = entry.rootNote;
    shape.attackSeconds = entry.attackSeconds;
    shape.releaseSeconds = entry.releaseSeconds;

    // Struck sounds play once through, whatever folder they were put in.
    const bool percussion = AsciiText::containsIgnoreCase (entry.path, "\\Percussion\\")
                            || (juce::File::isAbsolutePath (entry.path) && isPercussiveSound (juce::File (entry.path)));

    if (! sustainLongNotes || percussion)
        return shape;

    if (loopCache.sample != sampleBuffer || ! loopCache.windowKnown)
    {
        loopCache = {};
        loopCache.sample = sampleBuffer;
        loopCache.window = findSustainLoop (*sampleBuffer, soundSampleRate);
        loopCache.windowKnown = true;
    }

    shape.loopWindow = loopCache.window;
    return shape;
}

std::shared_ptr<const SustainLoopData> SamplePreviewPlayer::baseLoopFor (std::pair<int, int> window)
{
    if (loopCache.sample != sampleBuffer)
        loopCache = {};

    if (loopCache.baseLoop == nullptr || loopCache.baseLoopWindow != window)
    {
        loopCache.sample = sampleBuffer;
        loopCache.baseLoopWindow = window;
        loopCache.baseLoop = std::make_shared<const SustainLoopData> (buildLoopData (*sampleBuffer, soundSampleRate, window.first, window.second));
    }

    return loopCache.baseLoop;
}

juce::SynthesiserSound::Ptr SamplePreviewPlayer::makeCopySound (const SharedBuffer& copy, int note, const SoundShape& shape)
{
    juce::BigInteger only;
    only.setBit (note);

    // The copy is looped over the window found on the sample it was made from.
    return new SustainSamplerSound (copy, shape.sampleRate, only, note, shape.attackSeconds, shape.releaseSeconds,
                                    std::make_shared<const SustainLoopData> (buildLoopData (*copy, shape.sampleRate, shape.loopWindow.first,
                                                                                             shape.loopWindow.second)));
}

SamplePreviewPlayer::SoundList SamplePreviewPlayer::makeSounds (const PrebuiltSound& prebuilt)
{
    const juce::ScopedLock sl (lock);

    if (! selectedIndexIsValid() || sampleBuffer == nullptr || sampleBuffer->getNumSamples() == 0)
        return {};

    const auto shape = currentSoundShape();

    juce::BigInteger baseNotes;
    baseNotes.setRange (0, 128, true);

    for (const auto& [note, copy] : pitchedCopies)
        if (note >= 0 && note < 128)
            baseNotes.setBit (note, false);

    // Sounds already built for a copy are used again while the shape is the same: loop
    // analysis is not free, and every arriving copy rebuilds the set.
    std::map<const juce::AudioBuffer<float>*, juce::SynthesiserSound::Ptr> built;

    if (installedShape == shape)
        for (const auto& s : installedSounds)
            if (auto* sound = dynamic_cast<SustainSamplerSound*> (s.get()))
                if (sound->getSharedSample() != sampleBuffer)
                    built[&sound->getSample()] = s;

    if (prebuilt.sound != nullptr && prebuilt.shape == shape)
        built[prebuilt.copy] = prebuilt.sound;

    SoundList fresh;

    if (! baseNotes.isZero())
        fresh.push_back (new SustainSamplerSound (sampleBuffer, soundSampleRate, baseNotes, shape.rootNote,
                                                  shape.attackSeconds, shape.releaseSeconds, baseLoopFor (shape.loopWindow)));

    for (const auto& [note, copy] : pitchedCopies)
    {
        auto found = built.find (copy.get());
        fresh.push_back (found != built.end() ? found->second : makeCopySound (copy, note, shape));
    }

    installedShape = shape;
    return fresh;
}

void SamplePreviewPlayer::installSounds (SoundList fresh)
{
    {
        const juce::ScopedLock al (audioLock);
        synth.clearSounds();

        for (auto& s : fresh)
            synth.addSound (s);

        std::swap (installedSounds, fresh);
    }

    // The old set goes to the retired list rather than being dropped: a voice may still
    // play one of them, and the last reference must not go on the audio thread. Sounds
    // that stay installed need no such care. The message side releases the list.
    for (auto& s : fresh)
        if (std::find (installedSounds.begin(), installedSounds.end(), s) == installedSounds.end())
            retiredSounds.push_back (std::move (s));
}

void SamplePreviewPlayer::releaseRetiredSounds()
{
    // Retired sounds can no longer be picked up by a voice, so a count of one (this list)
    // stays one and the sound can go here.
    retiredSounds.erase (std::remove_if (retiredSounds.begin(), retiredSounds.end(),
                                         [] (const juce::SynthesiserSound::Ptr& s) { return s->getReferenceCount() <= 1; }),
                         retiredSounds.end());
}

void SamplePreviewPlayer::setSustainLongNotes (bool shouldSustain)
{
    const juce::ScopedLock sl (lock);

    if (shouldSustain == sustainLongNotes)
        return;

    sustainLongNotes = shouldSustain;
    hardStopAllNotes (0);
    buildSounds();
}

//==============================================================================
void SamplePreviewPlayer::setStatusHook (StatusHook hook)
{
    const juce::ScopedLock sl (statusLock);
    statusHook = std::move (hook);
}

void SamplePreviewPlayer::setStatus (const juce::String& text)
{
    const juce::ScopedLock sl (statusLock);
    statusText = text;
}

juce::String SamplePreviewPlayer::getStatusText() const
{
    const juce::ScopedLock sl (statusLock);
    return statusText;
}

void SamplePreviewPlayer::reportStatus (const juce::String& text)
{
    StatusHook hook;

    {
        const juce::ScopedLock sl (statusLock);
        statusText = text;
        hook = statusHook;
    }

    if (hook)
        hook (text);
}

//==============================================================================
void SamplePreviewPlayer::hardStopAllNotes (int channel)
{
    const juce::ScopedLock al (audioLock);
    synth.allNotesOff (channel, false);
}

void SamplePreviewPlayer::startQuickRelease()
{
    // Caller holds the audio lock.
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<QuickReleaseSamplerVoice*> (synth.getVoice (i)))
            voice->startQuickRelease();
}

SamplePreviewPlayer::EventTable SamplePreviewPlayer::makeEvents() const
{
    EventTable table;

    if (notes.isEmpty())
        return table;

    const double q = 60.0 / bpm * deviceSampleRate;
    double maxEnd = 0.0;
    table.events.reserve ((size_t) notes.size() * 2);

    for (const auto& n : notes)
    {
        const auto velocity = (juce::uint8) juce::jlimit (1, 127, n.velocity);
        table.events.push_back ({ roundPosition (n.startBeat * q), juce::MidiMessage::noteOn (previewChannel, n.note, velocity) });
        table.events.push_back ({ roundPosition ((n.startBeat + n.durationBeats) * q), juce::MidiMessage::noteOff (previewChannel, n.note, (juce::uint8) 0) });
        maxEnd = juce::jmax (maxEnd, n.startBeat + n.durationBeats);
    }

    std::sort (table.events.begin(), table.events.end(), [] (const PreviewEvent& a, const PreviewEvent& b) {
        if (a.samplePosition != b.samplePosition)
            return a.samplePosition < b.samplePosition;

        if (a.message.isNoteOff() != b.message.isNoteOff())
            return a.message.isNoteOff();

        return a.message.getNoteNumber() < b.message.getNoteNumber();
    });

    const double beats = juce::jmax (4.0, 4.0 * std::ceil (juce::jmin (maxEnd, largestPosition) / 4.0));
    table.length = roundPosition (deviceSampleRate * (beats * 60.0 / bpm)) + roundPosition (tailSeconds * deviceSampleRate);
    return table;
}

void SamplePreviewPlayer::rebuildEvents()
{
    const juce::ScopedLock sl (lock);
    auto table = makeEvents();

    juce::MidiBuffer reserved;
    reserved.ensureSize (juce::jmax ((size_t) 4096, table.events.size() * 16));

    bool stopped = false;

    {
        const juce::ScopedLock al (audioLock);
        std::swap (events, table.events);
        lengthInSamples = table.length;
        blockMidi.swapWith (reserved);
        blockMidi.clear();

        if (transportState == 1 && playPosition >= lengthInSamples)
        {
            transportState = 0;
            playPosition = 0;
            nextEventIndex = 0;
            startQuickRelease();
            stopped = true;
        }
    }

    if (stopped)
        reportStatus ("Preview stopped.");
}

void SamplePreviewPlayer::prepare (double sampleRate)
{
    const juce::ScopedLock sl (lock);

    {
        const juce::ScopedLock al (audioLock);
        deviceSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
        synth.setCurrentPlaybackSampleRate (deviceSampleRate);
        limiter.prepare (deviceSampleRate);
    }

    prepared = true;

    // Hosts prepare again on many occasions, some at every start of their transport. The sound
    // and its pitched copies do not depend on the device rate, so only a sound that is not the
    // selected one (or none at all) is read again; sounds a release took away are rebuilt.
    if (sampleBuffer == nullptr || ! selectedIndexIsValid() || loadedPath != soundList[(size_t) selectedIndex.load()].path)
        loadSelectedSound();
    else if (! hasLoadedSound())
        buildSounds();

    rebuildEvents();
}

void SamplePreviewPlayer::releaseResources()
{
    const juce::ScopedLock sl (lock);
    prepared = false;

    {
        const juce::ScopedLock al (audioLock);
        transportState = 0;
        playPosition = 0;
        nextEventIndex = 0;
        synth.allNotesOff (0, false);
    }

    installSounds ({});
    releaseRetiredSounds();
    reportStatus ("Preview stopped.");
}

void SamplePreviewPlayer::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    const juce::ScopedLock al (audioLock);

    audio.clear();
    midi.clear();

    if (synth.getNumSounds() == 0)
        return;

    const juce::int64 p = playPosition;
    const int n = audio.getNumSamples();
    blockMidi.clear();

    if (transportState == 1)
    {
        while (nextEventIndex < (int) events.size() && events[(size_t) nextEventIndex].samplePosition < p + n)
        {
            const auto& e = events[(size_t) nextEventIndex];
            blockMidi.addEvent (e.message, (int) juce::jmax ((juce::int64) 0, e.samplePosition - p));
            ++nextEventIndex;
        }
    }

    // A phrase played from its start meets a limiter that has heard nothing yet, as the WAV
    // render does, so the file holds what was played.
    if (transportState == 1 && p == 0)
        limiter.reset();

    synth.renderNextBlock (audio, blockMidi, 0, n);
    limiter.process (audio, 0, n);

    if (transportState == 1)
    {
        playPosition = p + n;

        if (playPosition >= lengthInSamples && nextEventIndex >= (int) events.size())
        {
            playPosition = 0;
            nextEventIndex = 0;
            synth.allNotesOff (0, false);

            if (! looping)
            {
                transportState = 0;
                finishedFlag = true;
            }
        }
    }
}

void SamplePreviewPlayer::setResult (const MidiResult& result, bool keepPosition)
{
    std::bitset<128> distinct;

    for (const auto& n : result.notes)
        if (n.note >= 0 && n.note < 128)
            distinct.set ((size_t) n.note);

    const juce::ScopedLock sl (lock);
    notes = result.notes;
    phraseNotes = distinct;

    auto table = makeEvents();
    juce::MidiBuffer reserved;
    reserved.ensureSize (juce::jmax ((size_t) 4096, table.events.size() * 16));
    bool stopped = false;

    {
        const juce::ScopedLock al (audioLock);
        const bool keep = keepPosition && transportState == 1;
        const juce::int64 p = playPosition;

        synth.allNotesOff (0, false);
        std::swap (events, table.events);
        lengthInSamples = table.length;
        blockMidi.swapWith (reserved);
        blockMidi.clear();

        if (! keep)
        {
            transportState = 0;
            playPosition = 0;
            nextEventIndex = 0;
        }
        else if (p >= lengthInSamples)
        {
            transportState = 0;
            playPosition = 0;
            nextEventIndex = 0;
            stopped = true;
        }
        else
        {
            playPosition = juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, lengthInSamples), p);
            const auto firstDue = std::lower_bound (events.begin(), events.end(), playPosition,
                                                    [] (const PreviewEvent& e, juce::int64 pos) { return e.samplePosition < pos; });
            nextEventIndex = (int) std::distance (events.begin(), firstDue);
        }
    }

    if (stopped)
        reportStatus ("Preview stopped.");

    syncPitchedCopies();

    if (hasLoadedSound() && ! events.empty())
        reportStatus ("Preview ready: " + getEntryDisplayName (selectedIndex.load()));
}

void SamplePreviewPlayer::setBpm (double newBpm)
{
    // Every event position is computed from the tempo; a NaN would pass the range limit.
    if (! std::isfinite (newBpm))
        return;

    const juce::ScopedLock sl (lock);

    {
        const juce::ScopedLock al (audioLock);
        bpm = juce::jlimit (1.0, 999.0, newBpm);
    }

    rebuildEvents();
}

void SamplePreviewPlayer::setLooping (bool shouldLoop)
{
    const juce::ScopedLock sl (lock);
    const juce::ScopedLock al (audioLock);
    looping = shouldLoop;
}

bool SamplePreviewPlayer::play()
{
    const juce::ScopedLock sl (lock);

    // A sound that failed to load says why again; one a release only took off the synthesiser
    // is there, and what is missing is the audio path.
    if (! hasLoadedSound() && (prepared || sampleBuffer == nullptr))
    {
        reportStatus (getStatusText());
        return true;
    }

    if (events.empty())
    {
        reportStatus ("No MIDI preview is ready yet.");
        return true;
    }

    // Decided under the same lock as the start, so a release cannot come in between and
    // leave a transport running that no audio callback moves.
    if (! prepared)
        return false;

    int state;

    {
        const juce::ScopedLock al (audioLock);
        state = transportState;
    }

    if (state == 0)
        rebuildEvents();

    {
        const juce::ScopedLock al (audioLock);

        if (transportState == 0)
        {
            playPosition = 0;
            nextEventIndex = 0;
            synth.allNotesOff (0, false);
        }

        transportState = 1;
    }

    reportStatus ("Preview playing: " + getEntryDisplayName (selectedIndex.load()));
    return true;
}

bool SamplePreviewPlayer::isPrepared() const
{
    const juce::ScopedLock sl (lock);
    return prepared;
}

void SamplePreviewPlayer::pause()
{
    const juce::ScopedLock sl (lock);
    bool paused = false;

    {
        const juce::ScopedLock al (audioLock);

        if (transportState == 1)
        {
            transportState = 2;
            startQuickRelease();
            paused = true;
        }
    }

    if (paused)
        reportStatus ("Preview paused.");
}

void SamplePreviewPlayer::stop()
{
    const juce::ScopedLock sl (lock);

    {
        const juce::ScopedLock al (audioLock);
        transportState = 0;
        playPosition = 0;
        nextEventIndex = 0;
        startQuickRelease();
    }

    reportStatus ("Preview stopped.");
}

double SamplePreviewPlayer::getPlayheadBeats() const
{
    const juce::ScopedLock al (audioLock);

    if (transportState == 1 && deviceSampleRate > 0.0)
        return (double) playPosition / deviceSampleRate * bpm / 60.0;

    return -1.0;
}

int SamplePreviewPlayer::getTransportState() const
{
    const juce::ScopedLock al (audioLock);
    return transportState;
}

bool SamplePreviewPlayer::auditionNote (int note)
{
    const juce::ScopedLock sl (lock);

    if (! prepared)
        return false;

    if (! selectedIndexIsValid() || ! hasLoadedSound())
        return true;

    const int played = (note >= 128 || note < 0) ? soundList[(size_t) selectedIndex.load()].rootNote : note;

    // The copy is the worker's to make: making it here would hold the caller (the message
    // thread, in a host the host's window) up for as long as a copy takes. The note plays the
    // plain sound until the copy is in.
    if (pitchMode == 1)
        preparePitchedCopy (note);

    const juce::ScopedLock al (audioLock);
    synth.noteOn (auditionChannel, played, auditionVelocity);
    return true;
}

void SamplePreviewPlayer::stopAuditionNotes()
{
    const juce::ScopedLock sl (lock);
    hardStopAllNotes (auditionChannel);
}

//==============================================================================
bool SamplePreviewPlayer::hasLoadedSound() const
{
    const juce::ScopedLock al (audioLock);
    return synth.getNumSounds() > 0;
}

SamplePreviewPlayer::SharedBuffer SamplePreviewPlayer::getLoadedSample() const
{
    const juce::ScopedLock sl (lock);
    return sampleBuffer;
}

SamplePreviewPlayer::SharedBuffer SamplePreviewPlayer::getPitchedCopy (int note) const
{
    const juce::ScopedLock sl (lock);
    auto found = pitchedCopies.find (note);
    return found != pitchedCopies.end() ? found->second : nullptr;
}

juce::Array<int> SamplePreviewPlayer::getPitchedCopyNotes() const
{
    const juce::ScopedLock sl (lock);
    juce::Array<int> result;

    for (const auto& [note, copy] : pitchedCopies)
        result.add (note);

    return result;
}

size_t SamplePreviewPlayer::getPitchedCopyBytes() const
{
    const juce::ScopedLock sl (lock);
    size_t bytes = 0;

    for (const auto& [note, copy] : pitchedCopies)
        bytes += (size_t) copy->getNumChannels() * (size_t) copy->getNumSamples() * sizeof (float);

    return bytes;
}

std::vector<PreviewEvent> SamplePreviewPlayer::getEvents() const
{
    const juce::ScopedLock sl (lock);
    return events;
}

juce::int64 SamplePreviewPlayer::getLengthInSamples() const
{
    const juce::ScopedLock sl (lock);
    return lengthInSamples;
}

juce::int64 SamplePreviewPlayer::getPlayPosition() const
{
    const juce::ScopedLock al (audioLock);
    return playPosition;
}

} // namespace tovrin::audio

//==============================================================================
namespace tovrin::audio
{
bool SamplePreviewPlayer::renderToWavFile (const juce::File& file, juce::String& error)
{
    const juce::ScopedLock sl (lock);

    if (! hasLoadedSound())
    {
        error = "No sound loaded to render with.";
        return false;
    }

    if (events.empty() || lengthInSamples <= 0)
    {
        error = "No notes to render.";
        return false;
    }

    // The file must sound as the finished preview does, yet copies take seconds each and the
    // caller is the message thread: it is told how many are left instead of waiting for them,
    // and making them here too would only make them twice.
    if (const int left = getPitchedCopiesLeft(); left > 0)
    {
        error = "The pitched copies are still being made (" + juce::String (left) + " left).";
        return false;
    }

    SoundList sounds;
    std::vector<PreviewEvent> toRender;
    juce::int64 length;
    double rate;

    {
        const juce::ScopedLock al (audioLock);
        transportState = 0;
        playPosition = 0;
        nextEventIndex = 0;
        synth.allNotesOff (0, false);

        sounds = installedSounds;
        length = lengthInSamples;
        rate = deviceSampleRate;
    }

    toRender = events;

    if ((double) length > maxRenderSeconds * rate)
    {
        error = "The phrase is too long to render: it would last more than " + juce::String ((int) (maxRenderSeconds / 60.0)) + " minutes.";
        return false;
    }

    // The render plays the phrase through a synthesiser of its own, set up like the live
    // one, so the audio thread goes on while the file is written.
    juce::Synthesiser offline;
    offline.setNoteStealingEnabled (true);

    for (int i = 0; i < numVoices; ++i)
        offline.addVoice (new QuickReleaseSamplerVoice());

    offline.setCurrentPlaybackSampleRate (rate);

    for (auto& s : sounds)
        offline.addSound (s);

    const auto path = file.getFullPathName();
    file.getParentDirectory().createDirectory();

    // Written next to the target and moved over it only when complete, so a failed
    // render leaves the old file as it was.
    juce::TemporaryFile temp (file);
    auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile(), 16384);

    if (! stream->openedOk())
    {
        error = "Could not open " + path + " for writing.";
        return false;
    }

    juce::StringPairArray metadata;
    metadata.set ("ISFT", "Tovrin / Nuvel");
    metadata.set ("ICMT", "Rendered MIDI preview export (tovrin::audio::SamplePreviewPlayer).");

    auto* rawStream = stream.get();
    std::unique_ptr<juce::AudioFormatWriter> writer { juce::WavAudioFormat().createWriterFor (rawStream, rate, 2, 16, metadata, 0) };

    if (writer == nullptr)
    {
        error = "Could not create a WAV writer for " + path + ".";
        return false;
    }

    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> block (2, renderBlockSize);
    juce::MidiBuffer midi;
    PreviewLimiter fileLimiter;
    fileLimiter.prepare (rate);
    size_t next = 0;
    bool written = true;

    for (juce::int64 w = 0; w < length && written; w += renderBlockSize)
    {
        const int b = (int) juce::jmin ((juce::int64) renderBlockSize, length - w);
        midi.clear();

        while (next < toRender.size() && toRender[next].samplePosition < w + b)
        {
            midi.addEvent (toRender[next].message, (int) juce::jmax ((juce::int64) 0, toRender[next].samplePosition - w));
            ++next;
        }

        block.clear();
        offline.renderNextBlock (block, midi, 0, b);
        fileLimiter.process (block, 0, b);
        written = writer->writeFromAudioSampleBuffer (block, 0, b);
    }

    written = written && writer->flush() && rawStream->getStatus().wasOk();
    writer.reset(); // finishes the header and closes the file

    // The sounds are still installed, so these references are never the last ones.
    offline.allNotesOff (0, false);
    offline.clearSounds();
    sounds.clear();

    if (written)
    {
        // Read the header back: a full disk can still cut the file short on closing.
        std::unique_ptr<juce::AudioFormatReader> check { juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (temp.getFile()), true) };
        written = check != nullptr && check->lengthInSamples == length && check->numChannels == 2 && temp.getFile().getSize() >= length * 4;
    }

    if (! written)
    {
        error = "Could not write " + path + ".";
        return false;
    }

    if (! temp.overwriteTargetFileWithTemporary())
    {
        error = "Could not replace " + path + ".";
        return false;
    }

    return true;
}

} // namespace tovrin::audio
