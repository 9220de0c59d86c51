/*
 * Loads the plug-in twice in one process, as a CLAP through a test host and as a VST3 through
 * JUCE's hosting, and checks that state blobs behave alike in both. The tests cover the same
 * defaults, the same editor settings after a round trip through open editors, a very long phrase
 * restored whole, a cut-short state kept aside and reported on stderr once the editor opens, and
 * oversized stored phrases trimmed within time and memory bounds. Each test makes its own
 * BothModules; processorBlobOf pulls the processor's bytes out of the VST3 component state so they
 * can be compared with the CLAP blob. The CLAP editor runs in an X11 window, so the tests need a
 * display.
 */
#include <gtest/gtest.h>

#include "ClapTestHost.h"
#include "HostSupport.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;
namespace capi = tovrin::clap::abi;

namespace
{
using nuvel::host::componentStateOf;
using nuvel::host::withComponentState;


/** The processor's own blob at the start of the VST3 component state; the VST3 wrapper appends
    data of its own (bypass and program) after it. The blob is framed by its header: magic,
    text length, text, one zero byte.
*/
juce::MemoryBlock processorBlobOf (const juce::MemoryBlock& component)
{
    // Under 8 bytes there is no room for the magic and the length, so an empty block is returned.
    if (component.getSize() < 8)
        return {};

    // The text length is the little-endian 32-bit word at byte 4; 4 magic + 4 length + text + 1
    // zero byte gives length + 9, so a length of 100 gives 109 bytes. jmin keeps a length larger
    // than the block from reaching past its end.
    const auto length = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (component.getData(), 4));
    const auto size = juce::jmin ((size_t) length + 9, component.getSize());
    return { component.getData(), size };
}

juce::ValueTree treeOf (const void* blob, size_t size)
{
    // getXmlFromBinary returns null for bytes that are not a JUCE binary XML blob, and then an
    // invalid tree is returned, which the callers check with isValid.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (blob, (int) size))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

// Copies a block into the byte vector the CLAP stream helpers take; toBlock goes the other way.
std::vector<char> toBytes (const juce::MemoryBlock& block)
{
    return { (const char*) block.getData(), (const char*) block.getData() + block.getSize() };
}

juce::MemoryBlock toBlock (const std::vector<char>& bytes)
{
    return { bytes.data(), bytes.size() };
}

/** The CLAP plug-in in a host of our own, and the VST3 plug-in in JUCE's host. */
struct BothModules
{
    // When the CLAP module fails to open, neither plug-in is made; areLoaded then reports false,
    // and the reason is in module.getError().
    BothModules()
    {
        if (! module.getError().empty())
            return;

        clap = clapHost.createPlugin (*module.getFactory(), "com.tovrin.nuvel");
        clapState = clapHost.extension<capi::PluginState> (capi::extState);

        // The VST3 bundle is found from its binary's path and must give exactly one plug-in
        // description, or vst3 stays null.
        auto found = nuvel::host::scanBundle (nuvel::host::getBundleOfModuleBinary (juce::File (NUVEL_VST3_BINARY)));

        if (found.size() == 1)
            vst3 = format.createInstanceFromDescription (*found[0], 48000.0, 512, vst3Error);
    }

    // The VST3 instance is released first, then the CLAP plug-in, and the latter only if it was
    // made.
    ~BothModules()
    {
        vst3.reset();

        if (clap != nullptr)
            clapHost.destroyPlugin();
    }

    [[nodiscard]] bool areLoaded() const { return clap != nullptr && clapState != nullptr && vst3 != nullptr; }

    // Members are initialised in declaration order before the constructor body, so the module is
    // open and clapHost exists before the body asks for the factory and makes the plug-in.
    nuvel::host::ClapModuleFile module { NUVEL_CLAP_BINARY };
    nuvel::host::ClapTestHost clapHost { {} };
    // clap and clapState point into what clapHost and the module hold, and are used only while the
    // BothModules lives.
    const capi::Plugin* clap = nullptr;
    const capi::PluginState* clapState = nullptr;
    juce::VST3PluginFormat format;
    juce::String vst3Error;
    std::unique_ptr<juce::AudioPluginInstance> vst3;
};
} // namespace

