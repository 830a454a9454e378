// Spectral edits rendered into the current waveform, and regions taken from it and applied elsewhere, through the
// engine's commands.
#include <brevasco/Spectral.h>

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>

#include "components/spectral/IZVAudSpectral.h"
#include "core/Log.h"
#include "editing/effects/EffectWriterState.h"
#include "editing/repair/SpectralState.h"
#include "kernel/HostState.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "tests/components/support/Speech.h"
#include "tests/editing/wave/CurrentWaveSupport.h"
#include "tests/support/Spectra.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;
constexpr int64_t kTotal = 44'100;

// Each test starts from a fresh one-second stereo waveform. The 3 kHz tone is in both channels at
// different levels, and a low tone of its own tells each channel from the other.
class SpectralRender : public testing::Test {
protected:
    SpectralRender() {
        const Samples left = Sum(Sine(kTotal, 440, kRate, 0.4), Sine(kTotal, 3000, kRate, 0.3));
        const Samples right = Sum(Sine(kTotal, 700, kRate, 0.3), Sine(kTotal, 3000, kRate, 0.2));
        current.Open(MakeWaveForm({left, right}, kRate));
        // Read back from the waveform and not taken from the generated vectors, so that later
        // comparisons can ask for exact equality.
        original = current.Channels();
    }

    CBrevasco& kernel() { return current.kernel(); }

    /// A selection of [first, last] on `mask`, whose view is the whole waveform.
    SpectralMaskRecord Record(BandMask& mask, int64_t first, int64_t last) {
        SpectralMaskRecord record;
        // The record only points at the cells, so `mask` must outlive every command that is sent
        // with it.
        record.pMask = mask.cells.data();
        record.nWidth = mask.width;
        record.nHeight = mask.height;
        record.llViewStart = 0;
        // This is the length of the fixture's own waveform. A test that opens another waveform and
        // depends on the columns has to set llViewEnd itself, as the test of the stored columns
        // does.
        record.llViewEnd = current.wave().GetTotalSample() - 1;
        record.llFoundStart = first;
        record.llFoundEnd = last;
        return record;
    }
    bool Send(uint32_t command, SpectralMaskRecord& record) {
        // The command gets the caller's record and writes to it, for example the aligned range. To
        // repeat a render with the same request, build the record anew.
        return current.host.Send(static_cast<int32_t>(command), &record);
    }

    CurrentWave current;
    std::vector<Samples> original;
    BandMask band{400, 200, 2'800, 3'200};
};

