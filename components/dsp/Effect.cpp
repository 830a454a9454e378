/*
 * Carries the work common to all effects: checking formats and buffers, storing parameters,
 * locking, and turning exceptions into result codes. Process validates a call and hands it to Run,
 * which starts and configures the effect when needed and then calls its Render. Two kinds of
 * Render are given here: one transforms a copy of the input in place, frame for frame, the other
 * collects output in a queue and delivers what fits. Parameter writes only mark the configuration
 * as outdated, so it is renewed on the next Process.
 */
#include "components/dsp/Effect.h"

#include "core/AudioFormat.h"

#include <new>

namespace brevasco::dsp {
namespace {

// Parameters without a fixed width, and those that are read-only, bypass the stored numbers and go
// through SetRecord or GetRecord.
bool IsNumber(const ParamDescription& param) {
    return ParamTypeWidth(param.type) != 0 && param.role != ParamRole::ReadOnly;
}

}  // namespace

Effect::Effect(const EffectDescription& description) : m_description(description), m_params(description) {}

HRESULT Effect::SetInputType(const WAVEFORMATEX& format) {
    if (!IsUsableFormat(format.nChannels, format.nSamplesPerSec))
        return E_INVALIDARG;
    std::scoped_lock guard(m_lock);
    m_channels = format.nChannels;
    m_rate = format.nSamplesPerSec;
    Restart();
    return S_OK;
}

HRESULT Effect::GetOutputType(WAVEFORMATEXTENSIBLE& format) {
    std::scoped_lock guard(m_lock);
    const WAVEFORMATEXTENSIBLE output = OutputFormat();
    // Zero channels means there is no output format to report; the caller's struct is then left as
    // it was.
    if (output.Format.nChannels == 0)
        return E_FAIL;
    format = output;
    return S_OK;
}

HRESULT Effect::QueryCapability(DSPBlockInfo& info) {
    std::scoped_lock guard(m_lock);
    const WAVEFORMATEX output = OutputFormat().Format;
    if (output.nChannels == 0)
        return E_FAIL;

    const bool chain = m_description.block == BlockSize::Chain;
    const size_t inputAlign = m_channels * sizeof(float);
    info = {};
    // A chain effect asks for the chain's block, others for a tenth of a second if that is longer.
    info.uInputBlockBytes = BlockBytes(std::max(chain ? 0 : TenthOfSecond(m_rate), kChainBlockFrames), inputAlign);
    info.uOutputBlockBytes = BlockBytes(OutputBlockFactor(), info.uInputBlockBytes);
    info.uInputFrames = static_cast<uint32_t>(info.uInputBlockBytes / inputAlign);
    info.uOutputFrames = info.uOutputBlockBytes / output.nBlockAlign;
    return S_OK;
}

HRESULT Effect::GetParamNumber(uint32_t& count) {
    count = static_cast<uint32_t>(m_description.params.size());
    return S_OK;
}

HRESULT Effect::GetParamInfo(uint32_t index, DSPParamInfo& info) {
    if (index >= m_description.params.size())
        return E_INVALIDARG;
    info = DescribeParam(m_description.params[index], index);
    return S_OK;
}

HRESULT Effect::SetParamValue(uint32_t index, const void* value) {
    if (!value)
        return E_POINTER;
    if (index >= m_description.params.size() || m_description.params[index].role == ParamRole::ReadOnly)
        return E_INVALIDARG;

    const ParamDescription& param = m_description.params[index];
    std::scoped_lock guard(m_lock);
    // Cleared before the value is examined, so even a refused write leads to a fresh Configure.
    // Start is not repeated for it.
    m_configured = false;
    if (!IsNumber(param))
        return SetRecord(index, value);

    const double number = ReadParam(param.type, value);
    if (std::isnan(number))
        return E_INVALIDARG;
    // The hook runs after the new value is stored and gets the old one, so an effect can compare
    // the two.
    const double previous = m_params[index];
    m_params.Set(index, number);
    OnParamWritten(index, previous);
    return S_OK;
}

HRESULT Effect::GetParamValue(uint32_t index, void* value) {
    if (!value)
        return E_POINTER;
    if (index >= m_description.params.size())
        return E_INVALIDARG;

    const ParamDescription& param = m_description.params[index];
    std::scoped_lock guard(m_lock);
    if (!IsNumber(param))
        return GetRecord(index, value);
    WriteParam(param.type, m_params[index], value);
    return S_OK;
}

HRESULT Effect::Reset() {
    std::scoped_lock guard(m_lock);
    Restart();
    OnReset();
    return S_OK;
}

void Effect::GiveFramesInPlace() {
    std::scoped_lock guard(m_lock);
    m_inPlace = true;
    Restart();
}

void Effect::ReleaseRunningState() {
    std::scoped_lock guard(m_lock);
    Stop();
    Restart();
}

void ReleaseRunningState(IDSPInstance& instance) {
    // An instance that is not built on Effect is left untouched.
    if (auto* effect = dynamic_cast<Effect*>(&instance))
        effect->ReleaseRunningState();
}

void GiveFramesInPlace(IDSPInstance& instance) {
    if (auto* effect = dynamic_cast<Effect*>(&instance))
        effect->GiveFramesInPlace();
}

HRESULT Effect::Process(Input in, uint32_t inBytes, Output out, uint32_t& outBytes) {
    // `outBytes` brings in the room and takes out the amount written. It is zeroed at once, so
    // every failing path reports no output.
    const uint32_t capacity = outBytes;
    outBytes = 0;

    std::scoped_lock guard(m_lock);
    const WAVEFORMATEX output = OutputFormat().Format;
    if (output.nChannels == 0)
        return E_FAIL;
    const size_t inputAlign = m_channels * sizeof(float);
    // Byte counts cover all channels together: 4096 stereo frames are 32768 bytes. The input must
    // have exactly the set channels, while surplus output planes are allowed and cut off below.
    if (in.size() != m_channels || out.size() < output.nChannels || inBytes % inputAlign != 0)
        return E_INVALIDARG;
    out = out.first(output.nChannels);
    // Null planes are accepted on a side that has no bytes to move.
    if ((inBytes != 0 && HasNullPlane(in)) || (capacity != 0 && HasNullPlane(out)))
        return E_POINTER;

    // Goes into Run as the room in whole frames and comes back as the frames made.
    size_t produced = capacity / output.nBlockAlign;
    const HRESULT hr = Run(in, inBytes / inputAlign, out, produced);
    if (SUCCEEDED(hr))
        outBytes = static_cast<uint32_t>(produced * output.nBlockAlign);
    return hr;
}

HRESULT Effect::Run(Input in, size_t frames, Output out, size_t& produced) {
    try {
        if (!m_started)
            Start();
        // Runs after every Start as well as after a parameter write, as a new start has nothing
        // configured yet.
        if (!m_started || !m_configured)
            Configure();
        // Set only when both steps have returned; if one throws, the handlers below restart the
        // effect instead. The handler for bad_alloc must stay first, because it derives from
        // std::exception.
        m_started = m_configured = true;
        return Render(in, frames, out, produced);
    } catch (const std::bad_alloc&) {
        Restart();
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        Restart();
        return E_FAIL;
    }
}

WAVEFORMATEXTENSIBLE Effect::OutputFormat() const {
    return MakeFloatFormat(m_channels, m_rate);
}

HRESULT SameLengthEffect::Render(Input in, size_t frames, Output out, size_t& produced) {
    // This kind of effect has nowhere to keep a remainder, so too little room is refused before
    // anything is written.
    if (produced < frames)
        return E_INVALIDARG;
    produced = frames;
    CopyPlanes(in, out, frames);
    Transform(out, frames);
    return S_OK;
}

void QueuedEffect::Start() {
    // Sized by the output's channels, which an effect may set apart from those of its input.
    m_queue.Clear(OutputFormat().Format.nChannels);
}

HRESULT QueuedEffect::Render(Input in, size_t frames, Output out, size_t& produced) {
    if (HRESULT hr = Produce(in, frames, m_queue); FAILED(hr))
        return hr;
    // What does not fit stays queued for the next call: with 5000 frames queued and room for 4096,
    // 904 remain. They are dropped only after delivery, since Deliver reads them from the queue.
    produced = std::min(produced, m_queue.Frames());
    Deliver(m_queue.Front(), produced, out);
    m_queue.Drop(produced);
    return S_OK;
}

}  // namespace brevasco::dsp
