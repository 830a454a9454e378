/*
 * Records in an SQLite database which projects list which cache files, in both directions. Each
 * project has a table of its files and each cache file a table of the projects that list it; two
 * summary tables lead from a path to the number in the table's name. CacheTables issues the
 * statements for this and remembers the first failure, while the functions around it handle
 * locking and transactions. A transaction is left open between calls, so an update first commits
 * that one, then runs in its own and opens another at the end. Closing commits whatever is still
 * open.
 */
#include "core/database/CacheDatabase.h"

#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "core/database/TinyView.h"

namespace brevasco {
namespace {

constexpr const char* kPageSizeStatement = "PRAGMA page_size=4096";
// The tables come before the rows and indexes that need them. `Name` and `Value` have no declared
// type, so SQLite stores the counter as an integer and the version as text. The counter starts at
// 1, which makes 2 the first id handed out.
constexpr const char* kSchemaStatements[] = {
    "CREATE TABLE CacheSummary (FilePath TEXT, Size INTEGER, id_local INTEGER PRIMARY KEY)",
    "CREATE TABLE ProjectSummary (FilePath TEXT, id_local INTEGER PRIMARY KEY)",
    "CREATE TABLE VariableTable (Name, Value, id_local INTEGER PRIMARY KEY)",
    "INSERT INTO VariableTable (Name, Value, id_local) VALUES ('LocalID_Counter', 1, 1)",
    "INSERT INTO VariableTable (Name, Value, id_local) VALUES ('Version', '9.0', 2)",
    "CREATE INDEX idx_CacheSummary_FilePath ON CacheSummary (FilePath)",
    "CREATE INDEX idx_ProjectSummary_FilePath ON ProjectSummary (FilePath)",
};

// Uses path and size, the two values that the tables store for a file.
struct RecordHash {
    size_t operator()(const CacheFileRecord& file) const {
        return std::hash<std::wstring>()(file.path) ^ std::hash<int64_t>()(file.size);
    }
};

/// The files that are not among `others`, each once and in their order.
std::vector<CacheFileRecord> Without(std::span<const CacheFileRecord> files, std::span<const CacheFileRecord> others) {
    // Starting with `others` lets one insertion test catch both the files found there and repeats
    // within `files`. Files A, B, A without B give just A.
    std::unordered_set<CacheFileRecord, RecordHash> seen(others.begin(), others.end());
    std::vector<CacheFileRecord> rest;
    for (const CacheFileRecord& file : files) {
        if (seen.insert(file).second)
            rest.push_back(file);
    }
    return rest;
}

/// A statement, or a part of one, with the values of its parameters in their order.
struct Sql {
    // Each `?` takes the next value, so the order of `values` must follow the text. Paths travel
    // as values and are never parsed as SQL. Table names cannot be bound, so they are put together
    // from literals and numeric ids.
    std::wstring text;
    std::vector<SqlValue> values;
};

Sql PathFilter(const std::wstring& path) {
    return {L"FilePath = ?", {path}};
}

// The same path with another size counts as a different file.
Sql FileFilter(const CacheFileRecord& file) {
    return {L"FilePath = ? AND Size = ?", {file.path, file.size}};
}

std::wstring ProjectTable(int64_t id) {
    return L"Project_" + std::to_wstring(id);
}

std::wstring CacheTable(int64_t id) {
    return L"Cache_" + std::to_wstring(id);
}

/// The statements on the cache tables. After the first failure nothing more is run, and queries find no rows.
class CacheTables {
public:
    explicit CacheTables(CZVTinyDB& database) : m_database(database) {}

    // To be asked after the work, since the other methods do not report failures themselves.
    HRESULT Status() const { return m_status; }

    // An empty result can mean that the file is not listed or that a statement failed; Status
    // tells the two apart.
    std::optional<int64_t> FindFile(const CacheFileRecord& file) {
        return ReadNumber(L"id_local", L"CacheSummary", FileFilter(file));
    }

    std::optional<int64_t> FindPath(const std::wstring& path) {
        return ReadNumber(L"id_local", L"CacheSummary", PathFilter(path));
    }

