#include "audio/NuvelAudioProcessor.h"

#include "audio/HostStateReader.h"
#include "audio/ProceduralSoundGenerator.h"
#include "audio/SoundFolders.h"
#include "audio/SoundLibraryScanner.h"
#include "audio/SoundPackageGenerator.h"
#include "engine/network/NetworkLog.h"
#include "engine/system/OwnerOnlyFile.h"
#include "engine/system/ProductPaths.h"

#include <cstring>
#include <map>
#include <system_error>
#include <utility>

namespace
{
// Package sounds are rendered at the rate the package writer stores them at.
constexpr double packageRenderSampleRate = 44100.0;

// A blob cut short (a host stream that ended early, a damaged project file) still parses, into
// a tree that lacks everything after the cut; taking it would lose those settings silently.
bool isStateBlobComplete (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return true; // not a blob getXmlFromBinary reads anything from

    const auto declaredLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    return declaredLength <= (juce::uint32) (sizeInBytes - 8);
}

/** Keeps a refused state as a file of its own in the data folder ("Refused state.nuvelstate",
    then "-2", "-3" ...), before anything is written over it: the standalone program stores its
    state again at quit, a host with the next save of its project. The same bytes are not kept
    twice. The file that holds them, or none when none could be written.
*/
juce::File keepRefusedStateAside (const void* data, size_t size)
{
    const auto folder = ProductPaths::getInstance().getDataDirectory();

    for (int n = 1; n <= 1000; ++n)
    {
        const auto aside = folder.getChildFile ("Refused state" + (n > 1 ? "-" + juce::String (n) : juce::String()) + ".nuvelstate");

        if (aside.existsAsFile())
        {
            juce::MemoryBlock kept;

            if ((size_t) aside.getSize() == size && aside.loadFileAsData (kept) && kept.matches (data, size))
                return aside;

            continue;
        }

        if (aside.exists())
            continue;

        return OwnerOnlyFile::write (aside, data, size) ? aside : juce::File();
    }

    return {};
}

juce::ValueTree createDefaultState()
{
    juce::ValueTree tree (NuvelAudioProcessor::stateType);
    tree.setProperty ("keyRoot", "C", nullptr);
    tree.setProperty ("scaleMode", "major", nullptr);
    tree.setProperty ("octave", 4, nullptr);
    tree.setProperty ("bars", 4, nullptr);
    tree.setProperty ("bass", true, nullptr);
    tree.setProperty ("spicy", 0, nullptr);
    tree.setProperty ("space", 0, nullptr);
    tree.setProperty ("complexity", 0, nullptr);
    tree.setProperty ("density", 0, nullptr);
    tree.setProperty ("freePrompt", false, nullptr);
    tree.setProperty ("style", "retro synthwave, arpeggiated, uplifting, simple and loopable", nullptr);
    tree.setProperty ("previewPreset", 0, nullptr);
    return tree;
}
} // namespace

//==============================================================================
/** What the sound-package thread owns: nothing of the processor itself, so that it could never
    touch a destroyed one.
*/
struct NuvelAudioProcessor::SoundPackageJob
{
    std::shared_ptr<std::atomic<bool>> running;
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::shared_ptr<ProcessorStatusCallback::Slot> status;
    juce::File soundsFolder;
    int variety = 10;
    int format = 0;
};

const juce::Identifier NuvelAudioProcessor::stateType { "NUVEL_UI" };

//==============================================================================
NuvelAudioProcessor::NuvelAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , state (createDefaultState())
    // One scan of the sound folders serves every instance in the process, and it runs on the
    // scanner's own thread: constructing an instance reads no folder and no sound file.
    , previewPlayer (tovrin::audio::SoundLibraryScanner::getForSoundFolders())
{
    previewPlayer.setStatusHook ([this] (const juce::String& text) { postStatus (text); });
}

