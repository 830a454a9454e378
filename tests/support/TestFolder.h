/// Every test has an empty folder of its own, which is removed afterwards. The default temporary folder and the
/// settings files lie beside it, so a test sees nothing of the user's or of another test's.
#pragma once

#include <string>
#include <vector>

namespace brevasco::test {

void GiveEachTestItsOwnFolder();

/// The running test's folder, with a final '/'.
std::string TestFolder();

/// A path in that folder, narrow for tools and wide for the engine.
std::string TestPath(const std::string& name);
std::wstring TestPathW(const std::string& name = {});

/// Makes a subfolder and gives it with a final '/'.
std::wstring MakeTestFolder(const std::string& name);

/// Conversions for the tests' own paths and texts, which are UTF-8.
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

/// The names in a folder, sorted.
std::vector<std::string> FilesIn(const std::wstring& folder);

std::string ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);

/// Headerless 32-bit float files, as the cache holds them.
std::vector<float> ReadFloats(const std::wstring& path);
void WriteFloats(const std::wstring& path, const std::vector<float>& samples);

/// Runs a shell command in the test's folder and gives what it printed. The test fails if the command does.
std::string RunTool(const std::string& command);

/// How long a random test runs: the positive whole number in the environment variable `name`, or else `usual`. The
/// soak raises it; an unreadable value fails the test.
int64_t RunLength(const char* name, int64_t usual);

/// Sets an environment variable, or removes it for null, while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const char* value);
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

private:
    std::string m_name;
    std::string m_previous;
    bool m_wasSet;
};

}  // namespace brevasco::test
