/*
 * Runs SQL over one SQLite connection and turns each result code into an HRESULT. Plain commands
 * go through Execute to sqlite3_exec, commands with values through ExecuteBound, and the blob
 * commands prepare their own statements. All of them end in Run, which takes the lock, refuses a
 * closed connection, times and logs the work, and hands the code to ClassifySqliteError.
 * Connection, path, base name and time-out share one recursive mutex, so methods may call each
 * other while holding it. A command needs an earlier successful OpenDatabase.
 */
#include "core/database/TinyDB.h"

#include <sqlite3.h>

#include <chrono>
#include <utility>

#include "core/Log.h"
#include "core/database/CacheDatabase.h"
#include "core/database/TinyView.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace brevasco {
namespace {

// Counted in bytes of UTF-8, not in characters: a column name of 40 bytes keeps its first 31.
constexpr size_t kMaxColumnNameBytes = 31;

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Compiles only the first statement in the text; the rest is ignored. The result is null on an
// error, with the reason in `code`, but also for text that holds only blanks or a comment, and
// then `code` is SQLITE_OK.
Statement Prepare(sqlite3* connection, const char* text, int& code) {
    sqlite3_stmt* statement = nullptr;
    code = sqlite3_prepare_v2(connection, text, -1, &statement, nullptr);
    return {statement, sqlite3_finalize};
}

TinyCell ReadCell(sqlite3_stmt* statement, int column) {
    TinyCell cell;
    if (const char* name = sqlite3_column_name(statement, column))
        cell.column = std::string_view(name).substr(0, kMaxColumnNameBytes);
    // The type has to be asked before any value is fetched, because SQLite leaves it undefined
    // once a fetch has converted the value.
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            cell.value = sqlite3_column_int(statement, column);
            break;
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
            // An empty blob comes back as a null pointer with a length of 0, which gives an empty
            // vector.
            cell.value = std::vector<uint8_t>(bytes, bytes + sqlite3_column_bytes(statement, column));
            break;
        }
        default: {
            // Reals and nulls land here as well as text: 1.5 becomes "1.5", and a null gives the
            // null pointer that turns into "".
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            cell.value = std::string(text ? text : "");
        }
    }
    return cell;
}

// SQLITE_ROW counts as success because ReadBlobCommand may stop while rows remain. Without this
// step ClassifySqliteError would send both codes to its default case, E_FAIL.
int StepResult(int code) {
    return code == SQLITE_DONE || code == SQLITE_ROW ? SQLITE_OK : code;
}

int Bind(sqlite3_stmt* statement, std::span<const SqlValue> values) {
    // A parameter left without a value would silently count as NULL, so a mismatch in number is
    // refused before anything is bound.
    if (static_cast<size_t>(sqlite3_bind_parameter_count(statement)) != values.size())
        return SQLITE_RANGE;
    int code = SQLITE_OK;
    // SQLite numbers parameters from 1, not 0.
    for (int index = 1; const SqlValue& value : values) {
        if (const auto* number = std::get_if<int64_t>(&value)) {
            code = sqlite3_bind_int64(statement, index++, *number);
        } else {
            const std::string text = ToUtf8(std::get<std::wstring>(value));
            // SQLITE_TRANSIENT makes SQLite take its own copy; `text` is gone at the end of this
            // pass, before the statement is stepped.
            code = sqlite3_bind_text64(statement, index++, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (code != SQLITE_OK)
            break;
    }
    return code;
}

/// Steps through the rows as sqlite3_exec does, handing each to the callback as text.
int StepRows(sqlite3_stmt* statement, CZVTinyDB::RowCallback callback, void* context) {
    int code = SQLITE_OK;
    std::vector<char*> values;
    std::vector<char*> names;
    // Without a callback the loop still steps to the end, so that a statement that yields rows is
    // carried out in full.
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!callback)
            continue;
        const int columns = sqlite3_column_count(statement);
        values.assign(columns, nullptr);
        names.assign(columns, nullptr);
        for (int column = 0; column < columns; ++column) {
            // A null cell stays a null pointer. The texts belong to SQLite and last only until the
            // next step, so a callback must copy what it wants to keep.
            values[column] =
                reinterpret_cast<char*>(const_cast<unsigned char*>(sqlite3_column_text(statement, column)));
            names[column] = const_cast<char*>(sqlite3_column_name(statement, column));
        }
        // SQLITE_ABORT is also what sqlite3_exec gives when its callback stops it, so both ways of
        // running a statement end in E_FAIL.
        if (callback(context, columns, values.data(), names.data()) != 0)
            return SQLITE_ABORT;
    }
    return StepResult(code);
}

}  // namespace

