// One effect chain: the chain of a waveform in the wave editor, or of the master track.
#pragma once

#include <brevasco/EffectSettings.h>
#include <brevasco/Result.h>
#include <brevasco/WaveFormat.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/Lock.h"
#include "core/PlanarBuffer.h"
#include "core/PlanarRingBuffer.h"
#include "effects/EffectAdapter.h"
#include "effects/EffectTimeLine.h"

namespace brevasco {

class CThreadPool;

namespace RuntimeEffectProcessor {

/// A unit's settings as a caller hands them over.
struct DSPEffectParam {
    uint32_t nParamCount = 0;
    uint32_t nSingleParam = 0;
    std::array<DSPParamEntry, kMaxUnitParams> params{};
    float fWetProportion = 1.0f;
    std::vector<uint32_t> customValues;
    wchar_t szName[MAX_PATH] = {};
};

struct VSTEffectParam {
    std::vector<float> params;
    std::vector<uint32_t> customValues;
};

/// One piece of one track's work in a block.
struct EffectSegment {
    static constexpr uint32_t kGap = 0xFFFFFFFF;

    int64_t llStart = 0;  ///< Advanced by a task that stops early.
    int64_t llEnd = 0;
    uint32_t nUnitIndex = kGap;
    uint8_t bLast = 0;                 ///< The effect is flushed after it.
    UnitSetting* pSettings = nullptr;  ///< Null: the signal passes unchanged.
};

using SegmentQueue = std::deque<EffectSegment>;

/// Segment queues with the timeline index of the track of each.
struct TrackVector {
    std::vector<SegmentQueue> queues;
    std::vector<uint32_t> trackIndices;

    bool Empty() const { return queues.empty(); }
};

/// A request to run one unit over a buffer outside playback.
struct SubSampleRequest {
    uint32_t nChannels = 0;
    uint32_t nTrackIndex = 0;
    uint32_t nUnitIndex = 0;
    uint8_t bUsePreview = 0;
    uint8_t bUseThirdContext = 0;  ///< Else the second.
    float fScale = 1.0f;           ///< For the echo's times.
    uint32_t nLastCall = 0;        ///< 1 for the last call of a run.
    uint8_t bFlushAllowed = 0;
};

class CRuntimeEffectTaskExecutor;

/// One queued task: one segment of one track.
struct RuntimeEffectTask {
    CRuntimeEffectTaskExecutor* executor = nullptr;
    uint64_t trackIndex = 0;
    uint32_t kind = 0;  ///< kEffectTypeDSP or kEffectTypeVST
    TrackContext* context = nullptr;
    EffectSegment* segment = nullptr;
    CPlanarRingBuffer* input = nullptr;
    CPlanarRingBuffer* output = nullptr;  ///< Null: the context's own ring.
    float pannerValue = -1.0f;
    HRESULT result = S_OK;
};

/// Every public operation takes the main lock, which is recursive and held for a whole block. The sub-sample lock
/// comes before it, the context lock after it.
class CRuntimeEffectProcessor {
public:
    /// E_POINTER without a format, E_INVALIDARG for more than 8 channels. A processor that failed answers only
    /// GetTrackCount, GetFirstEffectModeTrack and GetTrackType.
    CRuntimeEffectProcessor(const WAVEFORMATEXTENSIBLE* format, HRESULT* result);
    ~CRuntimeEffectProcessor();
    CRuntimeEffectProcessor(const CRuntimeEffectProcessor&) = delete;
    CRuntimeEffectProcessor& operator=(const CRuntimeEffectProcessor&) = delete;