TEST (ClapAndVst3StateTest, TheSameStateBlobGivesTheSameEditorStateInBothModules)
{
    BothModules both;
    ASSERT_TRUE (both.areLoaded()) << both.module.getError() << both.vst3Error;
    auto& clapHost = both.clapHost;
    auto* clap = both.clap;
    auto* clapState = both.clapState;
    auto& vst3 = both.vst3;
    auto* clapGui = clapHost.extension<capi::PluginGui> (capi::extGui);
    ASSERT_NE (clapGui, nullptr);

    // Both start from the same defaults.
    bool saved = false;
    const auto clapDefaults = nuvel::host::ClapMemoryStreams::save (*clapState, *clap, 4096, &saved);
    ASSERT_TRUE (saved);
    juce::MemoryBlock vst3HostBlob;
    vst3->getStateInformation (vst3HostBlob);
    // The CLAP save must equal, byte for byte, the processor's part of the VST3 state, so both
    // wrappers start from the same processor blob.
    ASSERT_EQ (toBlock (clapDefaults), processorBlobOf (componentStateOf (vst3HostBlob)));

    // A state a user made: settings the editor shows and writes back.
    auto xml = juce::AudioProcessor::getXmlFromBinary (clapDefaults.data(), (int) clapDefaults.size());
    ASSERT_NE (xml, nullptr);
    // The editor reads these attributes into its controls and writes them back when it closes; the
    // checks at the end show whether it kept them.
    xml->setAttribute ("keyRoot", "G");
    xml->setAttribute ("scaleMode", "minor");
    xml->setAttribute ("octave", 3);
    xml->setAttribute ("bars", 8);
    xml->setAttribute ("style", "dusty lo-fi piano");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    ASSERT_TRUE (nuvel::host::ClapMemoryStreams::load (*clapState, *clap, toBytes (blob), 4096));
    const auto vst3Blob = withComponentState (vst3HostBlob, blob);
    vst3->setStateInformation (vst3Blob.getData(), (int) vst3Blob.getSize());

    // Open each editor (which restores its settings from the state), let it run, close it
    // (which writes its settings back into the state).
    {
        // The CLAP editor needs a parent X11 window: a 1000 by 800 window on the default display
        // is created, mapped and synced before the editor is attached.
        Display* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 800, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);

        ASSERT_TRUE (clapGui->create (clap, capi::windowApiX11, false));
        capi::Window parent {};
        parent.api = capi::windowApiX11;
        parent.x11 = window;
        ASSERT_TRUE (clapGui->setParent (clap, &parent));
        ASSERT_TRUE (clapGui->show (clap));
        // The host's loop runs for 300 ms with the editor shown before the editor is destroyed.
        clapHost.runFor (300ms);
        clapGui->destroy (clap);

        // The plug-in's view is destroyed before its parent window and the display connection go.
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (vst3->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // The VST3 editor goes on the desktop as a window of its own with a title bar; no parent
        // window is made.
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        nuvel::host::pumpMessagesFor (300);
        editor->setVisible (false);
        editor->removeFromDesktop();
        editor.reset();
        // Pumping after the reset lets messages posted during the editor's teardown run before the
        // state is read.
        nuvel::host::pumpMessagesFor (50);
    }

    const auto clapAfter = nuvel::host::ClapMemoryStreams::save (*clapState, *clap, 4096, &saved);
    ASSERT_TRUE (saved);
    juce::MemoryBlock vst3After;
    vst3->getStateInformation (vst3After);

    // The same settings; the order in which an editor first wrote them may differ with timing.
    const auto vst3Own = processorBlobOf (componentStateOf (vst3After));
    const auto clapTree = treeOf (clapAfter.data(), clapAfter.size());
    const auto vst3Tree = treeOf (vst3Own.getData(), vst3Own.getSize());
    ASSERT_TRUE (clapTree.isValid());
    EXPECT_TRUE (clapTree.isEquivalentTo (vst3Tree)) << "CLAP: " << clapTree.toXmlString() << "\nVST3: " << vst3Tree.toXmlString();

    // And the editors kept what the state said.
    const std::string text (clapAfter.begin(), clapAfter.end());
    EXPECT_NE (text.find ("keyRoot=\"G\""), std::string::npos) << text;
    EXPECT_NE (text.find ("scaleMode=\"minor\""), std::string::npos) << text;
    EXPECT_NE (text.find ("style=\"dusty lo-fi piano\""), std::string::npos) << text;
}

