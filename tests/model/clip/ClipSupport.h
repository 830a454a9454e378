/*
 * Builds the waveforms and clips the tests work on, renders them block by block, and swaps
 * scripted effects in for built-in ones. MakeSource writes each channel to a cache file and links
 * it into a waveform, and MakeClip hands such a waveform to a new clip. While a ScriptedManager
 * lives, it stands in for the clips' effect manager: a test registers makers by effect id, and a
 * clip that creates such an effect gets what the maker returns, usually a ScriptedDSP whose
 * answers are functions the test can replace.
 */
#pragma once

#include <gmock/gmock.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "components/dsp/DspParams.h"
#include "components/dsp/IZVAudFxMgr.h"
#include "core/storage/CacheFileWriter.h"
#include "core/storage/VirtualWavList.h"
#include "model/clip/WaveFormObj.h"
#include "model/clip/WaveFormObjRef.h"
#include "model/waveform/WaveForm.h"
#include "model/waveform/WaveFormRef.h"
#include "tests/core/StorageSupport.h"
#include "tests/support/Signals.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {

inline constexpr int64_t kSecond = kTimePerSecond;

/// A waveform whose channel c holds `channels[c]`, in cache files of the test's folder.
inline WaveFormRef MakeSource(const std::vector<Samples>& channels, uint32_t rate) {
    WaveFormRef wave = WaveFormRef::Make();
    WaveFormFormat format;
    format.channels = static_cast<int32_t>(channels.size());
    format.sampleRate = rate;
    format.bitsPerSample = 32;
    // One bit per channel, so two channels give 3; each list below takes its own bit, 1 << c.
    format.channelMask = (1u << channels.size()) - 1;
    EXPECT_TRUE(wave->Init(format));
    for (size_t c = 0; c < channels.size(); ++c) {
        CacheFileWriter out(TestPathW(), static_cast<uint32_t>(c));
        out.Write(channels[c].data(), std::ssize(channels[c]));
        CVirtualWavData segment;
        EXPECT_EQ(out.Finish(0, segment), S_OK);
        out.Commit();
        wave->GetChannelList(c) = {static_cast<uint32_t>(c), 1u << c, segment};
    }
    // Channel 0 sets the length, so callers pass channels of equal length. The view and the key
    // frames are reset after it because they depend on the length.
    wave->SetLength(channels.empty() ? 0 : std::ssize(channels[0]));
    wave->ResetView();
    wave->ResetKeyFrames();
    // Copying a waveform into a clip fails when its path is empty, so even this generated source
    // needs one.
    wave->SetFilePath(L"source.wav");
    return wave;
}

inline Samples Constant(size_t count, float value) {
    return Samples(count, value);
}

/// A clip that owns a new waveform of these channels, not yet on a track.
inline std::unique_ptr<CWaveFormObj> MakeClip(const std::vector<Samples>& channels, uint32_t rate) {
    WaveFormRef wave = MakeSource(channels, rate);
    // Detach gives up the reference because the final false makes the clip use this very waveform;
    // with true the clip makes a copy and the caller keeps its own reference.
    return std::make_unique<CWaveFormObj>(wave.Detach(), 0, false, true, false);
}

/// Renders `frames` planar frames of the clip from `position`, in blocks of `block` frames.
inline std::vector<Samples> Render(CWaveFormObj& clip, int64_t position, size_t frames, size_t block = 4'410,
                                   HRESULT* result = nullptr) {
    // The channel count comes from the prepared output format, so InitRenderDSPs has to run first.
    const size_t channels = clip.GetRenderFormat().nChannels;
    std::vector<Samples> out(channels, Samples(frames));
    for (size_t done = 0; done < frames; done += block) {
        // The last block may be short: 10'000 frames in blocks of 4'410 end with 1'180. The size
        // passed on counts the bytes of all planes together.
        const size_t now = std::min(block, frames - done);
        std::vector<float*> planes;
        for (auto& plane : out)
            planes.push_back(plane.data() + done);
        uint32_t got = 0;
        const HRESULT hr =
            clip.FillBuffer(planes, position + static_cast<int64_t>(done),
                            static_cast<uint32_t>(now * channels * sizeof(float)), &got, nullptr, kAllChannels);
        // Only failures are stored, the latest one winning, so the caller must start *result at
        // S_OK.
        if (result && FAILED(hr))
            *result = hr;
    }
    return out;
}

/// An effect whose every call a test scripts; the rest answer as an effect without parameters does.
class ScriptedDSP : public IDSPInstance {
public:
    std::function<HRESULT(uint32_t, void*)> getParam = [](uint32_t, void*) { return E_INVALIDARG; };
    std::function<HRESULT(uint32_t, const void*)> setParam = [](uint32_t, const void*) { return S_OK; };
    std::function<HRESULT(std::span<const float* const>, uint32_t, std::span<float* const>, uint32_t&)> process =
        [](std::span<const float* const>, uint32_t, std::span<float* const>, uint32_t& out) {
            out = 0;
            return S_OK;
        };
    std::vector<DSPParamInfo> params;
    DSPBlockInfo block{4'410, 4'410 * 8, 4'410, 4'410 * 8, {}};
    int resets = 0;
    // Points to a flag of the test that shows when the effect is destroyed; the flag must outlive
    // the effect.
    bool* deleted = nullptr;

