#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "ProcessorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "audio/ProceduralSoundGenerator.h"
#include "audio/SoundFolders.h"
#include "support/ExternalReaders.h"
#include "support/StateChangeNotices.h"

namespace
{
using nuvel::test::pumpMessagesFor;
using nuvel::test::pumpMessagesUntil;
using nuvel::test::waitForPreviewRescan;

juce::MemoryBlock blobOf (NuvelAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

/** The framework's XML state form, built by hand: "VC2!", the length of the rest minus the
    final zero as 4 little-endian bytes, the text, one zero byte.
*/
juce::MemoryBlock makeXmlBlob (const juce::String& xmlText, const char* magic = "VC2!")
{
    juce::MemoryBlock blob;
    blob.append (magic, 4);
    const auto utf8Size = (juce::uint32) xmlText.getNumBytesAsUTF8();
    const auto length = utf8Size + 4 + 4 + 1 - 9;
    const unsigned char lengthBytes[] = { (unsigned char) (length & 0xff), (unsigned char) ((length >> 8) & 0xff),
                                          (unsigned char) ((length >> 16) & 0xff), (unsigned char) ((length >> 24) & 0xff) };
    blob.append (lengthBytes, 4);
    blob.append (xmlText.toRawUTF8(), utf8Size);
    const char zero = 0;
    blob.append (&zero, 1);
    return blob;
}

const juce::String defaultStateXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <NUVEL_UI keyRoot=\"C\" scaleMode=\"major\" octave=\"4\" bars=\"4\""
    " bass=\"1\" spicy=\"0\" space=\"0\" complexity=\"0\" density=\"0\" freePrompt=\"0\""
    " style=\"retro synthwave, arpeggiated, uplifting, simple and loopable\" previewPreset=\"0\"/>";

GenerationParameters parametersWithKey (const juce::String& key)
{
    GenerationParameters parameters;
    parameters.keyRoot = key;
    return parameters;
}

PendingGenerationResult parkedAnswer (const juce::String& text)
{
    PendingGenerationResult result;
    result.kind = PendingGenerationResult::generationAnswer;
    result.responseText = text;
    result.parameters = parametersWithKey ("F#");
    return result;
}
} // namespace

//==============================================================================
TEST (NuvelAudioProcessorTest, FreshStateBlobIsTheDefaultTreeInTheFrameworkXmlForm)
{
    NuvelAudioProcessor processor;
    const auto blob = blobOf (processor);
    const auto expected = makeXmlBlob (defaultStateXml);

    EXPECT_EQ (blob, expected) << blob.toString();

    const auto tree = processor.copyState();
    EXPECT_EQ (tree.getType().toString(), "NUVEL_UI");
    EXPECT_EQ (tree.getNumProperties(), 12);
}

TEST (NuvelAudioProcessorTest, StateBlobRoundTripsIntoAnotherInstanceByteForByte)
{
    NuvelAudioProcessor source;
    auto tree = source.copyState();
    tree.setProperty ("keyRoot", "D#", nullptr);
    tree.setProperty ("style", juce::String (juce::CharPointer_UTF8 ("lo-fi \"dusty\" <keys> & caf\xc3\xa9")), nullptr);
    tree.setProperty ("editorOnlyKey", 3.5, nullptr);
    tree.appendChild (juce::ValueTree ("History").setProperty ("entry", "one", nullptr), nullptr);
    source.replaceState (tree);

    const auto blob = blobOf (source);
    NuvelAudioProcessor target;
    target.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_TRUE (target.copyState().isEquivalentTo (tree));
    EXPECT_EQ (blobOf (target), blob);
    EXPECT_TRUE (NuvelAudioProcessor().restoreStateBlob (blob.getData(), (int) blob.getSize()));
}

TEST (NuvelAudioProcessorTest, BadBlobsLeaveTheStateUnchanged)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
    };

    const char garbage[] = "\x01\x02 this is not a state \xff";
    const Case cases[] = {
        { "empty", {} },
        { "garbage", juce::MemoryBlock (garbage, sizeof (garbage)) },
        { "wrong magic", makeXmlBlob ("<NUVEL_UI keyRoot=\"G\"/>", "XXXX") },
        { "zero length", [] {
             auto blob = makeXmlBlob ("<NUVEL_UI keyRoot=\"G\"/>");
             blob[4] = 0;
             return blob;
         }() },
        { "not XML", makeXmlBlob ("keyRoot=G") },
        { "foreign tree type", makeXmlBlob ("<OTHER_PLUGIN keyRoot=\"G\"/>") },
        // What a host's stream that ended early hands over: the text parses into a tree that
        // lacks everything after the cut.
        { "cut short", [] {
             auto blob = makeXmlBlob ("<NUVEL_UI keyRoot=\"G\" scaleMode=\"minor\" octave=\"3\" bars=\"8\" style=\"lo-fi\"/>");
             blob.setSize (blob.getSize() - 20);
             return blob;
         }() },
        // Deep enough to exhaust the stack of the thread that parses it.
        { "elements nested a million deep", makeXmlBlob ("<NUVEL_UI keyRoot=\"G\">" + juce::String::repeatedString ("<a>", 1000000)) },
    };

    for (const auto& c : cases)
    {
        NuvelAudioProcessor processor;
        auto changed = processor.copyState();
        changed.setProperty ("keyRoot", "A", nullptr);
        processor.replaceState (changed);
        const auto before = blobOf (processor);

        processor.setStateInformation (c.blob.getData(), (int) c.blob.getSize());

        EXPECT_EQ (blobOf (processor), before) << c.name;
        EXPECT_FALSE (processor.restoreStateBlob (c.blob.getData(), (int) c.blob.getSize())) << c.name;
        EXPECT_EQ (processor.getStateLoadCount(), 0u) << c.name << ": nothing was loaded";

        // The editor's write-back must still be accepted afterwards.
        changed.setProperty ("keyRoot", "B", nullptr);
        processor.replaceState (changed);
        EXPECT_EQ (processor.copyState()["keyRoot"].toString(), "B") << c.name;
    }
}

