/*
 * Thin wrappers over the C library and POSIX for debug output, the local time and the process id.
 */
#include "platform/System.h"

#include <cstdio>

#include <unistd.h>

namespace brevasco {

void WriteDebugOutput(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, so threads do not share a static one.
    localtime_r(&now, &local);
    return local;
}

unsigned long CurrentProcessId() {
    return static_cast<unsigned long>(getpid());
}

}  // namespace brevasco
