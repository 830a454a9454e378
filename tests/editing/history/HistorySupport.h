/// An engine with two tracks and the means to make clips and record their placement as the clip commands do.
#pragma once

#include <brevasco/TrackUpdateInfo.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editing/history/MixHistoryState.h"
#include "editing/history/OperationHelper.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "model/mix/MixEditNode.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Host.h"

namespace brevasco::test {

inline constexpr uint32_t kHistoryRate = 8'000;

/// What one BV_NOTIFY_TRACK_UPDATE showed, read while it was valid.
struct SeenUpdate {
    uint32_t editType = 0;
    bool undo = false;
    IWaveFormObj* clip = nullptr;
};

class MixHistoryFixture : public testing::Test {
protected:
    MixHistoryFixture() : host(false), kernel(dynamic_cast<CBrevasco&>(host.Engine())) {
        for (uint32_t id : {0u, 1u})
            AddTrack(id);
        host.onMessage = [this](const HostMessage& message) {
            if (message.id == BV_NOTIFY_TRACK_UPDATE) {
                const auto* view = reinterpret_cast<const ITrackUpdateInfo*>(message.value);
                updates.push_back({view->GetEditType(), view->IsUndo(), view->GetWaveFormObj()});
            }
        };
    }

    ~MixHistoryFixture() override { host.onMessage = nullptr; }

    CWaveTrack& AddTrack(uint32_t id) {
        auto track = std::make_shared<CWaveTrack>(id);
        const MixLock lock = kernel.LockMix();
        kernel.m_tracks->m_TrackMap[id] = track;
        kernel.m_tracks->m_TrackOrder.push_back(track);
        return *track;
    }

    CWaveTrack& Track(uint32_t id) { return *kernel.FindTrack(id); }

    /// A clip of `seconds` of a constant, on no track. The fixture keeps one reference until its end.
    CWaveFormObj* NewClip(double seconds = 1.0, float value = 0.25f) {
        auto frames = static_cast<size_t>(seconds * kHistoryRate);
        WaveFormRef wave = MakeSource({Constant(frames, value)}, kHistoryRate);
        auto* clip = new CWaveFormObj(wave.Detach(), 0, false, true, false);
        clips.emplace_back(clip);
        return clip;
    }

    /// Places the clip as command 50 does and records it, 24 to redo and 25 to undo.
    void AddClip(CWaveFormObj* clip, uint32_t trackId, int64_t start) {
        ASSERT_TRUE(Track(trackId).AddTrackObjEx(clip, start));
        clip->SetOnTrack(true);
        MixEditNode node;
        node.nRedoType = BV_EDIT_ADD_WAVE_OBJ;
        node.nUndoType = BV_EDIT_REMOVE_WAVE_OBJ;
        node.llKey = trackId;
        node.llValue1 = clip->GetObjPosition();
        node.pWaveFormObj = clip;
        ASSERT_TRUE(kernel.AddMixEditNode(std::move(node)));
    }

    /// A record that changes nothing when replayed.
    void AddPlainRecord(uint32_t undoType = 0, uint32_t chain = MIX_CHAIN_SINGLE) {
        MixEditNode node;
        node.nRedoType = node.nUndoType = undoType;
        node.nChainFlag = chain;
        ASSERT_TRUE(kernel.AddMixEditNode(std::move(node)));
    }

    bool Undo() { return host.Send(BV_CMD_MIX_UNDO); }
    bool Redo() { return host.Send(BV_CMD_MIX_REDO); }
    bool Query(int32_t query, void* out = nullptr) { return host.Engine().QueryInfo(query, 0, out); }
    bool Modified() {
        bool modified = false;
        EXPECT_TRUE(Query(BV_QUERY_PROJECT_MODIFIED, &modified));
        return modified;
    }
    MixHistoryState& History() { return *kernel.m_history; }
    int32_t Index() { return History().m_nMixEditIndex; }
    size_t Records() { return History().m_MixEditNodes.size(); }

    std::vector<uint32_t> SeenTypes() const {
        std::vector<uint32_t> types;
        for (const SeenUpdate& update : updates)
            types.push_back(update.editType);
        return types;
    }

    Host host;
    CBrevasco& kernel;
    std::vector<WaveFormObjRef> clips;
    std::vector<SeenUpdate> updates;
};

}  // namespace brevasco::test
