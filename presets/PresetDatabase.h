#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace tovrin::presets
{
//==============================================================================
/** One row of the library: a preset or sound file with the user's own data about it. An id
    below 0 stands for no row (nothing selected, nothing found).
*/
struct PresetRecord
{
    juce::int64 id = -1;
    juce::String filePath;
    juce::String kind { "preset" };
    juce::String name;
    juce::String author;
    juce::String type;
    juce::String style;
    juce::String package;
    juce::StringArray tags;
    bool favorite = false;
    int rating = 0;
    juce::String notes;
    juce::int64 lastScannedMs = 0;

    [[nodiscard]] bool isValid() const noexcept { return id >= 0; }
};

//==============================================================================
/** What a query asks for. Values are OR-ed within one list; the conditions are AND-ed. */
struct PresetFilter
{
    juce::String searchText; ///< searched in name, author and tags; empty = no search
    juce::String kind;       ///< "preset" or "sound"; empty or "All" = any kind
    juce::StringArray authors;
    juce::StringArray types;
    juce::StringArray styles;
    juce::StringArray tags;
    juce::StringArray packages;
    bool favoritesOnly = false;
};

//==============================================================================
/** One connection to the preset library file.

    Every operation does nothing, or returns an empty result, while the connection is closed or
    when SQLite refuses a statement. An instance belongs to one thread; parallel work (query and
    scan jobs, the toolbar, other processes) uses instances of its own on the same file, and
    SQLite's locking orders them.

    A connection may be given a cancel flag: once the flag is set, a statement that runs or waits
    for the file's lock gives up at once, so a worker that owns the connection can be joined
    without waiting out the busy time-out.
*/
class PresetDatabase final
{
public:
    PresetDatabase() = default;
    ~PresetDatabase();

    /** The schema this code writes (kept in the file's user_version). */
    static constexpr int schemaVersion = 4;
    /** How long a statement waits for another connection's lock before it fails. */
    static constexpr int busyTimeoutMs = 5000;

    //==============================================================================
    /** Opens (creating folder and file when needed) and brings the schema up to date.
        @param cancelFlag   optional; while set, statements of this connection stop at once.
                            It must outlive the connection.
    */
    bool open (const juce::File& dbFile, const std::atomic<bool>* cancelFlag = nullptr);
    void close();
    [[nodiscard]] bool isOpen() const noexcept { return db != nullptr; }

    //==============================================================================
    void addCategory (const juce::String& kind, const juce::String& category, const juce::String& value);
    void removeCategory (const juce::String& kind, const juce::String& category, const juce::String& value);
    [[nodiscard]] juce::StringArray categoryValues (const juce::String& kind, const juce::String& category);
    [[nodiscard]] juce::StringArray tagValues (const juce::String& kind);

    //==============================================================================
    /** The rows that match, in the library's order (see listsBefore). Rows marked missing are
        left out, here and in every count.
    */
    [[nodiscard]] juce::Array<PresetRecord> query (const PresetFilter& filter);
    /** The row of that path, a row marked missing included. */
    [[nodiscard]] PresetRecord findByPath (const juce::String& filePath);
    /** Calls back with the author, type, style, package and tags of every row of a kind ("All"
        or empty: every row), without reading the rest of the rows (the filter lists' counts).
    */
    void forEachCategoryRow (const juce::String& kind,
                             const std::function<void (const juce::String& author, const juce::String& type,
                                                       const juce::String& style, const juce::String& package,
                                                       const juce::StringArray& tags)>& visit);

    /** The number of rows of a kind ("All" or empty: every row). */
    [[nodiscard]] int countRows (const juce::String& kind);

    /** Whether a scan of this kind's folders ever ran to its end on this library. Rows alone
        do not tell: saving a preset writes its row before the first scan has run.
    */
    [[nodiscard]] bool wasScanned (const juce::String& kind);
    /** Notes that a scan of this kind ran to its end. The note is a table of its own, made
        when first written, so the schema and its version stay as they are.
    */
    void recordScan (const juce::String& kind);
    /** Paths of the rows whose path begins with exactly this text (letter case and the
        characters "%" and "_" count as themselves).
    */
    [[nodiscard]] juce::StringArray filePathsLike (const juce::String& prefix);
    void deleteByPath (const juce::String& filePath);

    /** A scan did not find this row's file: the row leaves every list but keeps what the user
        gave it (favourite, rating, notes, tags, name) until an upsert finds the file again.
        A row written after writtenUpToMs is left alone: its file came after the scan looked.
    */
    void markMissing (const juce::String& filePath, juce::int64 writtenUpToMs);

    /** Inserts a row, or refreshes an existing one without touching the user's data: the name,
        favourite and rating stay, notes are replaced only while empty, and tags only by a
        non-empty list that differs from what the file held when it was last read (so tags the
        user edited stay until the file's own tags change). A row marked missing is back.
    */
    void upsert (const juce::String& filePath, const juce::String& kind, const juce::String& name,
                 const juce::String& author, const juce::String& type, const juce::String& style,
                 const juce::String& package, const juce::StringArray& tags, const juce::String& notes);

    /** The row of a preset the user has just saved: as upsert, and then the save's description
        and tags are the user's word on it, whatever the row held (an empty tags list leaves
        the row's tags, as a scan would).
    */
    void upsertSaved (const juce::String& filePath, const juce::String& kind, const juce::String& name,
                      const juce::String& author, const juce::String& type, const juce::String& style,
                      const juce::String& package, const juce::StringArray& tags, const juce::String& notes);

    void setFavorite (juce::int64 id, bool favorite);
    void setName (juce::int64 id, const juce::String& name);
    void setNotes (juce::int64 id, const juce::String& notes);
    void setRating (juce::int64 id, int rating);
    void setTags (juce::int64 id, const juce::StringArray& tags);

    //==============================================================================
    /** Groups many writes into one commit (the scan writes its rows in batches). Both do
        nothing on a closed connection; a failed begin leaves the writes in autocommit.
    */
    void beginBatch();
    void commitBatch();

    //==============================================================================
    /** The order of the names in every list the browser shows (SQLite's NOCASE: the ASCII
        letters compared without case, every other character by its code).
    */
    [[nodiscard]] static int compareNames (const juce::String& a, const juce::String& b);
    /** The library's order of rows: by name (compareNames), equal names by path. The toolbar
        steps through the preset files in this order too.
    */
    [[nodiscard]] static bool listsBefore (const juce::String& nameA, const juce::String& pathA, const juce::String& nameB,
                                           const juce::String& pathB);

    /** Empty for an empty list, else ",a,b," (one leading and one trailing comma). */
    [[nodiscard]] static juce::String tagsToText (const juce::StringArray& tags);
    /** The stored tags text split at ",", empty and blank pieces dropped. */
    [[nodiscard]] static juce::StringArray tagsFromText (const juce::String& text);

    /** The statement and its parameters that query() runs for a filter, so the same SQL can be
        run elsewhere (benchmarks compare it with the sqlite3 program).
    */
    [[nodiscard]] static juce::String buildQuery (const PresetFilter& filter, juce::StringArray& parameters);

private:
    sqlite3* db = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::map<const char*, sqlite3_stmt*> statements; // prepared once per connection, keyed by their text
    bool inBatch = false;

    sqlite3_stmt* cached (const char* sql);
    bool exec (const char* sql);
    void upgradeSchema();
    void seedDefaultCategories();
    [[nodiscard]] int readUserVersion();
    [[nodiscard]] bool tableHasColumn (const char* table, const char* column);
    [[nodiscard]] bool categoriesEmpty();
    void runUpdate (const char* sql, const juce::String& text, juce::int64 id);
    void runUpdate (const char* sql, juce::int64 value, juce::int64 id);

    static int busyHandler (void* context, int attempt);
    static int progressHandler (void* context);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDatabase)
};

} // namespace tovrin::presets
