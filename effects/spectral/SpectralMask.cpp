/*
 * Turns the byte masks of the view into the engine's per-column cells and back, and resizes, cuts,
 * pastes and measures them. A byte mask has its top row first while a cell column has its lowest
 * bin first, so both conversions flip the rows. The functions keep no state between calls; size
 * errors give an empty mask rather than an exception.
 */
#include "effects/spectral/SpectralMask.h"

#include <algorithm>
#include <cmath>

namespace brevasco {
namespace {

// Compared after rounding: a 255 mark weighted 0.04 gives 10 and stays, weighted 0.03 it gives 8
// and is dropped. Source marks below 10 therefore never survive a resize.
constexpr int kThreshold = 10;  // interpolated values below it are not marks

/// Source coordinate and weight of the next sample for each target pixel, with pixel centres aligned.
struct Tap {
    int32_t low = 0;
    int32_t high = 0;
    double weight = 0;  // of `high`
};

// Needs `from` of at least 1, or the clamp has no valid range; ResizeMask checks this first. From
// 2 to 4 pixels the coordinates are 0, 0.25, 0.75 and 1, the outer two clamped from -0.25 and
// 1.25. From 8 to 2 they are 1.5 and 5.5, so only source pixels 1, 2, 5 and 6 count.
std::vector<Tap> Taps(int32_t from, int32_t to) {
    std::vector<Tap> taps(size_t(std::max(to, 0)));
    const double scale = double(from) / double(to);
    for (int32_t i = 0; i < to; ++i) {
        const double at = std::clamp((double(i) + 0.5) * scale - 0.5, 0.0, double(from - 1));
        Tap& tap = taps[size_t(i)];
        tap.low = static_cast<int32_t>(std::floor(at));
        // At the last source pixel both neighbours are that pixel, which replicates the border and
        // keeps the index in range.
        tap.high = std::min(tap.low + 1, from - 1);
        tap.weight = at - double(tap.low);
    }
    return taps;
}

}  // namespace

CellColumns::CellColumns(int32_t columns, int32_t bins)
    : m_bins(bins),
      m_cells(size_t(std::max(columns, 0)) * size_t(std::max(bins, 0))),
      m_rows(size_t(std::max(columns, 0))) {
    Point();
}

CellColumns& CellColumns::operator=(const CellColumns& other) {
    if (this != &other) {
        m_bins = other.m_bins;
        m_cells = other.m_cells;
        m_rows.resize(other.m_rows.size());
        // The row pointers must be rebuilt after the cells are copied: they have to aim at this
        // object's storage, not at the other's or at a block the assignment released.
        Point();
    }
    return *this;
}

void CellColumns::Point() {
    for (size_t c = 0; c < m_rows.size(); ++c)
        m_rows[c] = m_cells.data() + c * size_t(m_bins);
}

ByteMask ResizeMask(const ByteMask& source, int32_t width, int32_t height, uint8_t mark) {
    if (source.Empty() || width < 1 || height < 1 || source.cells.size() < size_t(source.width) * size_t(source.height))
        return {};
    ByteMask out{width, height, std::vector<uint8_t>(size_t(width) * size_t(height))};
    const std::vector<Tap> across = Taps(source.width, width);
    const std::vector<Tap> down = Taps(source.height, height);
    for (int32_t y = 0; y < height; ++y) {
        const Tap& row = down[size_t(y)];
        for (int32_t x = 0; x < width; ++x) {
            const Tap& column = across[size_t(x)];
            const double top = double(source.At(column.low, row.low)) * (1 - column.weight) +
                               double(source.At(column.high, row.low)) * column.weight;
            const double bottom = double(source.At(column.low, row.high)) * (1 - column.weight) +
                                  double(source.At(column.high, row.high)) * column.weight;
            const double value = std::round(top * (1 - row.weight) + bottom * row.weight);
            out.At(x, y) = value < kThreshold ? 0 : mark;
        }
    }
    return out;
}

ByteMask CutColumns(const uint8_t* source, int32_t width, int32_t height, int32_t first, int32_t last) {
    if (!source || width < 1 || height < 1)
        return {};
    first = std::clamp(first, 0, width - 1);
    // Clamped against the already clamped `first`, so at least one column results. With width 100,
    // columns 90 to 120 become 90 to 99, and 90 to 50 becomes 90 alone.
    last = std::clamp(last, first, width - 1);
    ByteMask out{last - first + 1, height, {}};
    out.cells.resize(size_t(out.width) * size_t(out.height));
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(source + size_t(y) * size_t(width) + size_t(first), out.width,
                    &out.cells[size_t(y) * size_t(out.width)]);
    return out;
}

void PasteMask(ByteMask& target, const ByteMask& block, int32_t x, int32_t y) {
    // A negative corner skips the part of the block outside the target: with `y` = -3 the copy
    // starts at block row 3 and target row 0. Zero cells are copied too, so they erase marks
    // beneath them.
    for (int32_t row = std::max(0, -y); row < block.height && y + row < target.height; ++row)
        for (int32_t column = std::max(0, -x); column < block.width && x + column < target.width; ++column)
            target.At(x + column, y + row) = block.At(column, row);
}

MaskBounds FindBounds(const ByteMask& mask, uint8_t value) {
    MaskBounds bounds;
    for (int32_t y = 0; y < mask.height; ++y) {
        for (int32_t x = 0; x < mask.width; ++x) {
            if (mask.At(x, y) != value)
                continue;
            if (bounds.left < 0) {
                bounds = {x, x, y, y};
                continue;
            }
            bounds.left = std::min(bounds.left, x);
            bounds.right = std::max(bounds.right, x);
            // Rows are scanned downwards, so the current row is the lowest so far, and `top` stays
            // as the first hit set it.
            bounds.bottom = y;
        }
    }
    return bounds;
}

// With 512 rows, row 0 goes to bin 511 and row 511 to bin 0. Mark values are reduced to 1, so
// ToByteMask needs the mark to write.
CellColumns ToCellColumns(const ByteMask& mask) {
    CellColumns cells(mask.width, mask.height);
    for (int32_t x = 0; x < mask.width; ++x)
        for (int32_t y = 0; y < mask.height; ++y)
            cells[x][mask.height - 1 - y] = mask.At(x, y) != 0 ? 1 : 0;
    return cells;
}

ByteMask ToByteMask(const CellColumns& cells, uint8_t mark) {
    ByteMask mask{cells.Columns(), cells.Bins(), {}};
    mask.cells.resize(size_t(std::max(mask.width, 0)) * size_t(std::max(mask.height, 0)));
    for (int32_t x = 0; x < mask.width; ++x)
        for (int32_t y = 0; y < mask.height; ++y)
            mask.At(x, y) = cells[x][mask.height - 1 - y] != 0 ? mark : 0;
    return mask;
}

}  // namespace brevasco
