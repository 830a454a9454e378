/*
 * Records a generated two-channel signal and checks the files and events that come out against the
 * same signal computed again. A test adjusts the settings if it needs to, calls Make to connect
 * source, recorder and log, then Start to open the input, name the files and begin. Frames given
 * to Deliver come back as levels and counts on the recorder's thread, so the log carries a lock
 * and offers waits. The finished files are read back directly or through soxi, sox and ffprobe.
 */
#include <gtest/gtest.h>

#include "components/recorder/AudioRecorder.h"
#include "components/recorder/GeneratedInput.h"
#include "core/storage/PeakFile.h"
#include "platform/File.h"
#include "tests/support/TestFolder.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace brevasco {
namespace {

using namespace test;

constexpr uint32_t kRate = 48'000;
constexpr int64_t kSecond = kRate;
// The name that ties the calls of one recording together; the tests expect a call with another
// name to fail.
const std::wstring kPath = L"take";

// The two inputs differ, so swapped channels show up, and the negative one tells a level's
// magnitude from its signed value.
float Constant(uint32_t channel, int64_t) {
    return channel == 0 ? 0.25f : -0.5f;
}

/// Input 0 steps through multiples of 1/512, which every bit depth holds exactly; input 1 is constant.
float Steps(uint32_t channel, int64_t frame) {
    // Runs from -256/512 at frame 0 through 0 at frame 256 to 255/512 at frame 511, then repeats.
    // At 16 bits one step of 1/512 is 64 units, so nothing is rounded.
    return channel == 0 ? static_cast<float>(frame % 512 - 256) / 512.0f : -0.5f;
}

// Computes the signal afresh from frame 0, which works because a signal depends on nothing but its
// channel and frame number.
std::vector<float> Expected(int64_t frames, uint32_t channel, float (*signal)(uint32_t, int64_t)) {
    std::vector<float> samples(frames);
    for (int64_t i = 0; i < frames; ++i)
        samples[i] = signal(channel, i);
    return samples;
}

struct Event {
    uint64_t id = 0;
    // Stays -1 unless the event is a sample count, as the levels stay at their defaults unless it
    // is a levels event.
    int64_t frames = -1;
    RecordLevels levels;
    std::thread::id thread;
    // Whether `ended` was already set when the event arrived.
    bool afterEnd = false;
};

/// What the recorder reported, in order.
class EventLog {
public:
    // Static, so that it fits a plain callback pointer; the log itself travels in `context`.
    static int32_t Receive(int32_t kind, uint64_t id, const void* data, void* context) {
        auto& log = *static_cast<EventLog*>(context);
        // `ended` is read here, before the hook below runs, so a hook that sets it does not mark
        // its own event as late.
        Event event{id, -1, {}, std::this_thread::get_id(), log.ended};
        if (id == RECORDER_EVENT_SAMPLES)
            std::memcpy(&event.frames, data, sizeof event.frames);
        if (id == RECORDER_EVENT_LEVELS)
            std::memcpy(&event.levels, data, sizeof event.levels);
        EXPECT_EQ(kind, kRecorderEventKind);
        // The hook runs before the lock is taken and before the event is stored. It may therefore
        // block or call the recorder without holding up readers of the log, but until it returns
        // its event is missing from Events().
        if (log.onEvent)
            log.onEvent(id);
        const std::lock_guard guard(log.m_lock);
        log.m_events.push_back(event);
        log.m_changed.notify_all();
        return 1;
    }

    // Gives a copy made under the lock, so a test can walk through it while the recorder's thread
    // goes on adding events.
    std::vector<Event> Events() {
        const std::lock_guard guard(m_lock);
        return m_events;
    }

