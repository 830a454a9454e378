/*
 * Reads a file piece by piece through FFmpeg's MD5 and turns the digest into text.
 */
#include "components/media/FileDigest.h"

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/File.h"

namespace brevasco {

namespace {

// 1 MiB, so memory use does not grow with the file.
constexpr size_t kPieceBytes = size_t{1} << 20;
constexpr size_t kDigestBytes = 16;

struct Md5Deleter {
    void operator()(AVMD5* md5) const { av_free(md5); }
};

}  // namespace

HRESULT FileMD5(std::wstring_view path, std::string& hex) {
    File file;
    if (HRESULT hr = file.Open(path, File::Mode::Read); FAILED(hr))
        return hr;
    const std::unique_ptr<AVMD5, Md5Deleter> md5(av_md5_alloc());
    if (!md5)
        return E_OUTOFMEMORY;
    av_md5_init(md5.get());
    std::vector<uint8_t> piece(kPieceBytes);
    // A read may bring fewer bytes than asked for, so the offset moves on by what came and only 0
    // counts as the end. An empty file ends the loop at once and still gets a digest.
    for (int64_t offset = 0;;) {
        const int64_t read = file.ReadAt(offset, piece.data(), piece.size());
        if (read < 0)
            return E_FAIL;
        if (read == 0)
            break;
        av_md5_update(md5.get(), piece.data(), static_cast<size_t>(read));
        offset += read;
    }
    std::array<uint8_t, kDigestBytes> digest{};
    av_md5_final(md5.get(), digest.data());
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : digest) {
        // The high half comes first, so 0x3A becomes 3a.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    hex = std::move(text);
    return S_OK;
}

}  // namespace brevasco