/// The log lines of one kind of statement. Those of a transaction name their fixed statement.
struct SqlLogTexts {
    // Both this and `leave` are filled with the base name of the database.
    const char* enter;
    const char* leave;
    // Filled with the elapsed milliseconds, then the statement. The transaction texts spell out
    // their statement and so have no place for the second argument.
    const char* timed = "[CZVTinyDB] (SQL) %05d : %s\n";
    const char* failed = "[CZVTinyDB] Error SQL : %s\n";
};

namespace {

constexpr SqlLogTexts kBeginTexts{
    "[CZVTinyDB] Enter BEGIN TRANSACTION - %s\n",
    "[CZVTinyDB] Leave BEGIN TRANSACTION - %s\n",
    "[CZVTinyDB] (SQL) %05d : BEGIN TRANSACTION\n",
    "[CZVTinyDB] Error SQL : BEGIN TRANSACTION\n",
};
constexpr SqlLogTexts kEndTexts{
    "[CZVTinyDB] Enter END TRANSACTION - %s\n",
    "[CZVTinyDB] Leave END TRANSACTION - %s\n",
    "[CZVTinyDB] (SQL) %05d : END TRANSACTION\n",
    "[CZVTinyDB] Error SQL : END TRANSACTION\n",
};
// Leaves `timed` and `failed` at their defaults, which print the statement that was run.
constexpr SqlLogTexts kReadTexts{
    "[CZVTinyDB] Enter ReadSQLCommand - %s\n",
    "[CZVTinyDB] Leave ReadSQLCommand - %s\n",
};
constexpr SqlLogTexts kWriteTexts{
    "[CZVTinyDB] Enter WriteSQLCommand - %s\n",
    "[CZVTinyDB] Leave WriteSQLCommand - %s\n",
};
constexpr SqlLogTexts kReadBlobTexts{
    "[CZVTinyDB] Enter ReadBlobCommand - %s\n",
    "[CZVTinyDB] Leave ReadBlobCommand - %s\n",
};
constexpr SqlLogTexts kWriteBlobTexts{
    "[CZVTinyDB] Enter WriteBlobCommand - %s\n",
    "[CZVTinyDB] Leave WriteBlobCommand - %s\n",
};

}  // namespace

// Only the low byte decides, since SQLite puts the detail of an extended code above it: 517 is 5 +
// 2 * 256, so it is handled as SQLITE_BUSY (5) and gives E_ACCESSDENIED. The log shows the full
// code. Codes without a case of their own, such as SQLITE_ABORT, SQLITE_MISUSE and SQLITE_RANGE,
// give E_FAIL and no line here.
HRESULT ClassifySqliteError(int code) {
    constexpr int kPrimaryCodeMask = 0xFF;
    switch (code & kPrimaryCodeMask) {
        case SQLITE_OK:
            return S_OK;
        case SQLITE_ERROR:
        case SQLITE_CORRUPT:
            DebugLogA("[CZVTinyDB] SQLITE unknown problems (err = %d)!!", code);
            return E_FAIL;
        case SQLITE_INTERNAL:
        case SQLITE_NOTFOUND:
        case SQLITE_SCHEMA:
        case SQLITE_TOOBIG:
        case SQLITE_CONSTRAINT:
        case SQLITE_MISMATCH:
        case SQLITE_FORMAT:
            DebugLogA("[CZVTinyDB] SQLITE syntax may be wrong (err = %d)!!", code);
            return E_UNEXPECTED;
        case SQLITE_PERM:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_READONLY:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH:
        case SQLITE_NOTADB:
            DebugLogA("[CZVTinyDB] SQLITE Access or I/O problems (err = %d)!!", code);
            return E_ACCESSDENIED;
        case SQLITE_NOMEM:
            DebugLogA("[CZVTinyDB] SQLITE memory problems (err = %d)!!", code);
            return E_OUTOFMEMORY;
        case SQLITE_FULL:
            DebugLogA("[CZVTinyDB] SQLITE disk full problems (err = %d)!!", code);
            return E_ACCESSDENIED;
        default:
            return E_FAIL;
    }
}

