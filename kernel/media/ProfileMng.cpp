/*
 * Builds the encoder's profile from an export setting. LoadProfile picks one loader, by profile
 * type first and output kind second; the loader fills in the aspect and the header and then stores
 * further values as byte entries, each tagged with an id. A loader can fail after it has written
 * part of the profile, so LoadProfile clears the profile before the call and again after a
 * failure.
 */
#include "kernel/media/ProfileMng.h"

#include "core/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <cstring>
#include <string_view>

namespace brevasco {
namespace {

constexpr uint32_t kSpatialAudioCode = EXPORT_AUDIO_CODE_SPATIAL;
constexpr uint32_t kSpatialBlockBytes = 276;

// The entry is as long as T, so the type of the setting's field decides how many bytes are stored;
// changing that type changes the entry. T must be trivially copyable because its bytes are copied
// as they are.
template <class T>
ProfileEntry Entry(uint32_t id, const T& value) {
    ProfileEntry entry{id, std::vector<uint8_t>(sizeof(T))};
    std::memcpy(entry.value.data(), &value, sizeof(T));
    return entry;
}

void SetAspect(EncodeProfile& profile, float aspect, bool wide) {
    if (aspect < 1.5f) {
        profile.aspectX = 4;
        profile.aspectY = 3;
    } else if (aspect < 2.0f || !wide) {
        profile.aspectX = 16;
        profile.aspectY = 9;
    } else {
        profile.aspectX = 2;
        profile.aspectY = 1;
    }
}

void SetHeader(EncodeProfile& profile, const ExportSetting& setting) {
    profile.formatId = setting.formatId;
    profile.outputKind = setting.outputKind;
    profile.profileType = setting.profileType;
    profile.audioBitRate = setting.audioBitRate;
}

// A leading separator or a colon in second place is enough. Other paths, such as "profiles\a.dat",
// are taken as relative to the application's folder.
bool IsAbsolute(std::wstring_view path) {
    return (!path.empty() && IsSeparator(path[0])) || (path.size() >= 2 && path[1] == L':');
}

bool LoadProfileFile(EncodeProfile& profile, const ExportSetting& setting) {
    if (setting.profilePath == nullptr || *setting.profilePath == 0) {
        DebugLogA("ProfileMng::_LoadProfileFile() no profile file.");
        return false;
    }
    SetAspect(profile, setting.displayAspect, false);
    SetHeader(profile, setting);
    profile.parameters.push_back(Entry(0x1C107, setting.param1C107));
    const std::wstring_view path = setting.profilePath;
    profile.profileFile = IsAbsolute(path) ? std::wstring(path) : JoinPath(GetAppDirectory(), path);
    return true;
}

bool LoadBasicVideoProfile(EncodeProfile& profile, const ExportSetting& setting) {
    // Checked before anything is stored, as the block is dereferenced below.
    if (setting.audioBlock == nullptr) {
        DebugLogA("ProfileMng::LoadProfile() the setting has no audio block.");
        return false;
    }
    SetAspect(profile, setting.displayAspect, false);
    SetHeader(profile, setting);
    profile.parameters = {Entry(0x1C104, setting.param1C104), Entry(0x1C107, setting.param1C107),
                          Entry(0x1E000, setting.param1E000), Entry(0x1C10C, setting.param1E000)};
    profile.extraBlocks.push_back(Entry(EncodeProfile::kAudioBlockId, *setting.audioBlock));
    return true;
}

bool LoadMpegProfile(EncodeProfile& profile, const ExportSetting& setting) {
    SetAspect(profile, setting.displayAspect, true);
    SetHeader(profile, setting);
    profile.profileValue = setting.profileValue;
    // Maps the setting's modes 0, 6 and 7 to 0, 1 and 2 in the profile. Any other value fails the
    // whole load. The unmapped value is stored as well, under 0x1C115.
    switch (setting.fieldMode) {
        case 0:
            profile.fieldMode = 0;
            break;
        case 6:
            profile.fieldMode = 1;
            break;
        case 7:
            profile.fieldMode = 2;
            break;
        default:
            DebugLogA("ProfileMng::_LoadMpegProfile() mpeg paramter contains unknown field mode.");
            return false;
    }
    // Output kinds 8 and 10 end their parameters with 0x1E001 and 0x1E002, the other kinds with
    // the single 0x1C11B.
    const bool twoTrailers = setting.outputKind == 8 || setting.outputKind == 10;
    // All three conditions are needed; a spatial profile type with another audio code is handled
    // like an ordinary export.
    const bool spatial = setting.profileType == EXPORT_PROFILE_SPATIAL && setting.audioBlock != nullptr &&
                         setting.audioBlock->code == kSpatialAudioCode;
    const bool shortBlock = setting.formatId == 25 || setting.formatId == 26;
    // Formats 25 and 26 take their audio from shortAudioBlock, the others from audioBlock. The
    // branches at the end dereference these pointers without a test of their own.
    if (shortBlock ? setting.shortAudioBlock == nullptr : setting.audioBlock == nullptr) {
        DebugLogA("ProfileMng::_LoadMpegProfile() the setting has no audio block.");
        return false;
    }

    const std::string_view text = setting.param1C106 != nullptr ? setting.param1C106 : "";
    ProfileEntry textEntry{0x1C106, std::vector<uint8_t>(text.begin(), text.end())};
    // The entry includes the ending zero: "ab" takes 3 bytes, and a null or empty text takes 1.
    textEntry.value.push_back(0);
    profile.parameters = {
        Entry(0x1C107, setting.param1C107),
        Entry(0x1C109, setting.param1C109),
        Entry(0x1C108, setting.param1C108),
        Entry(0x1C10E, setting.param1C10E),
        Entry(0x1C104, setting.param1C104),
        Entry(0x1E000, setting.param1E000),
        std::move(textEntry),
        Entry(0x1C10A, setting.param1C10A),
        Entry(0x1C105, setting.param1C105),
        Entry(0x1C110, setting.param1C110),
        Entry(0x1C112, setting.param1C112),
        Entry(0x1C113, setting.param1C113),
        Entry(0x1C115, setting.fieldMode),
        Entry(0x1C119, setting.param1C119),
        Entry(0x1C10C, setting.displayAspect),
        Entry(0x1C133, setting.param1C133),
    };
    if (twoTrailers) {
        profile.parameters.push_back(Entry(0x1E001, setting.param1E001));
        profile.parameters.push_back(Entry(0x1E002, setting.param1E002));
    } else {
        profile.parameters.push_back(Entry(0x1C11B, setting.param1C11B));
    }

    // Tested before shortBlock, so a spatial export stores audioBlock even with format 25 or 26.
    if (spatial) {
        profile.extraBlocks.push_back(Entry(EncodeProfile::kAudioBlockId, *setting.audioBlock));
        // Works on a copy, so the defaults below do not reach the caller's block.
        SpatialAudioInfo info = setting.spatialBlock != nullptr ? *setting.spatialBlock : SpatialAudioInfo{};
        if (setting.spatialBlock == nullptr)
            info.cbSize = 0;  // a missing block counts as zeroed
        // No channel count means first-order ambisonics, which has (1 + 1) * (1 + 1) = 4 channels.
        // The order is overwritten together with the count so that the two agree.
        if (info.uNumChannels == 0) {
            info.uNumChannels = 4;
            info.uAmbisonicOrder = 1;
        }
        // The block has a fixed length: 8 bytes of head, then the info, then zeros. The info may
        // therefore take up at most 276 - 8 = 268 bytes, which the copy does not check.
        ProfileEntry block{EncodeProfile::kSpatialBlockId, std::vector<uint8_t>(kSpatialBlockBytes, 0)};
        const uint32_t head[2] = {3, 1};
        std::memcpy(block.value.data(), head, sizeof head);
        std::memcpy(block.value.data() + sizeof head, &info, sizeof info);
        profile.extraBlocks.push_back(std::move(block));
    } else if (shortBlock) {
        profile.extraBlocks.push_back(Entry(EncodeProfile::kAudioBlockId, *setting.shortAudioBlock));
    } else {
        profile.extraBlocks.push_back(Entry(EncodeProfile::kAudioBlockId, *setting.audioBlock));
    }
    return true;
}

}  // namespace

bool ProfileMng::LoadProfile(EncodeProfile& profile, const ExportSetting& setting) {
    profile = {};
    bool built = true;
    // MP3 is decided before the output kind is looked at and fills in just these two fields. The
    // two empty kinds count as success and leave the profile cleared.
    if (setting.profileType == EXPORT_PROFILE_MP3) {
        profile.formatId = setting.formatId;
        profile.profileType = setting.profileType;
    } else if (setting.outputKind == EXPORT_KIND_EMPTY_1 || setting.outputKind == EXPORT_KIND_EMPTY_2) {
    } else if (setting.outputKind == EXPORT_KIND_PROFILE_FILE) {
        built = LoadProfileFile(profile, setting);
    } else if (setting.outputKind == EXPORT_KIND_BASIC_VIDEO) {
        built = LoadBasicVideoProfile(profile, setting);
    } else {
        built = LoadMpegProfile(profile, setting);
    }
    if (!built)
        profile = {};
    return built;
}

}  // namespace brevasco
