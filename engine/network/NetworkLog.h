#pragma once

#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
/** The process-wide diagnostics log of AI and network activity.

    Writes into its log folder: an event log that only grows ("ai_connection.log") and the
    last-exchange files that every dump replaces. Credentials in header lines and "key="
    address parameters are redacted in every file, and the program's prompt texts are cut
    from logged requests unless the built-in debug switch is on.

    Every file operation is best effort: a failure never reaches the caller. The settings are
    fixed at construction and appends to the event log are serialised, so any thread may call it.
*/
class NetworkLog final
{
public:
    using FolderProvider = std::function<juce::File()>;

    /** A log writing into the folder the provider returns (the system's temporary
        "TovrinLogs" folder when the provider is empty), with the given configuration values.
    */
    NetworkLog (FolderProvider folderProvider, bool debug, int logLevel);

    /** The process-wide log: the data folder's "Logs" folder, debug switch and level read
        once from the built-in configuration.
    */
    static NetworkLog& getInstance();

    //==============================================================================
    /** The log folder, created (with missing parents) on every call. */
    [[nodiscard]] juce::File getFolder() const;

    /** Appends one time-stamped line to the event log (nothing when quiet). */
    void logEvent (const juce::String& event, const juce::String& details) const;

    /** Writes the four files of a successful exchange, only when verbose or forced. */
    void dumpExchange (const juce::String& requestText,
                       const juce::String& requestHeaders,
                       const juce::String& responseBody,
                       const juce::StringPairArray& responseHeaders,
                       bool force) const;

    /** Writes the failure report and the exchange files (nothing when quiet). */
    void writeFailure (const juce::String& requestText,
                       const juce::String& requestHeaders,
                       const juce::String& reason,
                       int statusCode,
                       const juce::StringPairArray& responseHeaders,
                       bool force) const;

    /** Dumps a request result: a success with an answer text as an exchange, anything else
        as a failure whose reason is the result's error text or, when that is empty,
        fallbackReason. Takes any of the request result records (success, statusCode,
        requestBody, requestHeaders, responseBody, errorMessage, outputText, responseHeaders).
    */
    template <typename RequestResult>
    void dumpResult (const RequestResult& result, bool force, const juce::String& fallbackReason) const
    {
        if (result.success && result.outputText.isNotEmpty())
            dumpExchange (result.requestBody, result.requestHeaders, result.responseBody, result.responseHeaders, force);
        else
            writeFailure (result.requestBody,
                          result.requestHeaders,
                          result.errorMessage.isNotEmpty() ? result.errorMessage : fallbackReason,
                          result.statusCode,
                          result.responseHeaders,
                          force);
    }

    /** The reason line of the last failure report on disk, or an empty text. */
    [[nodiscard]] juce::String readLastErrorReason() const;

    /** The request text as it may be logged: whole in debug mode, otherwise only the part
        from the anchor phrase on, under a heading.
    */
    [[nodiscard]] juce::String cutRequestText (const juce::String& text) const;

    /** Replaces the prefixed file in the log folder with the text, CR LF line ends. */
    void writeFile (const juce::String& name, const juce::String& text) const;

    //==============================================================================
    [[nodiscard]] bool isQuiet() const noexcept { return debug && logLevel == 9; }
    [[nodiscard]] bool isVerbose() const noexcept { return debug && (logLevel == 0 || logLevel == 1); }

    /** Local time in the log's 12-hour form, e.g. "3 Mar 2026 4:05:09pm". */
    [[nodiscard]] static juce::String formatTimeStamp (juce::Time time);

    /** Replaces a file with text through a temporary file, every LF written as CR LF (an
        existing CR LF pair stays one pair); false when the write failed.
    */
    static bool replaceFileWithText (const juce::File& file, const juce::String& text);

    //==============================================================================
    const juce::String filePrefix { "ai_" };
    const juce::String logCutAnchor { "Original instruction:" };
    const juce::String logCutHeading { "### Nuvel Request ###" };

private:
    FolderProvider folderProvider;
    bool debug = false;
    int logLevel = 0;
    juce::CriticalSection appendLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NetworkLog)
};

//==============================================================================
/** Header lines with their credentials replaced by "[REDACTED]": the value of
    "Authorization" (keeping its scheme word), "x-api-key" and "api-key", and the value of
    a "?key=" or "&key=" address parameter.
*/
[[nodiscard]] juce::String redactHeaders (const juce::String& headerLines);

/** Only the "?key=" / "&key=" address values of every line replaced, for texts that are not
    header lists (addresses, error texts).
*/
[[nodiscard]] juce::String redactKeyParameters (const juce::String& text);
