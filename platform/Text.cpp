/*
 * Converts between UTF-8, UTF-16 and wide strings in which one character holds a whole code point.
 * FromUtf8 takes one sequence at a time from DecodeSequence, and ToUtf8 builds the bytes from the
 * length that Utf8Length gives. Bytes that do not decode travel as lone low surrogates, which
 * valid UTF-8 cannot yield, so text that began as bytes comes back byte for byte.
 */
#include "platform/Text.h"

namespace brevasco {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kHighSurrogate = 0xD800;
constexpr char32_t kLowSurrogate = 0xDC00;

bool IsHighSurrogate(char32_t c) {
    return c >= kHighSurrogate && c < kLowSurrogate;
}
bool IsLowSurrogate(char32_t c) {
    return c >= kLowSurrogate && c <= 0xDFFF;
}
bool IsScalar(char32_t c) {
    return c <= kLastCodePoint && !IsHighSurrogate(c) && !IsLowSurrogate(c);
}
// The escape is 0xDC00 plus the byte. Bytes below 0x80 are valid by themselves, so the range
// starts at 0xDC80.
bool IsEscapedByte(char32_t c) {
    return c >= kLowSurrogate + 0x80 && c <= kLowSurrogate + 0xFF;
}

size_t Utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < kFirstSupplementary ? 3 : 4;
}

/// The length of the multi-byte sequence that starts `text`, or 0 if it is not a valid one.
size_t DecodeSequence(std::string_view text, char32_t& c) {
    const auto lead = static_cast<unsigned char>(text[0]);
    // 0x80 to 0xBF can only continue a sequence and 0xF8 and above start none, so both give 0.
    const size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || length > text.size())
        return 0;
    // Keeps the lead's payload bits. In E2 82 AC the length is 3, the mask 0x7F >> 3 is 0x0F and 2
    // is left; the two bytes after it bring this to 0x20AC.
    c = lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (text[i] & 0x3F);
    }
    // Refuses surrogates, values above U+10FFFF and forms longer than needed: C0 80 decodes to 0,
    // which takes one byte and not two.
    return IsScalar(c) && Utf8Length(c) == length ? length : 0;
}

}  // namespace

std::wstring FromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto lead = static_cast<unsigned char>(text[0]);
        char32_t c = lead;
        size_t length = lead < 0x80 ? 1 : DecodeSequence(text, c);
        if (length == 0) {
            // Takes in just this one byte, so decoding starts afresh at the next: FF 41 gives
            // U+DCFF and then "A".
            c = kLowSurrogate + lead;
            length = 1;
        }
        out += static_cast<wchar_t>(c);
        text.remove_prefix(length);
    }
    return out;
}

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t wide : text) {
        auto c = static_cast<char32_t>(wide);
        if (c < 0x80 || IsEscapedByte(c)) {
            out += static_cast<char>(c & 0xFF);
            continue;
        }
        if (!IsScalar(c))
            c = kReplacement;
        const size_t length = Utf8Length(c);
        // The shift sets as many leading ones in the low byte as the sequence is long: for 3 it
        // gives 0x1FE0, and the cast keeps 0xE0. With U+20AC, c >> 12 adds 2, which makes E2.
        out += static_cast<char>(0xFF00u >> length | c >> 6 * (length - 1));
        for (size_t i = length - 1; i-- > 0;)
            out += static_cast<char>(0x80 | (c >> 6 * i & 0x3F));
    }
    return out;
}

std::wstring FromUtf16(std::u16string_view text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600. The index moves past
        // the second half here. A surrogate without its partner is copied as it is.
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
            c = kFirstSupplementary + ((c - kHighSurrogate) << 10) + (text[++i] - kLowSurrogate);
        out += static_cast<wchar_t>(c);
    }
    return out;
}

std::u16string ToUtf16(std::wstring_view text) {
    std::u16string out;
    for (const wchar_t wide : text) {
        const auto c = static_cast<char32_t>(wide);
        if (c < kFirstSupplementary || c > kLastCodePoint) {
            // A lone surrogate passes unchanged, as in FromUtf16, while a value beyond the last
            // code point becomes U+FFFD.
            out += static_cast<char16_t>(c > kLastCodePoint ? kReplacement : c);
        } else {
            out += static_cast<char16_t>(kHighSurrogate + ((c - kFirstSupplementary) >> 10));
            // The low ten bits can come from `c` itself, since taking 0x10000 away does not change
            // them.
            out += static_cast<char16_t>(kLowSurrogate + (c & 0x3FF));
        }
    }
    return out;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
    return std::ranges::equal(a, b, {}, lower, lower);
}

}  // namespace brevasco
