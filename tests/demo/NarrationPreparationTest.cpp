/*
 * Tests the narration pipeline: reading TTS settings, naming cache files, running edge-tts and
 * ffmpeg as outside programs, posting to an HTTP speech endpoint, and walking demo actions so each
 * spoken text is prepared once. FakePrograms puts shell scripts first on PATH that log their runs
 * and arguments beside themselves. LoopbackHttpServer answers with scripted responses and keeps
 * the requests it got. Each test can therefore check both the produced cache file and exactly what
 * was passed or sent. Every cache root is a new folder named with a random Uuid, so one test's
 * cached files never satisfy another test's lookup.
 */
#include "demo/NarrationPreparation.h"
#include "demo/DemoTestSupport.h"

#include "support/ExternalReaders.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tovrin::demo;
using nuvel::test::LoopbackHttpServer;

namespace
{
//==============================================================================
/** A folder of fake outside programs put first on PATH; each one counts its runs. */
class FakePrograms
{
public:
    // Each instance makes its own uniquely named folder and prepends it to PATH; the entry stays
    // on PATH after the destructor deletes the folder, so a later instance relies on its own newer
    // entry coming first.
    FakePrograms()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("fake-programs-" + juce::Uuid().toString());
        folder.createDirectory();
        nuvel::test::prependToPath (folder);
    }

    // Removes the scripts together with their .calls and .args logs.
    ~FakePrograms() { folder.deleteRecursively(); }

    /** edge-tts that writes some speech to the file after --write-media. Like the real
        command, it takes an option's value from "--option=value" or from the next argument,
        and refuses a next argument that looks like an option.
    */
    void edgeTtsWorks()
    {
        // Each run appends one line to edge-tts.calls and overwrites edge-tts.args with one
        // argument per line, so argumentsOf shows only the latest run. An option given as a
        // separate argument whose value starts with "-" makes it exit 2, which is how the
        // option-injection test notices text that was passed unsafely. On success it writes SPEECH
        // to the --write-media path.
        nuvel::test::writeFakeProgram (folder, "edge-tts", R"sh(here="$(dirname "$0")"
echo run >> "$here/edge-tts.calls"
printf '%s\n' "$@" > "$here/edge-tts.args"
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --write-media=*) out="${1#--write-media=}" ;;
    --text=*|--voice=*|--rate=*|--pitch=*|--volume=*) ;;
    --text|--voice|--rate|--pitch|--volume|--write-media)
      case "$2" in -*) echo "edge-tts: error: argument $1: expected one argument" >&2; exit 2 ;; esac
      if [ "$1" = "--write-media" ]; then out="$2"; fi
      shift ;;
    *) echo "edge-tts: error: unrecognized arguments: $1" >&2; exit 2 ;;
  esac
  shift
done
printf 'SPEECH' > "$out")sh");
    }

    // The body replaces the whole script after the shebang, so it neither logs runs nor arguments
    // unless the body itself does.
    void edgeTtsBody (const juce::String& body) { nuvel::test::writeFakeProgram (folder, "edge-tts", body); }

    /** ffmpeg that copies its input to its last argument with a marker in front. */
    void ffmpegWorks()
    {
        // "for last" leaves the final argument in $last, and the loop takes the argument after -i
        // as the input; the output is CONVERTED: followed by the input bytes, so a converted file
        // can be told apart from raw edge-tts output.
        nuvel::test::writeFakeProgram (folder, "ffmpeg", R"sh(here="$(dirname "$0")"
echo run >> "$here/ffmpeg.calls"
printf '%s\n' "$@" > "$here/ffmpeg.args"
for last; do :; done
prev=""
for a in "$@"; do
  if [ "$prev" = "-i" ]; then in="$a"; fi
  prev="$a"
done
{ printf 'CONVERTED:'; cat "$in"; } > "$last")sh");
    }

    void ffmpegBody (const juce::String& body) { nuvel::test::writeFakeProgram (folder, "ffmpeg", body); }

    // One non-empty line of the .calls log per run; a program that never ran has no log, which
    // reads as empty and counts 0.
    [[nodiscard]] int runsOf (const juce::String& program) const
    {
        juce::StringArray lines;
        lines.addLines (folder.getChildFile (program + ".calls").loadFileAsString());
        lines.removeEmptyStrings();
        return lines.size();
    }

    // Indexing past the end of a juce::StringArray yields an empty string, so a missing argument
    // fails its comparison instead of crashing the test.
    [[nodiscard]] juce::StringArray argumentsOf (const juce::String& program) const
    {
        juce::StringArray lines;
        lines.addLines (folder.getChildFile (program + ".args").loadFileAsString());
        return lines;
    }

    juce::File folder;
};