TEST (NuvelAudioProcessorTest, ChildTreesAndTagCharactersInValuesDoNotCountAsDeepNesting)
{
    juce::String nested;

    for (int level = 0; level < 20; ++level)
        nested << "<L" << level << " note='a/>b' other=\"<x>\">";

    for (int level = 20; --level >= 0;)
        nested << "</L" << level << ">";

    const auto blob = makeXmlBlob ("<?xml version=\"1.0\"?><!-- <a><a><a> --><NUVEL_UI keyRoot=\"G/>\"><![CDATA[<b><b>]]>" + juce::String::repeatedString ("<Empty/>", 500) + nested + "</NUVEL_UI>");

    NuvelAudioProcessor processor;
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    const auto state = processor.copyState();
    EXPECT_EQ (state["keyRoot"].toString(), "G/>");
    EXPECT_EQ (state.getNumChildren(), 501);
}

TEST (NuvelAudioProcessorTest, ReplaceStateTakesADeepCopyOfOnlyItsOwnTreeType)
{
    NuvelAudioProcessor processor;

    processor.replaceState (juce::ValueTree ("SOMETHING_ELSE").setProperty ("keyRoot", "E", nullptr));
    EXPECT_EQ (processor.copyState()["keyRoot"].toString(), "C");

    auto tree = processor.copyState();
    tree.setProperty ("keyRoot", "E", nullptr);
    processor.replaceState (tree);
    tree.setProperty ("keyRoot", "Bb", nullptr);
    auto copy = processor.copyState();
    copy.setProperty ("keyRoot", "G", nullptr);

    EXPECT_EQ (processor.copyState()["keyRoot"].toString(), "E");
}

//==============================================================================
TEST (NuvelAudioProcessorTest, GenerationBookkeepingFollowsItsTable)
{
    NuvelAudioProcessor processor;
    PendingGenerationResult out;

    // Begin twice: the second is refused and the first parameters stay.
    EXPECT_TRUE (processor.beginGeneration (parametersWithKey ("D")));
    EXPECT_FALSE (processor.beginGeneration (parametersWithKey ("E")));
    EXPECT_EQ (processor.currentParameters.keyRoot, "D");
    EXPECT_TRUE (processor.generationInFlight.load());

    // Park, take once.
    processor.storePendingResult (parkedAnswer ("first"), processor.generationCounter.load());
    processor.storePendingResult (parkedAnswer ("second"), processor.generationCounter.load());
    EXPECT_TRUE (processor.endGeneration());
    EXPECT_FALSE (processor.endGeneration());
    ASSERT_TRUE (processor.takePendingResult (out));
    EXPECT_EQ (out.responseText, "second");
    EXPECT_EQ (out.kind, 1);
    EXPECT_EQ (out.parameters.keyRoot, "F#");
    EXPECT_FALSE (processor.takePendingResult (out));

    // A new generation discards an answer nobody took.
    processor.storePendingResult (parkedAnswer ("stale"), processor.generationCounter.load());
    EXPECT_TRUE (processor.beginGeneration (parametersWithKey ("A")));
    EXPECT_FALSE (processor.takePendingResult (out));

    // Cancel: counter moves, flag ends, parked answer goes.
    const auto counter = processor.generationCounter.load();
    processor.storePendingResult (parkedAnswer ("late"), processor.generationCounter.load());
    EXPECT_TRUE (processor.cancelGeneration());
    EXPECT_EQ (processor.generationCounter.load(), counter + 1);
    EXPECT_FALSE (processor.generationInFlight.load());
    EXPECT_FALSE (processor.takePendingResult (out));

    // Cancel with nothing in flight still moves the counter.
    EXPECT_FALSE (processor.cancelGeneration());
    EXPECT_EQ (processor.generationCounter.load(), counter + 2);

    // A state load between a completion's counter check and its parking: the answer belongs
    // to the state the load replaced and is not left parked.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto before = processor.generationCounter.load();
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    processor.storePendingResult (parkedAnswer ("overtaken"), before);
    EXPECT_FALSE (processor.takePendingResult (out));
}