TEST_F(SpectralRender, SilencedBandChangesOnlyTheAlignedRangeAndUndoes) {
    kernel().SetSpectralKind(3);
    SpectralMaskRecord record = Record(band, 5'000, 9'000);
    ASSERT_TRUE(Send(BV_CMD_RENDER_MIX_INTO_WAVE, record));
    // The first sample is rounded down to a multiple of 2,048: 5,000 / 2,048 gives 2, and 2 x
    // 2,048 = 4,096.
    EXPECT_EQ(record.llFoundStart, 4'096);
    EXPECT_EQ(record.llFoundEnd, 9'215) << "ceil(9000 / 2048) x 2048 - 1025";
    ASSERT_EQ(current.wave().GetTotalSample(), kTotal);
    const std::vector<Samples> edited = current.Channels();
    for (size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        for (int64_t i = 0; i < kTotal; ++i) {
            // Outside the aligned range the samples must be identical, not merely close: audio
            // there is not to pass through analysis and resynthesis.
            if (i < 4'096 || i > 9'215) {
                ASSERT_EQ(edited[c][i], original[c][i]) << i;
            }
        }
        // Inside, well away from the ends, the 3 kHz tone is gone.
        EXPECT_LT(AmplitudeAt(edited[c], 5'500, 2'048, 3'000), 0.2 * 0.01) << "at least 40 dB down";
    }
    // Both channels are edited in a single step, so one undo takes back both.
    EXPECT_EQ(current.wave().GetEditNodeCount(), 1);
    // The change is reported with the range that was asked for, while the record holds the aligned
    // one.
    EXPECT_EQ(RangeOf(current.LastChange()), std::make_pair(int64_t{5'000}, int64_t{9'000}));

    ASSERT_TRUE(current.Undo());
    EXPECT_EQ(current.Channels(), original);
    ASSERT_TRUE(current.Redo());
    EXPECT_EQ(current.Channels(), edited);

    // A tail left in the host's record appended nothing here, so the undo keeps the waveform's whole length.
    ASSERT_TRUE(current.Undo());
    // Built again because the first render replaced the range in the record by the aligned one.
    record = Record(band, 5'000, 9'000);
    record.llTailLength = 100;
    ASSERT_TRUE(Send(BV_CMD_RENDER_MIX_INTO_WAVE, record));
    EXPECT_EQ(current.wave().GetTotalSample(), kTotal);
    ASSERT_TRUE(current.Undo());
    EXPECT_EQ(current.Channels(), original);
}

TEST_F(SpectralRender, RenderedRangeJoinsItsNeighboursSmoothly) {
    // Silencing every bin empties the range; the joins fade from the audio beside it instead of jumping to nothing.
    BandMask all(400, 200, 0, kRate / 2.0);
    kernel().SetSpectralKind(3);
    SpectralMaskRecord record = Record(all, 5'000, 9'000);
    ASSERT_TRUE(Send(BV_CMD_RENDER_MIX_INTO_WAVE, record));
    const std::vector<Samples> edited = current.Channels();
    for (size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_NEAR(edited[c][4'096], original[c][4'096], 0.05) << "the first frame still follows the audio before it";
        EXPECT_NEAR(edited[c][9'215], original[c][9'215], 0.05) << "the last frame already meets the audio after it";
        // Far enough from both joins nothing of the audio is left, and the result is exactly zero.
        EXPECT_EQ(edited[c][6'500], 0.0f);
    }
}

TEST_F(SpectralRender, SilenceAShortClipAndAnEmptyMaskComeBackWhole) {
    struct Case {
        const char* name;
        Samples audio;
        // The highest frequency at this rate is 22,050 Hz, so a band at 30,000 Hz marks no cell.
        // The silent clip has all of its cells marked instead.
        double lowHz;  // the marked band; none when above the highest frequency
        double highHz;
    };
    const Case cases[] = {
        {"silence", Samples(20'000, 0.0f), 0, kRate / 2.0},
        {"a clip shorter than one block", Sine(1'000, 3'000, kRate, 0.5), 30'000, 30'000},
        {"a mask with no marks", Sine(20'000, 3'000, kRate, 0.5), 30'000, 30'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentWave fresh;
        fresh.Open(MakeWaveForm({c.audio}, kRate));
        fresh.kernel().SetSpectralKind(3);
        BandMask mask(400, 200, c.lowHz, c.highHz);
        // For the clip of 1,000 frames the last sample 999 aligns to 1 x 2,048 - 1,025 = 1,023,
        // which is past the end and has to be cut to 999.
        SpectralMaskRecord record = Record(mask, 0, std::ssize(c.audio) - 1);
        ASSERT_TRUE(fresh.host.Send(BV_CMD_RENDER_MIX_INTO_WAVE, &record));
        const Samples rendered = fresh.Channels()[0];
        ASSERT_EQ(rendered.size(), c.audio.size());
        for (size_t i = 0; i < rendered.size(); ++i)
            ASSERT_NEAR(rendered[i], c.audio[i], 1e-5) << i;
        ASSERT_TRUE(fresh.Undo());
        // The render may differ by 1e-5 from the audio, but the undo brings back the very samples
        // that were there before.
        EXPECT_EQ(fresh.Channels()[0], c.audio);
    }
}

TEST_F(SpectralRender, RefusalsChangeNothing) {
    kernel().SetSpectralKind(3);
    struct Case {
        const char* name;
        int32_t width;
        int64_t first;
        int64_t last;
        uint32_t selection;
    };
    // In the second case the start stays at 4,096, while the end becomes ceil(4,096 / 2,048) x
    // 2,048 - 1,025 = 3,071. In the third, 0x4 is the bit of a third channel, which this waveform
    // does not have.
    const Case cases[] = {
        {"a mask of width 0", 0, 5'000, 9'000, kAllChannels},
        {"an aligned range that ends before it starts", 400, 4'096, 4'096, kAllChannels},
        {"a selection of no channel", 400, 5'000, 9'000, 0x4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current.Select(c.selection);
        SpectralMaskRecord record = Record(band, c.first, c.last);
        // Set after Record, which fills in the true width. The cells are still there, so only the
        // width can cause the refusal.
        record.nWidth = c.width;
        EXPECT_FALSE(Send(BV_CMD_RENDER_MIX_INTO_WAVE, record));
        EXPECT_EQ(current.Channels(), original);
        EXPECT_EQ(current.wave().GetEditNodeCount(), 0);
    }
    current.Select(kAllChannels);
    // Checked once after all the cases, so a file left by any one of them is found.
    EXPECT_EQ(FilesIn(current.host.TempFolder()).size(), 0u) << "no cache file is left behind";
}

TEST_F(SpectralRender, AlignedLastAtOrPastTheEndIsCutToTheLastFrame) {
    struct Case {
        const char* name;
        int64_t total;
        int64_t last;
    };
    // The last sample is chosen to hit the edge. With 6,145 frames, 6,145 / 2,048 rounds up to 4
    // and gives 7,167, past the end, whereas 6,144 would divide evenly and give only 5,119.
    const Case cases[] = {
        // The aligned last sample, 4 x 2048 - 1025, is cut to the last one, one frame into a fourth block, which must
        // still be rendered.
        {"3 x 2048 + 1 frames", 3 * 2'048 + 1, 3 * 2'048 + 1},
        // The aligned last sample, 3 x 2048 - 1025, is the total itself.
        {"3 x 2048 - 1025 frames", 3 * 2'048 - 1'025, 3 * 2'048 - 1'026},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentWave fresh;
        fresh.Open(MakeWaveForm({Sine(size_t(c.total), 3'000, kRate)}, kRate));
        fresh.kernel().SetSpectralKind(3);
        SpectralMaskRecord record = Record(band, 0, c.last);
        ASSERT_TRUE(fresh.host.Send(BV_CMD_RENDER_MIX_INTO_WAVE, &record));
        // The record reports the range after the cut, so its end is a valid frame: 6,144 in the
        // first case and 5,118 in the second.
        ASSERT_EQ(record.llFoundEnd, c.total - 1);
        ASSERT_EQ(fresh.wave().GetTotalSample(), c.total);
        EXPECT_EQ(fresh.wave().GetEditNode(0)->llLength2, c.total);
    }
}

TEST_F(SpectralRender, CancelDuringTheRenderLeavesWaveformAndHistoryAsTheyWere) {
    SpectralMaskRecord take = Record(band, 5'000, 9'000);
    // The pastes below need a region to paste. It is taken once and serves both of them, the first
    // one's cancel included.
    ASSERT_TRUE(Send(BV_CMD_MAP_CHANNEL_CACHE, take));
    struct Case {
        const char* name;
        uint32_t command;
        int32_t kind;
        int64_t first;
        int64_t progress;  // the cancel comes with this report
    };
    // A paste at 40,000 first appends the silence that it runs into. At 95 the step has been recorded.
    const Case cases[] = {{"an edit", BV_CMD_RENDER_MIX_INTO_WAVE, 3, 5'000, 25},
                          {"a paste past the end", BV_CMD_BUILD_CHANNEL_CACHE, 6, 40'000, 25},
                          {"an edit once recorded", BV_CMD_RENDER_MIX_INTO_WAVE, 3, 5'000, 95},
                          {"a paste once recorded", BV_CMD_BUILD_CHANNEL_CACHE, 6, 40'000, 95}};
    // The hook reads this by reference, so each case can set its own threshold without a new hook.
    int64_t cancelAt = 0;
    current.host.onMessage = [&](const HostMessage& message) {
        // The comparison is >= because a report need not hit the threshold exactly. The flag is
        // raised inside the report itself, while the command is still running.
        if (message.id == BV_NOTIFY_PROGRESS && message.value >= cancelAt)
            kernel().m_host->m_bCancel = true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cancelAt = c.progress;
        kernel().SetSpectralKind(c.kind);
        SpectralMaskRecord record = Record(band, c.first, 20'000);
        EXPECT_FALSE(Send(c.command, record));
        // The engine leaves a cancel of the host standing, so the test has to lower it before the
        // next case.
        kernel().m_host->m_bCancel = false;
        EXPECT_EQ(current.Channels(), original);
        EXPECT_EQ(current.wave().GetEditNodeCount(), 0);
        // A step that had been recorded already, as at 95, must be removed from the history.
        // Undoing it alone would leave it there to be redone.
        EXPECT_FALSE(current.Redo()) << "nothing is left to redo";
        EXPECT_EQ(current.Channels(), original);
        EXPECT_EQ(FilesIn(current.host.TempFolder()).size(), 0u);
    }
}

TEST_F(SpectralRender, AFullDiskChangesNothingAndLeavesNoCancelBehind) {
    kernel().SetSpectralKind(3);
    {
        // The fault lasts to the end of this block, so the render after it can write again.
        const ScopedWriteFault full(1);
        SpectralMaskRecord record = Record(band, 5'000, 9'000);
        EXPECT_FALSE(Send(BV_CMD_RENDER_MIX_INTO_WAVE, record));
    }
    EXPECT_EQ(current.Channels(), original);
    EXPECT_EQ(current.wave().GetEditNodeCount(), 0);
    EXPECT_EQ(FilesIn(current.host.TempFolder()).size(), 0u);
    // The host never cancelled, so the same render now goes ahead.
    SpectralMaskRecord record = Record(band, 5'000, 9'000);
    EXPECT_TRUE(Send(BV_CMD_RENDER_MIX_INTO_WAVE, record));
    EXPECT_EQ(current.wave().GetEditNodeCount(), 1);
}

/// The built-in spectral engine, which calls `onSynthesize` before each resynthesis.
class WatchedSpectral final : public IZVAudSpectral {
public:
    // Keeps a pointer to the function and not a copy, so a test can change or clear the hook after
    // the kernel has made its engine.
    explicit WatchedSpectral(std::function<void()>* onSynthesize) : m_onSynthesize(onSynthesize) {}

    int32_t Setup(SpectralSetupRecord& r) override { return m_inner->Setup(r); }
    int32_t GetColumnSamples(int32_t a, int32_t b, int32_t& s, int32_t& e) override {
        return m_inner->GetColumnSamples(a, b, s, e);
    }
    int32_t GetAnalysisRange(int32_t f, int32_t l, int32_t& s, int32_t& e, int32_t& a, int32_t& b) override {
        return m_inner->GetAnalysisRange(f, l, s, e, a, b);
    }
    int32_t Analyze(const float* x, float* const* a, float* const* b) override { return m_inner->Analyze(x, a, b); }
    int32_t EndEdit(const SpectralSetupRecord& r) override { return m_inner->EndEdit(r); }
    int32_t GetSynthesisRange(int32_t a, int32_t b, int32_t& s, int32_t& e) override {
        return m_inner->GetSynthesisRange(a, b, s, e);
    }
    int32_t Synthesize(const float* const* a, const float* const* b, float* x) override {
        // An empty std::function throws when it is called, and a test clears the hook between
        // renders. The hook runs before the inner call, so what it sets is in force before the
        // block's samples exist.
        if (*m_onSynthesize)
            (*m_onSynthesize)();
        return m_inner->Synthesize(a, b, x);
    }
    int32_t BeginEdit(const SpectralSetupRecord& r) override { return m_inner->BeginEdit(r); }
    int32_t MarkBand(int32_t a, int32_t b, int32_t n) override { return m_inner->MarkBand(a, b, n); }
    int32_t MarkCells(int32_t n, const uint16_t* const* c) override { return m_inner->MarkCells(n, c); }
    int32_t SilenceMarked(float* const* a) override { return m_inner->SilenceMarked(a); }
    int32_t KeepMarked(float* const* a) override { return m_inner->KeepMarked(a); }
    int32_t ScaleMarked(float* const* a, float k) override { return m_inner->ScaleMarked(a, k); }
    int32_t AddHarmonics(const float* const* a, uint16_t* const* c) override { return m_inner->AddHarmonics(a, c); }
    int32_t SetRepairContext(int32_t m, const float* const* l, int32_t n, const float* const* r, int32_t k) override {
        return m_inner->SetRepairContext(m, l, n, r, k);
    }
    int32_t RepairMarked(float* const* a, int32_t level) override { return m_inner->RepairMarked(a, level); }
    int32_t GetPointColumns(const SpectralSetupRecord& r, int32_t c, int32_t b, int32_t& f, int32_t& l) override {
        return m_inner->GetPointColumns(r, c, b, f, l);
    }
    int32_t MarkConnected(const float* const* a, uint16_t* const* c) override { return m_inner->MarkConnected(a, c); }
    int32_t GetConvertedSize(uint64_t o, int32_t c, int32_t r, uint32_t n, int32_t& nc, uint32_t& nr) override {
        return m_inner->GetConvertedSize(o, c, r, n, nc, nr);
    }
    int32_t ConvertMask(const uint16_t* const* i, uint16_t* const* o) override { return m_inner->ConvertMask(i, o); }

private:
    // The inner engine comes straight from the built-in one. Asking for the overridden component
    // here would make another wrapper.
    std::unique_ptr<IZVAudSpectral> m_inner = MakeBuiltInComponent<IZVAudSpectral>();
    std::function<void()>* m_onSynthesize;  // outlives every render that uses this engine
};

TEST(SpectralRenderStop, AFullDiskLiftsOnlyTheStopOfItsOwnRender) {
    // The engine keeps its instances for the life of the process, so the hook they call lives as long.
    static std::function<void()> onSynthesize;
    // Stands before the waveform and its kernel are made, so that the kernel gets the watched
    // engine.
    const ComponentOverride<IZVAudSpectral> watched([] { return std::make_unique<WatchedSpectral>(&onSynthesize); });
    CurrentWave current;
    current.Open(MakeWaveForm({Sine(size_t(kTotal), 3'000, kRate, 0.5)}, kRate));
    CBrevasco& kernel = current.kernel();
    kernel.SetSpectralKind(3);
    // A reference to the live flag: the hooks set it in the middle of a render, and the checks see
    // what the render has left in it.
    std::atomic<bool>& cancel = kernel.m_host->m_bCancel;
    BandMask band(400, 200, 2'800, 3'200);
    // Width 0 gives a render that fails before it writes anything, and the band's own width gives
    // one that gets as far as the disk.
    const auto render = [&](int32_t width) {
        SpectralMaskRecord record;
        record.pMask = band.cells.data();
        record.nWidth = width;
        record.nHeight = band.height;
        record.llViewEnd = kTotal - 1;
        record.llFoundStart = 5'000;
        record.llFoundEnd = 9'000;
        return current.host.Send(BV_CMD_RENDER_MIX_INTO_WAVE, &record);
    };
    const auto expectUnchanged = [&] {
        EXPECT_EQ(current.wave().GetEditNodeCount(), 0);
        EXPECT_EQ(FilesIn(current.host.TempFolder()).size(), 0u);
    };

    // The host cancels while the first block is made, and then the disk has no room for it: the cancel is the host's.
    std::optional<ScopedFreeSpace> noRoom;
    // The order matters: the cancel is there before the space runs out, so the engine meets the
    // full disk with the flag already raised and must not take that stop for its own.
    onSynthesize = [&] {
        cancel = true;
        noRoom.emplace(0);
    };
    EXPECT_FALSE(render(band.width));
    // The hook goes first and the free space comes back after it, so the renders that follow run
    // without either.
    onSynthesize = nullptr;
    noRoom.reset();
    // Lowering the flag here would lose the cancel of the host, although the disk was full as
    // well.
    EXPECT_TRUE(cancel);
    expectUnchanged();
    cancel = false;

    // After a render that filled the disk, one that fails before it writes anything knows nothing of that disk, and
    // keeps the cancel that the host sends as it ends.
    {
        const ScopedWriteFault full(1);
        EXPECT_FALSE(render(band.width));
    }
    // Nobody but the engine can have raised the flag in this render, so it must be down again when
    // the command returns.
    EXPECT_FALSE(cancel);
    current.host.onMessage = [&](const HostMessage& message) {
        // The cancel comes with the end message, the last moment of a render at which the host can
        // still send one.
        if (message.id == BV_NOTIFY_PROCESS_END)
            cancel = true;
    };
    // If the engine still remembered the full disk of the render before, it would lower the flag
    // here and lose the host's cancel.
    EXPECT_FALSE(render(0));
    EXPECT_TRUE(cancel);
    expectUnchanged();
    cancel = false;

    // A render that stops for a full disk and then fails on an exception lifts its stop all the same.
    current.host.onMessage = [&](const HostMessage& message) {
        // The exception leaves the host's callback during the command. The command must catch it,
        // answer false and still lower the flag that it raised.
        if (message.id == BV_NOTIFY_PROCESS_END)
            throw std::runtime_error("the host fails");
    };
    {
        const ScopedWriteFault full(1);
        EXPECT_FALSE(render(band.width));
    }
    // Removed before the last render, which would otherwise throw at its end too.
    current.host.onMessage = nullptr;
    EXPECT_FALSE(cancel);
    expectUnchanged();
    // A complete render shows that neither a stop nor a fault is left over from the cases above.
    EXPECT_TRUE(render(band.width));
}

TEST_F(SpectralRender, QueuedChunksOfASelectedChannelAreReadIntoItsBufferAlone) {
    SampleFileWriter& writer = kernel().m_effectWriter->m_writer;
    // Queues two chunks of two stereo frames each, {1, -1, 2, -2} and {10, -10, 11, -11}. Left
    // samples are positive and right ones negative, so a mix-up of channels shows in the sign.
    const auto queue = [&] {
        for (const float base : {1.0f, 10.0f}) {
            OutputChunk chunk;
            chunk.data = {base, -base, base + 1, -base - 1};
            chunk.nBytes = 16;
            ASSERT_EQ(writer.Push(std::move(chunk)), S_OK);
        }
    };
    // The -7 marks a sample that was not written and appears in neither chunk.
    std::vector<float> left(4, -7.0f), right(4, -7.0f);
    float* planes[] = {left.data(), right.data()};
    current.Select(0x2);
    queue();
    // The count is in bytes for one channel: two chunks of two frames give 4 samples x 4 bytes =
    // 16, although the chunks hold 32 bytes together.
    EXPECT_EQ(kernel().ReadOutputChunkList(planes, 16), 16);
    EXPECT_EQ(left, std::vector<float>(4, -7.0f));
    EXPECT_EQ(right, (std::vector<float>{-1, -2, -10, -11}));

    // A selection of no channel reads nothing and says so for each chunk.
    current.Select(0x4);
    // The first read has emptied the queue, so the same two chunks are queued again.
    queue();
    // The setting has to be there before the log is started, and capturing begins after that, so
    // that only the output of the read is compared.
    const ScopedEnvironment setting("BREVASCO_DumpMsg", "1");
    StartDebugLog("Brevasco");
    testing::internal::CaptureStderr();
    EXPECT_EQ(kernel().ReadOutputChunkList(planes, 16), 0);
    // Switched off before the text is fetched, so that nothing more is logged here or in the tests
    // that follow.
    g_bDebugLog = false;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[Brevasco] [FindChannelByType] not found!!!\n[Brevasco] [FindChannelByType] not found!!!\n");
    EXPECT_EQ(right, (std::vector<float>{-1, -2, -10, -11}));
}

TEST_F(SpectralRender, TakenRegionStoresItsAlignedRangeAndColumns) {
    struct Case {
        int64_t total;
        int64_t alignedLast;
        int32_t lastColumn;
    };
    // 5 x 2048 + 4096 - 1 = 14335, column 100 x 14335 / 44100 = 32; a shorter waveform ends the copy.
    const Case cases[] = {{kTotal, 14'335, 32}, {12'000, 11'999, 99}, {14'335, 14'334, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        CurrentWave fresh;
        fresh.Open(MakeWaveForm({Sine(size_t(c.total), 440, kRate)}, kRate));
        BandMask mask(100, 50, 0, 20'000);
        SpectralMaskRecord take = Record(mask, 5'000, 9'000);
        // Record took the view from the fixture's waveform of 44,100 frames. The columns below are
        // counted over this one: 100 x 11,999 / 12,000 gives 99.
        take.llViewEnd = c.total - 1;
        ASSERT_TRUE(fresh.host.Send(BV_CMD_MAP_CHANNEL_CACHE, &take));
        const ChannelCacheBuildState& state = fresh.kernel().m_spectral->m_ChannelCacheBuild;
        EXPECT_EQ(state.llAlignedFirst, 0);
        EXPECT_EQ(state.llAlignedLast, c.alignedLast);
        EXPECT_EQ(state.nFirstColumn, 0);
        EXPECT_EQ(state.nLastColumn, c.lastColumn);
        ASSERT_EQ(state.set.lists.size(), 1u);
        // Both ends of the aligned range are inclusive and it starts at 0, so the copy has one
        // frame more than the number of its last.
        EXPECT_EQ(state.set.lists[0]->GetTotal(), c.alignedLast + 1);
        // The mask is stored whole, and the first and last column tell which part of it belongs to
        // the audio.
        EXPECT_EQ(state.region.data, mask.cells);
    }
}

TEST_F(SpectralRender, TakingRefusesWhatItCannotCopy) {
    // A selection of one channel copies that channel alone.
    current.Select(0x2);
    SpectralMaskRecord take = Record(band, 5'000, 9'000);
    ASSERT_TRUE(Send(BV_CMD_MAP_CHANNEL_CACHE, take));
    // A reference to the kernel's own state, so each check below sees what the latest command has
    // left there.
    const ChannelCacheBuildState& state = kernel().m_spectral->m_ChannelCacheBuild;
    ASSERT_EQ(state.set.lists.size(), 1u);
    EXPECT_EQ(SamplesOf(*state.set.lists[0]), Samples(original[1].begin(), original[1].begin() + 14'336));

    // No channel of that type: nothing is kept, and applying finds nothing to apply.
    current.Select(0x4);
    // A refused take also discards the region from before, so a later paste cannot use audio that
    // the user did not just select.
    EXPECT_FALSE(Send(BV_CMD_MAP_CHANNEL_CACHE, take));
    EXPECT_TRUE(state.set.lists.empty());
    current.Select(kAllChannels);
    SpectralMaskRecord apply = Record(band, 30'000, 34'000);
    EXPECT_FALSE(Send(BV_CMD_BUILD_CHANNEL_CACHE, apply));
    EXPECT_EQ(current.Channels(), original);

    // Region data of width 0 fails, but the audio and positions are stored.
    take.nWidth = 0;
    EXPECT_FALSE(Send(BV_CMD_MAP_CHANNEL_CACHE, take));
    // All channels are selected again by now, so both were copied before the region data was
    // refused.
    EXPECT_EQ(state.set.lists.size(), 2u);
    EXPECT_EQ(state.llAlignedLast, 14'335);
    EXPECT_TRUE(state.region.data.empty());
}

TEST_F(SpectralRender, PastePastTheEndAppendsSilenceAndUndoesToTheOriginal) {
    // Gives the waveform its key frames, so that the test can follow the last of them as the
    // length changes.
    current.wave().ResetKeyFrames();
    SpectralMaskRecord take = Record(band, 5'000, 9'000);
    ASSERT_TRUE(Send(BV_CMD_MAP_CHANNEL_CACHE, take));
    kernel().SetSpectralKind(6);
    SpectralMaskRecord apply = Record(band, 30'000, 34'000);
    ASSERT_TRUE(Send(BV_CMD_BUILD_CHANNEL_CACHE, apply));
    // 30,000 + 14,336 runs 237 frames past the end.
    ASSERT_EQ(current.wave().GetTotalSample(), 44'337);
    // The command writes the number of appended frames into the record: 44,337 - 44,100 = 237.
    EXPECT_EQ(apply.llTailLength, 237);
    EXPECT_EQ(RangeOf(current.LastChange()), std::make_pair(int64_t{30'000}, int64_t{34'001}));
    const std::vector<Samples> pasted = current.Channels();
    for (size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        // What follows the pasted part stays as it was up to the old end, and beyond that there is
        // only silence.
        for (int64_t i = 37'888; i < kTotal; ++i)
            ASSERT_EQ(pasted[c][i], original[c][i]) << i;
        for (int64_t i = kTotal; i < 44'337; ++i)
            ASSERT_EQ(pasted[c][i], 0.0f) << i;
        // The start 30,000 is rounded down to 14 x 2,048 = 28,672, and the paste reaches no
        // further back than 4,096 frames before it, which is 24,576.
        for (int64_t i = 0; i < 24'576; ++i)
            ASSERT_EQ(pasted[c][i], original[c][i]) << i;
    }
    EXPECT_EQ(current.VolumePositions().back(), 44'336) << "the last key frame follows the end";
    ASSERT_TRUE(current.Undo());
    EXPECT_EQ(current.Channels(), original);
    // The undo takes back the key frame along with the length, or the last one would lie past the
    // end.
    EXPECT_EQ(current.VolumePositions().back(), kTotal - 1);
    ASSERT_TRUE(current.Redo());
    EXPECT_EQ(current.Channels(), pasted);
}

TEST_F(SpectralRender, PasteOfOneChannelPastTheEndUndoesToTheOriginal) {
    // Only the right channel is taken and pasted, but the channels of a waveform share one length,
    // so the left one has to grow and shrink with it.
    current.Select(0x2);
    SpectralMaskRecord take = Record(band, 5'000, 9'000);
    ASSERT_TRUE(Send(BV_CMD_MAP_CHANNEL_CACHE, take));
    kernel().SetSpectralKind(6);
    SpectralMaskRecord apply = Record(band, 30'000, 34'000);
    ASSERT_TRUE(Send(BV_CMD_BUILD_CHANNEL_CACHE, apply));
    ASSERT_EQ(current.wave().GetTotalSample(), 44'337);
    const std::vector<Samples> pasted = current.Channels();
    // The expected left channel is its original followed by 237 zeros. Comparing it whole shows
    // that the paste did not touch it anywhere.
    Samples left = original[0];
    left.resize(44'337, 0.0f);
    EXPECT_EQ(pasted[0], left) << "the other channel only gets the silence";
    for (int64_t i = 37'888; i < kTotal; ++i)
        ASSERT_EQ(pasted[1][i], original[1][i]) << i;
    ASSERT_TRUE(current.Undo());
    EXPECT_EQ(current.Channels(), original);
    ASSERT_TRUE(current.Redo());
    EXPECT_EQ(current.Channels(), pasted);
}

TEST_F(SpectralRender, OneCopiedChannelPastesIntoEveryChannel) {
    // The right channel's 3 kHz tone, of amplitude 0.2, replaces the band of both channels.
    current.Select(0x2);
    SpectralMaskRecord take = Record(band, 5'000, 9'000);
    ASSERT_TRUE(Send(BV_CMD_MAP_CHANNEL_CACHE, take));
    // Widened after the take: the stored region has one channel, while the paste now goes to two.
    current.Select(kAllChannels);
    kernel().SetSpectralKind(6);
    SpectralMaskRecord apply = Record(band, 20'000, 24'000);
    ASSERT_TRUE(Send(BV_CMD_BUILD_CHANNEL_CACHE, apply));
    // Set by the command when the single stored channel is used for both channels of the target.
    EXPECT_EQ(apply.nCopyMode, 1);
    const std::vector<Samples> pasted = current.Channels();
    // The copy's frames 4,096 to 10,239 lie under 14,336 + those frames.
    const size_t from = 18'432, count = 6'144;
    for (size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        // Tells the pasted tone from the old one: the left channel's own 0.3 would come out about
        // 3.5 dB above the 0.2 expected here.
        EXPECT_NEAR(20 * std::log10(AmplitudeAt(pasted[c], from, count, 3'000) / 0.2), 0, 0.5);
    }
    EXPECT_NEAR(AmplitudeAt(pasted[0], from, count, 440), 0.4, 0.01) << "outside the band the left channel stays";
    ASSERT_TRUE(current.Undo());
    EXPECT_EQ(current.Channels(), original);
}

TEST_F(SpectralRender, FailedPasteGivesTheWaveformItsLengthBack) {
    SpectralMaskRecord take = Record(band, 5'000, 9'000);
    ASSERT_TRUE(Send(BV_CMD_MAP_CHANNEL_CACHE, take));
    kernel().SetSpectralKind(6);
    SpectralMaskRecord apply = Record(band, 30'000, 34'000);
    apply.nWidth = 0;  // the engine refuses every block
    EXPECT_FALSE(Send(BV_CMD_BUILD_CHANNEL_CACHE, apply));
    // The silence for the part past the end is appended before the blocks are made, so a failure
    // in the blocks has to take it off again.
    EXPECT_EQ(current.wave().GetTotalSample(), kTotal);
    EXPECT_EQ(current.Channels(), original);
    EXPECT_EQ(current.wave().GetEditNodeCount(), 0);
}

TEST_F(SpectralRender, PasteAtAnotherRateIsConvertedFirst) {
    // Without region data the copy cannot be converted, and is not pasted at the wrong rate.
    SpectralMaskRecord take = Record(band, 5'000, 9'000);
    take.nWidth = 0;
    // The take answers false but keeps the audio, so there is something to paste that has a rate
    // and no mask.
    EXPECT_FALSE(Send(BV_CMD_MAP_CHANNEL_CACHE, take));
    // The same samples are opened under another rate. The stored copy belongs to the kernel and
    // stays there while waveforms come and go.
    current.Open(MakeWaveForm(original, 48'000));
    kernel().SetSpectralKind(6);
    SpectralMaskRecord apply = Record(band, 20'000, 24'000);
    EXPECT_FALSE(Send(BV_CMD_BUILD_CHANNEL_CACHE, apply));
    EXPECT_EQ(current.Channels(), original);
    EXPECT_EQ(current.wave().GetEditNodeCount(), 0);
    EXPECT_EQ(FilesIn(current.host.TempFolder()).size(), 0u) << "the audio that was converted is not kept";

    // The same waveform at 48 kHz takes the copy at its own rate.
    current.Open(MakeWaveForm(original, kRate));
    take = Record(band, 5'000, 9'000);
    ASSERT_TRUE(Send(BV_CMD_MAP_CHANNEL_CACHE, take));
    current.Open(MakeWaveForm(original, 48'000));
    apply = Record(band, 20'000, 24'000);
    ASSERT_TRUE(Send(BV_CMD_BUILD_CHANNEL_CACHE, apply));
    EXPECT_EQ(apply.referenceFormat.Format.nSamplesPerSec, 48'000u);
    EXPECT_EQ(apply.llReferenceFirst, 0);
    // 14,336 frames at 44.1 kHz become about 15,604 at 48 kHz. Rounding in the conversion may move
    // that by two frames.
    EXPECT_NEAR(double(apply.llReferenceLast + 1), 14'336.0 * 48'000 / kRate, 2.0);
    EXPECT_EQ(apply.pReferences[0], nullptr) << "the converted copy is gone once the command returns";
    // The converted copy ends near 35,600, before the last frame, so no silence is appended.
    EXPECT_EQ(current.wave().GetTotalSample(), kTotal);
    ASSERT_TRUE(current.Undo());
    EXPECT_EQ(current.Channels(), original);

    // A paste that fails leaves no converted copy behind either.
    const size_t files = FilesIn(current.host.TempFolder()).size();
    apply = Record(band, 20'000, 24'000);
    apply.nWidth = 0;
    EXPECT_FALSE(Send(BV_CMD_BUILD_CHANNEL_CACHE, apply));
    EXPECT_EQ(current.Channels(), original);
    EXPECT_EQ(FilesIn(current.host.TempFolder()).size(), files);
}

TEST(SpectralSpeech, UntouchedAnalysisAndRemovedToneInSpeech) {
    CurrentWave current;
    const Samples speech = Phrase({SpokenWord("repair", kRate), SpokenWord("spectrum", kRate)}, {4'000}, 6'000);
    const Samples tone = Sine(speech.size(), 3'000, kRate, 0.2);
    // Speech has energy of its own around 3 kHz and changes from moment to moment, which makes it
    // a harder case than the steady tones of the other tests.
    const Samples mixed = Sum(speech, tone);
    current.Open(MakeWaveForm({mixed}, kRate));
    const auto total = static_cast<int64_t>(mixed.size());
    CBrevasco& kernel = current.kernel();

    // Scaling a band by 1 analyses and resynthesises it, and changes nothing audible.
    BandMask band(400, 200, 2'800, 3'200);
    SpectralMaskRecord record;
    record.pMask = band.cells.data();
    record.nWidth = band.width;
    record.nHeight = band.height;
    record.llViewEnd = total - 1;
    record.llFoundStart = 0;
    record.llFoundEnd = total - 1;
    kernel.SetSpectralKind(4);
    // An amount of 1 scales the marked cells by 1, so any difference that remains comes from the
    // analysis and resynthesis themselves.
    kernel.SetSpectralAmount(1.0f);
    ASSERT_TRUE(current.host.Send(BV_CMD_RENDER_MIX_INTO_WAVE, &record));
    Samples analysed = current.Channels()[0];
    double largest = 0;
    // Runs to the end that the command has written into the record. The audio after it is not part
    // of the render.
    for (int64_t i = 0; i <= record.llFoundEnd; ++i)
        largest = std::max(largest, std::abs(double(analysed[i]) - double(mixed[i])));
    // A difference of -90 dB is about 0.00003. Should the samples be identical, log10(0) is minus
    // infinity and the check still holds.
    EXPECT_LT(20 * std::log10(largest), -90.0);
    ASSERT_TRUE(current.Undo());

    // Silencing the 3 kHz band over a selection in the middle.
    const int64_t first = 10'240;
    // Leaves 10,240 frames free at each end, so there is audio on both sides that must come
    // through untouched.
    const int64_t last = total - 10'240;
    record.llFoundStart = first;
    record.llFoundEnd = last;
    kernel.SetSpectralKind(3);
    ASSERT_TRUE(current.host.Send(BV_CMD_RENDER_MIX_INTO_WAVE, &record));
    // Read only after the command, which has put the aligned bounds there. The check below is
    // about these and not about `first` and `last`.
    const int64_t a0 = record.llFoundStart;
    const int64_t a1 = record.llFoundEnd;
    const Samples edited = current.Channels()[0];
    for (int64_t i = 0; i < total; ++i) {
        if (i < a0 || i > a1) {
            ASSERT_EQ(edited[i], mixed[i]) << i;
        }
    }
    // The window begins 4,096 frames after the start of the range and ends as far before its end,
    // which keeps the joins out of the measurement.
    const auto probe = size_t(a0 + 4'096);
    const auto count = size_t(a1 - a0 - 8'192);
    const double before = AmplitudeAt(mixed, probe, count, 3'000);
    const double after = AmplitudeAt(edited, probe, count, 3'000);
    // The speech leaves something at 3 kHz too, so the level is compared with that before the
    // edit. A drop of 30 dB is a factor of about 0.03.
    EXPECT_LT(20 * std::log10(after / before), -30.0);
    ASSERT_TRUE(current.Undo());
    EXPECT_EQ(current.Channels()[0], mixed);
}

}  // namespace
}  // namespace brevasco::test
