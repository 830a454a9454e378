/*
 * Builds fresh channel lists, stopping at kMaxChannels; a count of zero or less gives an empty
 * vector.
 */
#include "model/waveform/ChannelLists.h"

#include "core/storage/VirtualWavList.h"

namespace brevasco {

WavListVector MakeWavLists(int32_t channels) {
    WavListVector lists;
    for (int32_t i = 0; i < channels && i < kMaxChannels; ++i)
        lists.push_back(std::make_shared<CVirtualWavList>(static_cast<uint32_t>(i), 1u << i));
    return lists;
}

}  // namespace brevasco