juce::File freshCacheRoot()
{
    auto root = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("narration-" + juce::Uuid().toString());
    root.createDirectory();
    return root;
}

// Only type and text are set; the action's voice and instructions stay empty, so
// getActionTtsSettings keeps the script's own.
DemoAction narration (const juce::String& text)
{
    DemoAction action;
    action.type = "tts";
    action.text = text;
    return action;
}

// The body is non-empty audio in every case, so a failure case differs only in its status.
LoopbackHttpServer::Response audioAnswer (int status = 200)
{
    LoopbackHttpServer::Response response;
    response.status = status;
    response.headers.set ("Content-Type", "audio/mpeg");
    response.body = "ID3-FAKE-SPEECH";
    return response;
}

// Points the openai provider at the local server over plain HTTP with no key; mp3 is requested so
// the stored file equals the response body, as the endpoint test checks.
TtsSettings speechEndpointSettings (const LoopbackHttpServer& server)
{
    TtsSettings settings;
    settings.provider = "openai";
    settings.api = server.getBaseUrl() + "/v1/audio/speech";
    settings.format = "mp3";
    return settings;
}
} // namespace

//==============================================================================
TEST (NarrationPreparationTest, SettingsComeFromTheOpenaiBlockOverTheDefaults)
{
    // An empty var gives all the defaults, including the edge provider.
    const auto defaults = readTtsSettings ({});
    EXPECT_EQ (defaults.provider, "edge");
    EXPECT_EQ (defaults.api, "https://api.openai.com/v1/audio/speech");
    EXPECT_EQ (defaults.model, "gpt-4o-mini-tts");
    EXPECT_EQ (defaults.voice, "en-GB-SoniaNeural");
    EXPECT_EQ (defaults.rate, "+0%");
    EXPECT_EQ (defaults.pitch, "+0Hz");
    EXPECT_EQ (defaults.volume, "+40%");
    EXPECT_EQ (defaults.format, "ogg");
    EXPECT_EQ (defaults.language, "en");
    EXPECT_TRUE (defaults.instructions.startsWith ("Clear, articulate speech"));
    EXPECT_TRUE (defaults.key.isEmpty());

    // Only the named fields override the defaults: the number 5 for rate is read as the string
    // "5", the format keeps its case, and the absent model stays at the default.
    const auto read = readTtsSettings (juce::JSON::parse (R"({"provider": "openai", "voice": "alloy", "format": "MP3",
        "language": "de", "key": "sk-script", "rate": 5})"));
    EXPECT_EQ (read.provider, "openai");
    EXPECT_EQ (read.voice, "alloy");
    EXPECT_EQ (read.format, "MP3");
    EXPECT_EQ (read.language, "de");
    EXPECT_EQ (read.key, "sk-script");
    EXPECT_EQ (read.rate, "5");
    EXPECT_EQ (read.model, "gpt-4o-mini-tts");
}

