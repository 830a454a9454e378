// The base classes of all effects. They hold the lock, check the arguments and keep the parameters,
// so that an effect is only its signal processing.
#pragma once

#include "components/dsp/ParamSet.h"
#include "components/dsp/signal/FrameQueue.h"
#include "components/dsp/signal/Signal.h"

#include <mutex>

namespace brevasco::dsp {

/// The input block of an effect that prefers the block of the chains, in frames.
inline constexpr uint32_t kChainBlockFrames = 256;

/// Everything below the public methods runs under the instance's lock.
class Effect : public IDSPInstance {
public:
    explicit Effect(const EffectDescription& description);

    HRESULT SetInputType(const WAVEFORMATEX& format) override;
    HRESULT GetOutputType(WAVEFORMATEXTENSIBLE& format) override;
    HRESULT QueryCapability(DSPBlockInfo& info) override;
    HRESULT GetParamNumber(uint32_t& count) override;
    int32_t ProcessCustom(void*, uint32_t, uint32_t, uint32_t) override { return 0; }
    HRESULT GetParamInfo(uint32_t index, DSPParamInfo& info) override;
    HRESULT SetParamValue(uint32_t index, const void* value) override;
    HRESULT GetParamValue(uint32_t index, void* value) override;
    HRESULT Reset() override;
    HRESULT Process(Input in, uint32_t inBytes, Output out, uint32_t& outBytes) override;

    /// For a caller whose every block must come back whole and in time, as in an effect chain: an effect that
    /// looks ahead gives each output frame with its input frame from the next block on, at some cost in quality.
    /// Kept across Reset and SetInputType.
    void GiveFramesInPlace();
    /// Gives back the running state that Stop frees; Start builds it anew before the next block.
    void ReleaseRunningState();

protected:
    /// Builds or clears the running state, before the first block after creation, SetInputType or Reset.
    virtual void Start() {}
    /// Frees the large parts of the running state, which Start builds again.
    virtual void Stop() {}
    /// Derives what depends on the parameters: after Start, and before a block that follows a write.
    virtual void Configure() {}
    /// `produced` enters as the room in `out`, in frames. Both lists have their format's length.
    virtual HRESULT Render(Input in, size_t frames, Output out, size_t& produced) = 0;

    /// No channels means that the effect cannot run as it is set.
    virtual WAVEFORMATEXTENSIBLE OutputFormat() const;
    /// The output block, in input blocks.
    virtual uint64_t OutputBlockFactor() const { return 1; }

    virtual void OnParamWritten(uint32_t /*index*/, double /*previous*/) {}
    virtual void OnReset() {}
    /// Serve the parameters that are records, profiles or read-only.
    virtual HRESULT SetRecord(uint32_t /*index*/, const void* /*value*/) { return E_INVALIDARG; }
    virtual HRESULT GetRecord(uint32_t /*index*/, void* /*value*/) { return E_INVALIDARG; }

    /// Has Start called before the next block.
    void Restart() { m_started = false; }
    double Param(size_t index) const { return m_params[index]; }
    /// For a parameter that the effect itself ends, such as a training switch.
    void ChangeParam(size_t index, double value) { m_params.Set(index, value); }
    size_t Channels() const { return m_channels; }
    /// Whether GiveFramesInPlace was called.
    bool InPlace() const { return m_inPlace; }
    uint32_t Rate() const { return m_rate; }

private:
    HRESULT Run(Input in, size_t frames, Output out, size_t& produced);

    const EffectDescription& m_description;
    std::mutex m_lock;  // guards all of the instance; innermost
    ParamSet m_params;
    uint16_t m_channels = 2;
    uint32_t m_rate = 44'100;
    bool m_started = false;
    bool m_configured = false;
    bool m_inPlace = false;
};

/// GiveFramesInPlace for an instance of these effects; other instances are left as they are.
void GiveFramesInPlace(IDSPInstance& instance);
/// ReleaseRunningState for an instance of these effects; other instances are left as they are.
void ReleaseRunningState(IDSPInstance& instance);

/// An effect that gives exactly the frames it gets.
class SameLengthEffect : public Effect {
public:
    using Effect::Effect;

protected:
    /// `out` already holds a copy of the input, and is changed in place.
    virtual void Transform(Output planes, size_t frames) = 0;

private:
    HRESULT Render(Input in, size_t frames, Output out, size_t& produced) final;
};

/// An effect whose output may exceed the capacity; the surplus waits for the next call.
class QueuedEffect : public Effect {
public:
    using Effect::Effect;

protected:
    /// An override calls this one too.
    void Start() override;
    virtual HRESULT Produce(Input in, size_t frames, FrameQueue& queue) = 0;
    /// Writes frames of the queue in the output format.
    virtual void Deliver(Input queued, size_t frames, Output out) const { CopyPlanes(queued, out, frames); }

private:
    HRESULT Render(Input in, size_t frames, Output out, size_t& produced) final;

    FrameQueue m_queue;
};

}  // namespace brevasco::dsp
