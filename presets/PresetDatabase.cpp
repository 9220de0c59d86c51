#include "presets/PresetDatabase.h"
#include "engine/system/AsciiText.h"

#include <sqlite3.h>

#include <string>
#include <unordered_map>

namespace tovrin::presets
{
namespace
{
    constexpr const char* columnList =
        "id, file_path, kind, name, author, type, style, package, tags, favorite, rating, notes, last_scanned_ms";

    constexpr const char* createPresetsTable =
        "CREATE TABLE IF NOT EXISTS presets ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT,"
        "file_path TEXT NOT NULL UNIQUE,"
        "kind TEXT NOT NULL DEFAULT 'preset',"
        "name TEXT NOT NULL,"
        "author TEXT NOT NULL DEFAULT 'Unknown',"
        "type TEXT NOT NULL DEFAULT 'Uncategorized',"
        "style TEXT NOT NULL DEFAULT 'Uncategorized',"
        "package TEXT NOT NULL DEFAULT 'Initial',"
        "tags TEXT NOT NULL DEFAULT '',"
        "favorite INTEGER NOT NULL DEFAULT 0,"
        "rating INTEGER NOT NULL DEFAULT 0,"
        "notes TEXT NOT NULL DEFAULT '',"
        "last_scanned_ms INTEGER NOT NULL DEFAULT 0,"
        "missing INTEGER NOT NULL DEFAULT 0,"
        "file_tags TEXT"
        ");";

    // Files from before the kind column existed gain it here, before any index names it:
    // an index on a missing column would stop the rest of the schema from being created.
    constexpr const char* addKindColumn = "ALTER TABLE presets ADD COLUMN kind TEXT NOT NULL DEFAULT 'preset';";
    // Rows of earlier files are all present; their file tags were never recorded (NULL), so the
    // first scan cannot tell a user's tag edit from the file's tags and keeps what is stored.
    constexpr const char* addMissingColumn = "ALTER TABLE presets ADD COLUMN missing INTEGER NOT NULL DEFAULT 0;";
    constexpr const char* addFileTagsColumn = "ALTER TABLE presets ADD COLUMN file_tags TEXT;";

    constexpr const char* createCategoriesAndIndexes =
        "CREATE TABLE IF NOT EXISTS categories ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT,"
        "kind TEXT NOT NULL,"
        "category TEXT NOT NULL,"
        "value TEXT NOT NULL"
        ");"
        "CREATE INDEX IF NOT EXISTS idx_presets_kind ON presets(kind);"
        "CREATE INDEX IF NOT EXISTS idx_presets_author ON presets(author);"
        "CREATE INDEX IF NOT EXISTS idx_presets_type ON presets(type);"
        "CREATE INDEX IF NOT EXISTS idx_presets_style ON presets(style);"
        "CREATE INDEX IF NOT EXISTS idx_presets_package ON presets(package);"
        "CREATE INDEX IF NOT EXISTS idx_presets_favorite ON presets(favorite);"
        "CREATE UNIQUE INDEX IF NOT EXISTS idx_categories_unique ON categories(kind, category, value COLLATE NOCASE);"
        // The author filter compares without regard to case; only an index in that collation
        // serves it. (An index on the name's order is left out on purpose: walking it costs a
        // table lookup per row, several times slower than a scan and a sort of what matched.)
        "CREATE INDEX IF NOT EXISTS idx_presets_author_nocase ON presets(author COLLATE NOCASE);"
        "DROP INDEX IF EXISTS idx_presets_kind_name_nocase;"
        "DROP INDEX IF EXISTS idx_presets_name_nocase;";

