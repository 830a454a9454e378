#pragma once

#include <ctime>
#include <string_view>

namespace brevasco {

/// Writes UTF-8 text to standard error in one piece, so that the lines of different threads do not mix.
void WriteDebugOutput(std::string_view text);

std::tm LocalTimeNow();

}  // namespace brevasco