    /// `forgotten` gets the files that the project no longer lists and that no other project lists either.
    void SyncProject(const std::wstring& project, std::span<const CacheFileRecord> files, bool keepOthers,
                     std::vector<CacheFileRecord>& forgotten) {
        // An unknown project without files needs no table, so nothing is written for it.
        const auto known = ReadNumber(L"id_local", L"ProjectSummary", PathFilter(project));
        if (!known && files.empty())
            return;
        const std::wstring table = ProjectTable(known ? *known : AddProject(project));
        // Both comparisons below use this one snapshot. If A and B are stored and B and C are
        // passed, C is added, and A is removed unless `keepOthers` is set.
        const auto stored = ReadFiles(table);
        for (const CacheFileRecord& file : Without(files, stored))
            AddUse(project, table, file);
        if (!keepOthers)
            for (const CacheFileRecord& file : Without(stored, files)) {
                if (RemoveUse(project, table, file))
                    forgotten.push_back(file);
            }
        // A project whose last file is gone loses its table and its summary row together, so that
        // no row leads to a missing table.
        if (DropWhenEmpty(table))
            Delete(L"ProjectSummary", PathFilter(project));
    }

private:
    void Write(const Sql& statement) {
        if (SUCCEEDED(m_status))
            m_status = m_database.WriteSQLCommand(statement.text, statement.values);
    }

    CZVTinyView Read(const Sql& statement) {
        // The view is created even after a failure, so that callers have one to ask, though it has
        // run no query.
        CZVTinyView view = m_database.CreateView();
        if (SUCCEEDED(m_status))
            m_status = view.Query(statement.text, statement.values);
        return view;
    }

    std::optional<int64_t> ReadNumber(const std::wstring& column, const std::wstring& table, const Sql& filter) {
        int64_t value = 0;
        // A number that cannot be fetched gives no value but leaves the status alone; only a
        // failed query changes it.
        if (FAILED(Read({L"SELECT " + column + L" FROM " + table + L" WHERE " + filter.text, filter.values})
                       .GetInt64(0, column, value)))
            return std::nullopt;
        return value;
    }

    std::vector<CacheFileRecord> ReadFiles(const std::wstring& projectTable) {
        const CZVTinyView view = Read({L"SELECT FilePath, Size FROM " + projectTable, {}});
        uint32_t rows = 0;
        view.GetRowCount(rows);
        std::vector<CacheFileRecord> files(rows);
        // `row` moves on with the second column, so both values of a record come from the same
        // row.
        for (int32_t row = 0; CacheFileRecord & file : files) {
            view.GetString(row, L"FilePath", file.path);
            view.GetInt64(row++, L"Size", file.size);
        }
        return files;
    }

    void Delete(const std::wstring& table, const Sql& filter) {
        Write({L"DELETE FROM " + table + L" WHERE " + filter.text, filter.values});
    }

    // One row is enough to show that the table is in use. After an earlier failure this also
    // returns true, but the drop is then skipped and the caller discards what it concluded.
    bool DropWhenEmpty(const std::wstring& table) {
        uint32_t rows = 0;
        Read({L"SELECT 1 FROM " + table + L" LIMIT 1", {}}).GetRowCount(rows);
        if (rows == 0)
            Write({L"DROP TABLE " + table, {}});
        return rows == 0;
    }

    /// Projects and cache files draw from one counter.
    int64_t TakeNextId() {
        const Sql counter{L"Name = ?", {L"LocalID_Counter"}};
        // A missing counter reads as -1 and is refused like one that is used up. The last id that
        // can be given out is 2147483647.
        const int64_t last = ReadNumber(L"Value", L"VariableTable", counter).value_or(-1);
        if (last < 0 || last >= std::numeric_limits<int32_t>::max()) {
            // An earlier failure is kept, as it is the cause. With the status failed, the -1
            // returned here ends up only in statements that are not run.
            m_status = FAILED(m_status) ? m_status : E_FAIL;
            return -1;
        }
        const auto row = ReadNumber(L"id_local", L"VariableTable", counter);
        Write({L"UPDATE VariableTable SET Value = ? WHERE id_local = ?", {last + 1, row.value_or(-1)}});
        return last + 1;
    }

    // The id in the summary row also names the new table, which is how later calls get from the
    // path to the table.
    int64_t AddProject(const std::wstring& project) {
        const int64_t id = TakeNextId();
        Write({L"INSERT INTO ProjectSummary(FilePath, id_local) VALUES (?, ?)", {project, id}});
        Write({L"CREATE TABLE " + ProjectTable(id) + L" (FilePath TEXT, Size INTEGER)", {}});
        return id;
    }