TEST (NarrationPreparationTest, CacheFilesAreNamedByTextAndSpokenSettingsOnly)
{
    // getTtsCacheFile only computes a path; nothing is created under this root.
    const juce::File root ("/tmp/cache-root");
    TtsSettings settings;
    const auto file = getTtsCacheFile (root, "Hello", settings);

    // The name hashes the text and the spoken settings joined by newlines in this exact order,
    // leaving out api and key; reordering or adding a field changes every cached name.
    const juce::StringArray parts { "Hello", settings.provider, settings.model, settings.voice, settings.rate, settings.pitch,
                                    settings.volume, settings.format, settings.language, settings.instructions };
    const auto expectedName = juce::String::toHexString (parts.joinIntoString ("\n").hashCode64()) + ".ogg";
    EXPECT_EQ (file, root.getChildFile ("tts").getChildFile (expectedName));
    EXPECT_FALSE (file.getFileName().startsWith ("0"));

    auto other = settings;
    other.api = "https://elsewhere.example/v1/audio/speech";
    other.key = "sk-other";
    EXPECT_EQ (getTtsCacheFile (root, "Hello", other), file) << "address and key do not enter the name";

    other = settings;
    other.language = "de";
    EXPECT_NE (getTtsCacheFile (root, "Hello", other), file);
    EXPECT_NE (getTtsCacheFile (root, "Hello!", settings), file);

    other = settings;
    // An uppercase format still gives a lowercase extension, so MP3 and mp3 name the same kind of
    // file.
    other.format = "MP3";
    EXPECT_EQ (getTtsCacheFile (root, "Hello", other).getFileExtension(), ".mp3");

    // A format outside the supported list, whether it is a path part, shell characters, an unknown
    // extension, empty or mp4, gives a default File instead of a path.
    for (const auto* bad : { "../../evil", "ogg;rm", "exe", "", "mp4" })
    {
        other.format = bad;
        EXPECT_EQ (getTtsCacheFile (root, "Hello", other), juce::File()) << bad;
    }
}

TEST (NarrationPreparationTest, ActionVoiceAndInstructionsReplaceTheScriptsOwn)
{
    TtsSettings settings;
    auto action = narration ("x");
    // An action without its own voice keeps the script's voice.
    EXPECT_EQ (getActionTtsSettings (settings, action).voice, settings.voice);

    action.voice = "en-US-AriaNeural";
    action.instructions = "Calm.";
    const auto own = getActionTtsSettings (settings, action);
    EXPECT_EQ (own.voice, "en-US-AriaNeural");
    EXPECT_EQ (own.instructions, "Calm.");
}

//==============================================================================
TEST (NarrationPreparationTest, EdgeTtsAndFfmpegProduceTheCacheFile)
{
    FakePrograms programs;
    programs.edgeTtsWorks();
    programs.ffmpegWorks();

    const auto root = freshCacheRoot();
    TtsSettings settings;
    // The mixed-case provider Edge still runs edge-tts, so the provider is matched regardless of
    // case.
    settings.provider = "Edge";
    const auto file = getTtsCacheFile (root, "Hello there.", settings);

    juce::String error;
    ASSERT_TRUE (generateTtsAudio ("Hello there.", settings, file, error)) << error;
    EXPECT_EQ (file.loadFileAsString(), "CONVERTED:SPEECH");
    // Success leaves only the final file in the tts folder; the .raw.mp3 and .ogg.partial files
    // named in the arguments do not remain.
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1) << "raw and partial files are gone";

    // The first entry is the program path and is skipped by the loop, because the .args log holds
    // "$@" without $0, so edgeArgs[i - 1] pairs with expectedEdge[i].
    const juce::StringArray expectedEdge { programs.folder.getChildFile ("edge-tts").getFullPathName(),
                                           "--text=Hello there.", "--voice", "en-GB-SoniaNeural", "--rate=+0%",
                                           "--pitch=+0Hz", "--volume=+40%", "--write-media" };
    const auto edgeArgs = programs.argumentsOf ("edge-tts");
    for (int i = 1; i < expectedEdge.size(); ++i)
        EXPECT_EQ (edgeArgs[i - 1], expectedEdge[i]);
    // Index 7 is the value after --write-media, the raw mp3 path.
    EXPECT_TRUE (edgeArgs[7].endsWith (".raw.mp3"));

    const auto ffmpegArgs = programs.argumentsOf ("ffmpeg");
    const juce::StringArray expectedStart { "-y", "-loglevel", "error", "-i" };
    for (int i = 0; i < expectedStart.size(); ++i)
        EXPECT_EQ (ffmpegArgs[i], expectedStart[i]);
    EXPECT_TRUE (ffmpegArgs.contains ("libvorbis"));
    // afade fades in over 0.025 s, areverse flips the audio, a second fade-in treats the old end,
    // and a final areverse restores the order, giving a 25 ms fade at both ends.
    EXPECT_TRUE (ffmpegArgs.contains ("afade=t=in:d=0.025,areverse,afade=t=in:d=0.025,areverse"));
    EXPECT_EQ (ffmpegArgs[ffmpegArgs.indexOf ("-f") + 1], "ogg");
    // The output goes to a .ogg.partial file, from whose name ffmpeg cannot infer a format, so the
    // muxer is given after -f; the argument after the muxer is that path.
    EXPECT_TRUE (ffmpegArgs[ffmpegArgs.indexOf ("-f") + 2].endsWith (".ogg.partial"));
}