    /// Waits, with a generous limit against a hang, until the events satisfy `done`.
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& done) {
        // The predicate is tested before the first wait, so events that came earlier count too. It
        // runs with the lock held and must not call Events(), which would lock the same mutex
        // again.
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return done(m_events); });
    }

    // Compares for equality with the newest count, so `frames` has to be the total delivered since
    // the recording began.
    bool WaitForCount(int64_t frames) {
        return WaitFor([frames](const auto& events) { return LastCount(events) == frames; });
    }

    bool WaitForEvent(uint64_t id) {
        // Looks through the whole log, so an event from an earlier recording of the same test
        // satisfies it as well.
        return WaitFor([id](const auto& events) {
            return std::ranges::any_of(events, [id](const Event& event) { return event.id == id; });
        });
    }

    // Searches from the newest event back and gives 0 if no count was reported. It takes the list
    // as an argument because WaitFor calls it with the lock already held.
    static int64_t LastCount(const std::vector<Event>& events) {
        for (auto event = events.rbegin(); event != events.rend(); ++event) {
            if (event->id == RECORDER_EVENT_SAMPLES)
                return event->frames;
        }
        return 0;
    }

    // Set it before Start: Receive reads it without the lock.
    std::function<void(uint64_t)> onEvent;  // called on the recorder's thread
    // Atomic because a test sets it on one thread while Receive reads it on another, outside the
    // lock.
    std::atomic<bool> ended = false;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

// Bytes beyond the last whole float are dropped.
std::vector<float> FloatsOf(const std::string& bytes) {
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Holds one source, recorder and log. Calling Make again within a test replaces the source and the
// recorder but keeps the log, so events add up over the rounds.
class RecorderTest : public testing::Test {
protected:
    // Reads `settings`, so change them first. An ASSERT that fails in here leaves only Make, not
    // the test that called it.
    void Make(float (*signal)(uint32_t, int64_t) = Constant) {
        m_signal = signal;
        // The source has to exist before a recorder asks for an input, since the override below
        // dereferences it.
        source = std::make_shared<GeneratedSource>(2, signal);
        recorder = MakeAudioRecorder(settings);
        ASSERT_EQ(recorder->SetEventCallback(&EventLog::Receive, &log), S_OK);
    }

    // Bit 2 gives "~RQ_2.txt". The refusal tests also pass numbers that are no channel bit, simply
    // to get another name.
    static std::wstring CachePath(uint32_t bit) { return TestPathW("~RQ_" + std::to_string(bit) + ".txt"); }
    static std::wstring WavPath(uint32_t bits) { return TestPathW("track" + std::to_string(bits) + ".wav"); }

    /// Opens, names a cache file for each channel bit and a WAV file for each set of bits, and begins.
    HRESULT Start(const std::vector<uint32_t>& caches, const std::vector<uint32_t>& wavs, uint16_t bits = 16) {
        // Files can be named only between opening and beginning, and the refusal test checks both
        // limits. The format lists rate, bits, channels and device, with device 0 as the default
        // one. The first failure is returned at once, so the caller's assertion shows it.
        if (const HRESULT hr = recorder->OpenInput(kPath, {kRate, bits, 2, 0}); FAILED(hr))
            return hr;
        for (const uint32_t bit : caches) {
            if (const HRESULT hr = recorder->SetCacheFile(kPath, CachePath(bit), bit); FAILED(hr))
                return hr;
        }
        for (const uint32_t set : wavs) {
            if (const HRESULT hr = recorder->SetWavFile(kPath, WavPath(set), set); FAILED(hr))
                return hr;
        }
        return recorder->BeginCapture(kPath);
    }

    /// Every cache file holds the first `frames` frames of its input, and its peak file describes them.
    void ExpectCacheFiles(const std::vector<uint32_t>& bits, int64_t frames) {
        for (const uint32_t bit : bits) {
            SCOPED_TRACE(bit);
            // Turns a single channel bit into its index: 1 gives 0 and 2 gives 1.
            const uint32_t channel = std::countr_zero(bit);
            const std::vector<float> expected = Expected(frames, channel, m_signal);
            EXPECT_EQ(ReadFloats(CachePath(bit)), expected);
            const std::vector<float> peaks = ReadFloats(GetPeakFileName(CachePath(bit)));
            // One pair of minimum and maximum for each 256 frames, with a short last block rounded
            // up: 1,000 frames give 4 records, or 8 floats. The size is asserted because the loop
            // below uses it to index `expected`.
            ASSERT_EQ(peaks.size(), 2 * static_cast<size_t>((frames + 255) / 256));
            for (size_t record = 0; record < peaks.size() / 2; ++record) {
                const auto first = expected.begin() + static_cast<int64_t>(record * 256);
                // The last record ends with the recording; for 1,000 frames, record 3 covers
                // frames 768 to 999.
                const auto last = expected.begin() + std::min<int64_t>(frames, (record + 1) * 256);
                ASSERT_EQ(peaks[2 * record], *std::min_element(first, last)) << record;
                ASSERT_EQ(peaks[2 * record + 1], *std::max_element(first, last)) << record;
            }
        }
    }

    RecorderSettings settings;
    std::shared_ptr<GeneratedSource> source;
    // The lambda looks at `source` when an input is made, not when the fixture is built, so each
    // Make can put a new source in place.
    ComponentOverride<IAudioInput> input{[this] { return source->MakeInput(); }};
    std::unique_ptr<IZVAudioRecorderMgr> recorder;
    EventLog log;

private:
    // Remembered by Make so that ExpectCacheFiles can compute the same signal again.
    float (*m_signal)(uint32_t, int64_t) = Constant;
};

TEST_F(RecorderTest, WritesEachInputIntoItsCacheFileWithPeaks) {
    Make();
    ASSERT_EQ(Start({1, 2}, {}), S_OK);
    RecordedFormat format;
    ASSERT_EQ(recorder->GetRecordFormat(kPath, format), S_OK);
    EXPECT_EQ(format.nBitPerSample, 16);
    EXPECT_EQ(format.nChannel, 2);
    EXPECT_EQ(format.nSampleRate, kRate);

    ASSERT_TRUE(source->Deliver(kSecond));
    // Once the count has reached the full second, the log holds the events for everything
    // delivered.
    ASSERT_TRUE(log.WaitForCount(kSecond));
    ASSERT_EQ(recorder->Stop(), S_OK);
    ExpectCacheFiles({1, 2}, kSecond);

    // Each count comes after the levels since the one before, on the recorder's thread, and grows.
    const std::vector<Event> events = log.Events();
    ASSERT_FALSE(events.empty());
    int64_t previous = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(events[i].thread, std::this_thread::get_id());
        // Even positions hold levels and odd ones counts, so a missing or doubled event breaks the
        // pattern at the next index.
        if (i % 2 == 0) {
            ASSERT_EQ(events[i].id, RECORDER_EVENT_LEVELS);
            EXPECT_EQ(events[i].levels.nChannel, 2u);
            EXPECT_EQ(events[i].levels.fPeaks[0], 0.25f);
            // Levels are magnitudes: the second input is a constant -0.5 and is reported as 0.5.
            EXPECT_EQ(events[i].levels.fPeaks[1], 0.5f);
        } else {
            ASSERT_EQ(events[i].id, RECORDER_EVENT_SAMPLES);
            EXPECT_GT(events[i].frames, previous);
            previous = events[i].frames;
        }
    }
}

