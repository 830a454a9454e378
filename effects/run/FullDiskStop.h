/// The stop that a long operation puts on the host's cancel flag when the disk fills.
#pragma once

#include <atomic>

#include "effects/run/SampleFileWriter.h"

namespace brevasco {

/// A full disk stops every part of an operation as a cancel does, through the host's cancel flag. The flag stays the
/// host's: the guard lifts the stop when it goes, on every way out, exceptions included, and only a stop that found
/// the flag clear, so that a cancel of the host's own, before or during the operation, stays set.
class FullDiskStop {
public:
    explicit FullDiskStop(std::atomic<bool>& cancel) : m_cancel(cancel) {}
    FullDiskStop(const FullDiskStop&) = delete;
    FullDiskStop& operator=(const FullDiskStop&) = delete;
    /// A writer still running is abandoned first, so that it cannot set the flag again once the stop is lifted.
    ~FullDiskStop() {
        if (m_writer) {
            if (m_writer->Running())
                m_writer->Abandon();
            m_stopped |= m_writer->SetCancel();
        }
        if (m_stopped)
            m_cancel = false;
    }

    /// Stops the operation for a full disk of its own finding.
    void Stop() { m_stopped |= !m_cancel.exchange(true); }
    /// The writer's run was started by this operation, so a stop that the writer sets is the operation's own. A run
    /// that the operation did not start tells of another operation, and is never watched.
    void Watch(SampleFileWriter& writer) { m_writer = &writer; }

private:
    std::atomic<bool>& m_cancel;
    SampleFileWriter* m_writer = nullptr;
    bool m_stopped = false;
};

}  // namespace brevasco