TEST (NarrationPreparationTest, NoNarrationTextIsReadAsAnOption)
{
    FakePrograms programs;
    programs.edgeTtsWorks();
    programs.ffmpegWorks();
    const auto root = freshCacheRoot();
    const auto elsewhere = root.getChildFile ("elsewhere.mp3");
    TtsSettings settings;

    // Every text starts with "-": a bare dash, one that would redirect the output if read as an
    // option, and one with a negative number; the fake exits 2 on such a separate value, so
    // success proves each text arrives inside one --text= argument.
    for (const auto& text : { juce::String ("-"), juce::String ("--write-media ") + elsewhere.getFullPathName(),
                              juce::String ("-6 dB on the Space knob leaves more room.") })
    {
        const auto file = getTtsCacheFile (root, text, settings);
        juce::String error;
        ASSERT_TRUE (generateTtsAudio (text, settings, file, error)) << text << ": " << error;
        EXPECT_EQ (file.loadFileAsString(), "CONVERTED:SPEECH") << text;
        EXPECT_EQ (programs.argumentsOf ("edge-tts")[0], "--text=" + text);
    }

    // The path named inside the text was never written, so the text was not read as --write-media.
    EXPECT_FALSE (elsewhere.exists());
}

TEST (NarrationPreparationTest, ConversionArgumentsFollowTheFormat)
{
    FakePrograms programs;
    programs.ffmpegWorks();
    const auto root = freshCacheRoot();

    struct Case
    {
        const char* format;
        juce::StringArray codec;
        const char* muxer;
    };

    // ogg and FLAC put codec options right after the input path, while wav and opus have none, so
    // there -af follows the input directly; FLAC in capitals still selects the flac muxer.
    const Case cases[] = {
        { "ogg", { "-c:a", "libvorbis", "-qscale:a", "4" }, "ogg" },
        { "FLAC", { "-c:a", "flac" }, "flac" },
        { "wav", {}, "wav" },
        { "opus", {}, "opus" },
    };

    for (const auto& c : cases)
    {
        // The same input file is rewritten for every case, since the fake ffmpeg reads it to build
        // its output.
        const auto input = root.getChildFile ("in.raw.mp3");
        input.replaceWithText ("SPEECH");
        const auto output = root.getChildFile (juce::String ("out.") + c.format);
        juce::String error;
        ASSERT_TRUE (convertTtsAudio (input, c.format, output, error)) << c.format << ": " << error;

        const auto args = programs.argumentsOf ("ffmpeg");
        // Adding 2 skips the "-i" and the input path itself.
        const auto afterInput = args.indexOf ("-i") + 2;
        for (int i = 0; i < c.codec.size(); ++i)
            EXPECT_EQ (args[afterInput + i], c.codec[i]) << c.format;
        EXPECT_EQ (args[afterInput + c.codec.size()], "-af") << c.format;
        EXPECT_EQ (args[args.indexOf ("-f") + 1], c.muxer) << c.format;
    }
}

TEST (NarrationPreparationTest, Mp3IsStoredWithoutTheConverter)
{
    FakePrograms programs;
    programs.edgeTtsWorks();
    programs.ffmpegWorks();

    const auto root = freshCacheRoot();
    TtsSettings settings;
    // With mp3 the edge-tts output is stored as it is: the file holds SPEECH with no CONVERTED:
    // marker, and ffmpeg never runs.
    settings.format = "MP3";
    const auto file = getTtsCacheFile (root, "Plain.", settings);

    juce::String error;
    ASSERT_TRUE (generateTtsAudio ("Plain.", settings, file, error)) << error;
    EXPECT_EQ (file.getFileExtension(), ".mp3");
    EXPECT_EQ (file.loadFileAsString(), "SPEECH");
    EXPECT_EQ (programs.runsOf ("ffmpeg"), 0);
}