NuvelAudioProcessor::~NuvelAudioProcessor()
{
    // No text may reach an editor after this point, and the package thread must not outlive
    // the module that holds its code: stop it between two sounds and wait for it.
    statusCallback = nullptr;
    stateLoadedCallback = nullptr;
    soundPackageCancelled->store (true);
    joinSoundPackageThread();
}

//==============================================================================
const juce::String NuvelAudioProcessor::getName() const
{
    return "Nuvel-LiltWarden";
}

void NuvelAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    previewPlayer.prepare (sampleRate);
    narrationPlayer.prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
}

void NuvelAudioProcessor::releaseResources()
{
    previewPlayer.releaseResources();
    narrationPlayer.releaseResources();
}

void NuvelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    previewPlayer.processBlock (buffer, midiMessages);
    narrationPlayer.mixInto (buffer);
}

bool NuvelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

//==============================================================================
void NuvelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (stateLock);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void NuvelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Neither the standalone's "Load a saved state..." nor a VST3 host hears of a refusal
    // (the CLAP module tells its host itself): the editor says it in its status line. An empty
    // state is none to refuse: the current one stays, with nothing to tell.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    restoreStateBlob (data, sizeInBytes);
}

bool NuvelAudioProcessor::restoreStateBlob (const void* data, int sizeInBytes)
{
    if (takeStateBlob (data, sizeInBytes))
        return true;

    // Nothing is lost of what was refused, and the user hears of it: now when an editor is
    // open, else as soon as one opens (the standalone program loads its state before it makes
    // its window, a host often loads a project before anyone opens the editor).
    auto text = juce::String (refusedStateText);

    if (data != nullptr && sizeInBytes > 0)
    {
        const auto keptAs = keepRefusedStateAside (data, (size_t) sizeInBytes);
        text << (keptAs != juce::File() ? " The refused state is kept as " + keptAs.getFullPathName() + "."
                                        : juce::String (" No copy of the refused state could be kept."));
    }

    if (statusCallback)
    {
        postStatus (text);
    }
    else
    {
        const juce::ScopedLock sl (stateLock);
        unsaidStateRefusal = text;
    }

    return false;
}

juce::String NuvelAudioProcessor::takeUnsaidStateRefusal()
{
    const juce::ScopedLock sl (stateLock);
    return std::exchange (unsaidStateRefusal, {});
}

bool NuvelAudioProcessor::takeStateBlob (const void* data, int sizeInBytes)
{
    // A refused state leaves the current one as it is; the log says why.
    juce::String whyRefused;

    if (data != nullptr && sizeInBytes > 0 && ! isStateBlobComplete (data, sizeInBytes))
    {
        NetworkLog::getInstance().logEvent ("host_state_refused", "The state is cut short");
        return false;
    }

    const auto xml = HostStateReader::readXml (data, sizeInBytes, whyRefused);

    if (xml == nullptr)
    {
        NetworkLog::getInstance().logEvent ("host_state_refused", whyRefused);
        return false;
    }

    // A tree of another type would make every later write-back from the editor be refused,
    // so the same check as replaceState applies here.
    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid() || ! tree.hasType (stateType))
    {
        NetworkLog::getInstance().logEvent ("host_state_refused", "The state is another plug-in's or program's (<" + xml->getTagName().substring (0, 100) + ">)");
        return false;
    }

    {
        const auto copy = tree.createCopy();
        const juce::ScopedLock sl (stateLock);
        state = copy;
        ++stateLoadCount;
    }

    // A generation still running was asked for under the state this one replaces: its answer
    // (or one parked while no editor was open) must not land on the loaded phrase. Only the
    // atomics are touched, as the host may load on a thread of its own: this is why
    // cancelGeneration(), which also empties the parked answer, is not called here.
    ++generationCounter;
    pendingResultAvailable = false;
    generationInFlight = false;

    // An open editor still shows the state it read; it reads the new one on the message thread.
    stateLoadedCallback.post ({});
    return true;
}

