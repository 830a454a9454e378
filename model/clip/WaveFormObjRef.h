#pragma once

#include <cstddef>
#include <utility>

#include "model/clip/WaveFormObj.h"

namespace brevasco {

/// Owns one reference on a clip, and deletes the clip when it gives up the last one.
class WaveFormObjRef {
public:
    WaveFormObjRef() = default;
    WaveFormObjRef(std::nullptr_t) {}
    /// Takes a reference.
    explicit WaveFormObjRef(CWaveFormObj* clip) : m_clip(clip) {
        if (m_clip)
            m_clip->AddRef();
    }
    WaveFormObjRef(const WaveFormObjRef& other) : WaveFormObjRef(other.m_clip) {}
    WaveFormObjRef(WaveFormObjRef&& other) noexcept : m_clip(std::exchange(other.m_clip, nullptr)) {}
    WaveFormObjRef& operator=(WaveFormObjRef other) noexcept {
        std::swap(m_clip, other.m_clip);
        return *this;
    }
    ~WaveFormObjRef() { ReleaseWaveFormObj(m_clip); }

    void reset() { *this = nullptr; }
    CWaveFormObj* get() const { return m_clip; }
    CWaveFormObj* operator->() const { return m_clip; }
    CWaveFormObj& operator*() const { return *m_clip; }
    explicit operator bool() const { return m_clip != nullptr; }

    /// Gives up one reference, deleting the clip at 0.
    static void ReleaseWaveFormObj(CWaveFormObj* clip) {
        if (clip && clip->Release() == 0)
            delete clip;
    }

private:
    CWaveFormObj* m_clip = nullptr;
};

}  // namespace brevasco
