// Tracks of 44,100 Hz clips, with the commands that place clips into transitions and overwrite them.
#pragma once

#include <brevasco/commands/TransitionCommands.h>

#include <map>
#include <vector>

#include "editing/history/MixHistoryState.h"
#include "tests/editing/mix/MixSupport.h"

namespace brevasco::test {

inline int64_t EndOf(const CWaveFormObj& clip) {
    return clip.GetObjPosition() + clip.GetObjDuration(true);
}

class PlacementFixture : public MixFixture {
protected:
    static constexpr uint32_t kCdRate = 44'100;

    PlacementFixture() {
        Samples ramp(static_cast<size_t>(10 * kCdRate));
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = static_cast<float>(i % 1'000) / 4'000.0f;
        kernel.m_waves->m_OpenWaveForms.push_back(MakeSource({ramp}, kCdRate));
        AddTrack(0);
        AddTrack(1);
    }

    /// Command 114 with a new clip of the open waveform, the front and end types given.
    bool PlaceNew(int32_t track, int64_t start, uint32_t frontType, uint32_t endType = 0) {
        TransitionMoveInfo info;
        info.nMode = BV_CLIP_FROM_OPEN_WAVE;
        info.nWaveIndex = 0;
        info.nDstTrackID = track;
        info.llStart = start;
        info.front.Type = frontType;
        info.end.Type = endType;
        return host.Send(BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION, info);
    }

    /// Command 114 with a clip that leaves its track.
    bool PlaceMoved(CWaveFormObj* clip, int32_t from, int32_t to, int64_t start, uint32_t frontType,
                    uint32_t endType = 0) {
        TransitionMoveInfo info;
        info.nMode = BV_CLIP_FROM_TRACK;
        info.pWaveFormObj = clip;
        info.nSrcTrackID = from;
        info.nDstTrackID = to;
        info.llStart = start;
        info.front.Type = frontType;
        info.end.Type = endType;
        return host.Send(BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION, info);
    }

    /// Slot 156 with the clips for one destination.
    HRESULT Overwrite(int32_t track, std::vector<IWaveFormObj*> clips, int64_t offset) {
        WaveObjGroupInfo group;
        group.llOffset = offset;
        group.mapWaveFormVector[track] = &clips;
        return kernel.WaveformObjGroupOverwrite(&group);
    }

    CWaveFormObj* ClipAt(uint32_t track, size_t index) const { return kernel.FindTrack(track)->Clips().at(index); }

    std::vector<Placement> Placements(uint32_t track) const {
        std::vector<Placement> all;
        for (const CWaveFormObj* clip : kernel.FindTrack(track)->Clips())
            all.push_back(PlacementOf(clip));
        return all;
    }

    /// Each overlap of a track: its id, its clips and its type.
    struct OverlapView {
        int32_t id;
        const CWaveFormObj* front;
        const CWaveFormObj* end;
        uint32_t type;
        bool operator==(const OverlapView&) const = default;
    };
    std::vector<OverlapView> Links(uint32_t track) const {
        std::vector<OverlapView> links;
        for (const OverlapRecord& overlap : kernel.FindTrack(track)->Overlaps())
            links.push_back({overlap.nOverlapId, overlap.pFrontObj, overlap.pEndObj, overlap.config.Type});
        return links;
    }

    bool Undo() { return host.Send(BV_CMD_MIX_UNDO); }
    bool Redo() { return host.Send(BV_CMD_MIX_REDO); }
};

}  // namespace brevasco::test