    ~ScriptedDSP() override {
        if (deleted)
            *deleted = true;
    }
    HRESULT SetInputType(const WAVEFORMATEX&) override { return S_OK; }
    HRESULT GetOutputType(WAVEFORMATEXTENSIBLE&) override { return S_OK; }
    HRESULT QueryCapability(DSPBlockInfo& info) override {
        info = block;
        return S_OK;
    }
    HRESULT GetParamNumber(uint32_t& count) override {
        count = static_cast<uint32_t>(params.size());
        return S_OK;
    }
    int32_t ProcessCustom(void*, uint32_t, uint32_t, uint32_t) override { return 0; }
    HRESULT GetParamInfo(uint32_t index, DSPParamInfo& info) override {
        if (index >= params.size())
            return E_INVALIDARG;
        info = params[index];
        return S_OK;
    }
    HRESULT SetParamValue(uint32_t index, const void* value) override { return setParam(index, value); }
    HRESULT GetParamValue(uint32_t index, void* value) override { return getParam(index, value); }
    HRESULT Reset() override {
        ++resets;
        return S_OK;
    }
    HRESULT Process(std::span<const float* const> in, uint32_t inBytes, std::span<float* const> out,
                    uint32_t& outBytes) override {
        return process(in, inBytes, out, outBytes);
    }
};

/// A remix effect whose result is the given pieces {first frame, length} of the clip's trained range.
inline std::function<std::unique_ptr<IDSPInstance>()> RemixOfPieces(std::vector<std::array<int64_t, 2>> pieces) {
    // Both lambdas hold the pieces by value, so the factory can run more than once and an effect
    // can outlive it. kRemixSegments writes 16 bytes a piece into value, so the buffer has to be
    // sized by kRemixSegmentCount: 48 bytes for three pieces.
    return [pieces] {
        auto dsp = std::make_unique<ScriptedDSP>();
        dsp->getParam = [pieces](uint32_t index, void* value) {
            if (index == dsp_param::kRemixTarget)
                *static_cast<float*>(value) = 1.0f;
            else if (index == dsp_param::kRemixSegmentCount)
                *static_cast<int32_t*>(value) = static_cast<int32_t>(pieces.size());
            else if (index == dsp_param::kRemixSegments)
                std::memcpy(value, pieces.data(), pieces.size() * sizeof(pieces[0]));
            else
                return E_INVALIDARG;
            return S_OK;
        };
        return std::unique_ptr<IDSPInstance>(std::move(dsp));
    };
}

/// The clips' effect manager, with the scripted effects in place of the built-in ones of their ids.
class ScriptedManager {
public:
    // The reset follows the override so that the clips' next manager is the scripted one. The
    // destructor resets again while the members still exist, because Manager refers back to this
    // object.
    ScriptedManager() : m_override([this] { return std::make_unique<Manager>(*this); }) { ResetClipDSPManager(); }
    ~ScriptedManager() { ResetClipDSPManager(); }

    /// The next instance of `dspId` is made by `make`; null refuses it.
    std::function<std::unique_ptr<IDSPInstance>()>& For(uint32_t dspId) { return m_makers[dspId]; }

private:
    class Manager final : public IZVAudFxMgr {
    public:
        // The built-in manager is made directly; asking through the override would create this
        // class again.
        explicit Manager(ScriptedManager& owner) : m_owner(owner), m_builtIn(MakeBuiltInComponent<IZVAudFxMgr>()) {}
        HRESULT GetDSPGroupList(std::vector<DSPGroupEntry>& groups) override {
            return m_builtIn->GetDSPGroupList(groups);
        }
        HRESULT GetDSPTable(uint32_t group, std::vector<DSPTableEntry>& effects) override {
            return m_builtIn->GetDSPTable(group, effects);
        }
        HRESULT CoCreateDSPInstance(uint32_t dspId, std::unique_ptr<IDSPInstance>& instance) override {
            // An id without an entry goes to the built-in manager, and an entry with a function
            // runs it; an empty function or a null result gives E_INVALIDARG. For creates its
            // entry on access, so calling it without assigning a maker already refuses that
            // effect.
            if (const auto maker = m_owner.m_makers.find(dspId); maker != m_owner.m_makers.end()) {
                instance = maker->second ? maker->second() : nullptr;
                return instance ? S_OK : E_INVALIDARG;
            }
            return m_builtIn->CoCreateDSPInstance(dspId, instance);
        }

    private:
        ScriptedManager& m_owner;
        std::unique_ptr<IZVAudFxMgr> m_builtIn;
    };

    // Declared before m_override and therefore destroyed after it, as Manager looks up its makers
    // here.
    std::map<uint32_t, std::function<std::unique_ptr<IDSPInstance>()>> m_makers;
    ComponentOverride<IZVAudFxMgr> m_override;
};

}  // namespace brevasco::test

namespace brevasco::test {

// Reads the waveform's present channel list, so after a crop only the kept frames come back.
inline Samples SourceChannel(const CWaveForm& wave, size_t channel) {
    return SamplesOf(wave.GetChannelList(channel));
}

}  // namespace brevasco::test
