/// Text conversion that does not depend on the C locale.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace brevasco {

/// A byte that is no valid UTF-8 becomes U+DC80 to U+DCFF, and `ToUtf8` turns it back, so any file name survives.
std::wstring FromUtf8(std::string_view text);
std::string ToUtf8(std::wstring_view text);

std::wstring FromUtf16(std::u16string_view text);
std::u16string ToUtf16(std::wstring_view text);

/// Compares without regard to the case of the letters A to Z.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

/// Fills a fixed buffer with the text and zeros. False if the text had to be cut.
template <class Char>
bool CopyText(Char* buffer, size_t capacity, std::type_identity_t<std::basic_string_view<Char>> text) {
    if (buffer == nullptr || capacity == 0)
        return false;
    const size_t length = std::min(text.size(), capacity - 1);
    std::char_traits<Char>::move(buffer, text.data(), length);
    std::fill(buffer + length, buffer + capacity, Char{});
    return length == text.size();
}

template <class Char, size_t N>
bool CopyText(Char (&buffer)[N], std::type_identity_t<std::basic_string_view<Char>> text) {
    return CopyText(buffer, N, text);
}

/// The text in a fixed buffer that its writer may have left without a terminator.
template <class Char, size_t N>
std::basic_string_view<Char> TextOf(const Char (&buffer)[N]) {
    return {buffer, static_cast<size_t>(std::find(buffer, buffer + N, Char{}) - buffer)};
}

/// The text behind a host's pointer; null counts as empty.
inline std::wstring_view TextOrEmpty(const wchar_t* text) {
    return text != nullptr ? text : L"";
}

}  // namespace brevasco
