#pragma once

#include <brevasco/Result.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace brevasco {

class CZVTinyView;
class CZVTinyViewEx;
struct SqlLogTexts;

/// Anything that is neither an integer nor a blob reads as UTF-8 text, a null as empty text.
struct TinyCell {
    std::string column;
    std::variant<int32_t, std::string, std::vector<uint8_t>> value;
};
using TinyRow = std::vector<TinyCell>;

/// A value for a statement's parameter. The parameters "?" take the values in their order.
using SqlValue = std::variant<int64_t, std::wstring>;

/// The connection to a SQLite database. Any thread may use it. Other processes are held off by
/// SQLite's file locks, for which a statement waits up to the busy time-out.
///
/// A null statement gives E_POINTER; an empty one, or any without an open database, E_FAIL.
/// Narrow statements are UTF-8.
class CZVTinyDB {
public:
    using RowCallback = int (*)(void* context, int columnCount, char** values, char** names);

    static constexpr int32_t kDefaultBusyTimeoutMs = 5000;

    ~CZVTinyDB();

    /// Closes another database first. The file is made if it is missing; damage shows only in use.
    HRESULT OpenDatabase(const std::wstring& path);
    /// Opens the file and makes the cache tables in it.
    HRESULT CreateDatabase(const std::wstring& path);
    HRESULT CloseDatabase();
    HRESULT QuickCheck();
    /// Empty while closed.
    std::wstring GetDatabasePath() const;
    void SetBusyTimeout(int32_t milliseconds);

    HRESULT BeginTransaction();
    HRESULT EndTransaction();
    bool InTransaction() const;
    /// Keeps other threads out across several statements.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(m_lock); }

    HRESULT ReadSQLCommand(const wchar_t* statement, RowCallback callback, void* context);
    HRESULT ReadSQLCommand(const char* statement, RowCallback callback, void* context);
    HRESULT WriteSQLCommand(const wchar_t* statement);
    HRESULT WriteSQLCommand(const char* statement);
    /// One statement, with its parameters bound to `values`, so that no value can change what it does.
    HRESULT ReadSQLCommand(const std::wstring& statement, std::span<const SqlValue> values, RowCallback callback,
                           void* context);
    HRESULT WriteSQLCommand(const std::wstring& statement, std::span<const SqlValue> values);
    /// Runs the statement with the bytes bound to its parameter "@pa1".
    HRESULT WriteBlobCommand(const wchar_t* statement, std::span<const uint8_t> bytes);
    HRESULT ReadBlobCommand(const wchar_t* statement, std::vector<TinyRow>& rows, uint32_t maxRows);

    /// A view must not outlive the database object.
    CZVTinyView CreateView();
    CZVTinyViewEx CreateViewEx();

private:
    template <class Body>
    HRESULT Run(const SqlLogTexts& texts, const char* statement, Body body);
    HRESULT Execute(const SqlLogTexts& texts, const char* statement, RowCallback callback, void* context);
    HRESULT ExecuteBound(const SqlLogTexts& texts, const std::wstring& statement, std::span<const SqlValue> values,
                         RowCallback callback, void* context);

    mutable std::recursive_mutex m_lock;  // guards everything
    sqlite3* m_connection = nullptr;
    std::wstring m_path;
    std::string m_baseName;  // names the database in the log
    int32_t m_busyTimeoutMs = kDefaultBusyTimeoutMs;
};

/// Maps a SQLite result code to an HRESULT, and logs the kind of a failure.
HRESULT ClassifySqliteError(int code);

}  // namespace brevasco