//==============================================================================
TEST (NuvelAudioProcessorTest, BusesAreOneStereoOutputAndOnlyMonoOrStereoOutputsAreAccepted)
{
    NuvelAudioProcessor processor;

    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getName(), "Nuvel-LiltWarden");

    struct Case
    {
        juce::AudioChannelSet output;
        bool supported;
    };

    const Case cases[] = {
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::quadraphonic(), false },
        { juce::AudioChannelSet::disabled(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported) << c.output.getDescription();
    }

    // A mono output takes the same processing path.
    juce::AudioProcessor::BusesLayout mono;
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (processor.setBusesLayout (mono));
    processor.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (1, 256);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    processor.releaseResources();
}

TEST (NuvelAudioProcessorTest, SelectingAPreviewSoundStoresTheIndexAsPassed)
{
    NuvelAudioProcessor processor;

    processor.selectPreviewSound (-5);

    EXPECT_EQ ((int) processor.copyState()["previewPreset"], -5);
    EXPECT_EQ (processor.getSelectedPreviewSoundIndex(), 0);
}

TEST (NuvelAudioProcessorTest, NarrationNeedsThePreparedProcessor)
{
    NuvelAudioProcessor processor;
    juce::String error;

    EXPECT_FALSE (processor.playNarrationFile (juce::File ("/nonexistent/voice.wav"), error));
    EXPECT_EQ (error, "NarrationPlayer::prepareToPlay() was not called yet");
    EXPECT_FALSE (processor.isNarrationPlaying());

    processor.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (processor.playNarrationFile (juce::File ("/nonexistent/voice.wav"), error));
    EXPECT_EQ (error, "Narration file not found: /nonexistent/voice.wav");
}

//==============================================================================
TEST (NuvelAudioProcessorTest, StatusTextsArriveOnTheMessageThreadAndNeverAfterTheCallbackIsCleared)
{
    NuvelAudioProcessor processor;
    juce::StringArray received;
    std::atomic<bool> onMessageThread { true };

    processor.statusCallback = [&] (const juce::String& text) {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        received.add (text);
    };

    std::thread worker ([&] { processor.postStatus ("from a worker"); });
    worker.join();
    processor.postStatus ("from the message thread");
    EXPECT_TRUE (received.isEmpty()) << "texts are posted, not called at once";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return received.size() == 2; }));
    EXPECT_TRUE (onMessageThread.load());

    // A text still queued when the editor clears the callback is dropped.
    processor.postStatus ("queued while the editor closes");
    processor.statusCallback = nullptr;
    pumpMessagesFor (50);
    EXPECT_EQ (received.size(), 2);
    EXPECT_FALSE ((bool) processor.statusCallback);
}

TEST (NuvelAudioProcessorTest, ALoadedStateIsAnnouncedOnTheMessageThreadAndOlderWriteBacksAreRefused)
{
    NuvelAudioProcessor processor;
    int notices = 0;
    std::atomic<bool> onMessageThread { true };
    processor.stateLoadedCallback = [&] (const juce::String&) {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++notices;
    };

    // An editor's copy, taken before the host loads its project.
    const auto seen = processor.getStateLoadCount();
    auto editorCopy = processor.copyState();
    editorCopy.setProperty ("keyRoot", "E", nullptr);

    const auto blob = makeXmlBlob ("<NUVEL_UI keyRoot=\"G\" scaleMode=\"minor\"/>");
    std::thread host ([&] { processor.setStateInformation (blob.getData(), (int) blob.getSize()); });
    host.join();
    EXPECT_EQ (processor.getStateLoadCount(), seen + 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return notices == 1; }));
    EXPECT_TRUE (onMessageThread.load());

    EXPECT_FALSE (processor.replaceStateUnlessLoadedSince (editorCopy, seen));
    EXPECT_EQ (processor.copyState()["keyRoot"].toString(), "G");

    auto fresh = processor.copyState();
    fresh.setProperty ("keyRoot", "A", nullptr);
    EXPECT_TRUE (processor.replaceStateUnlessLoadedSince (fresh, processor.getStateLoadCount()));
    EXPECT_EQ (processor.copyState()["keyRoot"].toString(), "A");
    EXPECT_EQ (processor.copyState()["scaleMode"].toString(), "minor");

    // A write-back is no load; a notice still queued when the editor goes is dropped.
    processor.replaceState (editorCopy);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    processor.stateLoadedCallback = nullptr;
    pumpMessagesFor (50);
    EXPECT_EQ (notices, 1);
    EXPECT_EQ (processor.getStateLoadCount(), seen + 2);
}