namespace
{
/** How often the text occurs in the bytes. */
size_t occurrences (const std::string& bytes, const std::string& text)
{
    size_t count = 0;

    // The search resumes after each match; "&quot;note&quot;" begins with "&" and ends with ";",
    // so no two matches can overlap.
    for (auto at = bytes.find (text); at != std::string::npos; at = bytes.find (text, at + text.size()))
        ++count;

    return count;
}
} // namespace

TEST (ClapAndVst3StateTest, AProjectWithTheLongestPhraseOfAnEarlierVersionRestoresInBothModules)
{
    // An earlier version kept the phrase as JSON text in one attribute, every quote written as
    // a reference: 65,536 notes took the host more than ten minutes to restore.
    juce::Array<juce::var> notes;

    // Pitches cycle over 48 notes from 36, and start beats over 4000 quarter-beat steps from 0 to
    // 999.75.
    for (int i = 0; i < 65536; ++i)
    {
        auto* note = new juce::DynamicObject();
        note->setProperty ("note", 36 + i % 48);
        note->setProperty ("startBeat", (i % 4000) * 0.25);
        note->setProperty ("durationBeats", 0.25);
        note->setProperty ("velocity", 100);
        notes.add (juce::var (note));
    }

    auto* phrase = new juce::DynamicObject();
    // The var takes shared ownership of the DynamicObject, so phrase stays alive as long as
    // phraseVar does.
    const juce::var phraseVar (phrase);
    phrase->setProperty ("title", "Long take");
    phrase->setProperty ("notes", notes);

    BothModules both;
    ASSERT_TRUE (both.areLoaded()) << both.module.getError() << both.vst3Error;

    bool saved = false;
    const auto defaults = nuvel::host::ClapMemoryStreams::save (*both.clapState, *both.clap, 4096, &saved);
    ASSERT_TRUE (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (defaults.data(), (int) defaults.size());
    ASSERT_NE (xml, nullptr);
    // Written as multi-line JSON with up to 15 decimal places into one attribute, where the XML
    // writer turns each quote into "&quot;".
    xml->setAttribute ("midiPreviewResult", juce::JSON::toString (phraseVar, false, 15));
    juce::MemoryBlock project;
    juce::AudioProcessor::copyXmlToBinary (*xml, project);
    const auto noteKey = std::string ("&quot;note&quot;");
    // Each note writes one "note" key, so exactly 65,536 escaped keys show the whole phrase is in
    // the project blob before either module reads it.
    ASSERT_EQ (occurrences (std::string ((const char*) project.getData(), project.getSize()), noteKey), 65536u);

    ASSERT_TRUE (nuvel::host::ClapMemoryStreams::load (*both.clapState, *both.clap, toBytes (project), 1 << 16));
    const auto clapAfter = nuvel::host::ClapMemoryStreams::save (*both.clapState, *both.clap, 1 << 16, &saved);
    ASSERT_TRUE (saved);
    // The CLAP save must give back every one of the 65,536 keys in the same escaped attribute
    // form.
    EXPECT_EQ (occurrences (std::string (clapAfter.begin(), clapAfter.end()), noteKey), 65536u);

    juce::MemoryBlock vst3Defaults;
    both.vst3->getStateInformation (vst3Defaults);
    const auto vst3Project = withComponentState (vst3Defaults, project);
    both.vst3->setStateInformation (vst3Project.getData(), (int) vst3Project.getSize());
    juce::MemoryBlock vst3After;
    both.vst3->getStateInformation (vst3After);
    const auto own = processorBlobOf (componentStateOf (vst3After));
    // The same count from the processor's part of the VST3 state, after a set and a get with no
    // editor open.
    EXPECT_EQ (occurrences (std::string ((const char*) own.getData(), own.getSize()), noteKey), 65536u);
}

namespace
{
/** What this process writes to standard error while it lives (the editors say their start-up
    problems there), read back from a file.
*/
class StandardErrorCapture
{
public:
    // stdio is flushed first so earlier buffered output still goes to the real stderr; descriptor
    // 2 is then pointed at a fresh, truncated temp file opened with mode 0600, and a duplicate of
    // the old descriptor is kept in saved.
    StandardErrorCapture()
    {
        std::fflush (stderr);
        saved = ::dup (2);
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (fd, 2);
        ::close (fd);
    }

    // Flushes buffered output into the file, puts the saved descriptor back on 2, closes the
    // duplicate and deletes the file.
    ~StandardErrorCapture()
    {
        std::fflush (stderr);
        ::dup2 (saved, 2);
        ::close (saved);
        file.deleteFile();
    }

    // Reads the whole file on each call; the polling loops call it repeatedly to see output as it
    // arrives.
    [[nodiscard]] juce::String text() const { return file.loadFileAsString(); }

private:
    juce::File file = juce::File::createTempFile (".stderr");
    int saved = -1;
};
} // namespace

TEST (ClapAndVst3StateTest, AProjectStateRefusedBeforeTheEditorOpensIsKeptAsideAndSaidWhenItOpens)
{
    BothModules both;
    ASSERT_TRUE (both.areLoaded()) << both.module.getError() << both.vst3Error;

    bool saved = false;
    const auto defaults = nuvel::host::ClapMemoryStreams::save (*both.clapState, *both.clap, 4096, &saved);
    ASSERT_TRUE (saved);

    // A project's state cut short, one of its own for each module.
    const auto cutState = [&defaults] (const char* style) {
        auto xml = juce::AudioProcessor::getXmlFromBinary (defaults.data(), (int) defaults.size());
        xml->setAttribute ("style", style);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        // Dropping the last 30 bytes cuts into the XML text and its closing zero byte, so the blob
        // is shorter than its header's text length says.
        blob.setSize (blob.getSize() - 30);
        return blob;
    };
    // Two different styles make the two refused blobs differ, so each can be matched to the file
    // kept for it.
    const auto clapBlob = cutState ("the CLAP project's own style, cut short");
    const auto vst3Blob = cutState ("the VST3 project's own style, cut short");

    const juce::File dataFolder (juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {})).getChildFile ("Tovrin/Nuvel"));
    // Returns the first kept file whose bytes equal the blob exactly, or a default File when none
    // does.
    const auto keptWith = [&dataFolder] (const juce::MemoryBlock& blob) {
        for (const auto& file : dataFolder.findChildFiles (juce::File::findFiles, false, "Refused state*.nuvelstate"))
        {
            juce::MemoryBlock bytes;
            if (file.loadFileAsData (bytes) && bytes == blob)
                return file;
        }
        return juce::File();
    };
    // The exact line expected on stderr, ending in the full path of the kept file, so each
    // module's message must name its own file.
    const auto saidAbout = [] (const juce::File& kept) {
        return "Nuvel: " + juce::String ("Could not load that state: it is not a saved state of Nuvel-LiltWarden, or it is damaged. Nothing was changed.")
               + " The refused state is kept as " + kept.getFullPathName() + ".";
    };

    // The hosts load their projects; no editor is open.
    EXPECT_FALSE (nuvel::host::ClapMemoryStreams::load (*both.clapState, *both.clap, toBytes (clapBlob), 4096));
    juce::MemoryBlock vst3Defaults;
    both.vst3->getStateInformation (vst3Defaults);
    const auto vst3Project = withComponentState (vst3Defaults, vst3Blob);
    both.vst3->setStateInformation (vst3Project.getData(), (int) vst3Project.getSize());

    // Kept before anything could write over them: the next save of either project does.
    const auto clapKept = keptWith (clapBlob);
    const auto vst3Kept = keptWith (vst3Blob);
    ASSERT_NE (clapKept, juce::File());
    ASSERT_NE (vst3Kept, juce::File());
    // Different files show that the second refusal did not write over the first.
    EXPECT_NE (clapKept, vst3Kept);

    // Each editor says it once it opens.
    {
        StandardErrorCapture said;
        auto* clapGui = both.clapHost.extension<capi::PluginGui> (capi::extGui);
        ASSERT_NE (clapGui, nullptr);
        Display* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 800, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);

        ASSERT_TRUE (clapGui->create (both.clap, capi::windowApiX11, false));
        capi::Window parent {};
        parent.api = capi::windowApiX11;
        parent.x11 = window;
        ASSERT_TRUE (clapGui->setParent (both.clap, &parent));
        ASSERT_TRUE (clapGui->show (both.clap));

        // Polls up to 600 times for 100 ms each, one minute in all, and stops as soon as the line
        // appears.
        for (int i = 0; i < 600 && ! said.text().contains (saidAbout (clapKept)); ++i)
            both.clapHost.runFor (100ms);

        clapGui->destroy (both.clap);
        XDestroyWindow (display, window);
        XCloseDisplay (display);
        EXPECT_TRUE (said.text().contains (saidAbout (clapKept))) << said.text();
    }

    {
        StandardErrorCapture said;
        std::unique_ptr<juce::AudioProcessorEditor> editor (both.vst3->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        // The same one-minute polling, through the message loop; this VST3 editor is never put on
        // the desktop.
        for (int i = 0; i < 600 && ! said.text().contains (saidAbout (vst3Kept)); ++i)
            nuvel::host::pumpMessagesFor (100);

        editor.reset();
        nuvel::host::pumpMessagesFor (50);
        EXPECT_TRUE (said.text().contains (saidAbout (vst3Kept))) << said.text();
    }
}

