/// The media-engine wrapper's guard of its set-up and transport calls, for the files that make up the wrapper.
#pragma once

#include "kernel/media/QuarnelWrapper.h"

namespace brevasco {

/// Serialises a set-up or transport call, and tells whether the end-of-play handler has been overtaken.
class CQuarnelWrapper::TransportCall {
public:
    explicit TransportCall(CQuarnelWrapper& wrapper) : m_guard(wrapper.m_transportLock) {
        const std::thread::id self = std::this_thread::get_id();
        if (wrapper.m_endHandlerThread == std::thread::id{})
            return;
        if (wrapper.m_endHandlerThread != self)
            wrapper.m_bEndHandlerOvertaken = true;
        else
            m_skip = wrapper.m_bEndHandlerOvertaken;
    }

    /// Whether the call is to do nothing.
    bool Skip() const { return m_skip; }

private:
    std::lock_guard<std::recursive_mutex> m_guard;
    bool m_skip = false;
};

}  // namespace brevasco