//==============================================================================
TEST (NuvelAudioProcessorTest, ASecondPackageStartIsRefusedWhileOneRunsAndDestructionStopsIt)
{
    auto processor = std::make_unique<NuvelAudioProcessor>();
    juce::StringArray received;
    processor->statusCallback = [&received] (const juce::String& text) { received.add (text); };

    juce::String first, second;
    EXPECT_TRUE (processor->startSoundPackageGeneration (first, 0));
    EXPECT_EQ (first, "Generating a new sound package in the background...");
    EXPECT_FALSE (processor->startSoundPackageGeneration (second, 0));
    EXPECT_EQ (second, "Sound package generation is already running.");
    EXPECT_TRUE (processor->isSoundPackageGenerationRunning());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return received.contains (first); }));

    // Unloading while the package is being written stops the job between two sounds and
    // waits for it; no report reaches the callback afterwards.
    processor.reset();
    pumpMessagesFor (100);
    EXPECT_EQ (received, juce::StringArray (first));
}

TEST (NuvelAudioProcessorTest, AFailedPackageIsReportedAfterTheRunningFlagIsCleared)
{
    // Files where both candidate sounds folders must be: no package can be written.
    for (const auto& folder : { tovrin::audio::getSoundsDirectory(), tovrin::audio::getDocumentsSoundsDirectory() })
    {
        ASSERT_TRUE (folder.getParentDirectory().createDirectory());
        ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    }

    NuvelAudioProcessor processor;
    juce::StringArray received;
    bool runningWhenReported = true;
    processor.statusCallback = [&] (const juce::String& text) {
        received.add (text);
        runningWhenReported = processor.isSoundPackageGenerationRunning();
    };

    juce::String message;
    ASSERT_TRUE (processor.startSoundPackageGeneration (message, 1));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return received.size() == 2; }));

    EXPECT_EQ (received[0], "Generating a new sound package in the background...");
    EXPECT_EQ (received[1], "Unable to find a writable sounds folder.");
    EXPECT_FALSE (runningWhenReported);

    // The report ends the run: the next one may start at once.
    EXPECT_TRUE (processor.startSoundPackageGeneration (message, 0));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return received.size() == 4; }));
}

//==============================================================================
namespace
{
/** A short sine sample in the data folder's sounds folder, where the preview looks. */
juce::File writeSoundFile (const juce::String& name, double seconds = 0.5)
{
    auto file = tovrin::audio::getSoundsDirectory().getChildFile (name + ".wav");
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();

    juce::AudioBuffer<float> buffer (1, (int) (seconds * 44100.0));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.06f));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}
} // namespace

TEST (NuvelAudioProcessorTest, ThePreviewPlaysAPhraseWithTheSelectedSoundAndReportsThroughTheCallback)
{
    const auto first = writeSoundFile ("a_first");
    const auto second = writeSoundFile ("b_second");
    ASSERT_TRUE (first.existsAsFile() && second.existsAsFile());

    NuvelAudioProcessor processor;
    juce::StringArray received;
    processor.statusCallback = [&received] (const juce::String& text) { received.add (text); };

    // The sounds folders are scanned on the scanner's thread, not in the constructor.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return processor.getNumPreviewSounds() == 2; }, 30000));
    EXPECT_TRUE (processor.hasUsablePreviewSounds());
    EXPECT_EQ (processor.getPreviewSoundPath (1), second.getFullPathName());
    EXPECT_EQ (processor.getPreviewSoundPath (2), "");

    processor.selectPreviewSound (7);
    EXPECT_EQ ((int) processor.copyState()["previewPreset"], 7);
    EXPECT_EQ (processor.getSelectedPreviewSoundIndex(), 1);
    EXPECT_TRUE (processor.selectPreviewSoundFile (first, false));
    EXPECT_EQ (processor.getSelectedPreviewSoundIndex(), 0);
    EXPECT_FALSE (processor.selectPreviewSoundFile (first.getSiblingFile ("elsewhere.wav"), false));

    processor.prepareToPlay (48000.0, 512);
    MidiResult phrase;
    phrase.notes.add ({ 60, 0.0, 0.5, 100 });
    processor.setPreviewResult (phrase, false);
    processor.setPreviewBpm (240.0);
    processor.setPreviewLooping (false);
    processor.playPreview();
    EXPECT_EQ (processor.getPreviewTransportState(), 1);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float loudest = 0.0f;
    bool finished = false;

    for (int block = 0; block < 400 && ! finished; ++block)
    {
        processor.processBlock (buffer, midi);
        loudest = juce::jmax (loudest, buffer.getMagnitude (0, 512));
        finished = processor.checkPreviewFinished();
    }

    EXPECT_GT (loudest, 0.05f);
    EXPECT_TRUE (finished);
    EXPECT_FALSE (processor.checkPreviewFinished()) << "the finished flag is taken once";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return received.contains ("Preview playing: a_first"); }));
    processor.releaseResources();
}

