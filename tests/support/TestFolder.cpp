/*
 * Gives each test a fresh temporary root and offers helpers for the paths, files, tools and
 * environment variables that tests use in it. A listener makes the root when a test starts and
 * deletes it when the test ends; `g_root` carries its path to TestFolder(), on which the other
 * path helpers build. Paths from these helpers are therefore good only while that test runs. File
 * and tool helpers report failures to GoogleTest and still return, so a test goes on after one.
 */
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace brevasco::test {
namespace {

namespace fs = std::filesystem;

std::string g_root;

class FolderPerTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        g_root = m_systemTemp / "brevasco-test-XXXXXX";
        // mkdtemp replaces the X's inside `g_root` itself, so the string then names the folder
        // that was made.
        if (mkdtemp(g_root.data()) == nullptr)
            std::abort();
        fs::create_directory(TestFolder());
        for (const char* variable : {"TMPDIR", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_RUNTIME_DIR"})
            setenv(variable, g_root.c_str(), 1);
    }

    void OnTestEnd(const testing::TestInfo&) override {
        std::error_code ignored;
        fs::remove_all(g_root, ignored);
    }

    // Read once, when the listener is made. OnTestStart points TMPDIR at the test's root, so
    // asking again later would give a folder that has since been removed.
    const fs::path m_systemTemp = fs::temp_directory_path();
};

void SetVariable(const std::string& name, const char* value) {
    if (value != nullptr)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
}

}  // namespace

void GiveEachTestItsOwnFolder() {
    testing::UnitTest::GetInstance()->listeners().Append(new FolderPerTest);
}

std::string TestFolder() {
    return g_root + "/files/";
}

std::string TestPath(const std::string& name) {
    return TestFolder() + name;
}

std::wstring TestPathW(const std::string& name) {
    return Wide(TestPath(name));
}

std::wstring MakeTestFolder(const std::string& name) {
    fs::create_directories(TestPath(name));
    return TestPathW(name + '/');
}

std::wstring Wide(const std::string& text) {
    // The path class does the UTF-8 decoding: the two bytes of "é" become one wide character.
    // Narrow() goes the other way.
    const std::u32string wide = fs::path(std::u8string(text.begin(), text.end())).u32string();
    return {wide.begin(), wide.end()};
}

std::string Narrow(const std::wstring& text) {
    return fs::path(std::u32string(text.begin(), text.end())).native();
}

std::vector<std::string> FilesIn(const std::wstring& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Narrow(folder)))
        names.push_back(entry.path().filename());
    // A directory iterator gives entries in no fixed order.
    std::ranges::sort(names);
    return names;
}

std::string ReadBytes(const std::wstring& path) {
    std::ifstream file(Narrow(path), std::ios::binary);
    EXPECT_TRUE(file.is_open()) << Narrow(path);
    return (std::ostringstream() << file.rdbuf()).str();
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    // Flushing before good() lets a failed write show in the check, not just a failed open.
    EXPECT_TRUE((std::ofstream(Narrow(path), std::ios::binary) << bytes << std::flush).good()) << Narrow(path);
}

std::vector<float> ReadFloats(const std::wstring& path) {
    const std::string bytes = ReadBytes(path);
    // Bytes beyond the last whole sample are dropped: 10 bytes give 2 samples, and 8 bytes are
    // copied.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy_n(bytes.data(), samples.size() * sizeof(float), reinterpret_cast<char*>(samples.data()));
    return samples;
}

void WriteFloats(const std::wstring& path, const std::vector<float>& samples) {
    const auto* bytes = reinterpret_cast<const char*>(samples.data());
    WriteBytes(path, std::string(bytes, bytes + samples.size() * sizeof(float)));
}

std::string RunTool(const std::string& command) {
    // The "e" closes the pipe on exec, so programs spawned meanwhile do not inherit it. Only
    // standard output is collected.
    FILE* pipe = popen(("cd '" + TestFolder() + "' && " + command).c_str(), "re");
    std::string output;
    char block[4096];
    // A null pipe counts as 0 bytes read, which skips the loop and leaves the failure to the check
    // below.
    while (const size_t got = pipe != nullptr ? std::fread(block, 1, sizeof(block), pipe) : 0)
        output.append(block, got);
    EXPECT_TRUE(pipe != nullptr && pclose(pipe) == 0) << command;
    return output;
}

int64_t RunLength(const char* name, int64_t usual) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return usual;
    int64_t value = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    // The whole text must be the number: "12x" stops before `end`, "0" and "-5" are not positive,
    // and a value too large for 64 bits sets `error`.
    if (error != std::errc() || stop != end || value <= 0) {
        ADD_FAILURE() << name << " is not a positive whole number: " << text;
        return usual;
    }
    return value;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const char* value) : m_name(std::move(name)) {
    const char* previous = std::getenv(m_name.c_str());
    // Kept apart from the text, so that a variable that was set but empty is restored as empty and
    // not removed.
    m_wasSet = previous != nullptr;
    m_previous = m_wasSet ? previous : "";
    SetVariable(m_name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    SetVariable(m_name, m_wasSet ? m_previous.c_str() : nullptr);
}

}  // namespace brevasco::test
