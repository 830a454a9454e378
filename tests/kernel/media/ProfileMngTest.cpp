/*
 * Fills export settings by hand and checks the encoder profile that ProfileMng::LoadProfile makes
 * of them. The settings hold raw pointers to text and audio blocks, while the profile is expected
 * to carry its own bytes, stored as entries with an id and a value. The tests cover the order of
 * the entries, the choice of the aspect ratio, refused settings and the additional block for
 * spatial audio.
 */
#include <gtest/gtest.h>

#include "kernel/media/ProfileMng.h"
#include "platform/Paths.h"

#include <cstring>

namespace brevasco {
namespace {

// Lists the ids in stored order, so a comparison pins both the set of parameters and their
// sequence.
std::vector<uint32_t> Ids(const EncodeProfile& profile) {
    std::vector<uint32_t> ids;
    for (const ProfileEntry& entry : profile.parameters)
        ids.push_back(entry.id);
    return ids;
}

// Reads an entry's bytes as a T. A wrong size is reported as a failure, and the copy takes the
// smaller of both sizes, so it never reads past the entry.
template <class T>
T ValueOf(const ProfileEntry& entry) {
    T value{};
    EXPECT_EQ(entry.value.size(), sizeof(T));
    std::memcpy(&value, entry.value.data(), std::min(sizeof value, entry.value.size()));
    return value;
}

TEST(ProfileMng, BuildsTheEncoderParametersAsOwnedCopies) {
    ExportAudioBlock block{.code = 1, .channels = 2};
    std::string text = "title";
    ExportSetting setting;
    setting.formatId = 7;
    setting.audioBlock = &block;
    setting.param1C106 = text.c_str();
    // Larger than 32 bits can hold, so a value cut to its low half would read back as 2 and fail
    // the check below.
    setting.param1C104 = 0x1'0000'0002;
    setting.displayAspect = 1.5f;
    EncodeProfile profile;
    ASSERT_TRUE(ProfileMng::LoadProfile(profile, setting));
    // Both sources change after loading. A profile that kept the pointers would show "changed" and
    // 6 channels below.
    text = "changed";  // the host's record may change or go
    block.channels = 6;
    EXPECT_EQ(Ids(profile),
              (std::vector<uint32_t>{0x1C107, 0x1C109, 0x1C108, 0x1C10E, 0x1C104, 0x1E000, 0x1C106, 0x1C10A, 0x1C105,
                                     0x1C110, 0x1C112, 0x1C113, 0x1C115, 0x1C119, 0x1C10C, 0x1C133, 0x1C11B}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(profile.parameters[6].value.data())), "title");
    // Five letters and the closing zero, which the string built from the raw bytes above needs to
    // find its end.
    EXPECT_EQ(profile.parameters[6].value.size(), 6u);
    EXPECT_EQ(ValueOf<uint64_t>(profile.parameters[4]), 0x1'0000'0002u);
    EXPECT_EQ(ValueOf<float>(profile.parameters[14]), 1.5f);
    ASSERT_EQ(profile.extraBlocks.size(), 1u);
    EXPECT_EQ(ValueOf<ExportAudioBlock>(profile.extraBlocks[0]).channels, 2u);
    EXPECT_EQ(profile.aspectX, 16u);

    // Loads into the same profile again. The count of 18 is the 17 parameters from before plus one
    // at the end, so the second load must replace the list and not append to it.
    setting.outputKind = 8;
    ASSERT_TRUE(ProfileMng::LoadProfile(profile, setting));
    EXPECT_EQ(profile.parameters.size(), 18u);
    EXPECT_EQ(Ids(profile).back(), 0x1E002u);
}

TEST(ProfileMng, ChoosesTheAspectByTheBuilder) {
    ExportAudioBlock block;
    ExportSetting setting;
    setting.audioBlock = &block;
    setting.profilePath = L"profiles/a.prx";
    struct Case {
        uint32_t kind;
        float aspect;
        uint32_t x;
        uint32_t y;
    };
    // For kind 0 the ratio decides: 1.49 gives 4:3, 1.5 already gives 16:9, and 2.0 gives 2:1. The
    // other two kinds give 16:9 even for 2.0.
    for (const Case& c : {Case{0, 1.49f, 4, 3}, Case{0, 1.5f, 16, 9}, Case{0, 2.0f, 2, 1}, Case{16, 2.0f, 16, 9},
                          Case{EXPORT_KIND_PROFILE_FILE, 2.0f, 16, 9}}) {
        setting.outputKind = c.kind;
        setting.displayAspect = c.aspect;
        EncodeProfile profile;
        ASSERT_TRUE(ProfileMng::LoadProfile(profile, setting));
        EXPECT_EQ(profile.aspectX, c.x) << c.kind << " " << c.aspect;
        EXPECT_EQ(profile.aspectY, c.y) << c.kind << " " << c.aspect;
    }
    EncodeProfile profile;
    // The setting still has the kind of the last case, the profile file, so the load fills
    // profileFile. A relative path is put below the application folder and an absolute one stays
    // as it is.
    ASSERT_TRUE(ProfileMng::LoadProfile(profile, setting));
    EXPECT_EQ(profile.profileFile, GetAppDirectory() + L"profiles/a.prx");
    setting.profilePath = L"/abs/b.prx";
    ASSERT_TRUE(ProfileMng::LoadProfile(profile, setting));
    EXPECT_EQ(profile.profileFile, L"/abs/b.prx");
}

TEST(ProfileMng, RefusesWhatItCannotBuild) {
    ExportAudioBlock block;
    ExportSetting setting;
    EncodeProfile profile;
    EXPECT_FALSE(ProfileMng::LoadProfile(profile, setting));  // no audio block
    setting.audioBlock = &block;
    // The audio block is now present, so this refusal comes from the field mode. A refused load
    // must also leave the parameter list empty.
    setting.fieldMode = 3;
    EXPECT_FALSE(ProfileMng::LoadProfile(profile, setting));
    EXPECT_TRUE(profile.parameters.empty());
    setting.fieldMode = 7;
    setting.formatId = 25;  // needs the short block
    EXPECT_FALSE(ProfileMng::LoadProfile(profile, setting));
    // The format id stays at 25 from the step before. The path was never set, and this kind needs
    // one.
    setting.outputKind = EXPORT_KIND_PROFILE_FILE;
    EXPECT_FALSE(ProfileMng::LoadProfile(profile, setting));  // no path

    // The MP3 profile and the empty kinds need nothing.
    ExportSetting mp3;
    // This setting has no audio block, which the first check in this test was refused for. The
    // output kind goes in as 16 and comes out as 0, while the format id passes through.
    mp3.profileType = EXPORT_PROFILE_MP3;
    mp3.formatId = 3;
    mp3.outputKind = 16;
    ASSERT_TRUE(ProfileMng::LoadProfile(profile, mp3));
    EXPECT_EQ(profile.formatId, 3u);
    EXPECT_EQ(profile.outputKind, 0u);
    EXPECT_TRUE(profile.parameters.empty());
}

TEST(ProfileMng, MarksSpatialAudio) {
    ExportAudioBlock block{.code = EXPORT_AUDIO_CODE_SPATIAL, .channels = 4};
    ExportSetting setting;
    setting.profileType = EXPORT_PROFILE_SPATIAL;
    setting.audioBlock = &block;
    EncodeProfile profile;
    ASSERT_TRUE(ProfileMng::LoadProfile(profile, setting));
    // The ordinary audio block comes first and the spatial one second, hence index 1 below.
    ASSERT_EQ(profile.extraBlocks.size(), 2u);
    const ProfileEntry& spatial = profile.extraBlocks[1];
    EXPECT_EQ(spatial.id, EncodeProfile::kSpatialBlockId);
    ASSERT_EQ(spatial.value.size(), 276u);
    SpatialAudioInfo info;
    // The info record starts 8 bytes into the value. It is copied out because the byte buffer
    // promises no alignment for the struct.
    std::memcpy(&info, spatial.value.data() + 8, sizeof info);
    EXPECT_EQ(info.uNumChannels, 4u);
    // Full ambisonics of order n has (n + 1) squared channels, so 4 channels mean order 1.
    EXPECT_EQ(info.uAmbisonicOrder, 1u);
    EXPECT_EQ(info.cbSize, 0u);
}

}  // namespace
}  // namespace brevasco