TEST (NuvelAudioProcessorTest, SoundsOfAnIncompleteOrUnfinishedPackageDoNotCountAsUsable)
{
    // What an interrupted first run left: a few sounds of Package_1, and a package still
    // (or no longer) being written.
    for (const auto* name : { "Package_1/Bass/Normal/bass_normal", "Package_1/Bass/Delayed/bass_delayed",
                              ".Package_2.partial/Bass/Normal/bass_normal" })
        ASSERT_TRUE (writeSoundFile (name).existsAsFile());

    NuvelAudioProcessor processor;
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return processor.getNumPreviewSounds() == 2; }, 30000))
        << "the unfinished package is not listed";
    EXPECT_FALSE (processor.hasUsablePreviewSounds()) << "an incomplete package counts as missing";

    // A sound of the user's own is usable whatever the packages look like.
    ASSERT_TRUE (writeSoundFile ("my_own").existsAsFile());
    processor.rescanPreviewSounds();
    EXPECT_EQ (processor.getNumPreviewSounds(), 3);
    EXPECT_TRUE (processor.hasUsablePreviewSounds());
}

TEST (NuvelAudioProcessorTest, AnInstanceGoesAtOnceWhileItsNaturalPitchCopiesAreStillBeingMade)
{
    // One copy of this sound, far above its root, takes half a minute on a desktop machine; an
    // instance that goes must not make the copies in hand to their end first.
    ASSERT_TRUE (writeSoundFile ("a_first", 60.0).existsAsFile());
    constexpr double boundSeconds = 8.0;

    // A host that unloads the plug-in right after the phrase came, with or without stopping
    // its audio first.
    for (const bool releaseFirst : { true, false })
    {
        SCOPED_TRACE (releaseFirst ? "released, then deleted" : "deleted while prepared");
        auto processor = std::make_unique<NuvelAudioProcessor>();
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return processor->getNumPreviewSounds() == 1; }, 30000));
        processor->prepareToPlay (48000.0, 512);
        processor->setNaturalPitchShiftEnabled (true);

        MidiResult phrase;

        for (int i = 0; i < 8; ++i)
            phrase.notes.add ({ 96 + i * 4, i * 0.25, 0.25, 100 });

        processor->setPreviewResult (phrase, false);
        EXPECT_EQ (processor->getPreviewPitchedCopiesLeft(), 8);
        processor->playPreview();
        EXPECT_EQ (processor->getPreviewTransportState(), 1);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);

        if (releaseFirst)
            processor->releaseResources();

        const auto start = juce::Time::getMillisecondCounter();
        processor.reset();
        EXPECT_LT ((juce::Time::getMillisecondCounter() - start) / 1000.0, boundSeconds);
    }
}

