#pragma once

#include <ctime>
#include <string_view>

namespace brevasco {

/// Writes UTF-8 text to standard error in one piece, so that the lines of different threads do not mix.
void WriteDebugOutput(std::string_view text);

std::tm LocalTimeNow();

/// The running process's number, for names that no other process uses.
unsigned long CurrentProcessId();

}  // namespace brevasco
