#pragma once

#include <string>
#include <utility>

#include "platform/Settings.h"

namespace brevasco {

/// A switch among the settings, which counts as 0 until it has been read.
class BoolReg {
public:
    BoolReg(std::string name, bool readOnEveryGet) : m_name(std::move(name)), m_bReadOnGet(readOnEveryGet) {}

    /// False, with the value kept, if nothing sets the switch.
    bool Read() {
        const auto value = ReadSetting(m_name);
        m_nValue = value.value_or(m_nValue);
        return value.has_value();
    }

    uint32_t Get() {
        if (m_bReadOnGet)
            Read();
        return m_nValue;
    }

private:
    std::string m_name;
    bool m_bReadOnGet;
    uint32_t m_nValue = 0;
};

}  // namespace brevasco
