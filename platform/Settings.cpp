/*
 * Looks up a number by name, first in the environment and then in configuration files, the user's
 * before the machine's. Nothing is cached: each call to ReadSetting reads its sources again. A
 * value that is not a plain number counts as absent, so the search goes on to the next place.
 */
#include "platform/Settings.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace brevasco {
namespace {

std::string Environment(const std::string& name, const std::string& fallback = {}) {
    const char* value = std::getenv(name.c_str());
    // A variable that is set but empty counts as unset, so the fallback applies.
    return value != nullptr && *value != '\0' ? value : fallback;
}

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r";
    const size_t first = text.find_first_not_of(kBlanks);
    return first == text.npos ? std::string_view() : text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::optional<uint32_t> ParseNumber(std::string_view text) {
    text = Trimmed(text);
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number in range: " 12 " gives 12, while "12x", "-1", "4294967296"
    // and an empty text give nothing.
    return error == std::errc() && end == text.data() + text.size() ? std::optional(value) : std::nullopt;
}

std::vector<std::string> ConfigurationFolders() {
    // Without a home there is no user's file, rather than one at "/.config".
    const std::string home = Environment("HOME");
    std::vector<std::string> folders{Environment("XDG_CONFIG_HOME", home.empty() ? home : home + "/.config")};
    std::istringstream machine(Environment("XDG_CONFIG_DIRS", "/etc/xdg"));
    for (std::string folder; std::getline(machine, folder, ':');)
        folders.push_back(folder);
    // Drops relative folders, which would depend on the working folder, and empty ones, such as
    // the user's when there is no home or the gap in "/a::/b".
    std::erase_if(folders, [](const std::string& folder) { return !folder.starts_with('/'); });
    return folders;
}

std::optional<uint32_t> ReadFromFile(const std::string& path, std::string_view name) {
    std::ifstream file(path);
    for (std::string text; std::getline(file, text);) {
        const std::string_view line = text;
        const size_t equals = line.find('=');
        // The first line with the name decides for this file, even if its value is no number. In
        // "#rate=1" the '#' belongs to the key, so the line does not match "rate".
        if (equals != line.npos && Trimmed(line.substr(0, equals)) == name)
            return ParseNumber(line.substr(equals + 1));
    }
    return std::nullopt;
}

}  // namespace

std::optional<uint32_t> ReadSetting(std::string_view name) {
    if (const auto value = ParseNumber(Environment("BREVASCO_" + std::string(name))))
        return value;
    for (const std::string& folder : ConfigurationFolders()) {
        if (const auto value = ReadFromFile(folder + "/brevasco/settings.conf", name))
            return value;
    }
    return std::nullopt;
}

}  // namespace brevasco
