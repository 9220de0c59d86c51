/*
 * Writes AI and network diagnostics: an event log that is appended to under a lock, and
 * last-exchange files that are replaced through a temporary file. Before anything is written,
 * request texts are cut to the part from the anchor phrase on, and credentials are redacted.
 * Header lines lose Authorization, x-api-key and api-key values, and any text loses "?key=" and
 * "&key=" values, line by line after splitLines. The folder is asked of the provider on every
 * write. isQuiet and isVerbose, both derived from the debug switch and level, decide which writes
 * happen, and every failure is dropped silently.
 */
#include "engine/network/NetworkLog.h"

#include "engine/system/AppConfig.h"
#include "engine/system/LineEnds.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/AsciiText.h"

namespace
{
// Buffer size of the stream that writes the last-exchange files.
constexpr size_t writeBufferBytes = 65536;

/** Splits at CR LF, LF or CR; a final line break gives a last empty line, so joining the
    lines with LF restores it.
*/
juce::StringArray splitLines (const juce::String& text)
{
    juce::StringArray lines;
    auto p = text.getCharPointer();
    auto lineStart = p;

    // Traced on "a\r\nb\rc\n", this gives "a", "b", "c" and "". CR LF counts as one break, while
    // LF followed by CR counts as two.
    for (;;)
    {
        const auto c = *p;

        if (c == 0)
        {
            // The end of the text always adds the current line, so "" gives one empty line.
            lines.add (juce::String (lineStart, p));
            break;
        }

        if (c == '\r' || c == '\n')
        {
            lines.add (juce::String (lineStart, p));
            ++p;

            if (c == '\r' && *p == '\n')
                ++p;

            lineStart = p;
            continue;
        }

        ++p;
    }

    return lines;
}

// Only the first occurrence of the marker is redacted, and the value runs to the next '&' or the
// line end. "x?key=abc&y=1" becomes "x?key=[REDACTED]&y=1".
juce::String redactParameter (const juce::String& line, const juce::String& marker)
{
    const auto at = line.indexOf (marker);

    if (at < 0)
        return line;

    const auto valueStart = at + marker.length();
    const auto valueEnd = line.indexOfChar (valueStart, '&');

    return line.substring (0, valueStart) + "[REDACTED]" + (valueEnd < 0 ? juce::String() : line.substring (valueEnd));
}

juce::String redactLineParameters (const juce::String& line)
{
    // Covers the key whether it is the first address parameter or a later one; each marker is
    // handled once per line.
    return redactParameter (redactParameter (line, "?key="), "&key=");
}

/** The framework's description of the pairs ("name = value, " for each pair), which it builds
    with one string append per part: a reply with thousands of headers made that quadratic.
*/
juce::String describeHeaders (const juce::StringPairArray& headers)
{
    // Builds the text in one growing buffer. The result ends with ", ", so {A:1, B:2} gives "A =
    // 1, B = 2, ", and no pairs give empty text.
    juce::MemoryOutputStream text;
    const auto& names = headers.getAllKeys();
    const auto& values = headers.getAllValues();

    for (int i = 0; i < names.size(); ++i)
        text << names[i] << " = " << values[i] << ", ";

    return text.toUTF8();
}

juce::String redactHeaderLine (const juce::String& line)
{
    const auto colon = line.indexOfChar (':');

    // A line without a colon, or one starting with it, is not treated as a header and only loses
    // its key parameters.
    if (colon > 0)
    {
        const auto name = line.substring (0, colon).trim();

        if (AsciiText::equalsIgnoreCase (name, "Authorization"))
        {
            // The scheme word is kept with its space: "Authorization: Bearer abc" becomes
            // "Authorization: Bearer [REDACTED]", and a value without a space becomes
            // "Authorization: [REDACTED]". The spacing around the colon is rewritten as ": ".
            const auto value = line.substring (colon + 1).trim();
            const auto blank = value.indexOfChar (' ');
            const auto scheme = blank >= 0 ? value.substring (0, blank + 1) : juce::String();
            return name + ": " + scheme + "[REDACTED]";
        }

        if (AsciiText::equalsIgnoreCase (name, "x-api-key") || AsciiText::equalsIgnoreCase (name, "api-key"))
            return name + ": [REDACTED]";
    }

    // Other headers, the request line among them, still lose any "?key=" or "&key=" value.
    return redactLineParameters (line);
}
} // namespace

