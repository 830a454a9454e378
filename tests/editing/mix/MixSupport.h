// An engine with tracks and an open waveform, for tests of the mix's commands.
#pragma once

#include <gtest/gtest.h>

#include <brevasco/Commands.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/TrackCommands.h>

#include <vector>

#include "editing/mix/TrackState.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Host.h"

namespace brevasco::test {

/// A clip's place: its start and its trims.
struct Placement {
    int64_t start = 0;
    int64_t trimIn = 0;
    int64_t trimOut = 0;
    bool operator==(const Placement&) const = default;
};

inline void PrintTo(const Placement& p, std::ostream* out) {
    *out << "{start " << p.start << ", trims " << p.trimIn << ".." << p.trimOut << "}";
}

inline Placement PlacementOf(const CWaveFormObj* clip) {
    return {clip->GetObjPosition(), clip->GetTrimInTime(), clip->GetTrimOutTime()};
}

class MixFixture : public testing::Test {
protected:
    static constexpr uint32_t kRate = 8'000;
    static constexpr int64_t kTen = 10 * kSecond;

    MixFixture() : host(false), kernel(dynamic_cast<CBrevasco&>(host.Engine())) {}

    /// Opens a mono waveform of `seconds` whose frames count up; returns its index in the open list.
    int32_t OpenSource(int64_t seconds = 10) {
        Samples ramp(static_cast<size_t>(seconds * kRate));
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = static_cast<float>(i) / 65'536.0f;
        kernel.m_waves->m_OpenWaveForms.push_back(MakeSource({ramp}, kRate));
        return static_cast<int32_t>(kernel.m_waves->m_OpenWaveForms.size() - 1);
    }

    CWaveTrack* AddTrack(uint32_t id, float volume = 1.0f) {
        IWaveTrack* track = nullptr;
        AddTrackInfo info{&track, id};
        EXPECT_TRUE(host.Send(BV_CMD_ADD_TRACK, info));
        TrackVolumeInfo level{static_cast<int32_t>(id), volume};
        EXPECT_TRUE(host.Send(BV_CMD_SET_TRACK_VOLUME, level));
        return dynamic_cast<CWaveTrack*>(track);
    }

    CWaveFormObj* AddClip(int32_t track, int64_t start, int32_t wave = 0) {
        IWaveFormObj* clip = nullptr;
        AddWaveObjInfo info;
        info.ppWaveFormObj = &clip;
        info.nTrackID = track;
        info.llStart = start;
        info.nWaveIndex = wave;
        EXPECT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, info));
        return dynamic_cast<CWaveFormObj*>(clip);
    }

    /// The starts of a track's clips in order.
    std::vector<int64_t> Starts(uint32_t track) const {
        std::vector<int64_t> starts;
        for (const CWaveFormObj* clip : kernel.FindTrack(track)->Clips())
            starts.push_back(clip->GetObjPosition());
        return starts;
    }

    static std::vector<float> Volumes(CWaveFormObj* clip) {
        std::vector<float> volumes;
        for (const CVolumeKeyFrame& frame : *clip->GetObjKeyFrames())
            volumes.push_back(frame.volume);
        return volumes;
    }

    /// An overlap entry between two clips of track `track`, as a transition makes one; its id.
    int32_t Link(uint32_t track, CWaveFormObj* front, CWaveFormObj* end) const {
        return kernel.FindTrack(track)->AddOverlapTrackInfo(front, end, AuTranConfig{});
    }

    Host host;
    CBrevasco& kernel;
};

}  // namespace brevasco::test
