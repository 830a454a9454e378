// Tags of media files, read from the file's own metadata.
#include <algorithm>
#include <array>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>

#include "components/media/IMediaObject.h"
#include "core/Log.h"
#include "kernel/Brevasco.h"
#include "platform/ComponentTable.h"

namespace brevasco {

namespace {

// GetMediaProperty cannot check the caller's buffer, which must have room for this many
// characters, the ending null included.
constexpr size_t kPropertyLength = 520;

/// The metadata keys that may hold one field, in the order they are tried.
struct TagField {
    std::wstring_view property;  // the canonical property name
    // Unused places are empty strings, which ReadField skips.
    std::array<std::string_view, 3> keys;
    // A pointer to member lets one loop fill all the arrays of WaveFormTagInfo.
    wchar_t (WaveFormTagInfo::*field)[WaveFormTagInfo::kLength];
};

constexpr std::array<TagField, 6> kTagFields = {{
    {L"System.Title", {"title"}, &WaveFormTagInfo::title},
    {L"System.Music.Artist", {"artist", "author"}, &WaveFormTagInfo::artist},
    {L"System.Music.AlbumTitle", {"album", "WM/AlbumTitle"}, &WaveFormTagInfo::album},
    {L"System.Music.Genre", {"genre", "WM/Genre"}, &WaveFormTagInfo::genre},
    {L"System.Media.Writer", {"writer", "WM/Writer", "lyricist"}, &WaveFormTagInfo::writer},
    {L"System.Music.Composer", {"composer", "WM/Composer"}, &WaveFormTagInfo::composer},
}};

/// Copies at most `capacity - 1` characters and always ends the text.
void CopyTagText(wchar_t* out, size_t capacity, const std::wstring& text) {
    // The capacity must be at least 1, since 0 - 1 would wrap around. With 520, a text of 600
    // characters is cut to 519 and the null goes to index 519.
    const size_t length = std::min(text.size(), capacity - 1);
    std::wmemcpy(out, text.data(), length);
    out[length] = L'\0';
}

// The first key that can be read wins, even if its text is empty. For the artist, "author" is
// tried only when "artist" fails.
bool ReadField(IMediaObject& media, const TagField& field, std::wstring& text) {
    for (std::string_view key : field.keys) {
        if (!key.empty() && SUCCEEDED(media.GetMetadata(key, text)))
            return true;
    }
    return false;
}

// Returns null alike for a null path, a component that cannot be created and a file that does not
// load.
std::unique_ptr<IMediaObject> LoadMedia(const wchar_t* path) {
    if (path == nullptr)
        return nullptr;
    std::unique_ptr<IMediaObject> media = CreateComponent<IMediaObject>();
    if (!media || FAILED(media->Load(path)))
        return nullptr;
    return media;
}

}  // namespace

// Writes only the fields that are found. The others keep what the caller had in them, also when
// the file cannot be loaded, so the caller must initialise the structure.
void CBrevasco::GetMediaAttribute(const wchar_t* path, WaveFormTagInfo* tags) {
    if (tags == nullptr)
        return;
    DebugLogW(L"CBrevasco::GetMediaAttribute enter, path=%s\n", path != nullptr ? path : L"");
    const std::unique_ptr<IMediaObject> media = LoadMedia(path);
    if (!media) {
        DebugLogW(L"CBrevasco::GetMediaAttribute Openfile failed\n");
        return;
    }
    for (const TagField& field : kTagFields) {
        std::wstring text;
        if (ReadField(*media, field, text))
            CopyTagText(tags->*field.field, WaveFormTagInfo::kLength, text);
    }
}

// False means only that there was no buffer; an unknown name or an unreadable file still returns
// true.
bool CBrevasco::GetMediaProperty(const wchar_t* path, const wchar_t* canonicalName, wchar_t* out) {
    DebugLogW(L"CBrevasco::GetMediaProperty enter, path=%s canonicalName=%s\n", path != nullptr ? path : L"",
              canonicalName != nullptr ? canonicalName : L"");
    if (out == nullptr)
        return false;
    // What is not found reads as empty text: the caller tells by the text.
    std::wstring text;
    if (canonicalName == nullptr || *canonicalName == L'\0') {
        DebugLogW(L"CBrevasco::GetMediaProperty canonicalName is empty\n");
    } else {
        const TagField* found = nullptr;
        for (const TagField& field : kTagFields) {
            // The name must match exactly, including case.
            if (field.property == canonicalName)
                found = &field;
        }
        // The file is loaded only for a name in the table, so an unknown name costs no file
        // access.
        const std::unique_ptr<IMediaObject> media = found != nullptr ? LoadMedia(path) : nullptr;
        // Keeps the promise of empty text whatever the failed lookups left in the string.
        if (media && !ReadField(*media, *found, text))
            text.clear();
    }
    CopyTagText(out, kPropertyLength, text);
    DebugLogW(L"CBrevasco::GetMediaProperty leave\n");
    return true;
}

}  // namespace brevasco