    constexpr const char* insertCategory = "INSERT OR IGNORE INTO categories (kind, category, value) VALUES (?1, ?2, ?3);";
    constexpr const char* deleteCategory = "DELETE FROM categories WHERE kind = ?1 AND category = ?2 AND value = ?3 COLLATE NOCASE;";
    constexpr const char* selectCategory = "SELECT value FROM categories WHERE kind = ?1 AND category = ?2 ORDER BY value COLLATE NOCASE ASC;";
    constexpr const char* selectByPath =
        "SELECT id, file_path, kind, name, author, type, style, package, tags, favorite, rating, notes, last_scanned_ms"
        " FROM presets WHERE file_path = ?1;";
    constexpr const char* updateMissing = "UPDATE presets SET missing = 1 WHERE file_path = ?1 AND last_scanned_ms <= ?2;";
    // A range on the path's bytes: exact, case-sensitive, no wildcards, and served by the
    // unique index on file_path.
    constexpr const char* selectPathsInRange = "SELECT file_path FROM presets WHERE file_path >= ?1 AND file_path < ?2;";
    constexpr const char* selectPathsFrom = "SELECT file_path FROM presets WHERE file_path >= ?1;";
    constexpr const char* deleteRow = "DELETE FROM presets WHERE file_path = ?1;";
    // The stored tags are the user's once edited: a scan replaces them only when the file's own
    // tags changed since the last time it was read (file_tags), and never by an empty list.
    // Rows from before file_tags was kept (NULL) keep their tags unless they have none.
    constexpr const char* upsertRow =
        "INSERT INTO presets (file_path, kind, name, author, type, style, package, tags, notes, last_scanned_ms, file_tags)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?8)\n"
        "ON CONFLICT(file_path) DO UPDATE SET\n"
        "kind = excluded.kind,\n"
        "author = excluded.author,\n"
        "type = excluded.type,\n"
        "style = excluded.style,\n"
        "package = excluded.package,\n"
        "tags = CASE WHEN excluded.tags = '' THEN presets.tags\n"
        "            WHEN presets.file_tags IS NULL THEN CASE WHEN presets.tags = '' THEN excluded.tags ELSE presets.tags END\n"
        "            WHEN presets.file_tags = excluded.tags THEN presets.tags\n"
        "            ELSE excluded.tags END,\n"
        "file_tags = excluded.file_tags,\n"
        "notes = CASE WHEN presets.notes = '' THEN excluded.notes ELSE presets.notes END,\n"
        "missing = 0,\n"
        "last_scanned_ms = excluded.last_scanned_ms;";
    constexpr const char* updateFavorite = "UPDATE presets SET favorite = ?1 WHERE id = ?2;";
    constexpr const char* updateName = "UPDATE presets SET name = ?1 WHERE id = ?2;";
    constexpr const char* updateNotes = "UPDATE presets SET notes = ?1 WHERE id = ?2;";
    constexpr const char* updateRating = "UPDATE presets SET rating = ?1 WHERE id = ?2;";
    constexpr const char* updateTags = "UPDATE presets SET tags = ?1 WHERE id = ?2;";

    void bindText (sqlite3_stmt* statement, int index, const juce::String& text)
    {
        sqlite3_bind_text (statement, index, text.toRawUTF8(), -1, SQLITE_TRANSIENT);
    }

    juce::String columnText (sqlite3_stmt* statement, int column)
    {
        const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (statement, column));

        if (text == nullptr)
            return {};

        const auto bytes = sqlite3_column_bytes (statement, column);

        // A file written by something else may hold bytes that are not UTF-8; read those as
        // Latin-1 rather than building a broken string.
        if (! juce::CharPointer_UTF8::isValidString (text, bytes))
        {
            juce::String latin1;
            latin1.preallocateBytes ((size_t) bytes * 2);

            for (int i = 0; i < bytes; ++i)
                latin1 += (juce::juce_wchar) (unsigned char) text[i];

            return latin1;
        }

        return juce::String::fromUTF8 (text, bytes);
    }

    /** Hands out one shared string per distinct text of the columns that repeat across rows
        (kind, author, type, style, package), so a large result list holds each only once.
    */
    struct SharedTexts
    {
        std::unordered_map<std::string, juce::String> texts;

