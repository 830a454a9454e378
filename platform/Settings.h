/// The switches that a user or an administrator can set.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brevasco {

/// Reads a number afresh. The first place that has it answers:
///  1. the environment variable `BREVASCO_<name>`;
///  2. a `name=value` line in "brevasco/settings.conf" under `$XDG_CONFIG_HOME` (by default "~/.config");
///  3. the same file under each of `$XDG_CONFIG_DIRS` (by default "/etc/xdg").
std::optional<uint32_t> ReadSetting(std::string_view name);

}  // namespace brevasco