//==============================================================================
juce::String redactHeaders (const juce::String& headerLines)
{
    auto lines = splitLines (headerLines);

    for (auto& line : lines)
        line = redactHeaderLine (line);

    // Lines are joined with LF, so CR LF input comes back with LF only.
    return lines.joinIntoString ("\n");
}

juce::String redactKeyParameters (const juce::String& text)
{
    // A text without "key=" comes back unchanged, its line ends included; any other text comes
    // back with LF line ends.
    if (! text.contains ("key="))
        return text;

    auto lines = splitLines (text);

    for (auto& line : lines)
        line = redactLineParameters (line);

    return lines.joinIntoString ("\n");
}

//==============================================================================
NetworkLog::NetworkLog (FolderProvider provider, bool debugSwitch, int level)
    : folderProvider (std::move (provider))
    , debug (debugSwitch)
    , logLevel (level)
{
}

// The static is built once, on the first call; the debug switch and level are read only then.
NetworkLog& NetworkLog::getInstance()
{
    // The data folder is asked again on every write, so a changed data folder applies at once.
    static NetworkLog instance ([] { return ProductPaths::getInstance().getDataDirectory().getChildFile ("Logs"); },
                                AppConfig::getInstance().getBool ("DEBUG", false),
                                AppConfig::getInstance().getInt ("LOGLEVEL", 0));
    return instance;
}

juce::File NetworkLog::getFolder() const
{
    // Without a provider, the log falls back to the temporary folder. An empty File is returned
    // without being created, and then every write skips it.
    const auto folder = folderProvider != nullptr
                            ? folderProvider()
                            : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TovrinLogs");

    if (folder != juce::File())
        folder.createDirectory();

    return folder;
}

void NetworkLog::logEvent (const juce::String& event, const juce::String& details) const
{
    if (isQuiet())
        return;

    juce::String line;
    line << formatTimeStamp (juce::Time::getCurrentTime()) << " | event=" << event;

    if (details.isNotEmpty())
        line << " | " << details;

    const auto folder = getFolder();

    // When the folder is missing or cannot be created, the line is dropped.
    if (! folder.isDirectory())
        return;

    // Appending: the event log keeps every earlier line. The lock keeps lines written from the
    // install thread and the message thread at once from interleaving.
    const juce::ScopedLock sl (appendLock);
    // The stream positions itself at the end of an existing file, so the line is appended.
    juce::FileOutputStream out (folder.getChildFile (filePrefix + "connection.log"));

    // The whole line is redacted, event name and details included.
    if (out.openedOk())
        LineEnds::writeWindows (out, redactKeyParameters (line) + "\n");
}

void NetworkLog::dumpExchange (const juce::String& requestText,
                               const juce::String& requestHeaders,
                               const juce::String& responseBody,
                               const juce::StringPairArray& responseHeaders,
                               bool force) const
{
    // Force writes even when the log is quiet, because it bypasses isVerbose.
    if (! (force || isVerbose()))
        return;

    // The response is cut only when it contains the anchor; otherwise cutRequestText would replace
    // the whole answer with the bare heading.
    const auto responseText = logCutAnchor.isNotEmpty() && responseBody.contains (logCutAnchor)
                                  ? cutRequestText (responseBody)
                                  : responseBody;

    // The request is cut before it is redacted. The response body, unlike every other file, is
    // written without redaction.
    writeFile ("last_request.json", redactKeyParameters (cutRequestText (requestText)));
    writeFile ("last_request_headers.txt", redactHeaders (requestHeaders));
    writeFile ("last_response.json", responseText);
    writeFile ("last_response_headers.txt", redactKeyParameters (describeHeaders (responseHeaders)));
}

