// Key frames dragged, added, removed and taken back while the mix is being read on another thread, as a host does
// during playback: every step is heard whole, and the sound follows the last one.
#include <gtest/gtest.h>

#include <brevasco/IAudioKernel.h>
#include <brevasco/WaveFormObj.h>
#include <brevasco/commands/TrackCommands.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 8'000;
constexpr int16_t kLevel = 8'192;  // 0.25

/// Reads the prepared mix on a thread of its own, from the start again whenever the range ends, until stopped.
class Reader {
public:
    explicit Reader(IAudioKernel& stream) : m_stream(stream), m_thread([this] { Run(); }) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() { Stop(); }

    /// Only this thread writes the count, so that waiting for it orders nothing the engine does.
    int64_t Reads() const { return m_reads.load(); }
    bool Failed() const { return m_failed.load(); }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void Run() {
        const int64_t start = 0;
        m_stream.putStart(&start);
        std::vector<uint8_t> block(4'096);
        while (!m_stop) {
            int32_t bytes = static_cast<int32_t>(block.size());
            int64_t times[4] = {};
            const HRESULT hr = m_stream.ReadAudioData(block.data(), &bytes, &times[0], &times[1], &times[2], &times[3]);
            if (FAILED(hr))
                m_failed = true;
            if (hr != S_OK)
                m_stream.putStart(&start);
            m_reads.fetch_add(1);
        }
    }

    IAudioKernel& m_stream;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::atomic<int64_t> m_reads{0};
    std::thread m_thread;
};

class KeyFrameDrag : public testing::Test {
protected:
    KeyFrameDrag() : host(false) {}

    void SetUp() override {
        WriteWav16(TestPathW("level.wav"), 2, kRate, std::vector<int16_t>(2 * kRate, kLevel));
        ASSERT_NE(host.Import(TestPathW("level.wav")), nullptr);
        IWaveTrack* track = nullptr;
        AddTrackInfo info{&track, 0};
        ASSERT_TRUE(host.Send(BV_CMD_ADD_TRACK, info));
        AddWaveObjInfo add;
        add.ppWaveFormObj = &clip;
        add.llStart = 0;
        ASSERT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, add));
        ASSERT_NE(clip, nullptr);
        MixOutputFormat format{2, kRate, 16, kNoSurround, false};
        ASSERT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
        PlayMixInfo play;
        play.bPlayNow = 0;
        play.llRangeEnd = kRate - 1;
        ASSERT_TRUE(host.Send(BV_CMD_PLAY_MIX, play));
    }

    /// Lets the reader finish at least one more block, so that the next step meets the mix in the middle.
    void LetTheMixRun(const Reader& reader) {
        const int64_t seen = reader.Reads();
        while (reader.Reads() < seen + 2 && !reader.Failed())
            std::this_thread::yield();
    }

    /// The first frame that the mix gives of its range, read after everything else.
    std::vector<int16_t> FirstFrames(IAudioKernel& stream) {
        const int64_t start = 0;
        stream.putStart(&start);
        std::vector<int16_t> samples(2 * 100);
        int32_t bytes = 2 * 100 * 4;  // asked in float bytes, answered in 16-bit ones
        std::vector<uint8_t> block(static_cast<size_t>(bytes));
        int64_t times[4] = {};
        EXPECT_EQ(stream.ReadAudioData(block.data(), &bytes, &times[0], &times[1], &times[2], &times[3]), S_OK);
        std::memcpy(samples.data(), block.data(), std::min<size_t>(samples.size() * 2, static_cast<size_t>(bytes)));
        return samples;
    }

    Host host;
    IWaveFormObj* clip = nullptr;
};

