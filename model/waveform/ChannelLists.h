#pragma once

#include <brevasco/Types.h>

#include <array>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace brevasco {

class CVirtualWavList;

/// Audio that is kept outside a waveform (undo, clipboard): one list per channel.
using WavListPtr = std::shared_ptr<CVirtualWavList>;
using WavListVector = std::vector<WavListPtr>;
using WavListArray = std::array<WavListPtr, kMaxChannels>;

/// One empty list per channel, list i with the speaker bit 1 << i.
WavListVector MakeWavLists(int32_t channels);

/// The per-channel lists handed to an edit of a waveform. It owns nothing, and converts from any container of plain
/// or smart pointers. An entry may be null, and every entry past the end reads as null.
class WavListView {
public:
    WavListView() = default;
    WavListView(std::initializer_list<CVirtualWavList*> lists) { Take(lists); }
    template <class Lists>
    requires requires(const Lists& lists) { std::to_address(*std::begin(lists)); }
    WavListView(const Lists& lists) { Take(lists); }

    CVirtualWavList* operator[](size_t index) const { return index < m_lists.size() ? m_lists[index] : nullptr; }

private:
    template <class Lists>
    void Take(const Lists& lists) {
        size_t count = 0;
        for (const auto& list : lists) {
            if (count < m_lists.size())
                m_lists[count++] = std::to_address(list);
        }
    }

    std::array<CVirtualWavList*, kMaxChannels> m_lists{};
};

}  // namespace brevasco