//==============================================================================
namespace
{
using tovrin::audio::ProceduralSoundGenerator;

/** A package sound rendered by the real generator and written where a package puts it
    (normalised near full scale, as every package sound is). The package holds only this one.
*/
juce::File writePackageSound (const juce::String& id)
{
    for (const auto& definition : ProceduralSoundGenerator::getSoundDefinitions())
    {
        if (definition.id != id)
            continue;

        auto spec = definition.spec;
        spec.seed = 4711;
        juce::AudioBuffer<float> buffer;

        if (! ProceduralSoundGenerator (44100.0).tryRenderSound (spec, buffer))
            return {};

        const auto file = tovrin::audio::getSoundsDirectory().getChildFile ("Package_1")
                              .getChildFile (ProceduralSoundGenerator::getSoundTypeDisplayName (spec.soundType))
                              .getChildFile (ProceduralSoundGenerator::getVariantDisplayName (spec.variant))
                              .getChildFile (definition.fileName);
        juce::String error;
        return ProceduralSoundGenerator::writeSoundFile (buffer, 44100.0, file, error, 16, spec.rootNote, 0) ? file : juce::File();
    }

    return {};
}

/** What the default settings ask for: an arpeggiated synthwave phrase over four bars, an
    eighth-note arpeggio of C, Am, F and G above a held bass note per bar.
*/
MidiResult synthwaveArpeggio()
{
    const int chords[4][3] = { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
    MidiResult phrase;

    for (int bar = 0; bar < 4; ++bar)
    {
        phrase.notes.add ({ chords[bar][0] - 24, bar * 4.0, 4.0, 96 });

        for (int step = 0; step < 8; ++step)
            phrase.notes.add ({ chords[bar][step % 3] + (step >= 4 ? 12 : 0), bar * 4.0 + step * 0.5, 0.5, step % 2 == 0 ? 110 : 98 });
    }

    return phrase;
}

/** Forty-eight notes: a four-note chord on every beat, each held for two beats. */
MidiResult denseChords()
{
    MidiResult phrase;

    for (int beat = 0; beat < 12; ++beat)
        for (int voice = 0; voice < 4; ++voice)
            phrase.notes.add ({ 48 + (beat * 5) % 12 + voice * 4, (double) beat, 2.0, 112 });

    return phrase;
}

/** A processor prepared at 44.1 kHz with the given package sound selected; blocks of 1024
    samples, the size the WAV render uses, so both paths see the same note timing.
*/
std::unique_ptr<NuvelAudioProcessor> makeProcessorWith (const juce::String& soundId)
{
    const auto sound = writePackageSound (soundId);

    if (! sound.existsAsFile())
        return {};

    auto processor = std::make_unique<NuvelAudioProcessor>();

    // The sound list is shared by every player of the process: until it is read again it may
    // still name what an earlier case of the same process left, one sound as well.
    processor->rescanPreviewSounds();

    if (! nuvel::test::pumpUntil ([&] { return processor->getNumPreviewSounds() == 1 && processor->getPreviewSoundPath (0) == sound.getFullPathName(); },
                                  30000))
        return {};

    processor->prepareToPlay (44100.0, 1024);
    processor->setPreviewBpm (120.0);
    processor->setPreviewLooping (false);
    return processor;
}

/** Plays the phrase once through processBlock and returns everything the processor put out. */
juce::AudioBuffer<float> playOnce (NuvelAudioProcessor& processor, const MidiResult& phrase)
{
    processor.setPreviewResult (phrase, false);
    processor.playPreview();

    juce::AudioBuffer<float> all (2, 0), block (2, 1024);
    juce::MidiBuffer midi;

    for (int w = 0; ! processor.checkPreviewFinished() && w < 44100 * 60; w += 1024)
    {
        processor.processBlock (block, midi);
        all.setSize (2, w + 1024, true, false, true);
        all.copyFrom (0, w, block, 0, 0, 1024);
        all.copyFrom (1, w, block, 1, 0, 1024);
    }

    return all;
}

/** Samples a 16-bit file would store at its largest code (32767 or -32768) or a float
    device would clip: everything at or beyond 32767 / 32768 in magnitude.
*/
int samplesAtFullScale (const juce::AudioBuffer<float>& audio, int numSamples)
{
    int count = 0;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < juce::jmin (numSamples, audio.getNumSamples()); ++i)
            count += std::abs (audio.getSample (ch, i)) >= 32767.0f / 32768.0f ? 1 : 0;

    return count;
}
} // namespace

TEST (NuvelAudioProcessorTest, OverlappingNotesStayBelowFullScaleAndTheWavSoundsLikeThePreview)
{
    auto processor = makeProcessorWith ("80s_delayed");
    ASSERT_NE (processor, nullptr);

    struct Case
    {
        const char* name;
        double deviceRate;
        MidiResult phrase;
    };

    // The device's rate changes after the first two: the live limiter must follow it as the
    // render's does, or its gain comes back at another speed than the file's.
    const Case cases[] = { { "arpeggio", 44100.0, synthwaveArpeggio() },
                           { "dense chords", 44100.0, denseChords() },
                           { "arpeggio at 96 kHz", 96000.0, synthwaveArpeggio() },
                           { "dense chords at 96 kHz", 96000.0, denseChords() } };

    for (const auto& [name, deviceRate, phrase] : cases)
    {
        processor->prepareToPlay (deviceRate, 1024);
        const auto live = playOnce (*processor, phrase);
        const auto wavFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (juce::String (name) + ".wav");
        juce::String error;
        ASSERT_TRUE (processor->renderPreviewToWavFile (wavFile, error)) << error;

        const auto written = nuvel::test::readSamplesWithSox (wavFile);
        wavFile.deleteFile();
        ASSERT_EQ (written.getNumChannels(), 2) << name;
        ASSERT_GE (live.getNumSamples(), written.getNumSamples()) << name;
        const int length = written.getNumSamples();

        EXPECT_GT (live.getMagnitude (0, length), 0.5f) << name << ": the phrase sounds";
        EXPECT_EQ (samplesAtFullScale (live, length), 0) << name << ": live, of " << 2 * length << " samples; peak " << live.getMagnitude (0, length);
        EXPECT_EQ (samplesAtFullScale (written, length), 0) << name << ": WAV, of " << 2 * length << " samples";

        float worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                worst = juce::jmax (worst, std::abs (written.getSample (ch, i) - live.getSample (ch, i)));

        EXPECT_LE (worst, 1.5f / 32768.0f) << name << ": the WAV holds what the preview plays";
    }

    processor->releaseResources();
}

