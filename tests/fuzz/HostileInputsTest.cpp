// Files that once crashed, hung or over-read the program, each sent where it arrives in real
// use, through the real code path. Every one must end in a clear refusal or a bounded result,
// with nothing lost and no thread stuck.

#include "audio/NuvelAudioProcessor.h"
#include "audio/SamplePreviewPlayer.h"
#include "audio/SoundFolders.h"
#include "editor/MainComponent.h"
#include "editor/MidiPreviewComponent.h"
#include "editor/PhraseState.h"
#include "engine/midi/MidiResult.h"
#include "engine/midi/TickNote.h"
#include "engine/network/AiService.h"
#include "engine/network/NetworkLog.h"
#include "engine/network/ProviderModelLists.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/system/ContentArchive.h"
#include "engine/system/Utf8Text.h"
#include "presets/TovrinPresetBrowserComponent.h"

#include "editor/EditorTestSupport.h"
#include "support/EventLoopWatch.h"
#include "support/FakeProviderServer.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <limits>

using nuvel::test::EventLoopWatch;
using nuvel::test::FakeProviderServer;
using nuvel::test::pumpUntil;

namespace
{
// Builds the path of a saved input under the source tree's fuzz/corpus/<target>/<name>, the same
// folders the fuzz targets' corpora use; it does not check that the file exists.
juce::File hostileFile (const char* target, const char* name)
{
    return juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus").getChildFile (target).getChildFile (name);
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    // A missing or unreadable file is a non-fatal failure: the caller goes on with an empty block,
    // and the failure message names the full path.
    juce::MemoryBlock block;
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    return block;
}

/** The bytes as they are, invalid UTF-8 included, for the loopback server to send. Only ever
    copied and written out, never read as text.
*/
juce::String rawText (const juce::MemoryBlock& bytes)
{
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

/** The blob a host stores, wrapping the text as copyXmlToBinary does. */
juce::MemoryBlock stateBlobOf (const juce::MemoryBlock& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The length counts the text alone, not the zero byte written after it; writeInt writes its
    // value little-endian.
    out.writeInt ((int) xmlText.getSize());
    out.write (xmlText.getData(), xmlText.getSize());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String eventLogText()
{
    // Reads the whole connection log from the NetworkLog singleton's folder; tests search it for
    // event lines such as host_state_refused and preview_sound_skipped, so it must be read after
    // the event was written.
    return NetworkLog::getInstance().getFolder().getChildFile ("ai_connection.log").loadFileAsString();
}

/** The real editor on a processor, and a watch on its event loop. Should the loop get stuck,
    the watch puts the knobs back on finite values, which ends the chain, so the test reports
    instead of hanging.
*/
struct HostileInputsInTheEditor : public ::testing::Test
{
    // Every ID here must name a juce::Slider child of the editor, because both the watch's
    // callback and expectTheEventLoopKeepsAnswering look each one up through knob().
    static constexpr const char* knobIds[] { "spicyKnob", "spaceKnob", "complexityKnob", "densityKnob" };

    // Members are built in declaration order, so the tone sound is written before the processor
    // exists; SetUp asserts the result, since a constructor cannot stop a test.
    const bool soundWritten = nuvel::test::writeToneSound();
    NuvelAudioProcessor processor;
    // Empty until a test builds the editor, which is why the watch's callback checks it for null
    // first.
    std::unique_ptr<MainComponent> editor;
    // Declared last, so it is destroyed first and its callback, which captures this, cannot run
    // against an editor or processor already gone.
    EventLoopWatch watch { 20000, [this] {
                              if (editor != nullptr)
                                  for (const auto* id : knobIds)
                                      knob (id).setValue (0.0, juce::dontSendNotification);
                          } };

    void SetUp() override
    {
        // Both checks run before any test body, so a failed tone write or a watch that is not
        // listening stops the test before an editor exists.
        ASSERT_TRUE (soundWritten);
        ASSERT_TRUE (watch.isListening());
    }

    // Destroys the editor while the processor and the tone sound still exist.
    void TearDown() override { editor.reset(); }

    // Requires that editor is set and that a child with this ID exists and is a juce::Slider; the
    // lookup is repeated on every call.
    juce::Slider& knob (const char* id) { return *dynamic_cast<juce::Slider*> (editor->findChildWithID (id)); }

    /** The event loop reads a few more of the watch's bytes: it keeps coming round. */
    void expectTheEventLoopKeepsAnswering()
    {
        // The wait ends once the watch has been answered three more times than now, or once it has
        // seen the loop stuck: if getAnswered() is 7 here, the wait ends at 10.
        const auto before = watch.getAnswered();
        EXPECT_TRUE (pumpUntil ([&] { return watch.getAnswered() >= before + 3 || watch.hasBeenStuck(); }, 120000));
        // Checked on its own because the stuck flag also ends the wait above, which would then
        // report success.
        EXPECT_FALSE (watch.hasBeenStuck()) << "the message thread stopped serving the display's events";

        // A knob left at NaN or infinity fails isfinite; the range -10 to 10 takes in every value
        // these tests set (4, -3, and the watch's 0).
        for (const auto* id : knobIds)
        {
            const auto value = knob (id).getValue();
            EXPECT_TRUE (std::isfinite (value) && value >= -10.0 && value <= 10.0) << id << " = " << value;
        }
    }
};

struct ProviderFixture : public ::testing::Test
{
    FakeProviderServer server;

    void SetUp() override
    {
        ASSERT_TRUE (server.start());

        // Points each registered provider at the loopback server under its own path, for example
        // base + "/openai/v1", so a request for any provider reaches the queued response; a
        // refused override stops the test.
        for (const auto& p : AiProviderRegistry::getProviders())
            ASSERT_TRUE (AiProviderRegistry::setAddressOverride (p.id, server.getBaseUrl() + "/" + p.id + "/v1"));
    }

    // Clears the overrides so that none of them outlives this test.
    void TearDown() override { AiProviderRegistry::clearAddressOverrides(); }

    /** One generate; what the caller was handed. */
    juce::String generate (const juce::String& provider)
    {
        bool done = false;
        juce::String text;
        // The callback writes done and text by reference; they are read only after pumpUntil has
        // pumped messages until done is set.
        tovrin::network::AiService::generate (provider, "sk-test", "m", "p", tovrin::network::AiService::midiAnswer,
                                              [&] (const juce::String& t) {
                                                  text = t;
                                                  done = true;
                                              },
                                              false, {}, {}, {});
        // When no callback comes within the limit the test fails, and the empty text is still
        // returned to the caller.
        EXPECT_TRUE (pumpUntil ([&] { return done; }, 60000)) << "no answer from " << provider;
        return text;
    }
};
} // namespace

//==============================================================================
TEST_F (ProviderFixture, AnInvalidUtf8BodyIsRepairedAsAnAnswerAnErrorBodyAndAModelList)
{
    // The same invalid UTF-8 body goes through three paths for each provider; rawText keeps its
    // bytes as they are.
    const auto body = rawText (bytesOf (hostileFile ("ProviderAnswer", "answer-invalid-utf8.txt")));

    for (const auto* provider : { "openai", "anthropic", "gemini", "deepseek" })
    {
        // As an answer: the caller gets no answer text (or a repaired one), never a crash.
        server.enqueue (FakeProviderServer::Response::json (body, 200));
        // Each generate consumes one queued response: here the answer must come back as valid
        // UTF-8 and yield no notes.
        const auto answer = generate (provider);
        EXPECT_TRUE (Utf8Text::isValid (answer)) << provider;
        EXPECT_TRUE (MidiResult::fromAiAnswer (answer).notes.isEmpty()) << provider;

        // As an error body: the failure is reported with readable text.
        server.enqueue (FakeProviderServer::Response::json (body, 400));
        // A 400 status hands the caller empty text; the reason is read afterwards through
        // getLastError.
        EXPECT_TRUE (generate (provider).isEmpty()) << provider;
        const auto error = tovrin::network::AiService::getLastError();
        EXPECT_TRUE (error.isNotEmpty()) << provider;
        EXPECT_TRUE (Utf8Text::isValid (error)) << provider;

        // As a model list: no models, and the callback comes.
        server.enqueue (FakeProviderServer::Response::json (body, 200));
        bool done = false;
        juce::StringArray models;
        tovrin::network::fetchProviderModels (
            provider, "sk-test", [&] (bool, const juce::StringArray& m, const juce::String&) {
                models = m;
                done = true;
            },
            10000);
        // ASSERT rather than EXPECT: without the callback, models stays empty and the next check
        // would pass without having tested anything.
        ASSERT_TRUE (pumpUntil ([&] { return done; }, 60000)) << provider;
        EXPECT_TRUE (models.isEmpty()) << provider;
    }
}

TEST_F (ProviderFixture, OverflowingNumbersInAnAnswerAreClampedToTheCappedRange)
{
    // expectedStart is the value the single note's start must equal; capped says whether the
    // diagnostics must name the cap.
    const struct
    {
        const char* file;
        double expectedStart;
        bool capped;
    } cases[] = {
        { "answer-int64-overflow.txt", TickNote::maximumBeat, true }, // 1e20 beats
        { "answer-exponent-overflow.txt", 0.0, false },               // 1e-99999999999 beats
    };

    for (const auto& c : cases)
    {
        server.setAnswerText (bytesOf (hostileFile ("ProviderAnswer", c.file)).toString());
        const auto answer = generate ("openai");
        const auto phrase = MidiResult::fromAiAnswer (answer);

        // ASSERT, because the next line indexes notes[0]; the parse diagnostics are printed when
        // it fails.
        ASSERT_EQ (phrase.notes.size(), 1) << c.file << ": " << phrase.parseDiagnostics;
        // Compared exactly: clamping must yield TickNote::maximumBeat itself, and the tiny
        // exponent must give exactly 0.0.
        EXPECT_EQ (phrase.notes[0].startBeat, c.expectedStart) << c.file;
        EXPECT_EQ (phrase.parseDiagnostics.contains ("capped:note-times"), c.capped) << c.file;
    }
}

TEST (HostileInputsTest, OverflowingNumbersInASavedPhraseAreReadWithoutUndefinedBehaviour)
{
    // Read as a saved phrase, the same two files follow a different rule: a start beyond the
    // longest phrase drops the note instead of capping it, so one file keeps 0 notes and the other
    // keeps 1.
    const struct
    {
        const char* file;
        int notesKept;
    } cases[] = {
        { "answer-int64-overflow.txt", 0 },    // starts beyond the longest phrase: dropped
        { "answer-exponent-overflow.txt", 1 }, // starts at 0
    };

    for (const auto& c : cases)
    {
        MidiResult phrase;
        // fromJson must still succeed on both files; only the number of notes kept differs.
        ASSERT_TRUE (PhraseState::fromJson (bytesOf (hostileFile ("ProviderAnswer", c.file)).toString(), phrase)) << c.file;
        EXPECT_EQ (phrase.notes.size(), c.notesKept) << c.file;
    }
}

TEST (HostileInputsTest, AHostStateThatCannotBeReadSafelyIsRefusedAndTheCurrentStateKept)
{
    NuvelAudioProcessor processor;
    // Two recognisable properties are set first, so a refused state can be told apart from one
    // replaced by an empty or default tree.
    auto known = processor.copyState();
    known.setProperty ("keyRoot", "F#", nullptr);
    known.setProperty ("style", "kept", nullptr);
    processor.replaceState (known);

    for (const auto* name : { "state-entity-recursion.xml", "state-invalid-utf8.xml", "state-invalid-utf8-hang.xml", "state-instruction-in-element.xml",
                              "state-entity-runs-over-markup.xml", "state-binary-value-claims-more-than-it-holds.xml",
                              "state-binary-value-with-a-negative-size.xml" })
    {
        // Each file is wrapped as a host blob and sent through setStateInformation, the path a
        // host uses when it restores a project.
        const auto blob = stateBlobOf (bytesOf (hostileFile ("HostState", name)));
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        const auto after = processor.copyState();
        // isEquivalentTo compares the whole tree, properties and children, so a partial restore
        // also fails here, not only a lost keyRoot.
        EXPECT_TRUE (after.isEquivalentTo (known)) << name;
    }

    // Checked once after the loop: it shows that at least one refusal was logged, not that every
    // file was.
    EXPECT_TRUE (eventLogText().contains ("event=host_state_refused")) << eventLogText();

    // A good state still restores.
    const auto good = stateBlobOf (bytesOf (hostileFile ("HostState", "state-with-phrase.xml")));
    // Shows that the refusals left restoring intact: the good file sets keyRoot to A, replacing
    // F#.
    processor.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_EQ (processor.copyState().getProperty ("keyRoot").toString(), "A");
}

TEST (HostileInputsTest, NumbersPastAFloatInAHostStateAreClampedBeforeTheEditorConvertsThem)
{
    // Each would overflow a float, and the piano roll's height an int too: undefined behaviour.
    NuvelAudioProcessor processor;
    const auto blob = stateBlobOf (bytesOf (hostileFile ("HostState", "state-numbers-past-a-float.xml")));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    // The huge value reaches the stored state as written, so any clamping seen below happens in
    // the editor.
    ASSERT_EQ (processor.copyState().getProperty ("midiPreviewHeight").toString(), "1e300");

    MainComponent editor (processor);
    // Pumps 30 rounds of messages so that work posted to the message loop while the editor was
    // built can run before the checks.
    nuvel::test::pumpMessages (30);
    // The height lands between 300 and the editor's own height, and the two zoom values come out
    // as 24 and 0.08, so no stored number is used as it stands.
    EXPECT_GE (editor.getMidiPreviewHeight(), 300.0f);
    EXPECT_LE (editor.getMidiPreviewHeight(), (float) editor.getHeight());
    EXPECT_FLOAT_EQ (editor.getMidiPreview().getRowHeightScale(), 24.0f);
    EXPECT_FLOAT_EQ (editor.getMidiPreview().getHorizontalZoom(), 0.08f);

    editor.saveState();
    // Saving writes the counter back as the largest int, which shows the stored number was clamped
    // into int range and did not wrap.
    EXPECT_EQ ((int) processor.copyState().getProperty ("midiCounter"), std::numeric_limits<int>::max());
}

TEST (HostileInputsTest, ADamagedSoundIsSkippedWithItsReasonAndTheOtherSoundsLoad)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Sounds");
    // createDirectory also reports success when the folder already exists.
    ASSERT_TRUE (folder.createDirectory());

    // Three damaged files and one good one; only looped-note may become an entry.
    for (const auto* name : { "sound-smpl-4gb.wav", "sound-smpl-loops-hang.wav", "sound-extensible-channel-mask.wav", "looped-note.wav" })
        ASSERT_TRUE (hostileFile ("PreviewSound", name).copyFileTo (folder.getChildFile (name)));

    // The lambda captures the folder by value, so the player scans only this folder.
    tovrin::audio::SamplePreviewPlayer player ([folder] { return juce::Array<juce::File> { folder }; }, {}, {});
    player.rescanSounds();

    // Exactly one entry means every damaged file was skipped; selecting it then shows the good
    // file also loads, not only lists.
    ASSERT_EQ (player.getNumEntries(), 1);
    EXPECT_EQ (player.getEntry (0).name, "looped-note");

    player.selectSound (0);
    EXPECT_TRUE (player.hasLoadedSound());

    // The log names each file left out, and why.
    const auto log = eventLogText();

    const struct
    {
        const char* name;
        const char* reason;
    } skipped[] = {
        { "sound-smpl-4gb.wav", "the \"smpl\" chunk declares" },
        { "sound-smpl-loops-hang.wav", "the \"smpl\" chunk declares" },
        { "sound-extensible-channel-mask.wav", "the \"fmt \" chunk declares 13311 channels for 3 speaker positions" },
    };

    // Each expected line joins the event name, the file's full path and the reason; because it is
    // matched with contains, only the opening of each smpl reason is fixed.
    for (const auto& s : skipped)
        EXPECT_TRUE (log.contains ("event=preview_sound_skipped | " + folder.getChildFile (s.name).getFullPathName() + ": " + s.reason))
            << s.name << "\n" << log;
}

TEST (HostileInputsTest, AContentZipWithAMalformedEntryNameIsRefusedWithAReason)
{
    const auto zip = bytesOf (hostileFile ("ContentZip", "zip-name-recursion.zip"));
    const auto target = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("content");

    juce::String error;
    // Refusal must come as false together with a reason that is non-empty and valid UTF-8.
    EXPECT_FALSE (ContentArchive::installArchive (zip.getData(), zip.getSize(), target, &error));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_TRUE (Utf8Text::isValid (error));
}

TEST (HostileInputsTest, AMidiNoteBillionsOfBeatsOutIsCappedAndPaints)
{
    const auto phrase = MidiResult::fromMidiFile (hostileFile ("MidiFile", "midi-far-note.mid"));

    // The far note must be kept, not dropped, and the cap must be named in the diagnostics.
    ASSERT_FALSE (phrase.notes.isEmpty());
    EXPECT_TRUE (phrase.parseDiagnostics.contains ("capped:note-times")) << phrase.parseDiagnostics;

    juce::Array<tovrin::ui::MidiPreviewComponent::PreviewNote> notes;

    for (const auto& n : phrase.notes)
    {
        // Start and length both stay at or below TickNote::maximumBeat before they reach the piano
        // roll's conversions.
        EXPECT_LE (n.startBeat, TickNote::maximumBeat);
        EXPECT_LE (n.durationBeats, TickNote::maximumBeat);
        notes.add ({ n.note, n.startBeat, n.durationBeats });
    }

    // The piano roll paints it (the overflow was in its float-to-int conversions).
    tovrin::ui::MidiPreviewComponent roll;
    roll.setSize (600, 240);
    roll.setNotes (notes);
    // Taking the snapshot makes the roll paint; the width check only confirms that an image came
    // back for the 600 by 240 roll.
    const auto picture = roll.createComponentSnapshot (roll.getLocalBounds());
    EXPECT_EQ (picture.getWidth(), 600);
}

TEST_F (HostileInputsInTheEditor, APresetKnobThatReadsAsNanFromAHostProjectLeavesTheKnobAndTheProgramAnswering)
{
    const auto preset = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Project/preset-knob-nan.xml");
    // The preset is copied into a Project folder under the home directory, where a host project's
    // files would sit.
    ASSERT_TRUE (preset.getParentDirectory().createDirectory());
    ASSERT_TRUE (hostileFile ("PresetXml", "preset-knob-nan.xml").copyFileTo (preset));

    // The host hands back a project whose state names the preset.
    auto state = processor.copyState();
    state.setProperty ("lastPresetFilePath", preset.getFullPathName(), nullptr);
    // 4 is the density the preset's NaN knob must not replace.
    state.setProperty ("density", 4, nullptr);
    const auto xml = state.toXmlString();
    // getNumBytesAsUTF8 gives the byte length, which exceeds the character count when the path
    // holds non-ASCII characters.
    const auto blob = stateBlobOf (juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8()));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    // Shows that the path survived the restore, so the editor will try to load this preset.
    ASSERT_EQ (processor.copyState().getProperty ("lastPresetFilePath").toString(), preset.getFullPathName());