    int64_t AddFile(const CacheFileRecord& file) {
        const int64_t id = TakeNextId();
        Write({L"INSERT INTO CacheSummary(FilePath, Size, id_local) VALUES (?, ?, ?)", {file.path, file.size, id}});
        Write({L"CREATE TABLE " + CacheTable(id) + L" (FilePath TEXT)", {}});
        return id;
    }

    // A use is stored on both sides, with the file and with the project. RemoveUse has to undo
    // both, or the two would disagree about who lists the file.
    void AddUse(const std::wstring& project, const std::wstring& projectTable, const CacheFileRecord& file) {
        const auto known = FindFile(file);
        const std::wstring users = CacheTable(known ? *known : AddFile(file));
        Write({L"INSERT INTO " + users + L"(FilePath) VALUES (?)", {project}});
        Write({L"INSERT INTO " + projectTable + L"(FilePath, Size) VALUES (?, ?)", {file.path, file.size}});
    }

    /// Whether no project lists the file any more.
    bool RemoveUse(const std::wstring& project, const std::wstring& projectTable, const CacheFileRecord& file) {
        Delete(projectTable, FileFilter(file));
        if (const auto id = FindFile(file)) {
            Delete(CacheTable(*id), PathFilter(project));
            // The file's table loses its last project here, so its summary row has to go as well;
            // otherwise FindFile would lead to a dropped table.
            if (DropWhenEmpty(CacheTable(*id))) {
                Delete(L"CacheSummary", FileFilter(file));
                return true;
            }
        }
        return false;
    }

