/*
 * Drives the engine's wave editing from a test and records what it reports back. A waveform is put
 * at the front of the editor's open list and made current, commands go through the host, and each
 * change notice is copied into a list for the test to read. Open comes first, since the sample and
 * key frame readers dereference the current waveform. The message handler holds a pointer to this
 * object, so the object must not be copied or moved.
 */
#pragma once

#include <brevasco/Commands.h>
#include <brevasco/EditTypes.h>
#include <brevasco/Notifications.h>

#include <gmock/gmock.h>

#include "editing/wave/WaveClipboardState.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "tests/model/waveform/WaveFormSupport.h"
#include "tests/support/Host.h"

namespace brevasco::test {

/// An engine whose current waveform a test makes, and what it reported of the waveform's changes.
struct CurrentWave {
    CurrentWave() {
        host.onMessage = [this](const HostMessage& message) {
            // The record is copied during the message, so the list does not depend on how long the
            // sender keeps it.
            if (message.id == BV_NOTIFY_WAVE_CHANGED)
                changes.push_back(*reinterpret_cast<const WaveChangeInfo*>(message.value));
        };
    }

    CBrevasco& kernel() { return dynamic_cast<CBrevasco&>(host.Engine()); }

    /// Opens the waveform in the wave editor as the current one.
    CWaveForm& Open(WaveFormRef wave) {
        // Taken before the reference is moved into the list. A second Open goes in front of the
        // first waveform without closing it.
        CWaveForm* raw = wave.get();
        kernel().m_waves->m_OpenWaveForms.insert(kernel().m_waves->m_OpenWaveForms.begin(), std::move(wave));
        kernel().m_waves->m_pCurWaveForm = raw;
        return *raw;
    }
    CWaveForm& wave() { return *kernel().CurrentWaveForm(); }

    bool Send(uint32_t command, SampleRange range) { return host.Send(static_cast<int32_t>(command), range); }
    bool Send(uint32_t command) { return host.Send(static_cast<int32_t>(command)); }
    bool Undo() { return Send(BV_CMD_WAVE_UNDO); }
    bool Redo() { return Send(BV_CMD_WAVE_REDO); }
    void Select(uint32_t channel) { kernel().m_waves->m_nChannelSelection = channel; }

    std::vector<Samples> Channels() {
        std::vector<Samples> channels;
        for (int32_t c = 0; c < wave().GetChannelCount(); ++c)
            channels.push_back(ChannelOf(wave(), static_cast<size_t>(c)));
        return channels;
    }
    std::vector<int64_t> VolumePositions() {
        std::vector<int64_t> positions;
        for (const auto& frame : wave().GetEnvelopes().volume.Copy())
            positions.push_back(frame.sampleKeyTime);
        return positions;
    }
    WaveChangeInfo LastChange() const { return changes.empty() ? WaveChangeInfo{} : changes.back(); }

    Host host;
    std::vector<WaveChangeInfo> changes;
};

/// The range as a comparable pair.
inline std::pair<int64_t, int64_t> RangeOf(const WaveChangeInfo& info) {
    return {info.llFirst, info.llLast};
}

}  // namespace brevasco::test