    editor = std::make_unique<MainComponent> (processor);
    // The wait ends when the preset, named x in its file, becomes current, or when the watch
    // reports a stuck loop; expectTheEventLoopKeepsAnswering tells these two apart.
    ASSERT_TRUE (pumpUntil ([this] { return editor->getPresetToolbar().getCurrentPresetName() == "x" || watch.hasBeenStuck(); }, 120000));

    expectTheEventLoopKeepsAnswering();
    EXPECT_EQ (knob ("densityKnob").getValue(), 4.0) << "a refused number leaves the knob as it was";
    // Both the knob and the processor's stored density must keep 4.
    EXPECT_EQ ((int) processor.copyState().getProperty ("density"), 4);
}

TEST_F (HostileInputsInTheEditor, APresetKnobThatReadsAsNanChosenInThePresetWindowLeavesTheProgramAnswering)
{
    editor = std::make_unique<MainComponent> (processor);
    auto& toolbar = editor->getPresetToolbar();
    ASSERT_TRUE (hostileFile ("PresetXml", "preset-knob-nan.xml").copyFileTo (toolbar.getPresetFolder().getChildFile ("preset-knob-nan.xml")));
    // Set with a synchronous notification so the value is in place before the preset is chosen; -3
    // is then what the NaN must leave alone.
    knob ("densityKnob").setValue (-3.0, juce::sendNotificationSync);

    // As a user does it: the toolbar's open button, then a click on the preset's row.
    toolbar.getButton (2).triggerClick();
    ASSERT_TRUE (pumpUntil ([&toolbar] { return toolbar.getBrowser() != nullptr; }, 60000));
    auto* browser = toolbar.getBrowser();
    // Returns the index of the result row named x, or -1 while the scan has not listed it yet.
    const auto rowOfPreset = [browser]
    {
        const auto& rows = browser->getResults();

        for (int i = 0; i < rows.size(); ++i)
            if (rows.getReference (i).name == "x")
                return i;

        return -1;
    };
    // Also waits for the scan and the query to be idle, so a later update of the list cannot move
    // or replace the row before it is selected.
    ASSERT_TRUE (pumpUntil ([&] { return rowOfPreset() >= 0 && ! browser->isScanBusy() && ! browser->isQueryBusy(); }, 120000));

    // The row is looked up again at selection time rather than reused from the wait.
    browser->getResultList().selectRow (rowOfPreset());
    ASSERT_TRUE (pumpUntil ([&] { return toolbar.getCurrentPresetName() == "x" || watch.hasBeenStuck(); }, 120000));

    expectTheEventLoopKeepsAnswering();
    EXPECT_EQ (knob ("densityKnob").getValue(), -3.0);
}

