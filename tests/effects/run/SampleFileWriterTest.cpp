/*
 * Pushes numbered, interleaved chunks through a SampleFileWriter and checks the files it leaves in
 * a test folder. A normal run goes through Start, Push, Finish and Commit, and yields one sample
 * file and one .pk file for each channel written. A run that is cancelled, fails or is never
 * finished must leave the folder empty once the writer is destroyed. The cancel flag is shared
 * both ways: the test sets it to stop the writer, and the writer sets it when a write fails.
 */
#include "effects/run/SampleFileWriter.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/File.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

// Frame f of channel c is f + 1000 c, so that a channel or frame out of place shows.
OutputChunk Chunk(int64_t firstFrame, size_t frames, uint32_t channels) {
    OutputChunk chunk;
    chunk.data.resize(frames * channels);
    // Interleaved: with two channels, a chunk from frame 100 holds 100, 1100, 101, 1101 and so on.
    for (size_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            chunk.data[f * channels + c] = static_cast<float>(firstFrame + static_cast<int64_t>(f) + 1000 * c);
    // Bytes over all channels, not frames: 100 frames of two channels are 200 floats, or 800
    // bytes.
    chunk.nBytes = static_cast<int32_t>(chunk.data.size() * sizeof(float));
    return chunk;
}

std::vector<float> Expected(int64_t frames, uint32_t channel) {
    std::vector<float> samples;
    for (int64_t f = 0; f < frames; ++f)
        samples.push_back(static_cast<float>(f + 1000 * channel));
    return samples;
}

// The settings keep a pointer to the flag, so the caller's flag has to outlive the writer's run.
// With only at -1, each channel gets a file of its own.
SampleFileWriter::Settings Settings(std::atomic<bool>& cancel, uint32_t channels = 2, int32_t only = -1) {
    SampleFileWriter::Settings settings;
    settings.folder = MakeTestFolder("out");
    settings.frameChannels = channels;
    settings.onlyChannel = only;
    settings.cancel = &cancel;
    return settings;
}

TEST(SampleFileWriter, SplitsTheChunksIntoOneFilePerChannelInTheirOrderWhileTheQueueStaysBounded) {
    std::atomic<bool> cancel = false;
    SampleFileWriter writer;
    SampleFileWriter::Settings settings = Settings(cancel);
    // That is 2,400 bytes, while the 200 full chunks below hold 160,000, so the queue has to empty
    // while the loop is still pushing.
    settings.maxQueuedBytes = 3 * 100 * 2 * sizeof(float);  // three chunks
    ASSERT_EQ(writer.Start(settings), S_OK);
    EXPECT_EQ(writer.Start(settings), E_UNEXPECTED);  // one run at a time
    int64_t frames = 0;
    for (int i = 0; i < 200; ++i, frames += 100)
        ASSERT_EQ(writer.Push(Chunk(frames, 100, 2)), S_OK);
    ASSERT_EQ(writer.Push(Chunk(frames, 7, 2)), S_OK);  // a short last chunk
    frames += 7;
    std::vector<CVirtualWavData> segments;
    ASSERT_EQ(writer.Finish(segments), S_OK);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1].GetLength(), frames);
    const std::vector<std::wstring> paths = writer.GetPaths();
    writer.Commit();
    ASSERT_EQ(paths.size(), 2u);
    for (uint32_t c = 0; c < 2; ++c) {
        // With 20,007 frames the .pk file has 79 entries, the last one for a part of 256 samples,
        // and 79 x 8 = 632 bytes.
        EXPECT_EQ(ReadFloats(paths[c]), Expected(frames, c)) << c;
        // One minimum and maximum per 256 samples.
        EXPECT_EQ(ReadBytes(paths[c] + L".pk").size(), static_cast<size_t>((frames + 255) / 256 * 8)) << c;
    }
    EXPECT_EQ(FilesIn(settings.folder).size(), 4u);
}

TEST(SampleFileWriter, WritesOnlyTheSelectedChannelIntoASingleFile) {
    std::atomic<bool> cancel = false;
    SampleFileWriter writer;
    const SampleFileWriter::Settings settings = Settings(cancel, 2, 1);
    ASSERT_EQ(writer.Start(settings), S_OK);
    ASSERT_EQ(writer.Push(Chunk(0, 300, 2)), S_OK);
    std::vector<CVirtualWavData> segments;
    ASSERT_EQ(writer.Finish(segments), S_OK);
    ASSERT_EQ(writer.GetPaths().size(), 1u);
    EXPECT_EQ(ReadFloats(writer.GetPaths()[0]), Expected(300, 1));
    writer.Commit();
    // One sample file and its .pk file; the channel left out gets neither.
    EXPECT_EQ(FilesIn(settings.folder).size(), 2u);
}

TEST(SampleFileWriter, ACancelAFailingWriteOrAnUnfinishedRunLeavesNoFile) {
    struct Case {
        const char* name;
        int64_t failingWrite;  // 0 for none
        bool cancel;
        bool finish;
        HRESULT expected;
    };
    const Case cases[] = {
        {"cancelled", 0, true, true, E_ABORT},
        {"first write fails", 1, false, true, E_OUTOFMEMORY},
        {"a middle write fails", 40, false, true, E_OUTOFMEMORY},
        {"never finished", 0, false, false, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> cancel = false;
        // The folder and the flag live outside the inner scope, because the files are counted
        // after the writer is gone.
        const SampleFileWriter::Settings settings = Settings(cancel);
        {
            SampleFileWriter writer;
            // Declared after the writer and so destroyed before it: the fault is lifted by the
            // time the writer's destructor runs.
            std::optional<ScopedWriteFault> fault;
            if (c.failingWrite > 0)
                fault.emplace(c.failingWrite);
            ASSERT_EQ(writer.Start(settings), S_OK);
            for (int i = 0; i < 50; ++i) {
                if (c.cancel && i == 25)
                    cancel = true;
                // A refused chunk only ends the loop. The outcome is judged by Finish, since the
                // point at which Push begins to fail is not fixed here.
                if (FAILED(writer.Push(Chunk(i * 100, 100, 2))))
                    break;
            }
            if (c.finish) {
                std::vector<CVirtualWavData> segments;
                EXPECT_EQ(writer.Finish(segments), c.expected);
                // A full disk stops the producer as a cancel does, and says so.
                EXPECT_EQ(cancel.load(), true);
                // Finish tells the two stops apart by its result, and DiskFull has to agree: false
                // after a plain cancel, true after a failed write.
                EXPECT_EQ(writer.DiskFull(), c.failingWrite > 0);
            }
        }
        EXPECT_EQ(FilesIn(settings.folder), std::vector<std::string>{});
    }
}

TEST(SampleFileWriter, KeepsWhatIsQueuedWithoutAThreadForTheCallerToTake) {
    SampleFileWriter writer;
    ASSERT_EQ(writer.Push(Chunk(0, 10, 1)), S_OK);
    ASSERT_EQ(writer.Push(Chunk(10, 5, 1)), S_OK);
    const std::deque<OutputChunk> chunks = writer.TakeQueued();
    ASSERT_EQ(chunks.size(), 2u);
    // The value 10 is the first frame of the second chunk, so the queue has kept its order.
    EXPECT_EQ(chunks[1].data.front(), 10.0f);
    EXPECT_TRUE(writer.TakeQueued().empty());
    std::atomic<bool> cancel = false;
    SampleFileWriter::Settings settings = Settings(cancel, 9);
    EXPECT_EQ(writer.Start(settings), E_INVALIDARG);  // at most eight channels
}

}  // namespace
}  // namespace brevasco::test