TEST_F(KeyFrameDrag, DragsEditsAndTheirUndoMeetTheMixThreadsWholeAndTheSoundFollowsTheLastStep) {
    IBrevasco& engine = host.Engine();
    auto& stream = dynamic_cast<IAudioKernel&>(engine);
    // A frame in the middle of the clip, so that a drag of all three moves a list that the mix walks.
    KeyFrameEditInfo middle;
    middle.pWaveFormObj = clip;
    middle.nIndex = 0;
    middle.cnsKeyTime = 5'000'000;
    ASSERT_TRUE(host.Send(BV_CMD_ADD_VOLUME_KEY_FRAME, middle));
    const int32_t frames = static_cast<int32_t>(clip->GetObjKeyFrames()->size());
    ASSERT_GE(frames, 3);
    std::vector<int32_t> all;
    for (int32_t i = 0; i < frames; ++i)
        all.push_back(i);

    Reader reader(stream);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // A clip's volume and balance and the master's volume, each dragged in three steps, up in one round and
        // back down in the next.
        const float sign = round % 2 ? -1.0f : 1.0f;
        for (int step = 0; step < 3; ++step) {
            KeyFrameDragInfo drag{0, sign * 0.1f * static_cast<float>(step + 1), step == 0, step == 2};
            ASSERT_TRUE(engine.SetVolumeKeyFrames(&drag, clip, all, true));
            LetTheMixRun(reader);
            ASSERT_TRUE(engine.SetBalanceKeyFrames(&drag, clip, {0, 1}, true));
            KeyFrameDragInfo master{BV_MASTER_TRACK_ID, -drag.fValue, step == 0, step == 2};
            ASSERT_TRUE(engine.SetVolumeKeyFrames(&master, nullptr, {0}, true));
            LetTheMixRun(reader);
        }
        // The track's volume, which moves every frame of its clips.
        KeyFrameDragInfo volume{0, round % 2 ? 1.0f : 0.75f, true, true};
        std::vector<KeyFrameDragInfo*> volumes{&volume};
        ASSERT_TRUE(engine.SetTrackVolumes(&volumes));
        LetTheMixRun(reader);
        // The key-frame modes that the renderers read, set and set back.
        for (const uint32_t id : {0u, static_cast<uint32_t>(BV_MASTER_TRACK_ID)}) {
            for (const uint32_t mode : {static_cast<uint32_t>(KEY_FRAME_MODE_CONSTANT_VOLUME),
                                        static_cast<uint32_t>(KEY_FRAME_MODE_ENVELOPES)}) {
                MasterKeyFrameMode block{id, mode, 1.0f, 1.0f, 0};
                ASSERT_TRUE(host.Send(BV_CMD_SET_TRACK_KEY_FRAME_MODE, block));
                LetTheMixRun(reader);
            }
        }
        // One frame added and removed again, a backup and its record, and all of it taken back and done again.
        KeyFrameEditInfo added = middle;
        added.nIndex = 1;
        added.cnsKeyTime = 7'000'000;
        added.fValue = 2.0f;
        ASSERT_TRUE(host.Send(BV_CMD_ADD_VOLUME_KEY_FRAME, added));
        LetTheMixRun(reader);
        KeyFrameEditInfo removed = added;
        removed.nIndex = 2;
        ASSERT_TRUE(host.Send(BV_CMD_DELETE_VOLUME_KEY_FRAME, removed));
        MasterKeyFrameMode session{0, KEY_FRAME_MODE_RECORD_VOLUME, 1.0f, 1.0f, 1};
        ASSERT_TRUE(host.Send(BV_CMD_KEY_FRAME_SESSION, session));
        session.nReserved = 2;
        ASSERT_TRUE(host.Send(BV_CMD_KEY_FRAME_SESSION, session));
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
            LetTheMixRun(reader);
        }
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
            LetTheMixRun(reader);
        }
    }
    reader.Stop();
    EXPECT_FALSE(reader.Failed());

    // An even number of rounds: every drag and every track volume went back to where it began, so the clip plays
    // at its own level again.
    ASSERT_EQ(clip->GetObjKeyFrames()->size(), static_cast<size_t>(frames));
    for (const CVolumeKeyFrame& frame : *clip->GetObjKeyFrames())
        EXPECT_NEAR(frame.volume, 1.0f, 1e-5f);
    for (const int16_t sample : FirstFrames(stream))
        EXPECT_NEAR(sample, kLevel, 2);
}

}  // namespace
}  // namespace brevasco::test