TEST (NarrationPreparationTest, OutsideProgramFailuresLeaveNoFileAndSayWhy)
{
    struct Case
    {
        const char* edgeTts; // empty: not installed
        const char* ffmpeg;
        int timeoutMs;
        const char* expectedError;
    };

    // Each case gives the edge-tts body (works for the full fake), the ffmpeg body, the timeout
    // and the expected error prefix. An exit 0 that writes no audio still fails, so success is
    // judged by the produced file, not the exit code. exec makes sleep replace the shell, so the
    // timeout's kill hits the sleeping process itself.
    const Case cases[] = {
        { "", "", 5000, "edge-tts not found on this machine" },
        { "exit 3", "", 5000, "edge-tts produced no audio (exit code 3)" },
        { "exit 0", "", 5000, "edge-tts produced no audio (exit code 0)" },
        { "exec sleep 60", "", 1000, "edge-tts produced no audio (timed out)" },
        { "works", "exit 1", 5000, "ffmpeg TTS audio conversion failed (exit code 1)" },
        { "works", "exit 0", 5000, "ffmpeg TTS audio conversion failed (exit code 0)" },
        { "works", "exec sleep 60", 1000, "ffmpeg TTS audio conversion failed (timed out)" },
    };

    for (const auto& c : cases)
    {
        // A new FakePrograms for each case puts a new folder first on PATH, so no script from a
        // previous case is found there.
        FakePrograms programs;

        if (juce::String (c.edgeTts) == "works")
            programs.edgeTtsWorks();
        else if (juce::String (c.edgeTts).isNotEmpty())
            programs.edgeTtsBody (c.edgeTts);

        if (juce::String (c.ffmpeg).isNotEmpty())
            programs.ffmpegBody (c.ffmpeg);

        const auto root = freshCacheRoot();
        TtsSettings settings;
        const auto file = getTtsCacheFile (root, "Words.", settings);

        juce::String error;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (generateTtsAudio ("Words.", settings, file, error, nullptr, c.timeoutMs)) << c.edgeTts << " / " << c.ffmpeg;
        // Only the start of the message is checked, so the code may add detail after it.
        EXPECT_TRUE (error.startsWith (c.expectedError)) << error;
        // 30 s is well below the 60 s sleep, so passing shows the stuck program was stopped at the
        // timeout.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 30000.0) << "a stuck program is killed";
        EXPECT_FALSE (file.exists()) << c.expectedError;

        // The tts folder may not exist when the failure comes before anything is written; if it
        // does exist it must hold no raw or partial leftovers.
        if (file.getParentDirectory().isDirectory())
        {
            EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 0) << c.expectedError;
        }
    }
}

TEST (NarrationPreparationTest, AMissingConverterIsReportedWithAnInstallHint)
{
    const auto root = freshCacheRoot();
    const auto input = root.getChildFile ("in.raw.mp3");
    input.replaceWithText ("SPEECH");
    juce::String error;
    // An empty File as the converter means no ffmpeg; the message names the wanted format and an
    // install command.
    EXPECT_FALSE (convertTtsAudioWith ({}, input, "ogg", root.getChildFile ("out.ogg"), error));
    EXPECT_TRUE (error.startsWith ("ffmpeg not found on this machine (needed to convert TTS audio to ogg)")) << error;
    EXPECT_TRUE (error.contains ("apt install ffmpeg")) << error;
}

TEST (NarrationPreparationTest, ACancelStopsARunningProgramAtOnce)
{
    FakePrograms programs;
    // No timeout is passed to generateTtsAudio, so the cancel flag, not a short timeout, has to
    // end the 60 s sleep within the bound.
    programs.edgeTtsBody ("exec sleep 60");

    const auto root = freshCacheRoot();
    TtsSettings settings;
    const auto file = getTtsCacheFile (root, "Slow.", settings);
    std::atomic<bool> cancel { false };
    juce::String error;
    bool result = true;

    // The worker writes result and error by reference; they are read only after join, which orders
    // those writes before the reads.
    std::thread worker ([&] { result = generateTtsAudio ("Slow.", settings, file, error, &cancel); });
    // 200 ms gives the program time to start, so the cancel hits a running process rather than
    // stopping the walk before any launch.
    juce::Thread::sleep (200);
    const auto cancelledAt = juce::Time::getMillisecondCounterHiRes();
    cancel = true;
    worker.join();

    EXPECT_FALSE (result);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - cancelledAt, 10000.0);
    EXPECT_FALSE (file.exists());
}

