#pragma once

#include <brevasco/Recording.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/recorder/IZVAudioRecorderMgr.h"
#include "model/waveform/WaveFormRef.h"

namespace brevasco {

class CWaveFormObj;

/// A clip of a multitrack recording. Until it is placed the recording owns its one reference; once placed, the
/// track does.
struct RecordClip {
    CWaveFormObj* clip = nullptr;
    bool placed = false;
};

/// The recorder and the material that it is writing. Engine thread only, but for m_llRecordedSamples, which the
/// recorder's thread writes.
struct RecordingState {
    std::unique_ptr<IZVAudioRecorderMgr> m_pRecorderManager;  // null when the component is missing

    // Keyed by the recording's path.
    std::map<std::wstring, WaveFormRef> m_RecordWaveForms;  // wave editor
    std::map<std::wstring, RecordedFormat> m_RecordFormats;
    std::map<std::wstring, std::vector<RecordClip>> m_RecordWaveObjs;  // multitrack, one per record track

    std::map<int32_t, std::wstring> m_RecordFilePaths;  // the WAV file of a record track
    std::atomic<int64_t> m_llRecordedSamples = 0;
};

}  // namespace brevasco