TEST_F (HostileInputsInTheEditor, AnRf64SoundWithAHugeDs64SizeIsDescribedWithoutARootNoteAndNotLoaded)
{
    const auto sounds = tovrin::audio::getSoundsDirectory();
    const auto file = sounds.getChildFile ("sound-rf64-ds64-size-overflow.wav");
    // Copied into the sounds directory that the editor and the preview player scan.
    ASSERT_TRUE (hostileFile ("SoundRootNote", "sound-rf64-ds64-size-overflow.wav").copyFileTo (file));

    editor = std::make_unique<MainComponent> (processor);

    // The editor's own start-up readings end by selecting the playing sound's row, over the
    // row clicked below should they end after the click.
    const auto settled = [this] { return ! editor->isContentInstallPending() && ! editor->isPreviewSoundRescanPending(); };
    // Waits for the editor's content install and preview rescan to finish before anything is
    // clicked.
    ASSERT_TRUE (pumpUntil (settled, 120000));

    // The sound window, a rescan, and a click on the sound's row.
    dynamic_cast<juce::Button*> (editor->findChildWithID ("soundBrowserButton"))->triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return editor->getSoundsWindow() != nullptr && editor->getSoundsWindow()->isVisible(); }, 60000));
    auto& browser = editor->getSoundBrowser();
    // The rescan makes the browser list the newly copied file.
    dynamic_cast<juce::Button*> (browser.findChildWithID ("TovrinPresetBrowser_Button_rescan"))->triggerClick();

    const auto rowOfSound = [&browser, &file]
    {
        const auto& rows = browser.getResults();

        for (int i = 0; i < rows.size(); ++i)
            if (rows.getReference (i).filePath == file.getFullPathName())
                return i;

        return -1;
    };
    // settled() is checked again, since a start-up reading that ended after the click would select
    // the playing sound's row over this one.
    ASSERT_TRUE (pumpUntil ([&] { return rowOfSound() >= 0 && ! browser.isScanBusy() && ! browser.isQueryBusy() && settled(); }, 120000));

    browser.getResultList().selectRow (rowOfSound());
    auto* info = dynamic_cast<juce::Label*> (browser.findChildWithID ("TovrinPresetBrowser_Label_soundInfo"));
    ASSERT_NE (info, nullptr);

    // The label showed the row selected before (the playing sound's) until this one's turn.
    ASSERT_TRUE (pumpUntil ([info, &file] { return info->getText().endsWith (file.getFileName()); }, 60000)) << info->getText();
    // Root: n/a shows that no root note was read from the damaged size, while the file is still
    // listed and described.
    EXPECT_EQ (info->getText(), "Root: n/a   sound-rf64-ds64-size-overflow.wav");

    // The preview player leaves the file out and says why; the other sound stays.
    const auto skipped = "event=preview_sound_skipped | " + file.getFullPathName() + ": the \"ds64\" chunk is damaged";
    // Polled until the line appears, rather than read once.
    EXPECT_TRUE (pumpUntil ([&] { return eventLogText().contains (skipped); }, 60000)) << eventLogText();
    // At least one preview sound must remain loaded, and none of them may have the damaged file's
    // path.
    ASSERT_GE (processor.getNumPreviewSounds(), 1);

    for (int i = 0; i < processor.getNumPreviewSounds(); ++i)
        EXPECT_NE (processor.getPreviewSoundPath (i), file.getFullPathName());
}
