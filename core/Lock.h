#pragma once

#include <mutex>

namespace brevasco {

/// The lock of an object whose public operations call each other.
using CriticalSection = std::recursive_mutex;
using AutoLock = std::lock_guard<CriticalSection>;

}  // namespace brevasco