    // ---- Tracks. A negative index appends. ----
    HRESULT AddDSPTrack(uint32_t dspId, uint8_t effectMode, int32_t index, uint8_t master);
    HRESULT AddVSTTrack(const std::wstring& path, uint8_t effectMode, int32_t index, uint8_t master);
    HRESULT RemoveTrack(int32_t index, uint8_t retire);
    HRESULT ClearTrackUnits(int32_t index);
    HRESULT SetTrackEnabled(int32_t index, uint32_t enabled);
    HRESULT GetTrackEnabled(int32_t index, uint32_t* enabled);
    HRESULT GetTrackType(int32_t index, uint32_t* type);
    HRESULT GetTrackEffectMode(int32_t index, uint8_t* effectMode);
    HRESULT GetTrackChannelConflict(int32_t index, uint32_t* conflict);
    uint32_t GetUnitCount(int32_t index);
    uint32_t GetTrackCount();
    int32_t GetFirstEffectModeTrack();
    HRESULT GetTrackDSPID(int32_t index, uint32_t* dspId);
    HRESULT GetTrackPlugInPath(int32_t index, std::wstring* path);
    int32_t GetTrackIndexByDSPID(int32_t dspId);
    HRESULT GetTrackBlockSize(int32_t index, uint32_t* bytes);
    /// The first track that holds the preview entry's effect and is not one of the effect being applied.
    /// Takes no lock: the waveform calls it under its own.
    int32_t FindTrackOfPreviewEffect();
    uint8_t NeedReconfig();
    double GetAdjustLengthRatio();
    void SetAdjustLengthRatio(double ratio);
    /// Whether some track runs the effect that comes after all others.
    bool HasSpecialHandlingTrack();

    // ---- Units. Ranges end at the frame after the last. ----
    HRESULT AddDSPUnit(int32_t index, int32_t position, int64_t start, int64_t end, const DSPEffectParam& param,
                       uint32_t channelMask);
    HRESULT AddVSTUnit(int32_t index, int32_t position, int64_t start, int64_t end, const VSTEffectParam& param,
                       uint32_t channelMask);
    HRESULT SetDSPUnitSetting(int32_t index, int32_t position, const DSPEffectParam& param, uint32_t channelMask);
    HRESULT SetVSTUnitSetting(int32_t index, int32_t position, const VSTEffectParam& param, uint32_t channelMask);
    /// Both append to the caller's vectors.
    HRESULT GetDSPUnit(int32_t index, int32_t position, int64_t* start, int64_t* end, DSPEffectParam* param,
                       uint32_t* channelMask, uint8_t fromPreview);
    HRESULT GetVSTUnit(int32_t index, int32_t position, int64_t* start, int64_t* end, VSTEffectParam* param,
                       uint32_t* channelMask, uint8_t fromPreview);
    HRESULT GetUnitChannelMask(int32_t index, int32_t position, uint32_t* channelMask);
    HRESULT RemoveUnit(int32_t index, int32_t position);
    HRESULT SetUnitRange(int32_t index, int32_t position, int64_t start, int64_t end);
    HRESULT SetUnitValid(int32_t index, int32_t position, uint32_t valid);
    HRESULT GetUnitValid(int32_t index, int32_t position, uint32_t* valid);

    // ---- The preview effect ----
    HRESULT SetPreviewEffect(int32_t index);
    HRESULT AddPreviewDSPUnit(const PreviewUnitRecord* unit, const DSPEffectParam& param);
    HRESULT AddPreviewVSTUnit(const PreviewUnitRecord* unit, const VSTEffectParam& param);
    HRESULT ClearPreviewEffect();

    // ---- Processing ----
    /// Resets every effect before a run; `channelTypes` holds eight speaker bits.
    HRESULT BeginProcess(const uint32_t* channelTypes, uint8_t preview);
    /// Lets the played effects give back their large running state, as after a run; the next block starts them
    /// afresh, as BeginProcess does.
    void ReleaseRunningState();
    /// Runs one block of planar float samples through the chain; input and output may be the same planes. Byte
    /// counts cover all channels; `*outputBytes` is the room on entry and the bytes written on return.
    /// `materialLength` is in frames; `pannerValue` is the block's place in it, 0 to 1, or -1.
    /// Whether ProcessData with the effect-mode tracks would hand `inputBytes` from `start` back as they are, in place:
    /// no unit of the chain acts on them.
    bool PassesUnchanged(int64_t start, uint32_t inputBytes);
    HRESULT ProcessData(int64_t start, std::span<float* const> input, uint32_t inputBytes,
                        std::span<float* const> output, uint32_t* outputBytes, int64_t materialLength,
                        uint32_t includeEffectModeTracks, float pannerValue);
    HRESULT BuildAllTrackVector(TrackVector* ordinary, TrackVector* special, int64_t start, int64_t end,
                                int64_t materialLength, uint32_t includeEffectModeTracks, uint32_t usePreview);
    HRESULT GetTrackVectors(TrackVector* ordinary, TrackVector* special, int64_t start, int64_t end,
                            int64_t materialLength, uint32_t includeEffectModeTracks, uint32_t usePreview);
    /// Runs one unit over `inputBytes` of planar samples on a preview instance; `*outputPosition` counts the bytes
    /// written.
    void ProcessSubSampleEffect(const SubSampleRequest& request, std::span<float* const> input, uint32_t inputBytes,
                                std::span<float* const> output, uint32_t* outputPosition);

