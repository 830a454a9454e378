#pragma once

#include <cstddef>
#include <utility>

namespace brevasco {

class CWaveForm;

/// Owns one reference on a waveform, or nothing.
class WaveFormRef {
public:
    WaveFormRef() = default;
    WaveFormRef(std::nullptr_t) {}
    /// Takes a further reference.
    explicit WaveFormRef(CWaveForm* waveform);
    WaveFormRef(const WaveFormRef& other) : WaveFormRef(other.m_waveform) {}
    WaveFormRef(WaveFormRef&& other) noexcept : m_waveform(other.Detach()) {}
    WaveFormRef& operator=(WaveFormRef other) noexcept {
        std::swap(m_waveform, other.m_waveform);
        return *this;
    }
    ~WaveFormRef();

    /// A new, empty waveform.
    static WaveFormRef Make();
    /// A new waveform filled by CopyWaveForm, or nothing when that refuses.
    static WaveFormRef MakeCopy(const CWaveForm* source, bool full);
    /// Takes over a reference that the caller holds.
    static WaveFormRef Adopt(CWaveForm* waveform);
    /// Hands the reference to the caller.
    CWaveForm* Detach() { return std::exchange(m_waveform, nullptr); }
    void reset() { *this = nullptr; }

    CWaveForm* get() const { return m_waveform; }
    CWaveForm* operator->() const { return m_waveform; }
    CWaveForm& operator*() const { return *m_waveform; }
    explicit operator bool() const { return m_waveform != nullptr; }
    bool operator==(const WaveFormRef&) const = default;

private:
    CWaveForm* m_waveform = nullptr;
};

}  // namespace brevasco