TEST (NuvelAudioProcessorTest, ANoteOnItsOwnKeepsItsPeak)
{
    auto processor = makeProcessorWith ("80s_delayed");
    ASSERT_NE (processor, nullptr);

    const auto samplePeak = nuvel::test::readSamplesWithSox (tovrin::audio::getSoundsDirectory().getChildFile ("Package_1/80s/Delayed/80s_delayed.wav")).getMagnitude (0, 44100);
    ASSERT_GT (samplePeak, 0.85f) << "package sounds are normalised near full scale";

    struct Case
    {
        int note, velocity;
    };

    for (const auto c : { Case { 60, 127 }, Case { 60, 90 }, Case { 67, 127 }, Case { 48, 50 } })
    {
        MidiResult single;
        single.notes.add ({ c.note, 0.0, 2.0, c.velocity });
        const auto out = playOnce (*processor, single);
        const auto expected = samplePeak * (float) c.velocity / 127.0f;
        const auto changeDecibels = juce::Decibels::gainToDecibels (out.getMagnitude (0, out.getNumSamples()) / expected);

        EXPECT_LT (std::abs (changeDecibels), 1.0f) << "note " << c.note << " at velocity " << c.velocity;
    }

    processor->releaseResources();
}

//==============================================================================
namespace
{
using nuvel::test::StateChangeNotices;

void writeKey (NuvelAudioProcessor& processor, const juce::String& key)
{
    auto tree = processor.copyState();
    tree.setProperty ("keyRoot", key, nullptr);
    processor.replaceStateUnlessLoadedSince (tree, processor.getStateLoadCount());
}
} // namespace

TEST (NuvelAudioProcessorTest, TheHostIsToldOfAChangedStateOnceABurstOnTheMessageThread)
{
    NuvelAudioProcessor processor;
    StateChangeNotices notices (processor);

    // The first change is told on its own, without waiting for the burst to end.
    writeKey (processor, "D");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return notices.count == 1; }));
    EXPECT_TRUE (notices.onMessageThread);

    // A burst told at its start and not since: the rest is told when it has ended.
    for (int step = 0; step < 200; ++step)
        writeKey (processor, "E" + juce::String (step));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return notices.count == 2; }));
    processor.flushStateChangeNotice();
    EXPECT_EQ (notices.count, 2) << "a burst of 200 writes in one turn is one notice";
}

