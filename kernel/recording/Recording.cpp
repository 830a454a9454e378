#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
void CBrevasco::ForwardRecorder0(uint32_t, uint32_t, uint32_t) {}

// Unavailable.
HRESULT CBrevasco::ForwardRecorder1(uint32_t*, uint32_t, uint32_t) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::ForwardRecorder2(RecordDeviceInfo*, uint32_t, uint32_t) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::ForwardRecorder12(uint32_t, const RecordStartParam*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::ForwardRecorder13(uint32_t, uint32_t, uint32_t) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::ForwardRecorder14(uint32_t, uint32_t, uint32_t) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::StartRecordWithFormat(const RecordStartParam*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::InterruptWaveRecord() {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::StopWaveRecord() {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::GetRecordFormat(const wchar_t*, RecordedFormat*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::GetRecordWaveForm(const wchar_t*, IWaveForm**) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::CommitPunchInRecording(int64_t) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::AdoptRecordWaveForm() {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::UpdateRecordWaveFormLength(const wchar_t*, int64_t, bool) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::SetRecordFilePath(int32_t, const wchar_t*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::RemoveRecordFilePath(int32_t) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::StartRecordWithFormatEx(const RecordStartParam*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::StartRecord(const RecordStartParam*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::InterruptMixRecord() {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::StopMixRecord() {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::GetRecordWaveObj(const wchar_t*, uint32_t, IWaveFormObj**) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::UpdateRecordWaveObjsLength(const wchar_t*, int64_t, bool) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::FinishRecordWaveObjs() {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::AddRecordWaveObjToTrack(const wchar_t*, const AddWaveObjInfo*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::RecordWaveObjAdded(IWaveFormObj*, const AddWaveObjInfo*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::ForwardRecorder16() {
    return E_FAIL;
}

// Unavailable.
void CBrevasco::LoadRecorder() {}

// Unavailable.
void CBrevasco::ReleaseRecorder() {}

}  // namespace brevasco