        juce::String get (sqlite3_stmt* statement, int column)
        {
            const auto* raw = reinterpret_cast<const char*> (sqlite3_column_text (statement, column));

            if (raw == nullptr)
                return {};

            std::string key (raw, (size_t) sqlite3_column_bytes (statement, column));

            if (auto found = texts.find (key); found != texts.end())
                return found->second;

            auto text = columnText (statement, column);
            texts.emplace (std::move (key), text);
            return text;
        }
    };

    PresetRecord readRow (sqlite3_stmt* statement, SharedTexts* shared = nullptr)
    {
        auto repeated = [statement, shared] (int column)
        {
            return shared != nullptr ? shared->get (statement, column) : columnText (statement, column);
        };

        PresetRecord record;
        record.id = sqlite3_column_int64 (statement, 0);
        record.filePath = columnText (statement, 1);
        record.kind = repeated (2);
        record.name = columnText (statement, 3);
        record.author = repeated (4);
        record.type = repeated (5);
        record.style = repeated (6);
        record.package = repeated (7);
        record.tags = PresetDatabase::tagsFromText (columnText (statement, 8));
        record.favorite = sqlite3_column_int (statement, 9) != 0;
        record.rating = sqlite3_column_int (statement, 10);
        record.notes = columnText (statement, 11);
        record.lastScannedMs = sqlite3_column_int64 (statement, 12);
        return record;
    }

    /** Finalises a statement prepared for one use when it goes out of scope. */
    struct OneShot
    {
        sqlite3_stmt* statement = nullptr;
        ~OneShot() { sqlite3_finalize (statement); }
    };

    /** Resets a cached statement (and drops its bindings) when it goes out of scope. */
    struct ResetAfterUse
    {
        sqlite3_stmt* statement;
        ~ResetAfterUse()
        {
            if (statement != nullptr)
            {
                sqlite3_reset (statement);
                sqlite3_clear_bindings (statement);
            }
        }
    };

    /** The smallest text above every text that begins with the given bytes. */
    std::string prefixUpperBound (std::string prefix)
    {
        while (! prefix.empty())
        {
            auto& last = reinterpret_cast<unsigned char&> (prefix.back());

            if (last < 0xff)
            {
                ++last;
                return prefix;
            }

            prefix.pop_back();
        }

        return {};
    }

    thread_local juce::uint32 busyWaitStartMs = 0;
} // namespace

//==============================================================================
PresetDatabase::~PresetDatabase()
{
    close();
}

