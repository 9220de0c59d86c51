/*
 * Produces the narration audio that demo scripts speak and caches it on disk under a name derived
 * from the text and the speech settings. prepareNarration walks the actions, nested ones included,
 * and for each "tts" action whose cache file is missing calls generateTtsAudio, which gets raw mp3
 * speech either from the edge-tts program or by an HTTP POST through libcurl. finishCacheFile then
 * turns that raw file into the cache file through convertTtsAudio, which runs ffmpeg for every
 * format but mp3. Child programs run through runProgram, and every outside step shares the same
 * cancel flag and per-step time-out. Program lookup searches the absolute PATH entries first, then
 * fixed fallback folders.
 */
#include "demo/NarrationPreparation.h"

#include "engine/network/AiHttpExchange.h"
#include "engine/system/JsonWriter.h"
#include "engine/system/AsciiText.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, handed unchanged to each spawned child.
extern char** environ;

namespace tovrin::demo
{
namespace
{
// Lower-case names; isSupportedTtsFormat compares them ignoring case.
constexpr const char* supportedFormats[] = { "ogg", "mp3", "flac", "wav", "opus" };

/** Speech answers larger than this are refused rather than held in memory. */
constexpr size_t maxSpeechAnswerBytes = 64 * 1024 * 1024;

// A null pointer means the caller gave no cancel flag, so nothing is ever cancelled.
bool isCancelled (const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load();
}

//==============================================================================
/** How a child program ended. */
struct ProgramResult
{
    // notStarted covers both an empty argument list and a failed spawn; only finished carries a
    // meaningful exit code.
    enum class Outcome
    {
        notStarted,
        finished,
        timedOut,
        cancelled
    };