namespace
{
/** A phrase's stored form as the plug-in writes it: "gzjson:", then Base64 of gzip data. */
constexpr const char* storedFormPrefix = "gzjson:";

// gzip at level 9 with gzip window bits; the compressor is scoped so its destructor finishes the
// stream into packed before packed is read.
juce::String packPhrase (const std::function<void (juce::OutputStream&)>& writeJson)
{
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream gzip (packed, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        writeJson (gzip);
    }

    return storedFormPrefix + juce::Base64::toBase64 (packed.getData(), packed.getDataSize());
}

/** The notes of the phrase a saved state holds, as (note, start, length) texts; none when it
    holds no phrase.
*/
juce::StringArray notesOfSavedState (const void* blob, size_t size)
{
    juce::StringArray notes;
    // A missing attribute, another prefix, bad Base64 or JSON with no notes array each give an
    // empty list.
    const auto stored = treeOf (blob, size)["midiPreviewResult"].toString();

    if (! stored.startsWith (storedFormPrefix))
        return notes;

    juce::MemoryOutputStream packed;
    if (! juce::Base64::convertFromBase64 (packed, stored.substring ((int) std::strlen (storedFormPrefix))))
        return notes;

    juce::MemoryInputStream packedIn (packed.getData(), packed.getDataSize(), false);
    juce::GZIPDecompressorInputStream gzip (&packedIn, false, juce::GZIPDecompressorInputStream::gzipFormat);
    // The whole decompressed stream is read into one string before it is parsed.
    const auto phrase = juce::JSON::parse (gzip.readEntireStreamAsString());

    if (const auto* array = phrase["notes"].getArray())
        for (const auto& n : *array)
            notes.add (n["note"].toString() + " " + n["startBeat"].toString() + " " + n["durationBeats"].toString());

    return notes;
}
} // namespace

