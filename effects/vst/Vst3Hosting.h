// What a VST 3 host hands a processor besides the samples: parameter changes and the buffers of its buses.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace brevasco {

/// The changes of one parameter within one processing call. Owned by its ParameterChanges, not counted.
class ParameterValueQueue final : public Steinberg::Vst::IParamValueQueue {
public:
    explicit ParameterValueQueue(Steinberg::Vst::ParamID id) : m_id(id) {}

    void Reset(Steinberg::Vst::ParamID id) {
        m_id = id;
        m_points.clear();
    }
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return m_id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(m_points.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Point {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };
    Steinberg::Vst::ParamID m_id;
    std::vector<Point> m_points;  // by offset
};

/// The changes of all parameters within one processing call. Queues are kept for reuse.
class ParameterChanges final : public Steinberg::Vst::IParameterChanges {
public:
    void SetMaxParameters(int32_t count);
    void ClearQueue() { m_used = 0; }
    Steinberg::int32 PLUGIN_API getParameterCount() override { return m_used; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<std::unique_ptr<ParameterValueQueue>> m_queues;
    Steinberg::int32 m_used = 0;
};

/// Changes made between processing calls, from any thread, for the next call.
class ParameterChangeTransfer {
public:
    void SetMaxParameters(int32_t count);
    void AddChange(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value, Steinberg::int32 offset);
    /// Moves the queued changes into `changes`.
    void TransferChangesTo(ParameterChanges& changes);
    /// Queues every change of `changes`.
    void TransferChangesFrom(Steinberg::Vst::IParameterChanges& changes);

private:
    struct Change {
        Steinberg::Vst::ParamID id;
        Steinberg::Vst::ParamValue value;
        Steinberg::int32 offset;
    };
    std::mutex m_lock;              // the editor and the processing thread both queue changes
    std::vector<Change> m_changes;  // guarded by m_lock
    size_t m_limit = 0;             // guarded by m_lock
};

/// The bus buffers of one component. Channel pointers are set per call; buses that get no planes of the host's
/// read and write silent planes of their own.
struct HostProcessData : Steinberg::Vst::ProcessData {
    void Prepare(Steinberg::Vst::IComponent& component, int32_t symbolicSampleSize);
    /// Makes sure the silent planes hold `frames`.
    void EnsureSilentFrames(int32_t frames);
    /// A silent plane for an input bus without planes of the host's, and one to write to for such an output bus.
    Steinberg::Vst::Sample32* SilentPlane(size_t index) { return m_silent[index % m_silent.size()].data(); }
    Steinberg::Vst::Sample32* ScratchPlane(size_t index) { return m_scratch[index % m_scratch.size()].data(); }

    std::vector<Steinberg::Vst::AudioBusBuffers> inputBuses;
    std::vector<Steinberg::Vst::AudioBusBuffers> outputBuses;

private:
    std::vector<std::vector<Steinberg::Vst::Sample32*>> m_pointers;
    std::vector<std::vector<Steinberg::Vst::Sample32>> m_silent;
    std::vector<std::vector<Steinberg::Vst::Sample32>> m_scratch;
};

}  // namespace brevasco
