/*
 * Keeps the result of a query as text, column by column, and converts cells to numbers when they
 * are asked for. CZVTinyView::Query fills the columns through CollectRow, and the getters then
 * read from memory without touching the database. CountDistinct must run before the distinct
 * getters, as it builds the list they index. CZVTinyViewEx holds only the keys that Select found,
 * and runs a fresh lookup for each cell.
 */
#include "core/database/TinyView.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "platform/Text.h"

namespace brevasco {
namespace {

template <class Number>
Number LeadingNumber(const std::wstring& cell) {
    const std::string text = ToUtf8(cell);
    // std::from_chars accepts neither leading blanks nor a plus sign. " +42px" gives 42; "abc", an
    // empty cell or an integer too large for the type leaves 0.
    const size_t start = std::min(text.find_first_not_of(" \t\r\n+"), text.size());
    Number value = 0;
    std::from_chars(text.data() + start, text.data() + text.size(), value);
    return value;
}

// Reads 64 bits and keeps the low 32, so "4294967295" survives and "-1" becomes the same value.
uint32_t LeadingInt(const std::wstring& cell) {
    return static_cast<uint32_t>(LeadingNumber<int64_t>(cell));
}

template <class Element>
const Element* ElementAt(const std::vector<Element>& elements, int32_t index) {
    // The sign is tested first, as a negative index would turn into a huge size_t.
    return index >= 0 && static_cast<size_t>(index) < elements.size() ? &elements[index] : nullptr;
}

HRESULT CopyCell(const std::wstring* cell, std::wstring& text) {
    text = cell ? *cell : std::wstring();
    return cell ? S_OK : E_FAIL;
}

}  // namespace

int CZVTinyView::CollectRow(void* view, int columnCount, char** values, char** names) {
    // A row whose first value is null is skipped and not counted. SELECT MAX(x) on an empty table
    // yields one such row, so the view stays empty.
    if (columnCount < 1 || !values[0] || !names[0])
        return 0;
    auto& columns = static_cast<CZVTinyView*>(view)->m_columns;
    try {
        // Columns appear with the first row kept; a query without rows has none, and FindColumn
        // then finds nothing.
        if (columns.empty()) {
            for (int i = 0; i < columnCount; ++i)
                columns.push_back({FromUtf8(names[i] ? names[i] : ""), {}});
        }
        // Several statements in one text may yield rows of different widths. Extra cells are
        // dropped, and missing ones leave a shorter list, whose end ElementAt checks.
        for (size_t i = 0; i < std::min<size_t>(columnCount, columns.size()); ++i)
            columns[i].values.push_back(FromUtf8(values[i] ? values[i] : ""));
    } catch (const std::bad_alloc&) {
        return 1;  // fails the query; an exception must not unwind through SQLite
    }
    return 0;
}

// The name must match in case too; of two equal names the first wins.
const CZVTinyView::Column* CZVTinyView::FindColumn(std::wstring_view name) const {
    const auto column = std::ranges::find(m_columns, name, &Column::name);
    return column == m_columns.end() ? nullptr : &*column;
}

const std::wstring* CZVTinyView::FirstValueOf(int32_t row) const {
    return m_columns.empty() ? nullptr : ElementAt(m_columns.front().values, row);
}

HRESULT CZVTinyView::Query(const std::wstring& statement, std::span<const SqlValue> values) {
    // Cleared before anything can fail, so a failed query never shows the rows of an earlier one.
    m_columns.clear();
    m_distinct.clear();
    if (!m_database)
        return E_FAIL;
    return values.empty() ? m_database->ReadSQLCommand(statement.c_str(), CollectRow, this)
                          : m_database->ReadSQLCommand(statement, values, CollectRow, this);
}

// No rows gives E_FAIL as well as a count of 0, so the result alone does not tell an empty answer
// from a failed query.
HRESULT CZVTinyView::GetRowCount(uint32_t& count) const {
    count = m_columns.empty() ? 0 : static_cast<uint32_t>(m_columns.front().values.size());
    return count > 0 ? S_OK : E_FAIL;
}

HRESULT CZVTinyView::GetString(int32_t row, std::wstring_view column, std::wstring& text) const {
    const Column* found = FindColumn(column);
    return CopyCell(found ? ElementAt(found->values, row) : nullptr, text);
}

HRESULT CZVTinyView::GetInt64(int32_t row, std::wstring_view column, int64_t& value) const {
    std::wstring text;
    const HRESULT hr = GetString(row, column, text);
    value = LeadingNumber<int64_t>(text);
    return hr;
}

HRESULT CZVTinyView::GetFloat(int32_t row, std::wstring_view column, float& value) const {
    std::wstring text;
    const HRESULT hr = GetString(row, column, text);
    value = LeadingNumber<float>(text);
    return hr;
}

// Unlike GetInt64 and GetFloat, this fails for an empty cell, and so for a null, which is stored
// as empty text.
HRESULT CZVTinyView::GetInt(int32_t row, std::wstring_view column, uint32_t& value) const {
    std::wstring text;
    GetString(row, column, text);
    value = LeadingInt(text);
    return text.empty() ? E_FAIL : S_OK;
}

HRESULT CZVTinyView::CountDistinct(std::wstring_view column, uint32_t& count) {
    count = 0;
    const Column* found = FindColumn(column);
    if (!found)
        return E_FAIL;
    std::map<std::wstring, uint32_t> occurrences;
    for (const std::wstring& value : found->values)
        ++occurrences[value];
    // The map leaves the values sorted as text, so "10" comes before "9". The cells b, a, b give
    // (a, 1), (b, 2) and a count of 2.
    m_distinct.assign(occurrences.begin(), occurrences.end());
    count = static_cast<uint32_t>(m_distinct.size());
    return S_OK;
}

HRESULT CZVTinyView::GetDistinctString(int32_t index, std::wstring& text, uint32_t* occurrences) const {
    const auto* entry = ElementAt(m_distinct, index);
    if (occurrences)
        *occurrences = entry ? entry->second : 0;
    return CopyCell(entry ? &entry->first : nullptr, text);
}

HRESULT CZVTinyView::GetDistinctInt(int32_t index, uint32_t& value, uint32_t* occurrences) const {
    std::wstring text;
    const HRESULT hr = GetDistinctString(index, text, occurrences);
    value = LeadingInt(text);
    return hr;
}

// Select(L"T", L"K", L"WHERE A = 1") runs SELECT K FROM T WHERE A = 1. The names are kept because
// GetString builds its lookups from them.
HRESULT CZVTinyViewEx::Select(const std::wstring& table, const std::wstring& keyColumn, const std::wstring& clause) {
    if (table.empty() || keyColumn.empty())
        return E_FAIL;
    m_table = table;
    m_keyColumn = keyColumn;
    return m_keys.Query(L"SELECT " + keyColumn + L" FROM " + table + L" " + clause);
}

HRESULT CZVTinyViewEx::GetCount(uint32_t& count) const {
    m_keys.GetRowCount(count);
    return S_OK;
}

// Reads the table as it is now, not as it was at Select. A row deleted since then gives E_FAIL and
// empty text, and so does a null cell, which CollectRow skips. If several rows share the key, the
// first with a value counts.
HRESULT CZVTinyViewEx::GetString(int32_t index, const std::wstring& column, std::wstring& text) const {
    // A separate view, since a query on m_keys would wipe the keys.
    CZVTinyView lookup(m_keys.m_database);
    if (const std::wstring* key = m_keys.FirstValueOf(index); key && !column.empty()) {
        const SqlValue value = *key;
        lookup.Query(L"SELECT " + column + L" FROM " + m_table + L" WHERE " + m_keyColumn + L" = ?", {&value, 1});
    }
    return CopyCell(lookup.FirstValueOf(0), text);
}

HRESULT CZVTinyViewEx::GetInt(int32_t index, const std::wstring& column, uint32_t& value) const {
    std::wstring text;
    const HRESULT hr = GetString(index, column, text);
    value = LeadingInt(text);
    return hr;
}

}  // namespace brevasco
