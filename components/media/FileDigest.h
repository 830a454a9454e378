// Digests of whole files.
#pragma once

#include <brevasco/Result.h>

#include <string>
#include <string_view>

namespace brevasco {

/// The MD5 digest (RFC 1321) of the file's bytes as 32 lower-case hexadecimal characters. Reads the file in large
/// pieces. E_FAIL or the read's failure, with `hex` untouched, when the file cannot be opened or read.
HRESULT FileMD5(std::wstring_view path, std::string& hex);

}  // namespace brevasco