TEST (ClapAndVst3StateTest, AProjectPhraseOfTooManyNotesOpensAtOnceAndIsSavedAsShownInBothModules)
{
    BothModules both;
    ASSERT_TRUE (both.areLoaded()) << both.module.getError() << both.vst3Error;
    auto* clapGui = both.clapHost.extension<capi::PluginGui> (capi::extGui);
    ASSERT_NE (clapGui, nullptr);

    bool saved = false;
    const auto defaults = nuvel::host::ClapMemoryStreams::save (*both.clapState, *both.clap, 4096, &saved);
    ASSERT_TRUE (saved);

    // Start beats begin at one step, not zero: note i starts at (i % 4000 + 1) * every.
    const auto realNotes = [] (int count, double every) {
        return packPhrase ([=] (juce::OutputStream& out) {
            out << "{\"notes\": [";

            for (int i = 0; i < count; ++i)
                out << (i > 0 ? "," : "") << "{\"note\":" << 36 + i % 48 << ",\"startBeat\":" << juce::String ((i % 4000 + 1) * every)
                    << ",\"durationBeats\":0.25,\"velocity\":100}";

            out << "]}";
        });
    };

    struct Case
    {
        const char* name;
        juce::String storedPhrase;
        const char* said;
        int notesKept;
    };

    const Case cases[] = {
        // 65 KB of gzip data that unpacks to just under 64 MB of JSON text, which an earlier
        // bound let through: the editor did not open for many minutes while it built every
        // empty note.
        { "22.4 million empty notes",
          packPhrase ([] (juce::OutputStream& out) {
              out << "{\"notes\": [{}";

              for (int i = 1; i < 22369000; ++i)
                  out << ",{}";

              out << "]}";
          }),
          "The saved phrase was not restored: it is larger than the longest phrase can be.", 0 },
        { "69,536 real notes", realNotes (69536, 0.25), "The saved phrase held more than a phrase keeps: kept 65536 notes (at most 65536).", 65536 },
        // What a MIDI file past bar 256 left in a project before files were cut where they open.
        { "10,000 notes running to beat 2,500", packPhrase ([] (juce::OutputStream& out) {
              out << "{\"notes\": [";

              // Note i starts at beat (i + 1) / 4. The counts fit four beats a bar: notes 0 to
              // 4094 start before beat 1024, the end of bar 256, which gives the 4,095 kept and
              // 5,905 left out.
              for (int i = 0; i < 10000; ++i)
                  out << (i > 0 ? "," : "") << "{\"note\":60,\"startBeat\":" << juce::String ((i + 1) * 0.25) << ",\"durationBeats\":0.25,\"velocity\":100}";

              out << "]}";
          }),
          "The saved phrase held more than a phrase keeps: kept 4095 notes up to bar 256, left out 5905 later notes.", 4095 },
    };

    // Each editor opens on the host's main thread: it must answer, and say what it kept.
    const auto openClapEditor = [&] (const juce::String& said) {
        StandardErrorCapture capture;
        Display* display = XOpenDisplay (nullptr);
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 800, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);

        EXPECT_TRUE (clapGui->create (both.clap, capi::windowApiX11, false));
        capi::Window parent {};
        parent.api = capi::windowApiX11;
        parent.x11 = window;
        EXPECT_TRUE (clapGui->setParent (both.clap, &parent));
        EXPECT_TRUE (clapGui->show (both.clap));
        // runUntil stops as soon as the line is seen, or at once when said is empty, with 120 s as
        // the limit.
        both.clapHost.runUntil ([&] { return said.isEmpty() || capture.text().contains (said); }, 120s);

        clapGui->destroy (both.clap);
        XDestroyWindow (display, window);
        XCloseDisplay (display);
        return capture.text();
    };

    const auto openVst3Editor = [&] (const juce::String& said) {
        StandardErrorCapture capture;
        std::unique_ptr<juce::AudioProcessorEditor> editor (both.vst3->createEditorIfNeeded());
        EXPECT_NE (editor, nullptr);

        // With an empty said the loop does not run at all; otherwise it waits at most 1200 times
        // 100 ms, two minutes.
        for (int i = 0; i < 1200 && said.isNotEmpty() && ! capture.text().contains (said); ++i)
            nuvel::host::pumpMessagesFor (100);

        editor.reset();
        nuvel::host::pumpMessagesFor (50);
        return capture.text();
    };

    // Returns only the processor's part of the VST3 state, so it compares with the CLAP save.
    const auto vst3Save = [&] {
        juce::MemoryBlock hostBlob;
        both.vst3->getStateInformation (hostBlob);
        return processorBlobOf (componentStateOf (hostBlob));
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto xml = juce::AudioProcessor::getXmlFromBinary (defaults.data(), (int) defaults.size());
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("midiPreviewResult", c.storedPhrase);
        juce::MemoryBlock project;
        juce::AudioProcessor::copyXmlToBinary (*xml, project);
        const auto said = "Nuvel: " + juce::String (c.said);

        // One plug-in format's load, open-editor and save steps, so the same checks run against
        // CLAP and then VST3 on the same instances, case after case.
        struct Road
        {
            const char* name;
            std::function<void (const juce::MemoryBlock&)> load;
            std::function<juce::String (const juce::String&)> open;
            std::function<juce::MemoryBlock()> save;
        };

        const Road roads[] = {
            { "CLAP",
              [&] (const juce::MemoryBlock& blob) { EXPECT_TRUE (nuvel::host::ClapMemoryStreams::load (*both.clapState, *both.clap, toBytes (blob), 1 << 16)); },
              openClapEditor,
              [&] {
                  const auto bytes = nuvel::host::ClapMemoryStreams::save (*both.clapState, *both.clap, 1 << 16, &saved);
                  EXPECT_TRUE (saved);
                  return toBlock (bytes);
              } },
            { "VST3",
              [&] (const juce::MemoryBlock& blob) {
                  juce::MemoryBlock hostBlob;
                  both.vst3->getStateInformation (hostBlob);
                  const auto withProject = withComponentState (hostBlob, blob);
                  both.vst3->setStateInformation (withProject.getData(), (int) withProject.getSize());
              },
              openVst3Editor, vst3Save },
        };

        for (const auto& road : roads)
        {
            SCOPED_TRACE (road.name);
            road.load (project);

            // Time and resident memory are measured around the editor's opening only, not around
            // the load.
            const auto residentBefore = nuvel::host::getResidentBytes();
            const auto started = juce::Time::getMillisecondCounterHiRes();
            const auto text = road.open (said);
            const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;
            const auto grewMB = (nuvel::host::getResidentBytes() - residentBefore) / (1024 * 1024);
            // Only lowercase letters, digits and spaces are kept, then spaces become underscores,
            // so "CLAP 69,536 real notes" records "clap_69536_real_notes_editor_ms".
            const auto property = (juce::String (road.name) + " " + c.name).toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 ");
            RecordProperty (property.replaceCharacter (' ', '_').toStdString() + "_editor_ms", juce::roundToInt (tookMs));

            // It took minutes and gigabytes: the bounds are generous for a loaded machine.
            EXPECT_LT (tookMs, 60000.0);
            EXPECT_LT (grewMB, 1024) << "resident memory grew by " << grewMB << " MB";
            EXPECT_TRUE (text.contains (said)) << text;
            // When the first and last index are equal, the line appears exactly once.
            EXPECT_EQ (text.indexOf (said), text.lastIndexOf (said)) << "said once";

            // Saved as the editor showed it: no more than the longest phrase holds.
            const auto afterEditor = road.save();
            const auto notes = notesOfSavedState (afterEditor.getData(), afterEditor.getSize());
            EXPECT_EQ (notes.size(), c.notesKept);

            // The project saved that way opens to the same notes, with nothing more to say.
            road.load (afterEditor);
            const auto again = road.open ({});
            EXPECT_FALSE (again.contains ("The saved phrase")) << again;
            const auto afterReload = road.save();
            EXPECT_EQ (notesOfSavedState (afterReload.getData(), afterReload.getSize()), notes);
        }
    }
}
