// Dialogue repair as a host drives it, with the cancel sent from another of the host's threads.
#include <gtest/gtest.h>

#include <brevasco/Commands.h>
#include <brevasco/Notifications.h>
#include <brevasco/WaveFormObj.h>
#include <brevasco/WaveTrack.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/EffectCommands.h>
#include <brevasco/commands/TrackCommands.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

// Runs repairs on the test's own thread while a second thread cancels them at a chosen progress
// message. The fixture puts a two-second guide on track 1 and a 1.5-second take on track 0, and
// leaves track 2 free for output. The test lets one repair finish to count its progress messages,
// undoes it, and picks its cancel points from that count. A mutex, a condition variable and two
// flags hold the repair inside its message until the first cancel has been sent.
constexpr uint32_t kRate = 44'100;

class DialogRepairFromHost : public testing::Test {
protected:
    DialogRepairFromHost() {
        for (uint32_t id = 0; id < 3; ++id) {
            AddTrackInfo info{&tracks[id], id};
            EXPECT_TRUE(host.Send(BV_CMD_ADD_TRACK, info));
        }
        guide = Place("guide.wav", 1, 2 * kRate);
        take = Place("take.wav", 0, 3 * kRate / 2);
        host.ClearMessages();
    }
    // Runs before the host member is destroyed, so a message sent while the host shuts down cannot
    // reach a handler that captured a test's locals by reference.
    ~DialogRepairFromHost() override { host.onMessage = nullptr; }

    IWaveFormObj* Place(const std::string& name, int32_t track, int64_t frames) {
        EXPECT_NE(host.Import(RampWav(name, 1, kRate, frames)), nullptr);
        IWaveFormObj* made = nullptr;
        AddWaveObjInfo place;
        place.ppWaveFormObj = &made;
        place.nTrackID = track;
        EXPECT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, place));
        return made;
    }

    // With target -1 the take itself changes length; with target 2 the result is a clip on track
    // 2.
    HRESULT Repair(int32_t target) {
        DialogRepairParam param;
        param.pGuide = guide;
        param.pDialogue = take;
        param.nTargetTrackID = target;
        return host.Engine().LoadAuDialogRep(&param);
    }

    Host host;
    IWaveTrack* tracks[3] = {};
    IWaveFormObj* guide = nullptr;
    IWaveFormObj* take = nullptr;
};

TEST_F(DialogRepairFromHost, ACancelFromAnotherThreadEndsEveryPassAndChangesNothing) {
    // The take lasts as long as the guide once it is repaired.
    ASSERT_EQ(take->GetObjTotalSample(), 3 * kRate / 2);
    ASSERT_EQ(Repair(-1), S_OK);
    ASSERT_EQ(take->GetObjTotalSample(), 2 * kRate);
    size_t messages = 0;
    for (const HostMessage& message : host.Messages())
        messages += message.id == BV_NOTIFY_PROGRESS ? 1 : 0;
    // With six messages the cancel points are 1, 3 and 4. The minimum keeps them distinct and
    // stops the unsigned messages - 2 from wrapping.
    ASSERT_GE(messages, 6u);
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    ASSERT_EQ(take->GetObjTotalSample(), 3 * kRate / 2);

    for (const int32_t target : {-1, 2}) {
        // In the dialogue's pass, the guide's and the output's.
        for (const size_t n : {size_t{1}, messages / 2, messages - 2}) {
            SCOPED_TRACE(testing::Message() << "target " << target << ", cancelled at message " << n);
            std::mutex lock;
            std::condition_variable changed;
            bool asked = false, sent = false;
            std::atomic<bool> stop = false;
            // The first cancel arrives while the repair waits in its progress message; more keep coming while the
            // repair ends and lets its component go.
            std::thread canceller([&] {
                {
                    // This guard must be gone before the loop starts, because the loop locks the
                    // same non-recursive mutex on the same thread.
                    std::unique_lock guard(lock);
                    changed.wait(guard, [&] { return asked; });
                }
                do {
                    uint8_t on = 1;
                    host.Send(BV_CMD_SET_CANCEL, on);
                    const std::lock_guard guard(lock);
                    sent = true;
                    changed.notify_all();
                } while (!stop);
            });
            size_t seen = 0;
            host.onMessage = [&](const HostMessage& message) {
                // Testing the id first makes seen count progress messages only. It passes n once,
                // so the handler blocks a single time, and n must be a message the repair reaches,
                // since the canceller waits for asked.
                if (message.id != BV_NOTIFY_PROGRESS || ++seen != n)
                    return;
                std::unique_lock guard(lock);
                asked = true;
                changed.notify_all();
                // Waiting releases the mutex, which the canceller needs to set sent.
                changed.wait(guard, [&] { return sent; });
            };
            const HRESULT hr = Repair(target);
            host.onMessage = nullptr;
            stop = true;
            // The join comes before any ASSERT that could return, as destroying a joinable thread
            // ends the process. It also precedes the reset of the cancel flag, which a late cancel
            // would otherwise set again for the next repair.
            canceller.join();
            uint8_t off = 0;
            ASSERT_TRUE(host.Send(BV_CMD_SET_CANCEL, off));
            EXPECT_EQ(hr, E_FAIL);
            EXPECT_EQ(take->GetObjTotalSample(), 3 * kRate / 2);
            EXPECT_EQ(tracks[2]->GetWaveFormObjCount(), 0u);
        }
    }
    // With the flag cleared a full repair succeeds, so the six cancelled ones left nothing that
    // blocks a later run.
    EXPECT_EQ(Repair(2), S_OK);
    EXPECT_EQ(tracks[2]->GetWaveFormObjCount(), 1u);
}

}  // namespace
}  // namespace brevasco::test