//==============================================================================
TEST (NarrationPreparationTest, ASecondPreparationStartsNoProgram)
{
    FakePrograms programs;
    programs.edgeTtsWorks();
    programs.ffmpegWorks();

    // The group carries its nested tts action as a JSON var, so preparation has to descend into
    // group actions to find it.
    DemoAction group;
    group.type = "group";
    group.actions.add (juce::JSON::parse (R"({"type": "tts", "text": "Nested words."})"));

    // One. twice, Two. and the nested text make three distinct texts; the caption action has text
    // but is not spoken.
    juce::Array<DemoAction> actions { narration ("One."), narration ("Two."), narration ("One."), group };
    auto caption = narration ("Not spoken.");
    caption.type = "caption";
    actions.add (caption);

    const auto root = freshCacheRoot();
    juce::String error;
    ASSERT_TRUE (prepareNarration (actions, {}, root, nullptr, error)) << error;
    EXPECT_EQ (programs.runsOf ("edge-tts"), 3) << "the same text twice shares one file";
    EXPECT_EQ (root.getChildFile ("tts").findChildFiles (juce::File::findFiles, false).size(), 3);

    // The second walk finds every cache file present and starts no program, so both run counts
    // stay at 3 from the first walk.
    ASSERT_TRUE (prepareNarration (actions, {}, root, nullptr, error)) << error;
    EXPECT_EQ (programs.runsOf ("edge-tts"), 3);
    EXPECT_EQ (programs.runsOf ("ffmpeg"), 3);
}

TEST (NarrationPreparationTest, PreparationFailsOnBadTextsAndFormats)
{
    FakePrograms programs;
    programs.edgeTtsWorks();
    programs.ffmpegWorks();
    const auto root = freshCacheRoot();

    juce::String error;
    // Empty text and 4097 characters fail with the same message; 4096 is the inclusive upper
    // bound.
    EXPECT_FALSE (prepareNarration ({ narration ("") }, {}, root, nullptr, error));
    EXPECT_EQ (error, "TTS text must contain 1..4096 characters");

    EXPECT_FALSE (prepareNarration ({ narration (juce::String::repeatedString ("a", 4097)) }, {}, root, nullptr, error));
    EXPECT_EQ (error, "TTS text must contain 1..4096 characters");

    TtsSettings settings;
    // The bad format is refused before any program starts, so both run counts stay 0.
    settings.format = "../../../outside";
    EXPECT_FALSE (prepareNarration ({ narration ("Fine text.") }, settings, root, nullptr, error));
    EXPECT_TRUE (error.startsWith ("Unsupported TTS format")) << error;
    EXPECT_EQ (programs.runsOf ("edge-tts"), 0);
    EXPECT_EQ (programs.runsOf ("ffmpeg"), 0);
}

TEST (NarrationPreparationTest, ASetCancelFlagEndsTheWalkBeforeAnyWork)
{
    FakePrograms programs;
    programs.edgeTtsWorks();
    std::atomic<bool> cancel { true };
    juce::String error;
    // With the flag already set the walk returns true, not failure, and runs nothing; cancelling
    // is not reported as an error.
    EXPECT_TRUE (prepareNarration ({ narration ("One.") }, {}, freshCacheRoot(), &cancel, error));
    EXPECT_EQ (programs.runsOf ("edge-tts"), 0);
}

