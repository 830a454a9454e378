// The cross-fades that keep a junction between two channel lists from clicking.

#include "core/EngineServices.h"
#include "core/Log.h"
#include "core/storage/CacheFileWriter.h"
#include "core/storage/VirtualWavList.h"
#include "platform/Settings.h"

#include <algorithm>
#include <array>

namespace brevasco {
namespace {

constexpr int64_t kMaxFadeSamples = 100;
constexpr uint32_t kFadeChannelTag = 1;

using Fade = std::array<float, kMaxFadeSamples>;

// At most half of the inserted list, so its left and right fades never overlap: 150 samples give
// 75, covering 0 to 74 and 75 to 149. A null list or a single sample gives 0, which both sides
// refuse before they use the pointer.
int64_t FadeLength(const CVirtualWavList* inserted) {
    return inserted ? std::min(kMaxFadeSamples, inserted->GetTotal() / 2) : 0;
}

Fade ReadFade(const CVirtualWavList& list, int64_t start, int64_t length) {
    Fade samples{};
    list.ReadSamples(start, length, samples.data());
    return samples;
}

// The weight of `to` is i / length, so the mix starts exactly on from[0] and stops one step short
// of `to`: with 100 samples, the last is 0.01 of `from` and 0.99 of `to`.
Fade CrossFade(const Fade& from, const Fade& to, int64_t length) {
    Fade mixed{};
    const auto steps = static_cast<float>(length);
    for (int64_t i = 0; i < length; ++i) {
        const auto step = static_cast<float>(i);
        mixed[i] = step * to[i] / steps + (steps - step) * from[i] / steps;
    }
    return mixed;
}

/// Puts the samples into a new cache file, which takes the place of the list's range from `start`.
/// The log lines of one side.
struct SideTexts {
    const char* noName;
    const char* noFile;
};

constexpr SideTexts kLeftTexts{
    "CVirtualWavList::GenContinuousSample_LeftSide [ERROR] Get temp file name failed!!!",
    "CVirtualWavList::GenContinuousSample_LeftSide [ERROR] Create temp file failed!!!",
};
constexpr SideTexts kRightTexts{
    "CVirtualWavList::GenContinuousSample_RightSide [ERROR] Get temp file name failed!!!",
    "CVirtualWavList::GenContinuousSample_RightSide [ERROR] Create temp file failed!!!",
};

HRESULT ReplaceWithFade(CVirtualWavList& list, int64_t start, const Fade& fade, int64_t length,
                        const SideTexts& texts) {
    IEngineServices* engine = g_pCurrentKernel;
    if (!engine)
        return E_FAIL;
    CacheFileWriter out(engine->TempFolder(), kFadeChannelTag, CacheFileKind::Effect, CacheFileWriter::Peaks::Optional);
    // A missing name also leaves a failed status, so this test must come first for the case to get
    // its own log line.
    if (out.GetPath().empty()) {
        DebugLogA(texts.noName);
        return E_FAIL;
    }
    if (FAILED(out.GetStatus())) {
        DebugLogA(texts.noFile);
        return out.GetStatus();
    }
    // The result can go unread here, because a failure sticks in the writer and Finish returns it.
    out.Write(fade.data(), length);
    CVirtualWavData segment;
    if (const HRESULT hr = out.Finish(kFadeChannelTag, segment); FAILED(hr))
        return hr;
    // The segment is complete before the list is touched, so a failed write leaves the list as it
    // was. Until Commit, a return removes the new files again.
    if (!list.RemoveRange(start, length))
        return E_FAIL;
    list.InsertSegment(start, std::move(segment));
    out.Commit();
    engine->AddCacheFile(out.GetPath(), true);
    return S_OK;
}

}  // namespace

// Only `inserted` is changed; this list is just read. The codes are ORed, so a failure on either
// side shows through FAILED, but two different failures may merge into a code that is neither.
HRESULT CVirtualWavList::GenContinuousSample(CVirtualWavList* inserted, int64_t left, int64_t right,
                                             bool keepSilentEnds, SilentEnds silent) const {
    if (ReadSetting("EnableContiSample").value_or(1) == 0)
        return S_FALSE;
    if (inserted == this)
        return E_FAIL;
    std::lock_guard lock(m_lock);
    HRESULT result = S_OK;
    if (left > 0)
        result |= GenContinuousSample_LeftSide(inserted, left, keepSilentEnds, silent.start);
    if (right < m_total - 1)
        result |= GenContinuousSample_RightSide(inserted, right, keepSilentEnds, silent.end);
    return result;
}

// With `left` 5000 and a length of 100, samples 5000 to 5099 of this list fade out over the first
// 100 of `inserted`. Its first sample thus becomes sample 5000, the natural successor of 4999.
HRESULT CVirtualWavList::GenContinuousSample_LeftSide(CVirtualWavList* inserted, int64_t left, bool keepSilentEnd,
                                                      bool silent) const {
    const int64_t length = FadeLength(inserted);
    if (length < 1 || m_total - length <= left)
        return E_FAIL;
    const Fade start = ReadFade(*inserted, 0, length);
    if (keepSilentEnd && (silent || start[0] == 0.0f))
        return S_OK;
    const Fade fade = CrossFade(ReadFade(*this, left, length), start, length);
    return ReplaceWithFade(*inserted, 0, fade, length, kLeftTexts);
}

// The mirror of the left side: with `right` 8000 and a length of 100, the tail of `inserted` fades
// into samples 7900 to 7999 of this list, and so ends close to the sample just before `right`.
HRESULT CVirtualWavList::GenContinuousSample_RightSide(CVirtualWavList* inserted, int64_t right, bool keepSilentEnd,
                                                       bool silent) const {
    const int64_t length = FadeLength(inserted);
    if (length < 1 || right < length)
        return E_FAIL;
    const int64_t tail = inserted->GetTotal() - length;
    const Fade end = ReadFade(*inserted, tail, length);
    if (keepSilentEnd && (silent || end[static_cast<size_t>(length - 1)] == 0.0f))
        return S_OK;
    const Fade fade = CrossFade(end, ReadFade(*this, right - length, length), length);
    return ReplaceWithFade(*inserted, tail, fade, length, kRightTexts);
}

}  // namespace brevasco
