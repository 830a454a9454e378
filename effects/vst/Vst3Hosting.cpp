/*
 * Collects parameter changes and hands them to a VST 3 component in the form its interfaces
 * expect, together with the bus buffers for a call. Changes queue up in ParameterChangeTransfer
 * under a lock, then move into a ParameterChanges object, which holds one queue of points per
 * parameter. Queues are reused from call to call to limit allocation. HostProcessData is sized
 * from the component's buses by Prepare, and its silent planes by EnsureSilentFrames before they
 * are handed out.
 */
#include "effects/vst/Vst3Hosting.h"

#include <algorithm>

namespace brevasco {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Answers for the one interface and for FUnknown, and clears the result otherwise. No reference is
// added, because the objects served here are not counted: their addRef and release change nothing.
template <class Interface, class Object>
tresult QueryOne(Object* object, const TUID iid, void** result) {
    if (FUnknownPrivate::iidEqual(iid, Interface::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        *result = static_cast<Interface*>(object);
        return kResultOk;
    }
    *result = nullptr;
    return kNoInterface;
}

}  // namespace

tresult PLUGIN_API ParameterValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    // A bad index leaves both output arguments as they were.
    if (index < 0 || static_cast<size_t>(index) >= m_points.size())
        return kResultFalse;
    sampleOffset = m_points[index].offset;
    value = m_points[index].value;
    return kResultOk;
}

tresult PLUGIN_API ParameterValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    // Finds the first point at or after the offset, which keeps the list sorted. With points at 0
    // and 64, offset 32 is inserted at index 1, while offset 64 replaces the value of the existing
    // point.
    auto at = std::ranges::find_if(m_points, [&](const Point& point) { return point.offset >= sampleOffset; });
    if (at != m_points.end() && at->offset == sampleOffset) {
        at->value = value;
    } else {
        // The insertion may move the storage, so the returned iterator has to replace the old one
        // before the index is computed from it.
        at = m_points.insert(at, Point{sampleOffset, value});
    }
    index = static_cast<int32>(at - m_points.begin());
    return kResultOk;
}

tresult PLUGIN_API ParameterValueQueue::queryInterface(const TUID iid, void** object) {
    return QueryOne<IParamValueQueue>(this, iid, object);
}

void ParameterChanges::SetMaxParameters(int32_t count) {
    // Reserves room for the pointers only; the queues themselves are created on first use.
    m_queues.reserve(static_cast<size_t>(std::max(count, 0)));
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    // Checked against `m_used`, not the vector's size: after ClearQueue the queues of earlier
    // calls are still there with their old points.
    return index >= 0 && index < m_used ? m_queues[index].get() : nullptr;
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (int32 i = 0; i < m_used; ++i) {
        if (m_queues[i]->getParameterId() == id) {
            index = i;
            return m_queues[i].get();
        }
    }
    // Every stored queue is in use, so a new one is needed; otherwise the next idle one is emptied
    // and takes the new id. Queues are held by pointer, so those already handed out stay valid
    // when the vector grows.
    if (static_cast<size_t>(m_used) == m_queues.size())
        m_queues.push_back(std::make_unique<ParameterValueQueue>(id));
    else
        m_queues[m_used]->Reset(id);
    index = m_used;
    return m_queues[m_used++].get();
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** object) {
    return QueryOne<IParameterChanges>(this, iid, object);
}

void ParameterChangeTransfer::SetMaxParameters(int32_t count) {
    const std::lock_guard guard(m_lock);
    // Gives 104 for 10 parameters and 64 for none.
    m_limit = static_cast<size_t>(std::max(count, 0)) * 4 + 64;
    m_changes.reserve(m_limit);
}

void ParameterChangeTransfer::AddChange(ParamID id, ParamValue value, int32 offset) {
    const std::lock_guard guard(m_lock);
    // A later change of the same parameter replaces the earlier one, so the queue stays bounded.
    const auto same = std::ranges::find_if(m_changes, [&](const Change& change) { return change.id == id; });
    // A replacement needs no room, so it works even when the list is full. A change to a parameter
    // not yet listed is dropped at the limit.
    if (same != m_changes.end())
        *same = Change{id, value, offset};
    else if (m_changes.size() < std::max<size_t>(m_limit, 64))
        m_changes.push_back(Change{id, value, offset});
}

void ParameterChangeTransfer::TransferChangesTo(ParameterChanges& changes) {
    const std::lock_guard guard(m_lock);
    // Adds to what `changes` already holds; a caller that wants only the new changes calls
    // ClearQueue first.
    for (const Change& change : m_changes) {
        int32 index = 0;
        if (IParamValueQueue* queue = changes.addParameterData(change.id, index))
            queue->addPoint(change.offset, change.value, index);
    }
    m_changes.clear();
}

// The lock is taken by AddChange for each point. Holding it here as well would deadlock, since
// std::mutex is not recursive.
void ParameterChangeTransfer::TransferChangesFrom(IParameterChanges& changes) {
    for (int32 i = 0; i < changes.getParameterCount(); ++i) {
        IParamValueQueue* queue = changes.getParameterData(i);
        if (queue == nullptr)
            continue;
        for (int32 k = 0; k < queue->getPointCount(); ++k) {
            int32 offset = 0;
            ParamValue value = 0;
            if (queue->getPoint(k, offset, value) == kResultOk)
                AddChange(queue->getParameterId(), value, offset);
        }
    }
}

void HostProcessData::Prepare(IComponent& component, int32_t sampleSize) {
    symbolicSampleSize = sampleSize;
    // This frees the pointer arrays that the buses used so far, so Prepare must not run while a
    // processing call still uses them.
    m_pointers.clear();
    const auto setUp = [&](BusDirection direction, std::vector<AudioBusBuffers>& buses) {
        buses.assign(static_cast<size_t>(std::max(component.getBusCount(kAudio, direction), 0)), {});
        for (size_t b = 0; b < buses.size(); ++b) {
            BusInfo info{};
            if (component.getBusInfo(kAudio, direction, static_cast<int32>(b), info) == kResultOk)
                buses[b].numChannels = std::max(info.channelCount, 0);
            // One array of channel pointers per bus, null until a call sets them. When
            // `m_pointers` grows, the inner vectors are moved and keep their storage, so addresses
            // taken earlier stay good. A bus without information gets no channels.
            m_pointers.emplace_back(static_cast<size_t>(buses[b].numChannels), nullptr);
            buses[b].channelBuffers32 = m_pointers.back().data();
        }
    };
    setUp(kInput, inputBuses);
    setUp(kOutput, outputBuses);
    numInputs = static_cast<int32>(inputBuses.size());
    numOutputs = static_cast<int32>(outputBuses.size());
    // The base record points into the two bus vectors; resizing them elsewhere would leave it
    // dangling.
    inputs = inputBuses.empty() ? nullptr : inputBuses.data();
    outputs = outputBuses.empty() ? nullptr : outputBuses.data();
}

void HostProcessData::EnsureSilentFrames(int32_t frames) {
    // SilentPlane and ScratchPlane wrap their index by this count, so channel 9 shares plane 1.
    // They divide by the number of planes, so this method has to run before either.
    constexpr size_t kPlanes = 8;
    for (auto* planes : {&m_silent, &m_scratch}) {
        planes->resize(kPlanes);
        // Planes only grow. Growing may move a plane, so pointers fetched before this call must be
        // fetched again.
        for (auto& plane : *planes)
            if (plane.size() < static_cast<size_t>(frames))
                plane.assign(static_cast<size_t>(frames), 0.0f);
    }
}

}  // namespace brevasco