//==============================================================================
TEST (NarrationPreparationTest, SpeechEndpointAnswerBecomesTheCacheFile)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.start());
    server.setScript ({ audioAnswer() });

    const auto root = freshCacheRoot();
    auto settings = speechEndpointSettings (server);
    // A model name beyond the default still gets instructions in the body, unlike tts-1 in the
    // test after next.
    settings.model = "gpt-4o-mini-tts-2025";
    const auto file = getTtsCacheFile (root, "Spoken text.", settings);

    juce::String error;
    ASSERT_TRUE (generateTtsAudio ("Spoken text.", settings, file, error)) << error;
    EXPECT_EQ (file.loadFileAsString(), "ID3-FAKE-SPEECH");

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].target, "/v1/audio/speech");
    EXPECT_TRUE (requests[0].header ("content-type").contains ("application/json"));
    const auto body = juce::JSON::parse (requests[0].body);
    ASSERT_TRUE (body.isObject()) << requests[0].body;
    EXPECT_EQ (body.getProperty ("model", {}).toString(), "gpt-4o-mini-tts-2025");
    EXPECT_EQ (body.getProperty ("input", {}).toString(), "Spoken text.");
    EXPECT_EQ (body.getProperty ("voice", {}).toString(), "en-GB-SoniaNeural");
    // response_format comes from the settings' format.
    EXPECT_EQ (body.getProperty ("response_format", {}).toString(), "mp3");
    EXPECT_TRUE (body.getDynamicObject()->hasProperty ("instructions"));
}

TEST (NarrationPreparationTest, ControlCharactersInTheInstructionsStayStrictJson)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.start());
    server.setScript ({ audioAnswer() });

    auto settings = speechEndpointSettings (server);
    settings.model = "gpt-4o-mini-tts";
    // BEL, ESC and VT are control characters, which strict JSON allows only as escapes inside a
    // string; the body is read by a separate reader to check the exact instructions survive.
    settings.instructions = "Calm\a, then \x1b bright\x0b.";
    const auto root = freshCacheRoot();
    juce::String error;
    ASSERT_TRUE (generateTtsAudio ("Text.", settings, getTtsCacheFile (root, "Text.", settings), error)) << error;
    EXPECT_EQ (nuvel::test::findJsonStringIndependently (server.getRequest (0).body, settings.instructions), "found");
}

TEST (NarrationPreparationTest, OtherModelsGetNoInstructions)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.start());
    server.setScript ({ audioAnswer() });

    auto settings = speechEndpointSettings (server);
    settings.model = "tts-1";
    const auto root = freshCacheRoot();
    juce::String error;
    ASSERT_TRUE (generateTtsAudio ("Text.", settings, getTtsCacheFile (root, "Text.", settings), error)) << error;
    const auto body = juce::JSON::parse (server.getRequest (0).body);
    ASSERT_TRUE (body.isObject()) << server.getRequestCount() << " requests";
    EXPECT_FALSE (body.getDynamicObject()->hasProperty ("instructions"));
}

TEST (NarrationPreparationTest, FailedSpeechAnswersLeaveNoCacheFile)
{
    struct Case
    {
        LoopbackHttpServer::Response response;
        const char* expectedError;
    };

    // A JSON answer fails even with status 200, and its message then carries no HTTP code.
    auto jsonError = LoopbackHttpServer::Response::json (R"({"error": {"message": "bad"}})", 200);
    auto empty = audioAnswer();
    // An audio answer with status 200 but an empty body is its own failure, no audio.
    empty.body = {};

    const Case cases[] = {
        { audioAnswer (500), "OpenAI TTS returned an error response (HTTP 500)" },
        { audioAnswer (401), "OpenAI TTS returned an error response (HTTP 401)" },
        { audioAnswer (404), "OpenAI TTS returned an error response (HTTP 404)" },
        { jsonError, "OpenAI TTS returned an error response" },
        { empty, "OpenAI TTS returned no audio" },
    };

    for (const auto& c : cases)
    {
        LoopbackHttpServer server;
        ASSERT_TRUE (server.start());
        server.setScript ({ c.response });

        const auto root = freshCacheRoot();
        const auto settings = speechEndpointSettings (server);
        const auto file = getTtsCacheFile (root, "Text.", settings);
        juce::String error;
        EXPECT_FALSE (generateTtsAudio ("Text.", settings, file, error));
        // An exact match, so nothing may follow the expected message.
        EXPECT_EQ (error, juce::String (c.expectedError));
        EXPECT_FALSE (file.exists()) << c.expectedError;
        EXPECT_TRUE (! file.getParentDirectory().isDirectory()
                     || file.getParentDirectory().findChildFiles (juce::File::findFiles, false).isEmpty())
            << c.expectedError;
    }
}

