#pragma once

#include "core/database/TinyDB.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevasco {

/// The whole result of one query, as text. A view belongs to one thread.
///
/// A getter first sets its output to zero or empty, and gives E_FAIL for an unknown row or column. Column names are
/// compared exactly. A number is read from the start of its cell, as far as it goes.
class CZVTinyView {
public:
    explicit CZVTinyView(CZVTinyDB* database) : m_database(database) {}

    /// Rows whose first value is null are left out; other nulls read as empty text. With `values`, the statement is
    /// one, and its parameters "?" take them.
    HRESULT Query(const std::wstring& statement, std::span<const SqlValue> values = {});
    /// E_FAIL when no row came.
    HRESULT GetRowCount(uint32_t& count) const;
    HRESULT GetInt64(int32_t row, std::wstring_view column, int64_t& value) const;
    HRESULT GetFloat(int32_t row, std::wstring_view column, float& value) const;
    HRESULT GetString(int32_t row, std::wstring_view column, std::wstring& text) const;
    /// E_FAIL also for an empty cell.
    HRESULT GetInt(int32_t row, std::wstring_view column, uint32_t& value) const;

    /// Lists the column's different values, in ascending order, for the two getters below.
    HRESULT CountDistinct(std::wstring_view column, uint32_t& count);
    HRESULT GetDistinctString(int32_t index, std::wstring& text, uint32_t* occurrences = nullptr) const;
    HRESULT GetDistinctInt(int32_t index, uint32_t& value, uint32_t* occurrences = nullptr) const;

private:
    friend class CZVTinyViewEx;

    struct Column {
        std::wstring name;
        std::vector<std::wstring> values;
    };

    static int CollectRow(void* view, int columnCount, char** values, char** names);
    const Column* FindColumn(std::wstring_view name) const;
    const std::wstring* FirstValueOf(int32_t row) const;

    CZVTinyDB* m_database;
    std::vector<Column> m_columns;
    std::vector<std::pair<std::wstring, uint32_t>> m_distinct;
};

/// Lists the keys of a table, and then reads other columns for one key at a time. Table and column names and the
/// clause are SQL, and must not come from outside.
class CZVTinyViewEx {
public:
    explicit CZVTinyViewEx(CZVTinyDB* database) : m_keys(database) {}

    HRESULT Select(const std::wstring& table, const std::wstring& keyColumn, const std::wstring& clause = {});
    HRESULT GetCount(uint32_t& count) const;
    /// The column's first value among the rows with that key. E_FAIL when there is none.
    HRESULT GetString(int32_t index, const std::wstring& column, std::wstring& text) const;
    HRESULT GetInt(int32_t index, const std::wstring& column, uint32_t& value) const;

private:
    CZVTinyView m_keys;
    std::wstring m_table;
    std::wstring m_keyColumn;
};

}  // namespace brevasco