    // ---- Formats and reconfiguration ----
    HRESULT GetTrackOutputFormat(const EffectTrackInfo* track, WAVEFORMATEXTENSIBLE* format);
    HRESULT GetEffectOutputFormat(WAVEFORMATEXTENSIBLE* format);
    HRESULT GetFormatAfterTrack(uint32_t index, WAVEFORMATEXTENSIBLE* format);
    /// Bytes per channel.
    uint32_t GetMaxBlockSize(uint8_t includeEffectModeTracks);
    uint8_t IsAnyEffectConflictWithChannel(int32_t channels);
    void Reconfig4MasterTrack(const WAVEFORMATEXTENSIBLE& format, const uint32_t* channelTypes);
    void Reconfig4MasterTrack_ChannelChange(int32_t channels);
    void ReconfigByConvert(const WAVEFORMATEXTENSIBLE& format, uint32_t channelMask, int64_t newLength,
                           int64_t oldLength, const uint32_t* channelTypes);
    void ResetEffectAdapter(const WAVEFORMATEXTENSIBLE& format);
    HRESULT ReconfigEffects(uint8_t forMixer);
    HRESULT UpdateEffectByChannel(int32_t channels, uint8_t forMixer);
    HRESULT ReleaseRetiredVSTInstances();

    const WAVEFORMATEXTENSIBLE& GetFormat() const { return m_format; }
    uint32_t GetChannelType(uint32_t channel) const { return channel < kMaxChannels ? m_channelTypes[channel] : 0; }

    // ---- The process-wide plug-in cache and probes ----
    /// A plug-in loaded now expects `rate` (0 when not known).
    static HRESULT LoadVSTInstance(const std::wstring& path, CVstPlugInHost** host, float rate = 0);
    static HRESULT FindVSTInstance(const std::wstring& path);
    static HRESULT ReleaseVSTInstance(const std::wstring& path);
    static void ReleaseAllVSTInstances();
    static HRESULT GetVSTDefaultParams(const std::wstring& path, std::vector<float>* values);
    static HRESULT GetVSTChannelCounts(const std::wstring& path, uint32_t* inputs, uint32_t* outputs);

    // ---- Conversions between the host's records and the chain's ----
    static void MakeDSPEffectSetting(DSPEffectParam* param, const std::vector<EffectParamItem>& items,
                                     const EffectCustomSetting& custom, uint32_t paramCount);
    static void ExportDSPEffectSetting(const DSPEffectParam& param, std::vector<EffectParamItem>* items,
                                       EffectCustomSetting* custom);
    static void MakeVSTEffectSetting(VSTEffectParam* param, const std::vector<float>& values,
                                     const std::vector<uint32_t>& customValues);
    static void ExportVSTEffectSetting(const VSTEffectParam& param, std::vector<float>* values,
                                       std::vector<uint32_t>* customValues);

private:
    friend class CRuntimeEffectTaskExecutor;