TEST (NuvelAudioProcessorTest, OnlyRealChangesOfTheSavedStateAreTold)
{
    struct Case
    {
        const char* name;
        std::function<void (NuvelAudioProcessor&)> act;
        int notices;
    };

    const auto loaded = makeXmlBlob ("<NUVEL_UI keyRoot=\"G\" previewPreset=\"3\"/>");

    const Case cases[] = {
        { "a changed key", [] (NuvelAudioProcessor& p) { writeKey (p, "A"); }, 1 },
        { "the same tree written back", [] (NuvelAudioProcessor& p) { p.replaceState (p.copyState()); }, 0 },
        { "the key it already has", [] (NuvelAudioProcessor& p) { writeKey (p, "C"); }, 0 },
        { "another preview sound", [] (NuvelAudioProcessor& p) { p.selectPreviewSound (2); }, 1 },
        { "the preview sound it has", [] (NuvelAudioProcessor& p) { p.selectPreviewSound (0); }, 0 },
        { "a state the host loads", [&loaded] (NuvelAudioProcessor& p) { p.setStateInformation (loaded.getData(), (int) loaded.getSize()); }, 0 },
        { "a change the host's load then replaces",
          [&loaded] (NuvelAudioProcessor& p) {
              writeKey (p, "A");
              p.setStateInformation (loaded.getData(), (int) loaded.getSize());
          },
          0 },
        { "what an editor writes while it shows a state",
          [] (NuvelAudioProcessor& p) {
              const NuvelAudioProcessor::StateRestoreScope restoring (p);
              writeKey (p, "A");
              p.selectPreviewSound (4);
          },
          0 },
        { "a change once the queued write-backs of a restore are through",
          [] (NuvelAudioProcessor& p) {
              {
                  const NuvelAudioProcessor::StateRestoreScope restoring (p);
                  writeKey (p, "A");
              }
              nuvel::test::pumpMessagesFor (0);
              writeKey (p, "B");
          },
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NuvelAudioProcessor processor;
        StateChangeNotices notices (processor);
        c.act (processor);
        processor.flushStateChangeNotice();
        EXPECT_EQ (notices.count, c.notices);
    }
}

//==============================================================================
// The chosen sound is found again by what it is (its folder and its path there): a sound
// added before it in the list (one named "0000first") must not move the choice. A state
// without the identity (an older version's) goes by its position; a chosen sound that is gone
// leaves the position's sound playing, says so, and stays named in the state. Each case both
// with the list already in and with the list arriving after the state was shown, when the
// position the player holds in the meantime must not be written over the choice.
TEST (NuvelAudioProcessorTest, TheChosenSoundIsFoundByWhatItIsWhereverTheListPutsIt)
{
    struct Case
    {
        const char* name;
        const char* storedPath; // nullptr: a state without the identity
        int storedIndex;
        const char* expectedSound;
        bool saidGone;
    };

    const Case cases[] = {
        { "identity and position", "c_third.wav", 2, "c_third", false },
        { "position only (an older state)", nullptr, 2, "b_second", false },
        { "identity of a sound that is gone", "gone.wav", 1, "a_first", true },
    };

    for (const bool listArrivesLater : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (listArrivesLater ? ", list arriving later" : ", list already in"));
            const auto sounds = tovrin::audio::getSoundsDirectory();
            ASSERT_TRUE (! sounds.exists() || sounds.deleteRecursively());

            if (! listArrivesLater)
            {
                for (const auto* name : { "a_first", "b_second", "c_third", "0000first" })
                    ASSERT_TRUE (writeSoundFile (name).existsAsFile());
            }

            NuvelAudioProcessor processor;
            juce::StringArray said;
            processor.statusCallback = [&said] (const juce::String& text) { said.add (text); };

            // The construction asked for a reading of the folders; "0 sounds" holds before it
            // has run as well as after, and one that ran while the files below are written would
            // settle the waiting choice on part of them.
            ASSERT_TRUE (waitForPreviewRescan (processor));
            ASSERT_EQ (processor.getNumPreviewSounds(), listArrivesLater ? 0 : 4);

            auto stored = processor.copyState();
            stored.setProperty ("previewPreset", c.storedIndex, nullptr);

            if (c.storedPath != nullptr)
                tovrin::audio::PreviewSoundIdentity { "data", c.storedPath }.writeTo (stored);

            ASSERT_TRUE (processor.replaceState (stored));
            processor.selectChosenPreviewSound (tovrin::audio::PreviewSoundIdentity::readFrom (stored), c.storedIndex);

            if (listArrivesLater)
            {
                // Written while the list is not in: the choice stands as the state names it.
                auto meanwhile = processor.copyState();
                processor.writePreviewSoundChoice (meanwhile);
                EXPECT_TRUE (meanwhile.isEquivalentTo (stored)) << meanwhile.toXmlString();

                for (const auto* name : { "a_first", "b_second", "c_third", "0000first" })
                    ASSERT_TRUE (writeSoundFile (name).existsAsFile());

                processor.rescanPreviewSounds();
                ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.getNumPreviewSounds() == 4; }, 30000));
            }

            const auto expected = sounds.getChildFile (juce::String (c.expectedSound) + ".wav").getFullPathName();
            EXPECT_EQ (processor.getPreviewSoundPath (processor.getSelectedPreviewSoundIndex()), expected);

            const auto goneText = "The chosen sound (\"gone.wav\") no longer exists on disk. \"a_first\" plays instead; pick a sound to replace it.";

            if (c.saidGone)
            {
                EXPECT_TRUE (pumpMessagesUntil ([&] { return said.contains (goneText); }, 30000)) << said.joinIntoString ("\n");
            }
            else
            {
                pumpMessagesFor (0);
            }

            EXPECT_EQ (said.contains (goneText), c.saidGone) << said.joinIntoString ("\n");

            // What is saved: the position where the sound now is, and what it is; a sound that
            // is gone stays named until another is chosen.
            auto saved = processor.copyState();
            processor.writePreviewSoundChoice (saved);
            const auto identity = tovrin::audio::PreviewSoundIdentity::readFrom (saved);

            if (c.saidGone)
            {
                EXPECT_EQ (identity, (tovrin::audio::PreviewSoundIdentity { "data", "gone.wav" }));
                EXPECT_EQ ((int) saved["previewPreset"], c.storedIndex);
            }
            else
            {
                EXPECT_EQ (identity, (tovrin::audio::PreviewSoundIdentity { "data", juce::String (c.expectedSound) + ".wav" }));
                EXPECT_EQ ((int) saved["previewPreset"], processor.getSelectedPreviewSoundIndex());
                EXPECT_EQ ((int) saved["previewPreset"], c.storedPath != nullptr ? 3 : 2);
            }

            // The host's blob carries both, and a state read back from it chooses the same sound.
            juce::MemoryBlock blob;
            ASSERT_TRUE (processor.replaceState (saved));
            processor.getStateInformation (blob);
            NuvelAudioProcessor reader;
            reader.setStateInformation (blob.getData(), (int) blob.getSize());
            EXPECT_TRUE (reader.copyState().isEquivalentTo (saved));

            // Another sound chosen replaces one that is gone.
            processor.selectPreviewSound (0);
            EXPECT_EQ (tovrin::audio::PreviewSoundIdentity::readFrom (processor.copyState()),
                       (tovrin::audio::PreviewSoundIdentity { "data", "0000first.wav" }));
        }
    }
}