bool PresetDatabase::open (const juce::File& dbFile, const std::atomic<bool>* cancelFlag)
{
    close();

    if (dbFile.getFullPathName().isEmpty())
        return false;

    dbFile.getParentDirectory().createDirectory();

    sqlite3* handle = nullptr;

    if (sqlite3_open_v2 (dbFile.getFullPathName().toRawUTF8(), &handle,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK)
    {
        if (handle != nullptr)
            sqlite3_close (handle);

        return false;
    }

    db = handle;
    cancel = cancelFlag;

    // Our own busy handler keeps SQLite's 5 s wait but gives up as soon as the owner cancels.
    sqlite3_busy_handler (db, &PresetDatabase::busyHandler, this);

    if (cancel != nullptr)
        sqlite3_progress_handler (db, 1000, &PresetDatabase::progressHandler, this);

    exec ("PRAGMA foreign_keys = ON;");
    // Per-keystroke queries run on a long-lived connection; a page cache that holds a large
    // library spares them reading it again from the file every time.
    exec ("PRAGMA cache_size = -32768;");

    // An up-to-date file needs no writes at all: opening takes no write lock, so every editor
    // and job can open the library while a scan writes to it.
    const auto version = readUserVersion();

    if (version < schemaVersion || ! tableHasColumn ("presets", "kind"))
        upgradeSchema();
    else if (categoriesEmpty())
        seedDefaultCategories();

    return true;
}

void PresetDatabase::close()
{
    if (db == nullptr)
        return;

    for (auto& entry : statements)
        sqlite3_finalize (entry.second);

    statements.clear();
    sqlite3_close (db);
    db = nullptr;
    cancel = nullptr;
    inBatch = false;
}

//==============================================================================
void PresetDatabase::upgradeSchema()
{
    // Readers and a writer no longer block each other (scans write while the browser
    // queries on every keystroke). Setting it needs the file to itself; when another
    // connection has it open the mode stays and nothing is lost.
    exec ("PRAGMA journal_mode = WAL;");

    // All of it or nothing: a step that fails (SQLite refuses a column it already has under
    // another spelling, say) leaves the file as it was, at its old version, so the next
    // opening tries again instead of taking the file for up to date.
    if (! exec ("BEGIN IMMEDIATE;"))
        return;

    const auto addColumnIfMissing = [this] (const char* column, const char* alter) { return tableHasColumn ("presets", column) || exec (alter); };

    const auto upgraded = exec (createPresetsTable)
                       && addColumnIfMissing ("kind", addKindColumn)
                       && addColumnIfMissing ("missing", addMissingColumn)
                       && addColumnIfMissing ("file_tags", addFileTagsColumn)
                       && exec (createCategoriesAndIndexes);

    if (upgraded)
        seedDefaultCategories();

    if (! upgraded || ! exec (("PRAGMA user_version = " + juce::String (schemaVersion) + ";").toRawUTF8()) || ! exec ("COMMIT;"))
        exec ("ROLLBACK;");
}

void PresetDatabase::seedDefaultCategories()
{
    struct Seed
    {
        const char* kind;
        const char* category;
        std::initializer_list<const char*> values;
    };

    static const Seed seeds[] = {
        { "preset", "author", { "Tovrin", "MyPresets" } },
        { "sound", "author", { "Tovrin" } },
        { "sound", "package", { "Initial" } },
        { "sound", "type", { "Bass", "Lead", "Pad", "Pluck", "Keys", "Air", "Drone", "Synth" } },
    };

    for (const auto& seed : seeds)
        for (const auto* value : seed.values)
            addCategory (seed.kind, seed.category, value);
}

int PresetDatabase::readUserVersion()
{
    OneShot statement;

    if (sqlite3_prepare_v2 (db, "PRAGMA user_version;", -1, &statement.statement, nullptr) != SQLITE_OK)
        return 0;

    return sqlite3_step (statement.statement) == SQLITE_ROW ? sqlite3_column_int (statement.statement, 0) : 0;
}

bool PresetDatabase::tableHasColumn (const char* table, const char* column)
{
    OneShot statement;
    const auto sql = juce::String ("PRAGMA table_info(") + table + ");";

    if (sqlite3_prepare_v2 (db, sql.toRawUTF8(), -1, &statement.statement, nullptr) != SQLITE_OK)
        return false;

    while (sqlite3_step (statement.statement) == SQLITE_ROW)
        if (columnText (statement.statement, 1) == column)
            return true;

    return false;
}

bool PresetDatabase::categoriesEmpty()
{
    OneShot statement;

    if (sqlite3_prepare_v2 (db, "SELECT EXISTS (SELECT 1 FROM categories);", -1, &statement.statement, nullptr) != SQLITE_OK)
        return false;

    return sqlite3_step (statement.statement) == SQLITE_ROW && sqlite3_column_int (statement.statement, 0) == 0;
}

bool PresetDatabase::exec (const char* sql)
{
    return db != nullptr && sqlite3_exec (db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

sqlite3_stmt* PresetDatabase::cached (const char* sql)
{
    if (db == nullptr)
        return nullptr;

    if (auto found = statements.find (sql); found != statements.end())
        return found->second;

    sqlite3_stmt* statement = nullptr;

    if (sqlite3_prepare_v3 (db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
    {
        sqlite3_finalize (statement);
        return nullptr;
    }

    statements[sql] = statement;
    return statement;
}

int PresetDatabase::busyHandler (void* context, int attempt)
{
    auto* self = static_cast<PresetDatabase*> (context);

    if (self->cancel != nullptr && self->cancel->load())
        return 0;

    const auto now = juce::Time::getMillisecondCounter();

    if (attempt == 0)
        busyWaitStartMs = now;

    if (now - busyWaitStartMs >= (juce::uint32) busyTimeoutMs)
        return 0;

    sqlite3_sleep (attempt < 10 ? 1 : 5);
    return 1;
}

int PresetDatabase::progressHandler (void* context)
{
    auto* self = static_cast<PresetDatabase*> (context);
    return self->cancel != nullptr && self->cancel->load() ? 1 : 0;
}

//==============================================================================
void PresetDatabase::beginBatch()
{
    if (db != nullptr && ! inBatch)
        inBatch = exec ("BEGIN IMMEDIATE;");
}

void PresetDatabase::commitBatch()
{
    if (db != nullptr && inBatch)
    {
        if (! exec ("COMMIT;"))
            exec ("ROLLBACK;");

        inBatch = false;
    }
}

//==============================================================================
void PresetDatabase::addCategory (const juce::String& kind, const juce::String& category, const juce::String& value)
{
    if (db == nullptr || kind.isEmpty() || category.isEmpty() || value.isEmpty())
        return;

    // The column defaults never become filter values.
    if (AsciiText::equalsIgnoreCase (value, "All") || AsciiText::equalsIgnoreCase (value, "unknown") || AsciiText::equalsIgnoreCase (value, "uncategorized"))
        return;

    auto* statement = cached (insertCategory);

    if (statement == nullptr)
        return;

    ResetAfterUse reset { statement };
    bindText (statement, 1, kind);
    bindText (statement, 2, category);
    bindText (statement, 3, value);
    sqlite3_step (statement);
}

void PresetDatabase::removeCategory (const juce::String& kind, const juce::String& category, const juce::String& value)
{
    auto* statement = cached (deleteCategory);

    if (statement == nullptr)
        return;

    ResetAfterUse reset { statement };
    bindText (statement, 1, kind);
    bindText (statement, 2, category);
    bindText (statement, 3, value);
    sqlite3_step (statement);
}

juce::StringArray PresetDatabase::categoryValues (const juce::String& kind, const juce::String& category)
{
    juce::StringArray values;
    auto* statement = cached (selectCategory);

    if (statement == nullptr)
        return values;

    ResetAfterUse reset { statement };
    bindText (statement, 1, kind);
    bindText (statement, 2, category);

    while (sqlite3_step (statement) == SQLITE_ROW)
        values.add (columnText (statement, 0));

    return values;
}

juce::StringArray PresetDatabase::tagValues (const juce::String& kind)
{
    return categoryValues (kind, "tags");
}

//==============================================================================
juce::String PresetDatabase::buildQuery (const PresetFilter& filter, juce::StringArray& parameters)
{
    parameters.clear();
    // Rows whose files a scan did not find stay out of every list until their files are back.
    auto sql = juce::String ("SELECT ") + columnList + " FROM presets WHERE missing = 0";

    // The collation goes on the column: SQLite 3.40 turns "x = ?1 COLLATE NOCASE OR x = ?2
    // COLLATE NOCASE" into a lookup in the binary index on x and loses rows that differ in case.
    auto placeholder = [&parameters] (const char* op, const juce::String& value)
    {
        parameters.add (value);
        return juce::String (op) + juce::String (parameters.size());
    };

    if (filter.kind.isNotEmpty() && ! AsciiText::equalsIgnoreCase (filter.kind, "All"))
        sql << " AND kind COLLATE NOCASE" << placeholder (" = ?", filter.kind);

    const std::pair<const juce::StringArray*, const char*> lists[] = {
        { &filter.authors, "author" }, { &filter.types, "type" }, { &filter.styles, "style" }, { &filter.packages, "package" }
    };

    for (const auto& [values, column] : lists)
    {
        if (values->isEmpty())
            continue;

        juce::StringArray terms;

        for (const auto& value : *values)
            terms.add (juce::String (column) + " COLLATE NOCASE" + placeholder (" = ?", value));

        sql << " AND (" << terms.joinIntoString (" OR ") << ")";
    }

    if (! filter.tags.isEmpty())
    {
        juce::StringArray terms;

        for (const auto& tag : filter.tags)
            terms.add ("tags " + placeholder ("LIKE ?", "%," + tag + ",%"));

        sql << " AND (" << terms.joinIntoString (" OR ") << ")";
    }

    if (filter.favoritesOnly)
        sql << " AND favorite = 1";

    if (filter.searchText.isNotEmpty())
    {
        const auto pattern = "%" + filter.searchText + "%";
        sql << " AND (name " << placeholder ("LIKE ?", pattern);
        sql << " OR author " << placeholder ("LIKE ?", pattern);
        sql << " OR tags " << placeholder ("LIKE ?", pattern) << ")";
    }

    // Equal names (an "Init" in every package) come in path order, as the toolbar steps them.
    sql << " ORDER BY name COLLATE NOCASE ASC, file_path ASC;";
    return sql;
}

juce::Array<PresetRecord> PresetDatabase::query (const PresetFilter& filter)
{
    juce::Array<PresetRecord> rows;

    if (db == nullptr)
        return rows;

    juce::StringArray parameters;
    const auto sql = buildQuery (filter, parameters);
    OneShot statement;

    if (sqlite3_prepare_v2 (db, sql.toRawUTF8(), -1, &statement.statement, nullptr) != SQLITE_OK)
        return rows;

    for (int i = 0; i < parameters.size(); ++i)
        bindText (statement.statement, i + 1, parameters[i]);

    SharedTexts shared;

    while (sqlite3_step (statement.statement) == SQLITE_ROW)
        rows.add (readRow (statement.statement, &shared));

    return rows;
}

PresetRecord PresetDatabase::findByPath (const juce::String& filePath)
{
    auto* statement = cached (selectByPath);

    if (statement == nullptr)
        return {};

    ResetAfterUse reset { statement };
    bindText (statement, 1, filePath);

    if (sqlite3_step (statement) == SQLITE_ROW)
        return readRow (statement);

    return {};
}

void PresetDatabase::forEachCategoryRow (const juce::String& kind,
                                         const std::function<void (const juce::String&, const juce::String&, const juce::String&,
                                                                   const juce::String&, const juce::StringArray&)>& visit)
{
    if (db == nullptr)
        return;

    const auto anyKind = kind.isEmpty() || AsciiText::equalsIgnoreCase (kind, "All");
    OneShot statement;
    const char* sql = anyKind ? "SELECT author, type, style, package, tags FROM presets WHERE missing = 0;"
                              : "SELECT author, type, style, package, tags FROM presets WHERE missing = 0 AND kind COLLATE NOCASE = ?1;";

    if (sqlite3_prepare_v2 (db, sql, -1, &statement.statement, nullptr) != SQLITE_OK)
        return;

    if (! anyKind)
        bindText (statement.statement, 1, kind);

    SharedTexts shared;

    while (sqlite3_step (statement.statement) == SQLITE_ROW)
        visit (shared.get (statement.statement, 0), shared.get (statement.statement, 1), shared.get (statement.statement, 2),
               shared.get (statement.statement, 3), tagsFromText (columnText (statement.statement, 4)));
}

int PresetDatabase::countRows (const juce::String& kind)
{
    const auto anyKind = kind.isEmpty() || AsciiText::equalsIgnoreCase (kind, "All");
    auto* statement = cached (anyKind ? "SELECT COUNT(*) FROM presets WHERE missing = 0;"
                                      : "SELECT COUNT(*) FROM presets WHERE missing = 0 AND kind = ?1 COLLATE NOCASE;");

    if (statement == nullptr)
        return 0;

    ResetAfterUse reset { statement };

    if (! anyKind)
        bindText (statement, 1, kind);

    return sqlite3_step (statement) == SQLITE_ROW ? sqlite3_column_int (statement, 0) : 0;
}

bool PresetDatabase::wasScanned (const juce::String& kind)
{
    OneShot statement;

    // A library no scan has finished on has no such table yet.
    if (db == nullptr || sqlite3_prepare_v2 (db, "SELECT EXISTS (SELECT 1 FROM library_scans WHERE kind = ?1);", -1, &statement.statement, nullptr) != SQLITE_OK)
        return false;

    bindText (statement.statement, 1, kind);
    return sqlite3_step (statement.statement) == SQLITE_ROW && sqlite3_column_int (statement.statement, 0) != 0;
}

void PresetDatabase::recordScan (const juce::String& kind)
{
    if (! exec ("CREATE TABLE IF NOT EXISTS library_scans (kind TEXT PRIMARY KEY, finished_ms INTEGER NOT NULL);"))
        return;

    OneShot statement;

    if (sqlite3_prepare_v2 (db, "INSERT OR REPLACE INTO library_scans (kind, finished_ms) VALUES (?1, ?2);", -1, &statement.statement, nullptr) != SQLITE_OK)
        return;

    bindText (statement.statement, 1, kind);
    sqlite3_bind_int64 (statement.statement, 2, juce::Time::currentTimeMillis());
    sqlite3_step (statement.statement);
}

juce::StringArray PresetDatabase::filePathsLike (const juce::String& prefix)
{
    juce::StringArray paths;
    const std::string low (prefix.toRawUTF8());
    const auto high = prefixUpperBound (low);
    auto* statement = cached (high.empty() ? selectPathsFrom : selectPathsInRange);

    if (statement == nullptr)
        return paths;

    ResetAfterUse reset { statement };
    sqlite3_bind_text (statement, 1, low.data(), (int) low.size(), SQLITE_TRANSIENT);

    if (! high.empty())
        sqlite3_bind_text (statement, 2, high.data(), (int) high.size(), SQLITE_TRANSIENT);

    while (sqlite3_step (statement) == SQLITE_ROW)
        paths.add (columnText (statement, 0));

    return paths;
}

void PresetDatabase::deleteByPath (const juce::String& filePath)
{
    auto* statement = cached (deleteRow);

    if (statement == nullptr)
        return;

    ResetAfterUse reset { statement };
    bindText (statement, 1, filePath);
    sqlite3_step (statement);
}

void PresetDatabase::upsertSaved (const juce::String& filePath, const juce::String& kind, const juce::String& name,
                                  const juce::String& author, const juce::String& type, const juce::String& style,
                                  const juce::String& package, const juce::StringArray& tags, const juce::String& notes)
{
    upsert (filePath, kind, name, author, type, style, package, tags, notes);

    if (const auto row = findByPath (filePath); row.isValid())
    {
        setNotes (row.id, notes);

        if (! tags.isEmpty())
            setTags (row.id, tags);
    }
}

void PresetDatabase::upsert (const juce::String& filePath, const juce::String& kind, const juce::String& name,
                             const juce::String& author, const juce::String& type, const juce::String& style,
                             const juce::String& package, const juce::StringArray& tags, const juce::String& notes)
{
    auto* statement = cached (upsertRow);

    if (statement == nullptr)
        return;

    {
        ResetAfterUse reset { statement };
        bindText (statement, 1, filePath);
        bindText (statement, 2, kind);
        bindText (statement, 3, name);
        bindText (statement, 4, author);
        bindText (statement, 5, type);
        bindText (statement, 6, style);
        bindText (statement, 7, package);
        bindText (statement, 8, tagsToText (tags));
        bindText (statement, 9, notes);
        sqlite3_bind_int64 (statement, 10, juce::Time::currentTimeMillis());
        sqlite3_step (statement);
    }

    addCategory (kind, "author", author);
    addCategory (kind, "type", type);
    addCategory (kind, "style", style);
    addCategory (kind, "package", package);

    for (const auto& tag : tags)
        addCategory (kind, "tags", tag);
}

void PresetDatabase::markMissing (const juce::String& filePath, juce::int64 writtenUpToMs)
{
    runUpdate (updateMissing, filePath, writtenUpToMs);
}

void PresetDatabase::runUpdate (const char* sql, const juce::String& text, juce::int64 id)
{
    auto* statement = cached (sql);

    if (statement == nullptr)
        return;

    ResetAfterUse reset { statement };
    bindText (statement, 1, text);
    sqlite3_bind_int64 (statement, 2, id);
    sqlite3_step (statement);
}

void PresetDatabase::runUpdate (const char* sql, juce::int64 value, juce::int64 id)
{
    auto* statement = cached (sql);

    if (statement == nullptr)
        return;

    ResetAfterUse reset { statement };
    sqlite3_bind_int64 (statement, 1, value);
    sqlite3_bind_int64 (statement, 2, id);
    sqlite3_step (statement);
}

void PresetDatabase::setFavorite (juce::int64 id, bool favorite)
{
    runUpdate (updateFavorite, favorite ? 1 : 0, id);
}

void PresetDatabase::setName (juce::int64 id, const juce::String& name)
{
    runUpdate (updateName, name, id);
}

void PresetDatabase::setNotes (juce::int64 id, const juce::String& notes)
{
    runUpdate (updateNotes, notes, id);
}

void PresetDatabase::setRating (juce::int64 id, int rating)
{
    runUpdate (updateRating, juce::jlimit (0, 10, rating), id);
}

void PresetDatabase::setTags (juce::int64 id, const juce::StringArray& tags)
{
    runUpdate (updateTags, tagsToText (tags), id);
}

//==============================================================================
int PresetDatabase::compareNames (const juce::String& a, const juce::String& b)
{
    // SQLite's NOCASE folds the bytes A-Z to a-z and compares the rest of the UTF-8 bytes as they
    // are, which is the order of the code points with the ASCII letters folded: "_" (0x5f) then
    // comes before every letter, as the browser lists it.
    const auto fold = [] (juce::juce_wchar c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    auto p = a.getCharPointer(), q = b.getCharPointer();

    for (;;)
    {
        const auto c1 = fold (p.getAndAdvance());
        const auto c2 = fold (q.getAndAdvance());

        if (c1 != c2)
            return (juce::uint32) c1 < (juce::uint32) c2 ? -1 : 1;

        if (c1 == 0)
            return 0;
    }
}

bool PresetDatabase::listsBefore (const juce::String& nameA, const juce::String& pathA, const juce::String& nameB,
                                  const juce::String& pathB)
{
    if (const auto byName = compareNames (nameA, nameB); byName != 0)
        return byName < 0;

    return pathA.compare (pathB) < 0;
}

juce::String PresetDatabase::tagsToText (const juce::StringArray& tags)
{
    if (tags.isEmpty())
        return {};

    return "," + tags.joinIntoString (",") + ",";
}

juce::StringArray PresetDatabase::tagsFromText (const juce::String& text)
{
    juce::StringArray tags;

    if (text.isEmpty())
        return tags;

    tags.addTokens (text, ",", {});

    for (int i = tags.size(); --i >= 0;)
        if (tags[i].trim().isEmpty())
            tags.remove (i);

    return tags;
}

} // namespace tovrin::presets