CZVTinyDB::~CZVTinyDB() {
    CloseDatabase();
}

HRESULT CZVTinyDB::OpenDatabase(const std::wstring& path) {
    const auto lock = Lock();
    DebugLogA("[CZVTinyDB] OpenDatabase(%S)\n", path);
    // SQLite would take an empty name for a throw-away database, which lists no file at all.
    if (path.empty())
        return E_INVALIDARG;
    // Keeps the connection together with any transaction open on it. The comparison is by exact
    // spelling, so another spelling of the same file closes and reopens it.
    if (m_connection && path == m_path) {
        DebugLogA("[CZVTinyDB] Open the same DB, ignore it!!\n");
        return S_OK;
    }
    CloseDatabase();
    m_path = path;
    m_baseName = ToUtf8(BaseNameOf(path));

    // Each connection is serialised by its own flag; the process-wide setting belongs to the host.
    if (sqlite3_threadsafe() == 0)
        DebugLogA("[CZVTinyDB] Error!! Enable multiple thread access failure");

    // An absolute path is never read as ":memory:" or as a URI.
    const std::string file = NativePath(AbsolutePath(path));
    DebugLogA("[CZVTinyDB] Open database : %s\n", file);
    const int code = sqlite3_open_v2(file.c_str(), &m_connection,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // SQLite usually hands out a connection even when opening fails, and it has to be closed like
    // any other.
    if (code != SQLITE_OK) {
        CloseDatabase();
        // CloseDatabase returns early when there is no connection, which would leave the path of a
        // database that never opened.
        m_path.clear();
        return ClassifySqliteError(code);
    }
    // The time-out belongs to the connection, so each newly opened one needs it again.
    sqlite3_busy_timeout(m_connection, m_busyTimeoutMs);
    return S_OK;
}

// The lock is held from opening to the last table, so no other thread can use the database before
// its tables exist. If the tables fail, the connection is closed but the file stays on disk.
HRESULT CZVTinyDB::CreateDatabase(const std::wstring& path) {
    const auto lock = Lock();
    if (const HRESULT hr = OpenDatabase(path); FAILED(hr))
        return hr;
    if (SUCCEEDED(CreateSchema(this)))
        return S_OK;
    CloseDatabase();
    return E_FAIL;
}

// SQLite rolls back a transaction that is still open here, so changes last only if EndTransaction
// succeeded first. E_FAIL for a database that is not open is harmless to the destructor and to
// OpenDatabase, which ignore the result.
HRESULT CZVTinyDB::CloseDatabase() {
    const auto lock = Lock();
    if (!m_connection)
        return E_FAIL;
    DebugLogA("[CZVTinyDB] Close database : %s\n", m_baseName);
    // The member is null before SQLite is called, so whatever the result, the old connection
    // cannot be used or closed twice.
    const int code = sqlite3_close_v2(std::exchange(m_connection, nullptr));
    m_path.clear();
    m_baseName.clear();
    return ClassifySqliteError(code);
}

// SQLite answers with the single row "ok" for a sound file, and otherwise with rows that describe
// the problems. Each row replaces the one before, so the last is compared.
HRESULT CZVTinyDB::QuickCheck() {
    struct Answer {
        int columns = -1;
        std::string text;
    } answer;
    const auto keepRow = [](void* context, int columns, char** values, char**) {
        *static_cast<Answer*>(context) = {columns, columns > 0 && values[0] ? values[0] : ""};
        return 0;
    };
    const auto lock = Lock();
    if (!m_connection)
        return E_FAIL;
    const int code = sqlite3_exec(m_connection, "PRAGMA quick_check;", keepRow, &answer, nullptr);
    DebugLogA("[CZVTinyDB] Enter QuickCheck - argc = %d\n", answer.columns);
    if (answer.columns >= 0)
        DebugLogA("[CZVTinyDB] Enter QuickCheck - argv = %s\n", answer.text);
    return code == SQLITE_OK && answer.text == "ok" ? S_OK : E_FAIL;
}

std::wstring CZVTinyDB::GetDatabasePath() const {
    const auto lock = Lock();
    return m_path;
}

// Remembers the value while closed; OpenDatabase then applies it.
void CZVTinyDB::SetBusyTimeout(int32_t milliseconds) {
    const auto lock = Lock();
    m_busyTimeoutMs = milliseconds;
    if (m_connection)
        sqlite3_busy_timeout(m_connection, milliseconds);
}

/// Checks, locks and logs around `body`, which gives a SQLite result code.
template <class Body>
HRESULT CZVTinyDB::Run(const SqlLogTexts& texts, const char* statement, Body body) {
    using namespace std::chrono;
    if (!statement)
        return E_POINTER;
    // Held until the code is classified, so the message from sqlite3_errmsg belongs to this
    // statement and not to one from another thread.
    const auto lock = Lock();
    if (!m_connection || *statement == '\0')
        return E_FAIL;
    DebugLogA(texts.enter, m_baseName);
    const auto start = steady_clock::now();
    const int code = body();
    DebugLogA(texts.timed, duration_cast<milliseconds>(steady_clock::now() - start).count(), statement);
    if (code != SQLITE_OK) {
        DebugLogA(texts.failed, statement);
        DebugLogA("[CZVTinyDB] Error : %s\n", sqlite3_errmsg(m_connection));
    }
    DebugLogA(texts.leave, m_baseName);
    return ClassifySqliteError(code);
}

// The text may hold several statements separated by semicolons; sqlite3_exec runs them in turn and
// stops at the first error.
HRESULT CZVTinyDB::Execute(const SqlLogTexts& texts, const char* statement, RowCallback callback, void* context) {
    return Run(texts, statement, [&] { return sqlite3_exec(m_connection, statement, callback, context, nullptr); });
}

// SQLite does not nest transactions: a second BEGIN fails and gives E_FAIL, while the first stays
// open.
HRESULT CZVTinyDB::BeginTransaction() {
    return Execute(kBeginTexts, "BEGIN TRANSACTION", nullptr, nullptr);
}

// END commits. If another process holds the file past the time-out, this gives E_ACCESSDENIED and
// the transaction stays open, so it can be tried again.
HRESULT CZVTinyDB::EndTransaction() {
    return Execute(kEndTexts, "END TRANSACTION", nullptr, nullptr);
}

// Asks SQLite instead of keeping a flag, because some errors, such as a full disk, can make SQLite
// roll back by itself.
bool CZVTinyDB::InTransaction() const {
    const auto lock = Lock();
    return m_connection && !sqlite3_get_autocommit(m_connection);
}

HRESULT CZVTinyDB::ReadSQLCommand(const wchar_t* statement, RowCallback callback, void* context) {
    // The null test comes before the conversion, which needs a real string.
    return statement ? ReadSQLCommand(ToUtf8(statement).c_str(), callback, context) : E_POINTER;
}

HRESULT CZVTinyDB::ReadSQLCommand(const char* statement, RowCallback callback, void* context) {
    return Execute(kReadTexts, statement, callback, context);
}

HRESULT CZVTinyDB::WriteSQLCommand(const wchar_t* statement) {
    return statement ? WriteSQLCommand(ToUtf8(statement).c_str()) : E_POINTER;
}

HRESULT CZVTinyDB::WriteSQLCommand(const char* statement) {
    return Execute(kWriteTexts, statement, nullptr, nullptr);
}

HRESULT CZVTinyDB::ExecuteBound(const SqlLogTexts& texts, const std::wstring& statement,
                                std::span<const SqlValue> values, RowCallback callback, void* context) {
    const std::string text = ToUtf8(statement);
    return Run(texts, text.c_str(), [&] {
        int code = SQLITE_OK;
        const Statement prepared = Prepare(m_connection, text.c_str(), code);
        // Text with nothing to run, such as a lone comment, prepares without error; SQLITE_MISUSE
        // turns that into E_FAIL.
        if (!prepared)
            return code == SQLITE_OK ? SQLITE_MISUSE : code;
        if (code = Bind(prepared.get(), values); code != SQLITE_OK)
            return code;
        return StepRows(prepared.get(), callback, context);
    });
}

HRESULT CZVTinyDB::ReadSQLCommand(const std::wstring& statement, std::span<const SqlValue> values, RowCallback callback,
                                  void* context) {
    return ExecuteBound(kReadTexts, statement, values, callback, context);
}

HRESULT CZVTinyDB::WriteSQLCommand(const std::wstring& statement, std::span<const SqlValue> values) {
    return ExecuteBound(kWriteTexts, statement, values, nullptr, nullptr);
}

HRESULT CZVTinyDB::WriteBlobCommand(const wchar_t* statement, std::span<const uint8_t> bytes) {
    if (!statement)
        return E_POINTER;
    const std::string text = ToUtf8(statement);
    return Run(kWriteBlobTexts, text.c_str(), [&] {
        int code = SQLITE_OK;
        const Statement prepared = Prepare(m_connection, text.c_str(), code);
        if (!prepared)
            return code;
        // A null pointer would bind NULL in place of an empty blob.
        const void* data = bytes.empty() ? static_cast<const void*>("") : bytes.data();
        // A statement without "@pa1" gives index 0, which SQLite refuses with SQLITE_RANGE, so the
        // loop below never steps it. SQLITE_STATIC avoids a copy; the caller's bytes outlive the
        // statement, which ends with this lambda.
        code = sqlite3_bind_blob64(prepared.get(), sqlite3_bind_parameter_index(prepared.get(), "@pa1"), data,
                                   bytes.size(), SQLITE_STATIC);
        while (code == SQLITE_OK || code == SQLITE_ROW)
            code = sqlite3_step(prepared.get());
        return StepResult(code);
    });
}

// Rows read before a failure stay in `rows`, so check the result before using them.
HRESULT CZVTinyDB::ReadBlobCommand(const wchar_t* statement, std::vector<TinyRow>& rows, uint32_t maxRows) {
    rows.clear();
    if (!statement)
        return E_POINTER;
    const std::string text = ToUtf8(statement);
    return Run(kReadBlobTexts, text.c_str(), [&] {
        int code = SQLITE_OK;
        const Statement prepared = Prepare(m_connection, text.c_str(), code);
        // The limit is tested before stepping. With maxRows 2 and five matches, two steps are made
        // and `code` stays SQLITE_ROW, which StepResult takes as success. With maxRows 0 nothing
        // is stepped and the result is S_OK.
        while (prepared && rows.size() < maxRows && (code = sqlite3_step(prepared.get())) == SQLITE_ROW) {
            TinyRow& row = rows.emplace_back();
            for (int column = 0; column < sqlite3_column_count(prepared.get()); ++column)
                row.push_back(ReadCell(prepared.get(), column));
        }
        return StepResult(code);
    });
}

// The view sends its queries through this object, so they take the same lock and see the open
// transaction.
CZVTinyView CZVTinyDB::CreateView() {
    return CZVTinyView(this);
}

CZVTinyViewEx CZVTinyDB::CreateViewEx() {
    return CZVTinyViewEx(this);
}

}  // namespace brevasco
