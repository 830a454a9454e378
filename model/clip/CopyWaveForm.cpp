/*
 * Copies one waveform onto another: channel paths, sample lists, length, view range, fade regions
 * and, for a full copy, envelopes and effect tracks. A source without a file path is refused
 * before the destination is touched. The order counts: the paths are merged and saved first,
 * InitLike runs next, and the rest is laid on top of it.
 */
#include "core/storage/VirtualWavList.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

bool CopyWaveForm(CWaveForm* destination, const CWaveForm* source, bool full) {
    if (!destination || !source || source->GetFilePath().empty())
        return false;
    std::vector<ChannelPathEntry>& paths = destination->GetChannelPaths();
    if (paths.empty()) {
        paths = source->GetChannelPaths();
    } else {
        // An entry whose channel type the source lacks keeps its own path; no entry is added or
        // removed.
        for (ChannelPathEntry& entry : paths) {
            for (const ChannelPathEntry& from : source->GetChannelPaths()) {
                if (from.channelType == entry.channelType)
                    entry.path = from.path;
            }
        }
    }
    // The name paths refers into the destination itself, so the merged entries need a copy of
    // their own to outlast InitLike.
    const std::vector<ChannelPathEntry> keptPaths = paths;
    destination->InitLike(*source);
    destination->GetChannelPaths() = keptPaths;

    const int64_t total = source->GetTotalSample();
    for (int32_t c = 0; c < destination->GetChannelCount(); ++c) {
        const auto index = static_cast<size_t>(c);
        CVirtualWavList list(static_cast<uint32_t>(c), source->GetChannelList(index).GetChannelType());
        source->GetChannelList(index).CopyRangeTo(0, total, &list);
        destination->GetChannelList(index) = list;
    }
    destination->SetLength(total);
    destination->SetOriginalTotalSample(source->GetOriginalTotalSample());
    *destination->GetViewRange() = *const_cast<CWaveForm*>(source)->GetViewRange();
    FileRegion* regions = destination->GetFileRegions();
    const FileRegion* from = const_cast<CWaveForm*>(source)->GetFileRegions();
    regions[FILE_REGION_FADE_IN] = from[FILE_REGION_FADE_IN];
    regions[FILE_REGION_FADE_OUT] = from[FILE_REGION_FADE_OUT];
    destination->SetDirty(false);

    destination->ResetKeyFrames();
    // An envelope with fewer than two points is not copied; the destination then keeps what
    // ResetKeyFrames left.
    if (full && source->GetEnvelopes().volume.Count() >= 2)
        destination->GetEnvelopes().volume.Assign(source->GetEnvelopes().volume.Copy());
    if (full && source->GetEnvelopes().balance.Count() >= 2)
        destination->GetEnvelopes().balance.Assign(source->GetEnvelopes().balance.Copy());
    if (full) {
        const EffectChain& chain = source->GetEffectChain();
        for (uint32_t track = 0; track < chain.GetTrackCount(); ++track)
            destination->GetEffectChain().AppendTrack(chain.ReadTrack(track));
    }
    return true;
}

}  // namespace brevasco