TEST (NarrationPreparationTest, NoKeyIsEverSentToAPlainHttpAddress)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.start());
    server.setScript ({ audioAnswer() });
    const auto root = freshCacheRoot();

    // A key in the script: refused before anything is sent.
    auto settings = speechEndpointSettings (server);
    // A key given in the script with a plain http address is refused before any request; the error
    // names https and does not echo the key.
    settings.key = "sk-script-secret";
    juce::String error;
    EXPECT_FALSE (generateTtsAudio ("Text.", settings, getTtsCacheFile (root, "Text.", settings), error));
    EXPECT_FALSE (error.contains ("sk-script-secret"));
    EXPECT_TRUE (error.contains ("https")) << error;
    EXPECT_EQ (server.getRequestCount(), 0u);

    // The user's own key from the environment goes only to the default address: another
    // address gets a request without any key.
    ::setenv ("OPENAI_API_KEY", "sk-user-secret", 1);
    settings.key = {};
    ASSERT_TRUE (generateTtsAudio ("Text.", settings, getTtsCacheFile (root, "Text.", settings), error)) << error;
    ASSERT_EQ (server.getRequestCount(), 1u);
    const auto request = server.getRequest (0);
    EXPECT_TRUE (request.header ("authorization").isEmpty());
    EXPECT_FALSE (request.body.contains ("sk-user-secret"));
    ::unsetenv ("OPENAI_API_KEY");
}

TEST (NarrationPreparationTest, TheDefaultAddressNeedsAKey)
{
    ::unsetenv ("OPENAI_API_KEY");
    // Default provider and address with no key in the settings or the environment fail with this
    // exact message.
    TtsSettings settings;
    settings.provider = "openai";
    juce::String error;
    EXPECT_FALSE (generateTtsAudio ("Text.", settings, getTtsCacheFile (freshCacheRoot(), "Text.", settings), error));
    EXPECT_EQ (error, "No OpenAI API key supplied in JSON openai.key or OPENAI_API_KEY");
}

//==============================================================================
TEST (NarrationPreparationTest, ProgramsAreFoundOnAbsoluteSearchPathEntriesThenInFallbacks)
{
    // a holds a tool without the execute bit, while b and fallback hold executable ones.
    const auto root = freshCacheRoot();
    const auto a = root.getChildFile ("a");
    const auto b = root.getChildFile ("b");
    const auto fallback = root.getChildFile ("fallback");
    nuvel::test::writeFakeProgram (b, "tool", "exit 0");
    nuvel::test::writeFakeProgram (fallback, "tool", "exit 0");
    a.createDirectory();
    a.getChildFile ("tool").replaceWithText ("not executable");

    struct Case
    {
        juce::String searchPath;
        juce::Array<juce::File> fallbacks;
        juce::String expected;
    };

    // a comes first on the path but is not executable, so b wins; surrounding spaces are trimmed;
    // a quoted entry is not accepted, nor are relative, dot or empty entries, so the fallback
    // answers; an empty path with no fallbacks, or only the non-executable tool, gives "".
    const Case cases[] = {
        { a.getFullPathName() + ":" + b.getFullPathName(), {}, b.getChildFile ("tool").getFullPathName() },
        { " " + b.getFullPathName() + " ", {}, b.getChildFile ("tool").getFullPathName() },
        { "\"" + b.getFullPathName() + "\"", { fallback }, fallback.getChildFile ("tool").getFullPathName() },
        { "relative/b:.:", { fallback }, fallback.getChildFile ("tool").getFullPathName() },
        { "", {}, "" },
        { a.getFullPathName(), { a }, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (findProgram ("tool", c.searchPath, c.fallbacks), c.expected) << c.searchPath;
}

TEST (NarrationPreparationTest, EdgeTtsIsFoundInThePipxEnvironmentsOfTheHomeFolder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto bin = home.getChildFile (".local/pipx/venvs/edge-tts/bin");
    nuvel::test::writeFakeProgram (bin, "edge-tts", "exit 0");
    ::setenv ("PATH", "/nonexistent", 1);
    EXPECT_EQ (findEdgeTtsExecutable(), bin.getChildFile ("edge-tts").getFullPathName());
}