    bool Usable() const { return m_timeline != nullptr; }
    const WAVEFORMATEXTENSIBLE* InputFormatForNewTrack(int32_t index, bool special, bool stopAtNonSpecial,
                                                       WAVEFORMATEXTENSIBLE* storage);
    HRESULT AddPreviewContexts(int32_t index, uint32_t type, const std::wstring& path, uint32_t dspId,
                               const WAVEFORMATEXTENSIBLE& input);
    std::shared_ptr<UnitSetting> BuildDSPSetting(EffectTrackInfo& track, const DSPEffectParam& param,
                                                 uint32_t channelMask);
    static std::shared_ptr<UnitSetting> BuildVSTSetting(const VSTEffectParam& param, uint32_t channelMask);
    bool IsSurroundPannerTrack(const EffectTrackInfo& track) const;
    void UpdateAfterPannerChange();
    HRESULT ProcessDataSp(SegmentQueue& queue, uint32_t trackIndex, CPlanarRingBuffer& input,
                          CPlanarRingBuffer& output);
    /// Whether some segment of the block will carry settings.
    bool HasActiveUnit(int64_t start, int64_t end, uint32_t includeEffectModeTracks);
    HRESULT ProcessSpecialTracks(TrackVector& special, CPlanarRingBuffer& signal, std::span<float* const> output,
                                 uint32_t* outputBytes);
    HRESULT RunPasses(TrackVector& ordinary, CPlanarRingBuffer& input, CPlanarRingBuffer& final, float pannerValue);
    void ReconfigByConvert_ResetEffectAdapter(const WAVEFORMATEXTENSIBLE& format);
    void ReconfigByConvert_ChannelChange(uint32_t channelMask, uint32_t oldChannels, uint32_t newChannels);
    void ReconfigByConvert_ChangeSampleRate(uint32_t oldRate, uint32_t newRate, int64_t newLength, int64_t oldLength);
    HRESULT ReconfigEffects4Mixer();
    HRESULT UpdateEffects4Mixer(int32_t channels);
    /// `marking` selects the log lines of Reconfig4MasterTrack_ChannelChange.
    uint8_t ConflictsWithChannels(const EffectTrackInfo& track, int32_t index, int32_t channels, bool marking,
                                  bool* isPanner);

    WAVEFORMATEXTENSIBLE m_format{};
    uint32_t m_channelTypes[kMaxChannels] = {};
    std::unique_ptr<CRuntimeEffectTimeLine> m_timeline;
    std::unique_ptr<CRuntimeEffectAdapter> m_adapter;
    std::unique_ptr<CRuntimeEffectTaskExecutor> m_executor;
    CriticalSection m_mainLock;
    CriticalSection m_subSampleLock;
    CriticalSection m_contextLock;
    uint8_t m_needReconfig = 0;
    double m_adjustLengthRatio = 1.0;
    std::unique_ptr<CPlanarRingBuffer> m_specialHistory;
    int64_t m_totalIn = 0;
    int64_t m_totalOut = 0;
    // The block's rings, kept from block to block; guarded by the main lock.
    std::unique_ptr<CPlanarRingBuffer> m_inputRing;
    std::unique_ptr<CPlanarRingBuffer> m_finalQueue;
    PlanarBuffer m_specialPlanes;
    std::unique_ptr<CPlanarRingBuffer> m_specialResult;
};

/// Runs the tasks of one block on the process-wide pool, apart from the engine's, whose mix tasks wait for these.
class CRuntimeEffectTaskExecutor {
public:
    explicit CRuntimeEffectTaskExecutor(CRuntimeEffectProcessor* processor);

    using Task = RuntimeEffectTask;

    /// Queues the task, which must live until it is waited for. False when it cannot be queued.
    bool SubmitTrackTask(Task& task, uint32_t* taskId);
    HRESULT WaitForTrack(uint32_t taskId);
    /// Runs the task on the calling thread.
    static HRESULT RunTask(Task& task);
    uint32_t GetProcessorCount() const { return m_processorCount; }

    static HRESULT ProcessDSPTrack(CRuntimeEffectTaskExecutor* executor, DSPTrackContext* context, Task* task,
                                   CPlanarRingBuffer* input, CPlanarRingBuffer* output);
    static HRESULT ProcessVSTTrack(CRuntimeEffectTaskExecutor* executor, VSTTrackContext* context, Task* task,
                                   CPlanarRingBuffer* input, CPlanarRingBuffer* output);

    CRuntimeEffectProcessor* Processor() const { return m_processor; }

private:
    CRuntimeEffectProcessor* m_processor;
    CThreadPool* m_pool;
    uint32_t m_processorCount;
};

/// The pool that effect tasks of every chain share.
CThreadPool& GetThreadPool();

}  // namespace RuntimeEffectProcessor
}  // namespace brevasco
