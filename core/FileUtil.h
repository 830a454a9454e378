/// Names for the files and folders that the engine makes, and small questions about files.
///
/// A name maker gives false and an empty name if the name would not fit a `MAX_PATH` buffer. It does not reserve the
/// name: create the file exclusively, and ask again on a clash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brevasco {

class File;

/// The start of every cache file's name.
inline constexpr std::wstring_view kCacheFilePrefix = L"~RQ";

/// The first free name like "~RQ_00004.txt" or "~RQ_EFFECT_00004.txt": a counter, then the channel code. False if the
/// folder does not exist.
bool MakeUniqueTempTextFileName(std::wstring_view folder, std::wstring& name, bool effect, int32_t channelCode);

/// The first free name like "take_0.wav" for the source "take.wav". Creates the folder if it is missing. False if
/// the source has no file name.
bool MakeUniqueFileNameInFolder(std::wstring_view source, std::wstring_view folder, std::wstring& name);

/// A free name like "Temp_20240131235959/" from the local time. False if the parent does not exist.
bool MakeDatedTempFolderName(std::wstring_view parent, std::wstring& name);

/// Both give 0 on failure.
uint64_t GetFileSize64(std::wstring_view path);
int64_t GetFileSizeByHandle(const File& file);

/// Also true if the system cannot tell.
bool HasEnoughDiskSpace(uint64_t bytes, std::wstring_view path);

void DeleteFileIfEmpty(std::wstring_view path);

/// Deletes the files that lie directly in the folder, then the folder. False if the folder stays.
bool DeleteFolderWithFiles(std::wstring_view folder);

}  // namespace brevasco