TEST_F(RecorderTest, RecordsAgainAfterAShutdown) {
    Make();
    ASSERT_EQ(Start({1}, {}), S_OK);
    recorder->Shutdown();
    // Repeated on purpose: a second shutdown has to do nothing.
    recorder->Shutdown();
    // A refused delivery shows that the shutdown closed the input.
    EXPECT_FALSE(source->Deliver(1));
    // Both names have to be free again, because SetCacheFile refuses a cache file or a peak file
    // that exists.
    std::filesystem::remove(Narrow(CachePath(1)));
    std::filesystem::remove(Narrow(GetPeakFileName(CachePath(1))));
    ASSERT_EQ(Start({1}, {}), S_OK);
    ASSERT_TRUE(source->Deliver(kSecond / 10));
    // The first recording received no frames, so this count of 4,800 belongs to the second.
    ASSERT_TRUE(log.WaitForCount(kSecond / 10));
}

TEST_F(RecorderTest, GivesReadOnlyDescriptorsOfItsCacheFiles) {
    Make();
    ASSERT_EQ(Start({1, 2}, {}), S_OK);
    int first = -1;
    int second = -1;
    // Opened before any sound arrives, so that the reads below show whether a descriptor sees what
    // is written later.
    ASSERT_EQ(recorder->OpenCacheFile(kPath, CachePath(2), first), S_OK);
    ASSERT_EQ(recorder->OpenCacheFile(kPath, CachePath(2), second), S_OK);
    EXPECT_NE(first, second);
    File one = File::Adopt(first);
    const File other = File::Adopt(second);
    EXPECT_EQ(one.Size(), 0);
    ASSERT_TRUE(source->Deliver(1'000));
    ASSERT_EQ(recorder->Stop(), S_OK);
    float sample = 0;
    // The last of the 1,000 samples lies at byte 3,996.
    ASSERT_EQ(one.ReadAt(999 * sizeof(float), &sample, sizeof sample), 4);
    EXPECT_EQ(sample, -0.5f);
    EXPECT_FALSE(SUCCEEDED(one.Write(&sample, sizeof sample)));

    // Starts at 0, a possible descriptor, so that the -1 below has to come from the failed call.
    int none = 0;
    EXPECT_FALSE(SUCCEEDED(recorder->OpenCacheFile(kPath, TestPathW("other.txt"), none)));
    EXPECT_EQ(none, -1);
    EXPECT_FALSE(SUCCEEDED(recorder->OpenCacheFile(L"other", CachePath(2), none)));
}

TEST_F(RecorderTest, WritesWavFilesAtTheOpenedBits) {
    for (const uint16_t bits : {16, 24, 32}) {
        SCOPED_TRACE(bits);
        Make(Steps);
        ASSERT_EQ(Start({}, {3, 2}, bits), S_OK);
        ASSERT_TRUE(source->Deliver(kSecond / 2));
        ASSERT_EQ(recorder->Stop(), S_OK);

        for (const uint32_t set : {3u, 2u}) {
            const uint32_t channels = std::popcount(set);
            const std::string path = Narrow(WavPath(set));
            // soxi prints one value per line: type, rate, channels, bits and frames, here 24,000
            // for half a second.
            EXPECT_EQ(RunTool("soxi -t '" + path + "'; soxi -r '" + path + "'; soxi -c '" + path + "'; soxi -b '" +
                              path + "'; soxi -s '" + path + "'"),
                      "wav\n48000\n" + std::to_string(channels) + "\n" + std::to_string(bits) + "\n24000\n");
            const std::string bytes = ReadBytes(WavPath(set));
            // Room for 64-bit sizes, the format and the data.
            ASSERT_EQ(bytes.size(), 80 + 24'000u * channels * bits / 8);
            // The chunk at byte 12 has 8 bytes of header and 28 of content, the format chunk at 48
            // has 8 and 16, and the samples follow the data chunk's own header at byte 80.
            EXPECT_EQ(bytes.substr(0, 4) + bytes.substr(12, 4) + bytes.substr(48, 4) + bytes.substr(72, 4),
                      "RIFFJUNKfmt data");
            std::vector<float> expected;
            for (int64_t frame = 0; frame < 24'000; ++frame) {
                // A WAV file interleaves its channels frame by frame in ascending order; set 2
                // leaves the second input alone.
                for (uint32_t channel = 0; channel < 2; ++channel) {
                    if (set & (1u << channel))
                        expected.push_back(Steps(channel, frame));
                }
            }
            EXPECT_EQ(FloatsOf(RunTool("sox '" + path + "' -t f32 -")), expected);
            // The next bit depth uses the same names, and SetWavFile refuses a file that exists.
            std::filesystem::remove(path);
        }
    }
}

TEST_F(RecorderTest, EndsWithEveryFileAtOneLength) {
    // Stop and Interrupt both write what the input gave, however little, and are harmless when nothing runs.
    for (const bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt);
        Make();
        const auto end = [&] { return interrupt ? recorder->Interrupt() : recorder->Stop(); };
        EXPECT_EQ(end(), S_OK);
        ASSERT_EQ(Start({1, 2}, {3}), S_OK);
        ASSERT_TRUE(source->Deliver(1'000, 7));
        ASSERT_EQ(end(), S_OK);
        EXPECT_FALSE(source->Deliver(1));
        // 1,000 is no multiple of 256, so this also covers the short last peak record.
        ExpectCacheFiles({1, 2}, 1'000);
        EXPECT_EQ(RunTool("soxi -s '" + Narrow(WavPath(3)) + "'"), "1000\n");
        EXPECT_EQ(end(), S_OK);
        for (const uint32_t bit : {1u, 2u}) {
            std::filesystem::remove(Narrow(CachePath(bit)));
            std::filesystem::remove(Narrow(GetPeakFileName(CachePath(bit))));
        }
        std::filesystem::remove(Narrow(WavPath(3)));
    }
}

TEST_F(RecorderTest, SendsNoEventAfterAnEnd) {
    Make();
    ASSERT_EQ(Start({1, 2}, {3}), S_OK);
    ASSERT_TRUE(source->Deliver(kSecond / 2));
    ASSERT_EQ(recorder->Stop(), S_OK);
    // Set once Stop has returned, so an event that arrives from here on, even during Shutdown, is
    // recorded as late.
    log.ended = true;
    recorder->Shutdown();
    for (const Event& event : log.Events())
        EXPECT_FALSE(event.afterEnd) << event.id;
}

TEST_F(RecorderTest, EndsFromInsideAnEvent) {
    Make();
    // Carries the result of Stop from the recorder's thread to the test.
    std::promise<HRESULT> stopped;
    log.onEvent = [&](uint64_t id) {
        // `ended` keeps a later levels event from setting the promise twice, which would throw.
        if (id == RECORDER_EVENT_LEVELS && !log.ended) {
            // Runs on the thread that reports events, so Stop cannot wait here for that thread to
            // finish.
            stopped.set_value(recorder->Stop());
            log.ended = true;
        }
    };
    ASSERT_EQ(Start({1, 2}, {3}), S_OK);
    // The delivery stops where the input was closed.
    source->Deliver(kSecond);
    ASSERT_EQ(stopped.get_future().get(), S_OK);
    // The promise is fulfilled before Receive stores its event, so the test relies on the shutdown
    // to let that callback finish before it reads the log.
    recorder->Shutdown();
    const std::vector<Event> events = log.Events();
    // Just the levels event that made the call: after Stop, not even the count that normally
    // follows it may come.
    ASSERT_EQ(events.size(), 1u);
    // How much was written before the stop depends on timing, so the first cache file sets the
    // length that the others must match.
    const int64_t frames = static_cast<int64_t>(ReadFloats(CachePath(1)).size());
    EXPECT_GT(frames, 0);
    ExpectCacheFiles({1, 2}, frames);
    EXPECT_EQ(RunTool("soxi -s '" + Narrow(WavPath(3)) + "'"), std::to_string(frames) + "\n");
}

TEST_F(RecorderTest, KeepsWhatWasWrittenWhenAWriteFails) {
    Make();
    ASSERT_EQ(Start({1, 2}, {3}), S_OK);
    ASSERT_TRUE(source->Deliver(kSecond / 10));
    // Makes sure that the first 4,800 frames are written before the fault is armed, so it can hit
    // only the second delivery.
    ASSERT_TRUE(log.WaitForCount(kSecond / 10));
    {
        const ScopedWriteFault fault(1, E_OUTOFMEMORY, ScopedWriteFault::Span::Once);
        // The result is left unchecked, because the recording may end while this delivery is under
        // way.
        source->Deliver(kSecond / 10);
        ASSERT_TRUE(log.WaitForEvent(RECORDER_EVENT_WRITE_FAILED));
    }
    EXPECT_EQ(log.Events().back().id, RECORDER_EVENT_WRITE_FAILED);
    const int64_t frames = EventLog::LastCount(log.Events());
    EXPECT_EQ(frames, kSecond / 10);
    ExpectCacheFiles({1, 2}, frames);
    const std::string wav = Narrow(WavPath(3));
    EXPECT_EQ(RunTool("soxi -s '" + wav + "'"), std::to_string(frames) + "\n");
    // Two 16-bit channels take 4 bytes a frame, so 80 + 19,200 bytes are left and nothing of the
    // failed part remains.
    EXPECT_EQ(std::filesystem::file_size(wav), 80 + 4u * frames);
    // The recording has already ended by itself, and stopping it afterwards still succeeds.
    EXPECT_EQ(recorder->Stop(), S_OK);
}

TEST_F(RecorderTest, EndsWhenTheDeviceIsLost) {
    Make();
    ASSERT_EQ(Start({1, 2}, {3}), S_OK);
    ASSERT_TRUE(source->Deliver(10'000));
    source->Lose();
    ASSERT_TRUE(log.WaitForEvent(RECORDER_EVENT_DEVICE_LOST));
    EXPECT_EQ(log.Events().back().id, RECORDER_EVENT_DEVICE_LOST);
    // Nothing waited for these frames, so this checks that they were written and counted before
    // the loss was reported.
    EXPECT_EQ(EventLog::LastCount(log.Events()), 10'000);
    EXPECT_EQ(recorder->Stop(), S_OK);
    ExpectCacheFiles({1, 2}, 10'000);
    EXPECT_EQ(RunTool("soxi -s '" + Narrow(WavPath(3)) + "'"), "10000\n");
}

TEST_F(RecorderTest, AWavFileGoesOnAsRf64PastWhatItsHeaderHolds) {
    // A plain header holds 25,000 frames of two 16-bit channels, and a byte, here; a mono file stays below.
    settings.wavPlainLimit = 100'001;
    // Stereo needs 192,000 bytes for this second and crosses the limit; mono needs 96,000 and
    // keeps its plain header.
    Make(Steps);
    ASSERT_EQ(Start({1, 2}, {3, 1}), S_OK);
    ASSERT_TRUE(source->Deliver(kSecond));
    ASSERT_TRUE(log.WaitForCount(kSecond));
    ASSERT_EQ(recorder->Stop(), S_OK);
    for (const auto& event : log.Events())
        EXPECT_NE(event.id, RECORDER_EVENT_WRITE_FAILED);
    ExpectCacheFiles({1, 2}, kSecond);
    const std::string stereo = Narrow(WavPath(3));
    const std::string mono = Narrow(WavPath(1));
    EXPECT_EQ(RunTool("soxi -s '" + stereo + "'; soxi -s '" + mono + "'"),
              std::to_string(kSecond) + "\n" + std::to_string(kSecond) + "\n");
    EXPECT_EQ(RunTool("ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 '" + stereo + "'"),
              std::to_string(kSecond) + "\n");
    const std::string bytes = ReadBytes(WavPath(3));
    // The ds64 chunk stands at byte 12, where a plain file has its JUNK chunk, so the header
    // changes form without moving the samples.
    EXPECT_EQ(bytes.substr(0, 4) + bytes.substr(12, 4), "RF64ds64");
    EXPECT_EQ(ReadBytes(WavPath(1)).substr(0, 4), "RIFF");
    std::vector<float> expected;
    for (int64_t frame = 0; frame < kSecond; ++frame)
        for (uint32_t channel = 0; channel < 2; ++channel)
            expected.push_back(Steps(channel, frame));
    EXPECT_EQ(FloatsOf(RunTool("sox '" + stereo + "' -t f32 -")), expected);
}

TEST_F(RecorderTest, EndsWithoutAGapWhenTheDiskFallsBehind) {
    // Has to come before Make; one second is 48,000 frames at this rate.
    settings.bufferSeconds = 1;
    Make(Steps);
    std::promise<void> entered;
    std::promise<void> release;
    // A shared future can be copied, as a callable stored in a std::function must be.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first = true;
    log.onEvent = [&, released](uint64_t) {
        // Only the first event blocks; later ones have to pass, or the failure would never be
        // reported.
        if (first.exchange(false)) {
            entered.set_value();
            released.wait();
        }
    };
    ASSERT_EQ(Start({1, 2}, {}), S_OK);
    ASSERT_TRUE(source->Deliver(kSecond / 10));
    // Without this wait the large delivery could start while the writer still keeps up.
    entered.get_future().wait();
    // The writer is held in its first event while the input delivers more than its buffer holds.
    source->Deliver(kSecond + kSecond / 2);
    release.set_value();
    ASSERT_TRUE(log.WaitForEvent(RECORDER_EVENT_WRITE_FAILED));
    const int64_t frames = EventLog::LastCount(log.Events());
    // The buffer's second has to survive, while the 72,000 frames of the second delivery cannot
    // all fit.
    EXPECT_GE(frames, kSecond);
    EXPECT_LT(frames, kSecond + kSecond / 2);
    // Steps rises frame by frame, so a stretch lost in the middle would shift the samples after it
    // against the expected ones, unless its length were a multiple of 512.
    ExpectCacheFiles({1, 2}, frames);
}

TEST_F(RecorderTest, RefusesFormatsAndFilesItCannotRecord) {
    Make();
    // E_INVALIDARG marks formats that are wrong in themselves, E_FAIL those that this source, with
    // two channels and one device, cannot give.
    const struct {
        const char* name;
        RecordFormat format;
        HRESULT result;
    } kFormats[] = {
        {"8 bits", {kRate, 8, 2, 0}, E_INVALIDARG},
        {"20 bits", {kRate, 20, 2, 0}, E_INVALIDARG},
        {"no channel", {kRate, 16, 0, 0}, E_INVALIDARG},
        {"9 channels", {kRate, 16, 9, 0}, E_INVALIDARG},
        {"no rate", {0, 16, 2, 0}, E_INVALIDARG},
        {"3 channels of 2", {kRate, 16, 3, 0}, E_FAIL},
        {"second device of one", {kRate, 16, 2, 2}, E_FAIL},
    };
    for (const auto& bad : kFormats) {
        SCOPED_TRACE(bad.name);
        EXPECT_EQ(recorder->OpenInput(kPath, bad.format), bad.result);
        // E_UNEXPECTED rather than E_INVALIDARG: the refused format left no input open.
        EXPECT_EQ(recorder->SetCacheFile(kPath, CachePath(1), 1), E_UNEXPECTED);
    }
    EXPECT_EQ(recorder->OpenInput(L"", {kRate, 16, 2, 0}), E_INVALIDARG);

    // The first device is the default one.
    ASSERT_EQ(recorder->OpenInput(kPath, {kRate, 24, 1, 1}), S_OK);
    EXPECT_FALSE(SUCCEEDED(recorder->OpenInput(kPath, {kRate, 24, 1, 1})));
    EXPECT_FALSE(SUCCEEDED(recorder->OpenLastInput(kPath)));
    // A single channel is open, so bit 2 names nothing; below, 3 is two bits where a cache file
    // takes one.
    EXPECT_EQ(recorder->SetCacheFile(kPath, CachePath(2), 2), E_INVALIDARG);
    EXPECT_EQ(recorder->SetCacheFile(kPath, CachePath(3), 3), E_INVALIDARG);
    EXPECT_EQ(recorder->SetCacheFile(L"other", CachePath(1), 1), E_INVALIDARG);
    EXPECT_EQ(recorder->SetWavFile(kPath, WavPath(3), 3), E_INVALIDARG);
    EXPECT_EQ(recorder->SetWavFile(kPath, WavPath(0), 0), E_INVALIDARG);
    // No file has been accepted yet, so there is nothing to record into.
    EXPECT_EQ(recorder->BeginCapture(kPath), E_UNEXPECTED);

    // Names that are taken stay as they were.
    WriteBytes(CachePath(1), "kept");
    // Here the peak name alone is taken; the cache name is free and must not be created by the
    // refused call.
    WriteBytes(GetPeakFileName(CachePath(4)), "kept");
    WriteBytes(WavPath(1), "kept");
    EXPECT_EQ(recorder->SetCacheFile(kPath, CachePath(1), 1), E_FILE_EXISTS);
    EXPECT_EQ(recorder->SetCacheFile(kPath, CachePath(4), 1), E_FILE_EXISTS);
    EXPECT_EQ(recorder->SetWavFile(kPath, WavPath(1), 1), E_FILE_EXISTS);
    EXPECT_EQ(ReadBytes(CachePath(1)), "kept");
    EXPECT_EQ(ReadBytes(WavPath(1)), "kept");
    EXPECT_FALSE(std::filesystem::exists(Narrow(CachePath(4))));

    // A recording that never began leaves no file behind.
    const std::vector<std::string> before = FilesIn(TestPathW());
    ASSERT_EQ(recorder->SetCacheFile(kPath, CachePath(8), 1), S_OK);
    ASSERT_EQ(recorder->SetWavFile(kPath, WavPath(8), 1), S_OK);
    EXPECT_EQ(recorder->Stop(), S_OK);
    EXPECT_EQ(FilesIn(TestPathW()), before);

    // Repeats the last format that opened, 24 bits and one channel; the formats refused above
    // leave no trace.
    ASSERT_EQ(recorder->OpenLastInput(kPath), S_OK);
    RecordedFormat format;
    ASSERT_EQ(recorder->GetRecordFormat(kPath, format), S_OK);
    EXPECT_EQ(format.nBitPerSample, 24);
    EXPECT_EQ(format.nChannel, 1);
    EXPECT_EQ(recorder->GetRecordFormat(L"other", format), E_INVALIDARG);
    // The plain name is still occupied by the "kept" file, so a suffix makes a new one.
    ASSERT_EQ(recorder->SetCacheFile(kPath, CachePath(1) + L"2", 1), S_OK);
    ASSERT_EQ(recorder->BeginCapture(kPath), S_OK);
    // Once capture runs, neither another file nor a second start nor another input is accepted.
    EXPECT_FALSE(SUCCEEDED(recorder->SetCacheFile(kPath, CachePath(16), 1)));
    EXPECT_FALSE(SUCCEEDED(recorder->BeginCapture(kPath)));
    EXPECT_FALSE(SUCCEEDED(recorder->OpenInput(L"next", {kRate, 16, 1, 0})));
}

TEST_F(RecorderTest, OpensTheLastFormatOrAtFirstTheDefault) {
    Make();
    ASSERT_EQ(recorder->OpenLastInput(kPath), S_OK);
    RecordedFormat format;
    ASSERT_EQ(recorder->GetRecordFormat(kPath, format), S_OK);
    EXPECT_EQ(format.nBitPerSample, 16);
    EXPECT_EQ(format.nChannel, 2);
    EXPECT_EQ(format.nSampleRate, 44'100u);
    EXPECT_EQ(source->GetOpenedRate(), 44'100u);
}

TEST_F(RecorderTest, AnswersAboutDevices) {
    Make();
    uint32_t count = 0;
    EXPECT_EQ(recorder->RescanDevices(0, 0, 0), S_OK);
    ASSERT_EQ(recorder->GetDeviceCount(&count, 0, 0), S_OK);
    EXPECT_EQ(count, 1u);
    // Index 0 is the default device and 1 the first listed one, so with a count of 1 both describe
    // the same input and 2 is the first invalid index.
    for (const uint32_t device : {0u, 1u}) {
        RecordDeviceInfo info;
        ASSERT_EQ(recorder->GetDeviceInfo(&info, device, 0), S_OK);
        EXPECT_STREQ(info.szName, L"Generated input");
        EXPECT_EQ(info.nChannel, 2u);
    }
    RecordDeviceInfo info;
    EXPECT_EQ(recorder->GetDeviceInfo(&info, 2, 0), E_INVALIDARG);
    EXPECT_EQ(recorder->GetDeviceInfo(nullptr, 0, 0), E_POINTER);
    EXPECT_EQ(recorder->GetDeviceCount(nullptr, 0, 0), E_POINTER);

    // Unlike OpenInput, this check accepts a rate of 0; channels and device still have to fit the
    // source.
    EXPECT_EQ(recorder->CheckInputFormat(0, {0, 0, 2, 0}), S_OK);
    EXPECT_EQ(recorder->CheckInputFormat(0, {0, 0, 1, 1}), S_OK);
    EXPECT_FALSE(SUCCEEDED(recorder->CheckInputFormat(0, {0, 0, 3, 0})));
    EXPECT_FALSE(SUCCEEDED(recorder->CheckInputFormat(0, {0, 0, 1, 2})));
    EXPECT_EQ(recorder->Reserved13(0, 0, 0), E_NOTIMPL);
    EXPECT_EQ(recorder->Reserved14(0, 0, 0), E_NOTIMPL);
    EXPECT_EQ(recorder->Reserved16(), S_OK);
    RecordStartParam param;
    EXPECT_EQ(recorder->SetStartParam(param), S_OK);
}

TEST(Recorder, IsMadeWithoutAnyInput) {
    // Replaces the input component by none, so the recorder has to be created, queried and shut
    // down without one.
    const ComponentOverride<IAudioInput> none(nullptr);
    std::unique_ptr<IZVAudioRecorderMgr> recorder = CreateManager();
    ASSERT_TRUE(recorder);
    // Starts at 1 so that the 0 has to be written by the call.
    uint32_t count = 1;
    ASSERT_EQ(recorder->GetDeviceCount(&count, 0, 0), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(SUCCEEDED(recorder->OpenLastInput(kPath)));
    EXPECT_EQ(recorder->Stop(), S_OK);
    recorder->Shutdown();
}

}  // namespace
}  // namespace brevasco