    CZVTinyDB& m_database;
    HRESULT m_status = S_OK;
};

/// Commits after success, and otherwise takes everything back. Gives the first failure.
HRESULT SettleTransaction(CZVTinyDB& database, HRESULT result) {
    // Without an open transaction, a success passes through unchanged. If the commit fails and
    // leaves the transaction open, the rollback below ends it, and the commit's failure is what
    // gets returned.
    if (SUCCEEDED(result) && database.InTransaction())
        result = database.EndTransaction();
    if (database.InTransaction())
        database.WriteSQLCommand("ROLLBACK");
    return result;
}

// SQLite refuses a BEGIN inside a transaction, hence the test.
HRESULT KeepTransactionOpen(CZVTinyDB& database) {
    return database.InTransaction() ? S_OK : database.BeginTransaction();
}

/// Whether SQLite reads the file as a database of no page at all: a file of no bytes, or one whose making was rolled
/// back. A database with a header but no table was made by someone else, and is not taken for one.
bool HoldsNoPage(CZVTinyDB& database) {
    // Stays false if the query delivers no row, so a doubtful file is not given tables.
    bool none = false;
    const auto note = [](void* context, int columns, char** values, char**) {
        *static_cast<bool*>(context) = columns == 1 && values[0] && std::string_view(values[0]) == "0";
        return 0;
    };
    return SUCCEEDED(database.ReadSQLCommand("PRAGMA page_count", note, &none)) && none;
}

}  // namespace

void CreateTinyDB(std::unique_ptr<CZVTinyDB>& holder) {
    // A database already in the holder is destroyed once the new one exists.
    holder = std::make_unique<CZVTinyDB>();
}

void ReleaseTinyDB(std::unique_ptr<CZVTinyDB>& holder) {
    holder.reset();
}

HRESULT OpenCacheDatabase(CZVTinyDB* database, const std::wstring& path) {
    const HRESULT hr = database ? database->OpenDatabase(path) : E_FAIL;
    if (FAILED(hr))
        return hr;
    // A process that died while it made the database left the file without a page, and it gets its tables now as a
    // new one does; a file that holds anything else, even a database without tables, is left as it is.
    if (HoldsNoPage(*database) && FAILED(CreateSchema(database))) {
        // Closed again, so that a failed call does not leave a database without tables open.
        database->CloseDatabase();
        return E_FAIL;
    }
    return KeepTransactionOpen(*database);
}

HRESULT CreateCacheDatabase(CZVTinyDB* database, const std::wstring& path) {
    const HRESULT hr = database ? database->CreateDatabase(path) : E_FAIL;
    return FAILED(hr) ? hr : KeepTransactionOpen(*database);
}

HRESULT CloseCacheDatabase(CZVTinyDB* database) {
    if (!database)
        return E_FAIL;
    // Held across the commit and the closing, so that no other holder of this lock comes between
    // them.
    const auto lock = database->Lock();
    const HRESULT ended = SettleTransaction(*database, S_OK);
    // The database is closed even if the commit failed. A failure has the top bit set, so the
    // combined value is a failure if either one is, though two different codes may blend into a
    // third.
    return ended | database->CloseDatabase();
}

HRESULT CreateSchema(CZVTinyDB* database) {
    if (!database)
        return E_FAIL;
    const auto lock = database->Lock();
    HRESULT hr = database->BeginTransaction();
    if (FAILED(hr))
        return hr;
    // The page size gets a second try; if that fails too, the loop below runs nothing and
    // everything is rolled back.
    if (FAILED(database->WriteSQLCommand(kPageSizeStatement)))
        hr = database->WriteSQLCommand(kPageSizeStatement);
    for (const char* statement : kSchemaStatements) {
        if (SUCCEEDED(hr))
            hr = database->WriteSQLCommand(statement);
    }
    return SettleTransaction(*database, hr);
}

namespace {

HRESULT UpdateProjectCacheList(CZVTinyDB* database, std::span<const CacheFileRecord> files,
                               const std::wstring& projectPath, bool keepOthers,
                               std::vector<CacheFileRecord>* forgotten) {
    if (!database)
        return E_FAIL;
    const auto lock = database->Lock();
    // Commits the transaction left open by the previous call, because the BEGIN below cannot be
    // nested in it.
    HRESULT hr = SettleTransaction(*database, S_OK);
    // SQLite waits for another writer only if the transaction asks for the write lock before it reads.
    if (SUCCEEDED(hr))
        hr = database->WriteSQLCommand("BEGIN IMMEDIATE TRANSACTION");
    if (SUCCEEDED(hr)) {
        CacheTables tables(*database);
        // Collected apart from the caller's list, which is filled only after the commit. A
        // rolled-back update therefore never reports files as forgotten.
        std::vector<CacheFileRecord> dropped;
        tables.SyncProject(projectPath, files, keepOthers, dropped);
        hr = SettleTransaction(*database, tables.Status());
        if (SUCCEEDED(hr) && forgotten)
            *forgotten = std::move(dropped);
    }
    // Done after a failure as well, so that later calls find the usual state. The result returned
    // is that of the update alone.
    KeepTransactionOpen(*database);
    return hr;
}

}  // namespace

HRESULT SyncProjectCacheList(CZVTinyDB* database, std::span<const CacheFileRecord> files,
                             const std::wstring& projectPath, std::vector<CacheFileRecord>* forgotten) {
    // Cleared before anything can fail, so after a failure the list is empty and holds nothing
    // from an earlier call.
    if (forgotten)
        forgotten->clear();
    return UpdateProjectCacheList(database, files, projectPath, false, forgotten);
}

HRESULT AddToProjectCacheList(CZVTinyDB* database, std::span<const CacheFileRecord> files,
                              const std::wstring& projectPath) {
    // Nothing is removed in this mode, so there are no forgotten files to hand back.
    return UpdateProjectCacheList(database, files, projectPath, true, nullptr);
}

namespace {

template <class Find>
HRESULT LookUp(CZVTinyDB* database, bool& listed, Find find) {
    // Set first, so that every failure leaves it false.
    listed = false;
    if (!database)
        return E_FAIL;
    const auto lock = database->Lock();
    CacheTables tables(*database);
    listed = find(tables).has_value();
    // A transaction that has read would keep other processes from committing for as long as it lasts.
    if (database->InTransaction()) {
        database->EndTransaction();
        KeepTransactionOpen(*database);
    }
    // Separates a file that is not listed from a lookup that failed, as `listed` is false for
    // both.
    return tables.Status();
}

}  // namespace

HRESULT IsCacheFileInDatabase(CZVTinyDB* database, const CacheFileRecord& file, bool& listed) {
    return LookUp(database, listed, [&](CacheTables& tables) { return tables.FindFile(file); });
}

// Matches the path with whatever size is recorded for it, unlike IsCacheFileInDatabase.
HRESULT IsCachePathInDatabase(CZVTinyDB* database, const std::wstring& path, bool& listed) {
    return LookUp(database, listed, [&](CacheTables& tables) { return tables.FindPath(path); });
}

}  // namespace brevasco