juce::ValueTree NuvelAudioProcessor::copyState() const
{
    const juce::ScopedLock sl (stateLock);
    return state.createCopy();
}

bool NuvelAudioProcessor::replaceState (const juce::ValueTree& tree)
{
    if (! tree.isValid() || ! tree.hasType (stateType))
        return false;

    auto copy = tree.createCopy();
    bool changed = false;

    {
        const juce::ScopedLock sl (stateLock);
        changed = ! state.isEquivalentTo (copy);
        state = copy;
    }

    if (changed)
        reportStateChange();

    return true;
}

bool NuvelAudioProcessor::replaceStateUnlessLoadedSince (const juce::ValueTree& tree, juce::uint32 loadCountSeen, bool isUserEdit)
{
    if (! tree.isValid() || ! tree.hasType (stateType))
        return false;

    auto copy = tree.createCopy();
    bool changed = false;

    {
        const juce::ScopedLock sl (stateLock);

        if (stateLoadCount != loadCountSeen)
            return false;

        changed = isUserEdit && ! state.isEquivalentTo (copy);
        state = copy;
    }

    if (changed)
        reportStateChange();

    return true;
}

juce::uint32 NuvelAudioProcessor::getStateLoadCount() const
{
    const juce::ScopedLock sl (stateLock);
    return stateLoadCount;
}

//==============================================================================
NuvelAudioProcessor::StateRestoreScope::StateRestoreScope (NuvelAudioProcessor& processorToHold)
    : holds (processorToHold.restoreHolds)
{
    ++*holds;
}

NuvelAudioProcessor::StateRestoreScope::~StateRestoreScope()
{
    // What the restore set with asynchronous notification (the knobs, the default choices of
    // the boxes) is written back by messages it queued; they are delivered before this one.
    const auto release = [held = holds] { --*held; };

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || ! juce::MessageManager::callAsync (release))
        release();
}

void NuvelAudioProcessor::flushStateChangeNotice()
{
    stateChangeNotice.flush();
}