void NetworkLog::writeFailure (const juce::String& requestText,
                               const juce::String& requestHeaders,
                               const juce::String& reason,
                               int statusCode,
                               const juce::StringPairArray& responseHeaders,
                               bool force) const
{
    // Unlike dumpExchange, this writes at every level except quiet, and force does not override
    // quiet here; force only adds the verbose copy.
    if (isQuiet())
        return;

    // A request address (catalogue, model lists) or an error text may carry a "key=" value.
    const auto requestPart = redactKeyParameters (cutRequestText (requestText));
    const auto headerPart = redactHeaders (requestHeaders);
    const auto responseHeaderText = redactKeyParameters (describeHeaders (responseHeaders));

    // readLastErrorReason relies on this layout: the reason runs until "\nstatusCode=", so a
    // reason containing line breaks is still read back whole.
    juce::String report;
    report << "request failed\n"
           << "time=" << formatTimeStamp (juce::Time::getCurrentTime()) << "\n"
           << "reason=" << redactKeyParameters (reason) << "\n"
           << "statusCode=" << statusCode << "\n"
           << "request_headers=\n"
           << headerPart << "\n"
           << "response_headers=\n"
           << responseHeaderText << "\n"
           << "request=\n"
           << requestPart << "\n";

    writeFile ("last_error.txt", report);
    writeFile ("last_request.json", requestPart);
    writeFile ("last_request_headers.txt", headerPart);
    // The response file gets the report, so no earlier exchange's answer is left in it.
    writeFile ("last_response.json", report);
    writeFile ("last_response_headers.txt", responseHeaderText);

    if (force || isVerbose())
        writeFile ("last_error_verbose.txt", report);
}

juce::String NetworkLog::readLastErrorReason() const
{
    const auto file = getFolder().getChildFile (filePrefix + "last_error.txt");

    if (! file.existsAsFile())
        return {};

    // Written with CR LF; read back in the form it was built in.
    const auto text = LineEnds::withoutCrLfPairs (file.loadFileAsString());
    const auto reasonStart = text.indexOf ("reason=");

    if (reasonStart < 0)
        return {};

    const auto afterMarker = text.substring (reasonStart + 7);
    const auto end = afterMarker.indexOf ("\nstatusCode=");

    // Without the statusCode marker, the reason is the rest of the file; it is trimmed either way.
    return (end < 0 ? afterMarker : afterMarker.substring (0, end)).trim();
}

juce::String NetworkLog::cutRequestText (const juce::String& text) const
{
    // In debug mode, or with no anchor set, the text is logged whole.
    if (debug || logCutAnchor.isEmpty())
        return text;

    const auto anchor = text.indexOf (logCutAnchor);

    // A text without the anchor gives only the heading, so none of its prompt text is logged.
    if (anchor < 0)
        return logCutHeading;

    // "...Original instruction: X" gives the heading, a line feed, then "Original instruction: X".
    return logCutHeading + "\n" + text.substring (anchor);
}

void NetworkLog::writeFile (const juce::String& name, const juce::String& text) const
{
    const auto folder = getFolder();

    // The file is skipped when the folder is unavailable.
    if (folder.isDirectory())
        replaceFileWithText (folder.getChildFile (filePrefix + name), text);
}

//==============================================================================
juce::String NetworkLog::formatTimeStamp (juce::Time time)
{
    // The framework's own 12-hour form: "3 Mar 2026 4:05:09pm".
    return time.toString (true, true, true, false);
}

bool NetworkLog::replaceFileWithText (const juce::File& file, const juce::String& text)
{
    // A directory at the target path is never replaced.
    if (file.isDirectory())
        return false;

    // The text goes to a temporary file first, so a failed write leaves the existing file as it
    // was; the temporary file is deleted when this object is destroyed.
    juce::TemporaryFile temp (file);

    {
        // Converted while written: no second copy of a text that may run to megabytes.
        juce::FileOutputStream out (temp.getFile(), writeBufferBytes);

        if (! out.openedOk() || ! LineEnds::writeWindows (out, text))
            return false;

        out.flush();

        // Flushing can fail after every write call succeeded, so the stream status is checked as
        // well.
        if (out.getStatus().failed())
            return false;
    }

    // The target is replaced only at this point; the result is true only when the move succeeded.
    return temp.overwriteTargetFileWithTemporary();
}
