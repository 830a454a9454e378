/// Byte masks of the spectral view and their conversion to the engine's per-column cell arrays.
///
/// A byte mask is row-major, row 0 at the top. On the engine's side a column is an array of bins, the lowest
/// first, so a conversion flips the rows.
#pragma once

#include <cstdint>
#include <vector>

namespace brevasco {

struct ByteMask {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> cells;  // width x height

    bool Empty() const { return width < 1 || height < 1; }
    uint8_t& At(int32_t x, int32_t y) { return cells[size_t(y) * size_t(width) + size_t(x)]; }
    uint8_t At(int32_t x, int32_t y) const { return cells[size_t(y) * size_t(width) + size_t(x)]; }
};

/// The bounding box of the cells that hold a value; all -1 when none does.
struct MaskBounds {
    int32_t left = -1;
    int32_t right = -1;
    int32_t top = -1;
    int32_t bottom = -1;
};

/// Per-column u16 arrays, with their pointers for the engine.
class CellColumns {
public:
    CellColumns() = default;
    CellColumns(int32_t columns, int32_t bins);
    CellColumns(const CellColumns& other) : CellColumns(other.Columns(), other.m_bins) { m_cells = other.m_cells; }
    CellColumns& operator=(const CellColumns& other);

    int32_t Columns() const { return static_cast<int32_t>(m_rows.size()); }
    int32_t Bins() const { return m_bins; }
    uint16_t* operator[](int32_t column) { return m_rows[size_t(column)]; }
    const uint16_t* operator[](int32_t column) const { return m_rows[size_t(column)]; }
    uint16_t* const* Data() { return m_rows.data(); }
    const uint16_t* const* Data() const { return m_rows.data(); }

private:
    void Point();

    int32_t m_bins = 0;
    std::vector<uint16_t> m_cells;
    std::vector<uint16_t*> m_rows;
};

/// `source` resized to `width` x `height` by linear interpolation with its border replicated; then every
/// value below 10 becomes 0 and every other `mark`. Empty sizes give an empty mask.
ByteMask ResizeMask(const ByteMask& source, int32_t width, int32_t height, uint8_t mark);

/// The pixel columns `first` to `last` of the `width` x `height` bytes of `source`, clamped to it.
ByteMask CutColumns(const uint8_t* source, int32_t width, int32_t height, int32_t first, int32_t last);

/// Copies `block` into `target` with its top left corner at (`x`, `y`), clipped at the edges.
void PasteMask(ByteMask& target, const ByteMask& block, int32_t x, int32_t y);

MaskBounds FindBounds(const ByteMask& mask, uint8_t value);

/// Cell arrays of the mask's columns, 1 where the mask is non-zero; row 0 becomes the highest bin.
CellColumns ToCellColumns(const ByteMask& mask);

/// The byte mask of the cell arrays, `mark` where a cell is non-zero; the highest bin becomes row 0.
ByteMask ToByteMask(const CellColumns& cells, uint8_t mark);

}  // namespace brevasco