void NuvelAudioProcessor::reportStateChange()
{
    // Only the editor writes on the message thread; anything else is no edit of the user's.
    if (*restoreHolds > 0 || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    loadCountAtLastChange = getStateLoadCount();
    stateChangeNotice.changed();
}

void NuvelAudioProcessor::tellHostStateChanged()
{
    // A state the host loaded since replaces the changes this notice was for.
    if (getStateLoadCount() != loadCountAtLastChange)
        return;

    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

//==============================================================================
bool NuvelAudioProcessor::beginGeneration (const GenerationParameters& parameters)
{
    if (generationInFlight.exchange (true))
        return false;

    currentParameters = parameters;
    pendingResultAvailable = false;
    pendingResult = {};
    return true;
}

bool NuvelAudioProcessor::endGeneration()
{
    return generationInFlight.exchange (false);
}

bool NuvelAudioProcessor::cancelGeneration()
{
    ++generationCounter;
    pendingResultAvailable = false;
    pendingResult = {};
    return generationInFlight.exchange (false);
}

void NuvelAudioProcessor::storePendingResult (const PendingGenerationResult& result, int counter)
{
    pendingResult = result;
    pendingResultAvailable = true;

    // The caller checked the counter before calling, but a state load on the host's thread may
    // move it on and clear the flag in between. The load moves the counter before it clears, so
    // either it clears after the flag was set here, or the moved counter is seen here.
    if (generationCounter.load() != counter)
        pendingResultAvailable = false;
}

bool NuvelAudioProcessor::takePendingResult (PendingGenerationResult& out)
{
    if (! pendingResultAvailable)
        return false;

    out = pendingResult;
    pendingResultAvailable = false;
    return true;
}

//==============================================================================
void NuvelAudioProcessor::postStatus (const juce::String& text)
{
    statusCallback.post (text);
}

//==============================================================================
bool NuvelAudioProcessor::startSoundPackageGeneration (juce::String& message, int format)
{
    auto expected = false;

    if (! soundPackageRunning->compare_exchange_strong (expected, true))
    {
        message = "Sound package generation is already running.";
        return false;
    }

    // The previous job has cleared the flag, so it is at most delivering its report.
    joinSoundPackageThread();

    message = "Generating a new sound package in the background...";
    previewPlayer.setStatus (message);
    postStatus (message);

    auto job = std::make_unique<SoundPackageJob>();
    job->running = soundPackageRunning;
    job->cancelled = soundPackageCancelled;
    job->status = statusCallback.getSlot();
    job->soundsFolder = tovrin::audio::getSoundsDirectory();
    job->variety = soundVariety;
    job->format = format;

    try
    {
        soundPackageThread = std::thread (runSoundPackageJob, std::move (job));
    }
    catch (const std::system_error&)
    {
        soundPackageRunning->store (false);
        message = "Sound package generation failed: the background thread could not be started.";
        return false;
    }

    return true;
}

bool NuvelAudioProcessor::isSoundPackageGenerationRunning() const
{
    return soundPackageRunning->load();
}

void NuvelAudioProcessor::runSoundPackageJob (std::unique_ptr<SoundPackageJob> job)
{
    juce::Thread::setCurrentThreadName ("Nuvel sound package");

    const tovrin::audio::ProceduralSoundGenerator generator (packageRenderSampleRate);
    const auto cancelled = job->cancelled;

    juce::String generatorMessage;
    const auto ok = tovrin::audio::generateSoundPackageWith (
        job->soundsFolder, generatorMessage, 0, job->variety, job->format,
        [&generator, cancelled] (const tovrin::audio::SoundRenderSpec& spec, juce::AudioBuffer<float>& buffer) {
            return ! cancelled->load() && generator.tryRenderSound (spec, buffer);
        });

    // Cleared before the report goes out, so an editor reacting to it may start the next one.
    job->running->store (false);

    juce::String report;

    if (ok)
        report = "Sound package generated. " + generatorMessage;
    else
        report = generatorMessage.isNotEmpty() ? generatorMessage : juce::String ("Sound package generation failed.");

    if (! cancelled->load())
        job->status->post (report);
}

void NuvelAudioProcessor::joinSoundPackageThread()
{
    if (soundPackageThread.joinable())
        soundPackageThread.join();
}

//==============================================================================
void NuvelAudioProcessor::setPreviewResult (const MidiResult& result, bool keepPosition)
{
    previewPlayer.setResult (result, keepPosition);
}

void NuvelAudioProcessor::setPreviewBpm (double bpm)
{
    previewPlayer.setBpm (bpm);
}

void NuvelAudioProcessor::setPreviewLooping (bool shouldLoop)
{
    previewPlayer.setLooping (shouldLoop);
}

void NuvelAudioProcessor::playPreview()
{
    // With no running audio path the transport would never move, yet the player would report
    // the phrase as playing for ever; the player refuses, and the user is told where to look.
    startWithAudioOutput ([this] { return previewPlayer.play(); });
}

bool NuvelAudioProcessor::startWithAudioOutput (const std::function<bool()>& start)
{
    if (start())
        return true;

    // A device that stopped (a sound server that went away and has come back) is opened again
    // once, where the wrapper can do that.
    juce::String whyNot;

    if (restartAudioOutput != nullptr && restartAudioOutput (whyNot) && start())
        return true;

    if (whyNot.isNotEmpty())
        reportNoAudioOutput (whyNot);
    else
        postStatus (getNoAudioOutputText());

    return false;
}

void NuvelAudioProcessor::reportNoAudioOutput (const juce::String& why)
{
    postStatus ("No audio output - " + why);
}

juce::String NuvelAudioProcessor::getNoAudioOutputText() const
{
    if (wrapperType == wrapperType_Standalone)
        return "No audio output - choose one in Options > Audio/MIDI Settings";

    return "No audio output - the host has not started audio for this plug-in";
}

void NuvelAudioProcessor::pausePreview()
{
    previewPlayer.pause();
}

void NuvelAudioProcessor::stopPreview()
{
    previewPlayer.stop();
}

double NuvelAudioProcessor::getPreviewPlayheadBeats() const
{
    return previewPlayer.getPlayheadBeats();
}

int NuvelAudioProcessor::getPreviewTransportState() const
{
    return previewPlayer.getTransportState();
}

bool NuvelAudioProcessor::checkPreviewFinished()
{
    if (! previewPlayer.consumeFinishedFlag())
        return false;

    previewPlayer.setStatus ("Preview finished.");
    return true;
}

bool NuvelAudioProcessor::auditionPreviewNote (int note)
{
    return startWithAudioOutput ([this, note] { return previewPlayer.auditionNote (note); });
}

void NuvelAudioProcessor::stopAuditionNotes()
{
    previewPlayer.stopAuditionNotes();
}

void NuvelAudioProcessor::rescanPreviewSounds()
{
    previewPlayer.rescanSounds();
}

void NuvelAudioProcessor::rescanPreviewSoundsInBackground (std::function<void (bool hasUsableSounds)> then)
{
    // Called on the scanner's thread, and never once the player (a member of this processor)
    // has gone.
    previewPlayer.rescanSoundsInBackground ([this, then = std::move (then)] {
        if (! then)
            return;

        const bool usable = hasUsablePreviewSounds();
        juce::MessageManager::callAsync ([then, usable] { then (usable); });
    });
}

int NuvelAudioProcessor::getNumPreviewSounds() const
{
    return previewPlayer.getNumEntries();
}

juce::String NuvelAudioProcessor::getPreviewSoundPath (int index) const
{
    return previewPlayer.getEntryPath (index);
}

juce::String NuvelAudioProcessor::getPreviewSoundDisplayName (int index) const
{
    return previewPlayer.getEntryDisplayName (index);
}

int NuvelAudioProcessor::getSelectedPreviewSoundIndex() const
{
    return previewPlayer.getSelectedIndex();
}

void NuvelAudioProcessor::selectPreviewSound (int index)
{
    bool changed = false;

    {
        const juce::ScopedLock sl (stateLock);
        changed = state.getProperty ("previewPreset") != juce::var (index);
        state.setProperty ("previewPreset", index, nullptr);
        missingChosenSound = {};
    }

    previewPlayer.selectSound (index);

    // The position alone names another sound as soon as one is added or removed before it.
    if (getNumPreviewSounds() > 0)
    {
        const auto identity = identityOfPreviewSound (getPreviewSoundPath (getSelectedPreviewSoundIndex()));
        const juce::ScopedLock sl (stateLock);
        changed = changed || tovrin::audio::PreviewSoundIdentity::readFrom (state) != identity;
        identity.writeTo (state);
    }

    if (changed)
        reportStateChange();
}

void NuvelAudioProcessor::selectChosenPreviewSound (const tovrin::audio::PreviewSoundIdentity& chosen, int fallbackIndex)
{
    if (chosen.isEmpty())
    {
        selectPreviewSound (fallbackIndex);
        return;
    }

    {
        const juce::ScopedLock sl (stateLock);
        missingChosenSound = {};
    }

    // Told on the scanner's thread when the choice waited for the list, under the player's
    // lock: only the state's lock is taken here, and the text is posted.
    const auto file = chosen.resolve (tovrin::audio::getPreviewSoundFolders());
    previewPlayer.selectSoundFileOr (file, fallbackIndex, [this, chosen] (bool found) {
        if (found)
            return;

        {
            const juce::ScopedLock sl (stateLock);
            missingChosenSound = chosen;
        }

        const auto instead = previewPlayer.getEntryDisplayName (previewPlayer.getSelectedIndex());
        postStatus (juce::String (missingChosenSoundText) + "\"" + chosen.relativePath + "\") no longer exists on disk. "
                    + (instead.isNotEmpty() ? "\"" + instead + "\" plays instead; pick" : juce::String ("Pick")) + " a sound to replace it.");
    });
}

void NuvelAudioProcessor::writePreviewSoundChoice (juce::ValueTree& tree)
{
    // Before the list is in, the selected position is a stand-in (the first sound, or none):
    // the chosen sound stays as the state names it.
    if (getNumPreviewSounds() == 0)
        return;

    const auto index = getSelectedPreviewSoundIndex();
    const auto identity = identityOfPreviewSound (getPreviewSoundPath (index));

    {
        const juce::ScopedLock sl (stateLock);

        if (! missingChosenSound.isEmpty())
            return;
    }

    tree.setProperty ("previewPreset", index, nullptr);
    identity.writeTo (tree);
}

tovrin::audio::PreviewSoundIdentity NuvelAudioProcessor::identityOfPreviewSound (const juce::String& path)
{
    if (path != identityCachePath)
    {
        identityCache = juce::File::isAbsolutePath (path) ? tovrin::audio::PreviewSoundIdentity::of (juce::File (path), tovrin::audio::getPreviewSoundFolders())
                                                          : tovrin::audio::PreviewSoundIdentity();
        identityCachePath = path;
    }

    return identityCache;
}

bool NuvelAudioProcessor::selectPreviewSoundFile (const juce::File& file, bool forceReload)
{
    if (! previewPlayer.selectSoundFile (file, forceReload))
        return false;

    const juce::ScopedLock sl (stateLock);
    missingChosenSound = {};
    return true;
}

juce::String NuvelAudioProcessor::getWhyPreviewLeftOut (const juce::File& file) const
{
    return previewPlayer.getWhyLeftOut (file);
}

bool NuvelAudioProcessor::hasUsablePreviewSounds() const
{
    if (! previewPlayer.hasUsableSounds())
        return false;

    // Sounds of a package that an interrupted run left incomplete do not count, so the
    // start-up check writes a complete package instead of settling for the fragment.
    std::map<juce::String, bool> incomplete;

    for (int i = 0; i < previewPlayer.getNumEntries(); ++i)
    {
        const auto path = previewPlayer.getEntryPath (i);

        if (! juce::File::isAbsolutePath (path))
            continue;

        const auto package = juce::File (path).getParentDirectory().getParentDirectory().getParentDirectory();

        if (! tovrin::audio::isPackageFolderName (package.getFileName()))
            return true;

        const auto key = package.getFullPathName();
        auto known = incomplete.find (key);

        if (known == incomplete.end())
            known = incomplete.emplace (key, tovrin::audio::isIncompletePackage (package)).first;

        if (! known->second)
            return true;
    }

    return false;
}

void NuvelAudioProcessor::setNaturalPitchShiftEnabled (bool enabled)
{
    previewPlayer.setPitchMode (enabled ? 1 : 0);
}

void NuvelAudioProcessor::setSustainLongNotesEnabled (bool enabled)
{
    previewPlayer.setSustainLongNotes (enabled);
}

bool NuvelAudioProcessor::renderPreviewToWavFile (const juce::File& file, juce::String& error)
{
    return previewPlayer.renderToWavFile (file, error);
}

int NuvelAudioProcessor::getPreviewPitchedCopiesLeft() const
{
    return previewPlayer.getPitchedCopiesLeft();
}

//==============================================================================
bool NuvelAudioProcessor::playNarrationFile (const juce::File& file, juce::String& error)
{
    return narrationPlayer.play (file, error);
}

bool NuvelAudioProcessor::isNarrationPlaying() const
{
    return narrationPlayer.isPlaying();
}