    Outcome outcome = Outcome::notStarted;
    int exitCode = -1;
    int startError = 0; ///< errno of a failed start
};

/** Runs a program with exactly these arguments (empty ones included), its output thrown
    away, and waits for it; a program that outlives the time-out or a cancel is killed.
*/
ProgramResult runProgram (const juce::StringArray& arguments, const std::atomic<bool>* cancel, int timeoutMs)
{
    // With an empty argument list the result stays notStarted with startError 0, so
    // describeStartError adds nothing to the message.
    ProgramResult result;

    if (arguments.isEmpty())
        return result;

    // The strings in storage must outlive the spawn because argv points into their buffers; argv
    // ends with the null entry posix_spawn requires.
    std::vector<std::string> storage;
    for (const auto& a : arguments)
        storage.push_back (a.toStdString());

    std::vector<char*> argv;
    for (auto& a : storage)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // All three standard streams go to /dev/null, so the child neither waits on input nor writes
    // into the editor's streams.
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a full path, which is what findProgram
    // returns.
    const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (spawned != 0)
    {
        result.startError = spawned;
        return result;
    }

    // Deadline in milliseconds on the high-resolution counter; time spent polling counts toward
    // it.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child still runs, so the loop can check cancel
        // and the deadline between polls.
        const auto waited = ::waitpid (pid, &status, WNOHANG);

        if (waited == pid)
        {
            result.outcome = ProgramResult::Outcome::finished;
            // A child ended by a signal reports 128 plus the signal number, e.g. SIGKILL (9) gives
            // 137; either way a non-zero code counts as failure to the callers.
            result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            return result;
        }

        // A waitpid error other than an interrupted call ends the wait as finished with exitCode
        // still -1, which the callers treat as a failed run.
        if (waited < 0 && errno != EINTR)
        {
            result.outcome = ProgramResult::Outcome::finished;
            return result;
        }

        const bool cancelled = isCancelled (cancel);

        // The blocking waitpid after the kill reaps the child so it does not linger as a zombie.
        if (cancelled || juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            result.outcome = cancelled ? ProgramResult::Outcome::cancelled : ProgramResult::Outcome::timedOut;
            return result;
        }

        // Polling every 10 ms bounds how late a cancel or the deadline is noticed.
        juce::Thread::sleep (10);
    }
}

// Callers handle notStarted before calling this, so the exit-code branch only sees finished runs.
juce::String describeEnd (const ProgramResult& result)
{
    if (result.outcome == ProgramResult::Outcome::timedOut)
        return " (timed out)";

    if (result.outcome == ProgramResult::Outcome::cancelled)
        return " (cancelled)";

    return " (exit code " + juce::String (result.exitCode) + ")";
}

juce::String describeStartError (const ProgramResult& result)
{
    return result.startError != 0 ? " (" + juce::String (std::strerror (result.startError)) + ")" : juce::String();
}

bool isNonEmptyFile (const juce::File& file)
{
    return file.existsAsFile() && file.getSize() > 0;
}

// For cache file "abc.ogg" this gives "abc.raw.mp3"; for "abc.mp3" the raw name still differs from
// the cache name.
juce::File getRawFile (const juce::File& cacheFile)
{
    return cacheFile.getSiblingFile (cacheFile.getFileNameWithoutExtension() + ".raw.mp3");
}

// "abc.ogg" gives "abc.ogg.partial", next to the cache file so the final move stays within one
// folder.
juce::File getPartialFile (const juce::File& cacheFile)
{
    return cacheFile.getSiblingFile (cacheFile.getFileName() + ".partial");
}

/** Converts the raw speech into a partial file and moves that over the cache file, so a
    finished file is always whole, also with several processes at work.
*/
bool finishCacheFile (const juce::File& raw, const TtsSettings& settings, const juce::File& cacheFile, juce::String& error,
                      const std::atomic<bool>* cancel, int timeoutMs)
{
    const auto partial = getPartialFile (cacheFile);
    // Clears a leftover partial file from an earlier failed or interrupted attempt.
    partial.deleteFile();

    if (! convertTtsAudio (raw, settings.format, partial, error, cancel, timeoutMs))
    {
        if (error.isEmpty())
            error = "Could not write TTS cache file";

        // When the format is mp3 the converter has already moved raw to partial, so this delete
        // only matters after a real conversion.
        raw.deleteFile();
        partial.deleteFile();
        return false;
    }

    raw.deleteFile();

    if (! partial.moveFileTo (cacheFile))
    {
        partial.deleteFile();
        error = "Could not write TTS cache file";
        return false;
    }

    return true;
}

//==============================================================================
bool generateWithEdgeTts (const juce::String& text, const TtsSettings& settings, const juce::File& cacheFile, juce::String& error,
                          const std::atomic<bool>* cancel, int timeoutMs)
{
    // Checked before any files are touched, so a missing program leaves the cache folder
    // unchanged.
    const auto exe = findEdgeTtsExecutable();

    if (exe.isEmpty())
    {
        error = "edge-tts not found on this machine - install with: pipx install edge-tts";
        return false;
    }

    const auto raw = getRawFile (cacheFile);

    // createDirectory also succeeds when the folder already exists; it fails only when the tts
    // folder cannot be made.
    if (! cacheFile.getParentDirectory().createDirectory())
    {
        error = "Could not write TTS cache file";
        return false;
    }

    // Removes any stale raw file so the size check below only sees what this run wrote.
    raw.deleteFile();

    // The text is joined to its option so that no text, even one starting with "-", can be
    // read as an option of its own.
    const juce::StringArray arguments { exe,
                                        "--text=" + text,
                                        "--voice",
                                        settings.voice,
                                        "--rate=" + settings.rate,
                                        "--pitch=" + settings.pitch,
                                        "--volume=" + settings.volume,
                                        "--write-media",
                                        raw.getFullPathName() };

    const auto run = runProgram (arguments, cancel, timeoutMs);

    if (run.outcome == ProgramResult::Outcome::notStarted)
    {
        error = "Could not launch edge-tts" + describeStartError (run);
        return false;
    }

    // Success needs all three: a normal finish, exit code 0 and a non-empty raw file; anything
    // else falls through to the error below.
    if (run.outcome == ProgramResult::Outcome::finished && run.exitCode == 0 && isNonEmptyFile (raw))
        return finishCacheFile (raw, settings, cacheFile, error, cancel, timeoutMs);

    // Covers a time-out, a cancel, a non-zero exit or an empty result; the raw file is removed in
    // every one of these cases.
    error = "edge-tts produced no audio" + describeEnd (run);
    raw.deleteFile();
    return false;
}

//==============================================================================
bool isHttpsAddress (const juce::String& address)
{
    return AsciiText::startsWithIgnoreCase (address.trim(), "https://");
}

/** The key a speech request carries. The user's own key from the environment only ever goes
    to the default endpoint: a shared script must not be able to send it anywhere else.
*/
juce::String resolveSpeechKey (const TtsSettings& settings)
{
    if (settings.key.isNotEmpty())
        return settings.key;

    // Exact comparison after trimming: an address differing in case or by a trailing slash gets no
    // key from the environment.
    if (settings.api.trim() == defaultSpeechApi)
        return juce::SystemStats::getEnvironmentVariable ("OPENAI_API_KEY", {});

    return {};
}

juce::String buildSpeechRequestBody (const juce::String& text, const TtsSettings& settings)
{
    // The DynamicObject is reference-counted and owned by the var built from it below.
    auto* body = new juce::DynamicObject();
    body->setProperty ("model", settings.model);
    body->setProperty ("input", text);
    body->setProperty ("voice", settings.voice);
    // The answer is always requested as mp3, which is why the raw file carries the .raw.mp3 name.
    body->setProperty ("response_format", "mp3");

    // Only models whose name starts with this prefix are sent the instructions field.
    if (settings.model.startsWith ("gpt-4o-mini-tts"))
        body->setProperty ("instructions", settings.instructions);

    return JsonWriter::toString (juce::var (body), true);
}

//==============================================================================
/** What one speech request brought back. */
struct SpeechAnswer
{
    // False also when the transfer was cut short by the size limit, a cancel or a time-out.
    bool completed = false; ///< the transfer ran to its end
    int status = 0;
    juce::String contentType;
    juce::MemoryBlock audio;
    bool tooLarge = false;
    // Read by reportSpeechProgress, so libcurl can abort while the request runs.
    const std::atomic<bool>* cancel = nullptr;
};

size_t receiveAudio (char* data, size_t size, size_t count, void* user)
{
    auto& answer = *static_cast<SpeechAnswer*> (user);
    const auto bytes = size * count;

    // Refuses the whole chunk once the total would pass 64 MiB; returning fewer bytes than given
    // makes libcurl abort the transfer.
    if (answer.audio.getSize() + bytes > maxSpeechAnswerBytes)
    {
        answer.tooLarge = true;
        return 0;
    }

    answer.audio.append (data, bytes);
    return bytes;
}

size_t receiveHeader (char* data, size_t size, size_t count, void* user)
{
    auto& answer = *static_cast<SpeechAnswer*> (user);
    // libcurl calls this once per header line, with its line ending included, hence the trim.
    const auto line = juce::String::fromUTF8 (data, (int) (size * count)).trim();

    // A new status line (after a redirect or an interim answer) starts the headers afresh.
    if (AsciiText::startsWithIgnoreCase (line, "HTTP/"))
        answer.contentType.clear();
    else if (AsciiText::equalsIgnoreCase (line.upToFirstOccurrenceOf (":", false, false).trim(), "Content-Type"))
        answer.contentType = line.fromFirstOccurrenceOf (":", false, false).trim();

    // Every byte is accepted; returning less would make libcurl abort the transfer.
    return size * count;
}

int reportSpeechProgress (void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A non-zero return aborts the transfer, which curl_easy_perform then reports as a failure.
    return isCancelled (static_cast<SpeechAnswer*> (user)->cancel) ? 1 : 0;
}

/** One POST through libcurl: binary body, status, content type, a time-out that also ends a
    stalled answer, and no redirects when it carries a key.
*/
SpeechAnswer postSpeechRequest (const juce::String& address, const juce::String& body, const juce::StringArray& headerLines,
                                bool carriesKey, const std::atomic<bool>* cancel, int timeoutMs)
{
    tovrin::network::initialiseCurlOnce();

    SpeechAnswer answer;
    answer.cancel = cancel;

    auto* curl = curl_easy_init();

    // Without a handle the answer stays incomplete with status 0, which the caller reports as a
    // request that could not be opened.
    if (curl == nullptr)
        return answer;

    curl_slist* headers = nullptr;

    for (const auto& line : headerLines)
        headers = curl_slist_append (headers, line.toRawUTF8());

    const std::string url = address.toStdString();
    // libcurl does not copy POSTFIELDS, so payload must stay alive until curl_easy_perform
    // returns, as it does here.
    const std::string payload = body.toStdString();
    // Whole seconds rounded up, at least one: 30000 ms gives 30, 1500 ms gives 2, and 0 ms gives
    // 1.
    const long stallSeconds = ((long) juce::jmax (1, timeoutMs) + 999) / 1000;

    curl_easy_setopt (curl, CURLOPT_URL, url.c_str());
    // Limits the transfer to http and https, also for any redirect that is followed.
    curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs, which matters when this runs off the
    // main thread.
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, (long) juce::jmax (1, timeoutMs));
    // A transfer slower than 1 byte per second for stallSeconds is aborted, which ends a stalled
    // answer.
    curl_easy_setopt (curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt (curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    // A keyed request follows no redirect, so the key never reaches another host.
    curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, carriesKey ? 0L : 1L);
    // Caps the redirect chain for unkeyed requests; it has no effect when redirects are off.
    curl_easy_setopt (curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt (curl, CURLOPT_POST, 1L);
    curl_easy_setopt (curl, CURLOPT_POSTFIELDS, payload.data());
    curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) payload.size());
    curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, receiveAudio);
    curl_easy_setopt (curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt (curl, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt (curl, CURLOPT_HEADERDATA, &answer);
    curl_easy_setopt (curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (curl, CURLOPT_XFERINFOFUNCTION, reportSpeechProgress);
    curl_easy_setopt (curl, CURLOPT_XFERINFODATA, &answer);

    const auto outcome = curl_easy_perform (curl);
    long status = 0;
    // The code of the last answer received; it stays 0 when no answer arrived.
    curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
    answer.status = (int) status;
    answer.completed = outcome == CURLE_OK;

    curl_easy_cleanup (curl);
    curl_slist_free_all (headers);
    return answer;
}

bool generateWithSpeechEndpoint (const juce::String& text, const TtsSettings& settings, const juce::File& cacheFile, juce::String& error,
                                 const std::atomic<bool>* cancel, int timeoutMs)
{
    const auto key = resolveSpeechKey (settings);
    const auto address = settings.api.trim();

    // The default endpoint needs a key; another endpoint may be reached without one.
    if (key.isEmpty() && address == defaultSpeechApi)
    {
        error = "No OpenAI API key supplied in JSON openai.key or OPENAI_API_KEY";
        return false;
    }

    // A key is never sent over plain http, whether it came from the script or the environment.
    if (key.isNotEmpty() && ! isHttpsAddress (address))
    {
        error = "OpenAI TTS sends an API key only to an https address";
        return false;
    }

    if (! isHttpsAddress (address) && ! AsciiText::startsWithIgnoreCase (address, "http://"))
    {
        error = "OpenAI TTS request could not be opened";
        return false;
    }

    juce::StringArray headers;

    if (key.isNotEmpty())
        headers.add ("Authorization: Bearer " + key);

    headers.add ("Content-Type: application/json");

    auto answer = postSpeechRequest (address, buildSpeechRequestBody (text, settings), headers, key.isNotEmpty(), cancel, timeoutMs);

    // Checked first, so a cancel that aborted the transfer is reported as a cancel rather than as
    // a failed request.
    if (isCancelled (cancel))
    {
        error = "OpenAI TTS request was cancelled";
        return false;
    }

    if (answer.tooLarge)
    {
        error = "OpenAI TTS answer is too large";
        return false;
    }

    if (! answer.completed || answer.status == 0)
    {
        error = "OpenAI TTS request could not be opened";
        return false;
    }

    if (answer.status < 200 || answer.status > 299)
    {
        error = "OpenAI TTS returned an error response (HTTP " + juce::String (answer.status) + ")";
        return false;
    }

    if (answer.audio.isEmpty())
    {
        error = "OpenAI TTS returned no audio";
        return false;
    }

    // A JSON body is treated as an error message even when the status is 2xx.
    if (AsciiText::containsIgnoreCase (answer.contentType, "application/json"))
    {
        error = "OpenAI TTS returned an error response";
        return false;
    }

    const auto raw = getRawFile (cacheFile);

    // The answer is written as the raw mp3 file and then goes through the same conversion path as
    // edge-tts output.
    if (! cacheFile.getParentDirectory().createDirectory() || ! raw.replaceWithData (answer.audio.getData(), answer.audio.getSize()))
    {
        raw.deleteFile();
        error = "Could not write TTS cache file";
        return false;
    }

    return finishCacheFile (raw, settings, cacheFile, error, cancel, timeoutMs);
}

//==============================================================================
bool prepareActions (const juce::Array<DemoAction>& actions, const TtsSettings& settings, const juce::File& folder,
                     const std::atomic<bool>* cancel, juce::String& error, int timeoutMs)
{
    for (const auto& action : actions)
    {
        // A cancel ends the walk with true, so a cancelled preparation is not reported as a
        // failure.
        if (isCancelled (cancel))
            return true;

        if (action.type == "tts")
        {
            const auto actionSettings = getActionTtsSettings (settings, action);
            const auto file = getTtsCacheFile (folder, action.text, actionSettings);

            // Any existing cache file is reused as it is; only missing files are generated.
            if (! file.existsAsFile() && ! generateTtsAudio (action.text, actionSettings, file, error, cancel, timeoutMs))
                return isCancelled (cancel);
        }

        if (! action.actions.isEmpty())
        {
            juce::Array<DemoAction> nested;

            // Nested actions are held as raw values and parsed here with parseDemoAction before
            // recursing with the same settings.
            for (const auto& value : action.actions)
                nested.add (parseDemoAction (value));

            // A cancelled nested walk returns true; the outer loop then sees the flag at its next
            // action and stops too.
            if (! prepareActions (nested, settings, folder, cancel, error, timeoutMs))
                return false;
        }
    }

    return true;
}
} // namespace

//==============================================================================
TtsSettings readTtsSettings (const juce::var& openai)
{
    TtsSettings settings;

    if (! isJsonObject (openai))
        return settings;

    auto* object = openai.getDynamicObject();

    // Only keys present in the block replace a field, so any missing key keeps its default.
    const auto read = [object] (const char* name, juce::String& field) {
        if (object->hasProperty (name))
            field = object->getProperty (name).toString();
    };

    read ("provider", settings.provider);
    read ("api", settings.api);

    // The key is read apart from the others: a present key whose value is void or undefined leaves
    // the field empty.
    const auto key = object->getProperty ("key");

    if (! key.isVoid() && ! key.isUndefined())
        settings.key = key.toString();

    read ("model", settings.model);
    read ("voice", settings.voice);
    read ("rate", settings.rate);
    read ("pitch", settings.pitch);
    read ("volume", settings.volume);
    read ("format", settings.format);
    read ("language", settings.language);
    read ("instructions", settings.instructions);
    return settings;
}

TtsSettings getActionTtsSettings (const TtsSettings& scriptSettings, const DemoAction& action)
{
    auto settings = scriptSettings;

    if (action.voice.isNotEmpty())
        settings.voice = action.voice;

    if (action.instructions.isNotEmpty())
        settings.instructions = action.instructions;

    return settings;
}

bool isSupportedTtsFormat (const juce::String& format)
{
    // Case-insensitive, so "OGG" is accepted.
    for (const auto* supported : supportedFormats)
        if (AsciiText::equalsIgnoreCase (format, supported))
            return true;

    return false;
}

juce::uint64 hashTtsCacheKey (const juce::String& keyText)
{
    juce::uint64 hash = 0;

    // Multiplies by 101 and adds each character code, wrapping modulo 2^64: "ab" gives 97 * 101 +
    // 98 = 9895.
    for (auto p = keyText.getCharPointer(); ! p.isEmpty();)
        hash = hash * 101u + (juce::uint64) p.getAndAdvance();

    return hash;
}

juce::File getTtsCacheFile (const juce::File& folder, const juce::String& text, const TtsSettings& settings)
{
    if (! isSupportedTtsFormat (settings.format))
        return {};

    // The endpoint address and the key are left out, so changing either reuses the same cached
    // files; any other setting changes the name.
    const juce::StringArray parts { text,           settings.provider, settings.model,    settings.voice,
                                    settings.rate,  settings.pitch,    settings.volume,   settings.format,
                                    settings.language, settings.instructions };

    // Lower-case hex digits of the hash, e.g. 9895 gives "26a7".
    const auto name = juce::String::toHexString ((juce::int64) hashTtsCacheKey (parts.joinIntoString ("\n")));
    // The format enters the hash as written but the extension is lower-cased, so "OGG" and "ogg"
    // give different names with the same extension.
    return folder.getChildFile ("tts").getChildFile (name + "." + AsciiText::toLowerCase (settings.format));
}

bool prepareNarration (const juce::Array<DemoAction>& actions, const TtsSettings& settings, const juce::File& folder,
                       const std::atomic<bool>* cancel, juce::String& error, int stepTimeoutMs)
{
    return prepareActions (actions, settings, folder, cancel, error, stepTimeoutMs);
}

bool generateTtsAudio (const juce::String& text, const TtsSettings& settings, const juce::File& cacheFile, juce::String& error,
                       const std::atomic<bool>* cancel, int stepTimeoutMs)
{
    // Length counts characters, not bytes; both empty text and text over maxNarrationCharacters
    // are refused.
    if (text.isEmpty() || text.length() > maxNarrationCharacters)
    {
        error = "TTS text must contain 1..4096 characters";
        return false;
    }

    // Also rejects the empty File that getTtsCacheFile returns for an unsupported format.
    if (! isSupportedTtsFormat (settings.format) || cacheFile == juce::File())
    {
        error = "Unsupported TTS format \"" + settings.format + "\" (use ogg, mp3, flac, wav or opus)";
        return false;
    }

    // Any other provider value, empty included, goes to the speech endpoint.
    if (AsciiText::equalsIgnoreCase (settings.provider, "edge"))
        return generateWithEdgeTts (text, settings, cacheFile, error, cancel, stepTimeoutMs);

    return generateWithSpeechEndpoint (text, settings, cacheFile, error, cancel, stepTimeoutMs);
}

bool convertTtsAudio (const juce::File& input, const juce::String& format, const juce::File& output, juce::String& error,
                      const std::atomic<bool>* cancel, int stepTimeoutMs)
{
    // mp3 input is moved without conversion or fade, and no ffmpeg lookup is made.
    if (AsciiText::equalsIgnoreCase (format, "mp3"))
        return input.moveFileTo (output);

    return convertTtsAudioWith (findFfmpegExecutable(), input, format, output, error, cancel, stepTimeoutMs);
}

bool convertTtsAudioWith (const juce::String& ffmpegPath, const juce::File& input, const juce::String& format, const juce::File& output,
                          juce::String& error, const std::atomic<bool>* cancel, int stepTimeoutMs)
{
    if (! isSupportedTtsFormat (format))
    {
        error = "Unsupported TTS format \"" + format + "\" (use ogg, mp3, flac, wav or opus)";
        return false;
    }

    // Repeated here because this function can also be called on its own with a given ffmpeg path.
    if (AsciiText::equalsIgnoreCase (format, "mp3"))
        return input.moveFileTo (output);

    if (ffmpegPath.isEmpty())
    {
        error = "ffmpeg not found on this machine (needed to convert TTS audio to " + format + ") - install with: apt install ffmpeg";
        return false;
    }

    // "-y" lets ffmpeg overwrite an existing output file; "-loglevel error" keeps it from printing
    // anything but errors.
    juce::StringArray arguments { ffmpegPath, "-y", "-loglevel", "error", "-i", input.getFullPathName() };

    // ogg is encoded with Vorbis at quality 4 and flac with the flac encoder; for wav and opus
    // ffmpeg chooses the codec from the output format.
    if (AsciiText::equalsIgnoreCase (format, "ogg"))
        arguments.addArray ({ "-c:a", "libvorbis", "-qscale:a", "4" });
    else if (AsciiText::equalsIgnoreCase (format, "flac"))
        arguments.addArray ({ "-c:a", "flac" });

    // Fades in 25 ms, reverses, fades in again and reverses back, which gives a 25 ms fade at both
    // the start and the end.
    arguments.addArray ({ "-af", "afade=t=in:d=0.025,areverse,afade=t=in:d=0.025,areverse" });
    arguments.addArray ({ "-f", AsciiText::equalsIgnoreCase (format, "ogg") ? juce::String ("ogg") : AsciiText::toLowerCase (format) });
    arguments.add (output.getFullPathName());

    const auto run = runProgram (arguments, cancel, stepTimeoutMs);

    if (run.outcome == ProgramResult::Outcome::notStarted)
    {
        error = "Could not launch ffmpeg to convert TTS audio" + describeStartError (run);
        return false;
    }

    // Same rule as for edge-tts: normal finish, exit code 0 and a non-empty output file.
    if (run.outcome == ProgramResult::Outcome::finished && run.exitCode == 0 && isNonEmptyFile (output))
        return true;

    error = "ffmpeg TTS audio conversion failed" + describeEnd (run);
    output.deleteFile();
    return false;
}

//==============================================================================
juce::String findProgram (const juce::String& name, const juce::String& searchPath, const juce::Array<juce::File>& fallbackFolders)
{
    // A candidate must be a regular file the current user may execute.
    const auto isProgram = [] (const juce::File& file) {
        return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
    };

    juce::StringArray parts;
    // Tokens are split at ":", with double quotes keeping a quoted section together; e.g.
    // "/usr/bin::bin:/opt/x" leaves "/usr/bin" and "/opt/x" after the checks below.
    parts.addTokens (searchPath, ":", "\"");

    for (auto part : parts)
    {
        part = part.trim();

        // Relative entries would make the program depend on the working folder.
        if (part.isEmpty() || ! juce::File::isAbsolutePath (part))
            continue;

        const auto candidate = juce::File (part).getChildFile (name);

        if (isProgram (candidate))
            return candidate.getFullPathName();
    }

    for (const auto& folder : fallbackFolders)
    {
        const auto candidate = folder.getChildFile (name);

        if (isProgram (candidate))
            return candidate.getFullPathName();
    }

    return {};
}

juce::String findEdgeTtsExecutable()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Fallbacks are searched in order: ~/.local/bin first, then the bin folder of each pipx
    // environment in sorted name order.
    juce::Array<juce::File> fallbacks { home.getChildFile (".local/bin") };

    auto environments = home.getChildFile (".local/pipx/venvs").findChildFiles (juce::File::findDirectories, false);
    environments.sort();

    for (const auto& environment : environments)
        fallbacks.add (environment.getChildFile ("bin"));

    return findProgram ("edge-tts", juce::SystemStats::getEnvironmentVariable ("PATH", {}), fallbacks);
}

juce::String findFfmpegExecutable()
{
    // PATH entries are tried before the two fixed folders, and /usr/bin before /usr/local/bin.
    return findProgram ("ffmpeg", juce::SystemStats::getEnvironmentVariable ("PATH", {}),
                        { juce::File ("/usr/bin"), juce::File ("/usr/local/bin") });
}

} // namespace tovrin::demo
