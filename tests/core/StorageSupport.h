/*
 * Builds segments and lists over real cache files for the storage tests, and turns lists back into
 * plain samples for comparison.
 */
#pragma once

#include <gmock/gmock.h>

#include "core/storage/CacheFileWriter.h"
#include "core/storage/VirtualWavList.h"
#include "tests/support/Signals.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {

/// A segment over a new cache file, with its peak file, in the test's folder.
inline CVirtualWavData StoredSegment(const Samples& samples) {
    CacheFileWriter out(TestPathW(), 0);
    out.Write(samples.data(), std::ssize(samples));
    CVirtualWavData segment;
    EXPECT_EQ(out.Finish(0, segment), S_OK);
    out.Commit();
    return segment;
}

inline CVirtualWavList StoredList(const Samples& samples) {
    return {0, 1, StoredSegment(samples)};
}

inline Samples SamplesOf(const CVirtualWavList& list) {
    // The 9 marks samples that ReadSamples leaves unwritten; a zero could pass for silence.
    Samples samples(list.GetTotal(), 9.0f);
    list.ReadSamples(0, std::ssize(samples), samples.data());
    return samples;
}

// The caller must keep start + count within the samples, as the iterators are not checked.
inline Samples Slice(const Samples& samples, size_t start, size_t count) {
    return {samples.begin() + start, samples.begin() + start + count};
}

}  // namespace brevasco::test
