/*
 * Checks how a waveform is stored in a project's XML and rebuilt from it, by round trips through a
 * saved file and by hand-written elements that contain one flaw or special case at a time. A
 * fixture holds the engine, the project information, the writing context and the document that is
 * read. Text goes through `LoadText`, or a waveform through `WriteAndLoad`; the resulting node
 * goes to `Open`, and the outcome is read from the kernel's current waveform, its list of open
 * waveforms and its missing-media flag. Segments refer to cache files of raw float samples, so
 * most cases first write such a file to the test folder. The kernel and `info` last for a whole
 * test, so cases that loop reset the flag when they need it fresh.
 */
#include "project/WaveContent.h"

#include <gmock/gmock.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>

#include "core/storage/TempFileMapHandler.h"
#include "core/storage/WavData.h"
#include "editing/repair/RepairState.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/cache/CacheFileList.h"
#include "platform/Paths.h"
#include "project/ExportFileCollector.h"
#include "project/ProjectState.h"
#include "tests/model/waveform/WaveFormSupport.h"
#include "tests/support/Host.h"

namespace brevasco {
namespace {

using test::ChannelOf;
using test::MakeWaveForm;
using test::Narrow;
using test::Ramp;
using test::Samples;
using test::TestPathW;
using test::Wide;
using ::testing::ElementsAre;
using ::testing::Pair;

// Describes one segment in the terms that the XML stores. The defaulted comparison goes member by
// member, which is what `ElementsAre` needs to match a whole list.
struct Triple {
    int64_t offset, duration, fileSamples;
    bool operator==(const Triple&) const = default;
};

// The test library finds this by argument lookup when an expectation fails and prints the three
// numbers; without it the message would show raw bytes. It has to stay in the namespace of
// `Triple` for that lookup to work.
std::ostream& operator<<(std::ostream& out, const Triple& t) {
    return out << "(" << t.offset << ", " << t.duration << ", " << t.fileSamples << ")";
}

/// An engine, a record and a document, and the way from a written file to a read one.
struct WaveContentFixture : ::testing::Test {
    // The cast to a reference throws if the host's engine is of another class, so a wrong setup
    // stops at once. The two effect writers are stubs that write nothing; with either left empty,
    // the matching write returns E_NOTIMPL, as the test of effect lists shows.
    WaveContentFixture() : kernel(dynamic_cast<CBrevasco&>(host.Engine())), context(kernel, info) {
        context.projectFiles = &projectFiles;
        context.writeEffectList = [](CXmlDocument&, XmlNode, CWaveForm&) { return S_OK; };
        context.writeEffectContent = [](CXmlDocument&, XmlNode) { return S_OK; };
        info.Version = 9.0f;
    }

    /// Writes the waveform's `File` under a root, saves and loads it again.
    XmlNode WriteAndLoad(CWaveForm& wave) {
        // The root joins the document before `File` is written below it. `path` is kept in the
        // fixture, because both `Reload` and `FileText` go back to the file on disk.
        CXmlDocument out;
        XmlNode root = out.CreateElement("Project");
        EXPECT_EQ(out.AppendToDocument(root), S_OK);
        EXPECT_EQ(WriteFile(context, out, root, wave, true), S_OK);
        path = TestPathW("project.xml");
        EXPECT_EQ(out.Save(path), S_OK);
        return Reload();
    }
    // Reads whatever `path` names, so it has to follow a save. The node it returns comes from
    // `in`, the document that `Open` also passes to the parser.
    XmlNode Reload() {
        EXPECT_EQ(in.Load(path), S_OK);
        return in.SelectSingleNode(in.SelectRootNode("Project"), "File");
    }
    /// Reads hand-written text as a project's root element.
    XmlNode LoadText(const std::string& text) {
        // The text goes in unescaped and the first child is returned, so the element under test
        // has to come first. Every call overwrites the same file and loads `in` anew.
        path = TestPathW("hand.xml");
        std::ofstream(Narrow(path)) << "<Project>" << text << "</Project>";
        EXPECT_EQ(in.Load(path), S_OK);
        return in.SelectRootNode("Project").FirstChild();
    }
    std::string FileText() const { return test::ReadBytes(path); }

    /// Opens a `File` in a fresh context, as an open does.
    HRESULT Open(XmlNode file) {
        // Only `projectFiles` is carried over. The callbacks set on the fixture's `context` do not
        // reach this one, so an `EffectList` met while opening has no reader here.
        WaveContentContext opening(kernel, info);
        opening.projectFiles = &projectFiles;
        return ParseEditFile(opening, in, file);
    }
    // Follows the kernel's current waveform, so it shows the result of an open only after `Open`
    // has returned S_OK.
    CWaveForm* Opened() const { return kernel.CurrentWaveForm(); }
    size_t OpenCount() const { return kernel.m_waves->m_OpenWaveForms.size(); }
    uint32_t MissingMedia() const { return kernel.m_project->loadStatus.bMissingMedia; }

    // The first two numbers belong to the segment, the third to the whole file behind it: a
    // segment of 10,000 frames in a file of 44,100 gives (0, 10000, 44100). A segment without an
    // owner has no file and gives 0 as the third.
    static std::vector<Triple> Triples(const CWaveForm& wave, size_t channel) {
        std::vector<Triple> triples;
        for (const CVirtualWavData& s : wave.GetChannelList(channel).GetSegments())
            triples.push_back({s.GetOffset(), s.GetLength(), s.GetOwner() ? s.GetOwner()->GetSampleCount() : 0});
        return triples;
    }

    // The order of these members matters. `kernel` refers into `host`, and `context` is built from
    // `kernel` and `info`, so each has to be constructed before its user; destruction runs in
    // reverse and keeps them alive long enough.
    test::Host host{false};
    CBrevasco& kernel;
    ProjectFileInfo info;
    CacheFileList projectFiles;
    WaveContentContext context;
    CXmlDocument in;
    std::wstring path;
};

/// A 441-frame cache file of a ramp and its path.
std::wstring CacheFile(const char* name, size_t frames = 441) {
    const std::wstring file = TestPathW(name);
    const Samples samples = Ramp(frames);
    // The file is the floats' memory with no header, so its size is four bytes a frame: 441 frames
    // make 1,764 bytes. The reader compares that size with `WaveDataDuration`, which is why the
    // cases must give the exact count.
    std::string bytes(samples.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    test::WriteBytes(file, bytes);
    return file;
}

// The leading space lets results be joined directly behind an element name or one another. The
// value is not escaped, so it must not contain quotes, `&` or `<`.
std::string Attr(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + value + "\"";
}

/// A mono `File` at 44,100 Hz with the given extra attributes (which replace the defaults of the same name) and
/// children.
std::string FileElement(const std::string& overrides, const std::string& children) {
    // These are enough for a `File` without children to open. `CheckSrcPath` is 0, so the source
    // that does not exist does no harm unless a case turns the check on.
    std::string defaults[][2] = {{"Src", "gone.wav"},
                                 {"TotalSample", "441"},
                                 {"BPS", "16"},
                                 {"Channel", "1"},
                                 {"SampleRate", "44100"},
                                 {"OriginalBPS", "16"},
                                 {"OriginalChannel", "1"},
                                 {"OriginalSampleRate", "44100"},
                                 {"OriginalChannelMask", "4"},
                                 {"AudioSubType", "1"},
                                 {"CheckSrcPath", "0"}};
    std::string attributes;
    // A default is left out when the overrides name it, since XML forbids an attribute twice in
    // one element. The space in the search keeps names apart: an override of `OriginalSampleRate`
    // contains `SampleRate=` but not ` SampleRate=`, so the default `SampleRate` stays.
    for (auto& [name, value] : defaults)
        if (overrides.find(" " + name + "=") == std::string::npos)
            attributes += Attr(name.c_str(), value);
    return "<File" + attributes + overrides + ">" + children + "</File>";
}

// Numbers are taken as text so that a case can pass values that are negative or too large for a
// sensible segment. `dataType` "1" goes with a cache file; "0" is used below with an empty path
// for a stretch of silence.
std::string WaveData(const std::wstring& cache, const std::string& offset, const std::string& duration,
                     const std::string& fileSamples, const std::string& dataType = "1") {
    return "<WaveData" + Attr("CacheFile", Narrow(cache)) + Attr("Offset", offset) + Attr("Duration", duration) +
           Attr("WaveDataDuration", fileSamples) + Attr("DataType", dataType) + "/>";
}

TEST_F(WaveContentFixture, CutStereoWaveformComesBackWithItsSegmentsAndFrames) {
    const Samples left = Ramp(44'100), right = Ramp(44'100, -1.0f);
    WaveFormRef wave = MakeWaveForm({left, right}, 44'100);
    // Both ends are included, so 10,000 frames go and 34,100 remain. Each channel is left with two
    // segments, frames 0 to 9,999 and 20,000 to 44,099 of its cache file.
    ASSERT_TRUE(wave->CutWaveData(10'000, 19'999, {}, kAllChannels));
    wave->SetFilePath(TestPathW("source-that-was-deleted.wav"));
    wave->GetMediaInfo()->nAudioSubType = 7;
    WaveBookmark mark;
    mark.cnsTime = 5;
    mark.cnsSample = 6;
    std::wcscpy(mark.description, L"take two");
    wave->GetBookmarkList()->push_back(mark);
    // The samples are copied now because the written waveform is released before the reading
    // starts, and these copies are all that is left to compare with.
    const Samples leftAfter = ChannelOf(*wave, 0), rightAfter = ChannelOf(*wave, 1);
    ASSERT_EQ(leftAfter.size(), 34'100u);

    XmlNode file = WriteAndLoad(*wave);
    // Two cache files, each listed once although each backs two segments.
    EXPECT_EQ(projectFiles.Records().size(), 2u);
    const std::string text = FileText();
    // The first `AudioSubType` with the value 7 is also the last `AudioSubType` in the text, so no
    // later one can override it.
    EXPECT_EQ(text.find("AudioSubType=\"7\""), text.rfind("AudioSubType="));
    EXPECT_THAT(text, ::testing::HasSubstr("CheckSrcPath=\"0\""));

    wave.reset();
    ASSERT_EQ(Open(file), S_OK);
    ASSERT_EQ(OpenCount(), 1u);
    CWaveForm& read = *Opened();
    EXPECT_EQ(read.GetTotalSample(), 34'100);
    // Times count units of 100 ns, ten million to the second, and the division drops the fraction:
    // 34,100 frames at 44,100 Hz give 7,732,426.
    EXPECT_EQ(read.GetDuration(), 34'100 * 10'000'000LL / 44'100);
    EXPECT_EQ(read.GetAudioSubType(), 7u);
    EXPECT_EQ(read.GetChannelCount(), 2);
    for (size_t c = 0; c < 2; ++c) {
        // The third number stays 44,100 because the cut only changed which parts are used and left
        // the cache files whole. The second offset shows that the gap of 10,000 frames came back
        // too.
        EXPECT_THAT(Triples(read, c), ElementsAre(Triple{0, 10'000, 44'100}, Triple{20'000, 24'100, 44'100}));
        // The channel types are single bits, 1 for the first channel and 2 for the second.
        EXPECT_EQ(read.GetChannelList(c).GetChannelType(), 1u << c);
    }
    // One reader per cache file, shared by both segments of the channel.
    const auto segments = read.GetChannelList(0).GetSegments();
    EXPECT_EQ(segments[0].GetOwner(), segments[1].GetOwner());
    EXPECT_EQ(ChannelOf(read, 0), leftAfter);
    EXPECT_EQ(ChannelOf(read, 1), rightAfter);
    ASSERT_EQ(read.GetBookmarkList()->size(), 1u);
    EXPECT_STREQ(read.GetBookmarkList()->front().description, L"take two");
    EXPECT_EQ(read.GetBookmarkList()->front().cnsSample, 6);
    EXPECT_EQ(MissingMedia(), 0u);
}

TEST_F(WaveContentFixture, EnvelopesAndAnEmptyChannelComeBack) {
    WaveFormRef wave = MakeWaveForm({Ramp(441), Ramp(441)}, 44'100);
    // Replaces the second channel with a list that has a type but no segments. The type has to be
    // stored with the list itself, as there is no segment to carry it.
    wave->GetChannelList(1) = CVirtualWavList(1, 0x20);
    wave->GetEnvelopes().volume.Assign({{0, 0, 1.0f}, {50, 2, 0.25f}, {100, 441, 3.5f}});
    wave->GetEnvelopes().balance.Assign({{0, 0, 0.5f}, {100, 441, 2.0f}});
    XmlNode file = WriteAndLoad(*wave);
    ASSERT_EQ(Open(file), S_OK);
    CWaveForm& read = *Opened();
    // The key frames are compared for exact equality, so time, sample position and value must all
    // survive the trip through text unchanged.
    EXPECT_EQ(read.GetEnvelopes().volume.Copy(), wave->GetEnvelopes().volume.Copy());
    EXPECT_EQ(read.GetEnvelopes().balance.Copy(), wave->GetEnvelopes().balance.Copy());
    EXPECT_EQ(read.GetChannelList(1).GetSegmentCount(), 0u);
    EXPECT_EQ(read.GetChannelList(1).GetChannelType(), 0x20u);
}

TEST_F(WaveContentFixture, SourceBlockRulesOfTheReader) {
    const std::wstring cache = CacheFile("a.txt");
    const std::string list = "<WaveList>" + WaveData(cache, "0", "441", "441") + "</WaveList>";
    // ChannelMask missing takes OriginalChannelMask; OriginalTotalSample 0 comes from the duration.
    ASSERT_EQ(
        Open(LoadText(FileElement(Attr("OriginalSampleRate", "48000") + Attr("AudioDuration", "10000000"), list))),
        S_OK);
    // `AudioDuration` 10,000,000 is one second, so at the original rate of 48,000 Hz the original
    // count is 48,000. The rate of the waveform itself, 44,100, plays no part in it.
    CWaveForm& read = *Opened();
    EXPECT_EQ(read.GetChannelMask(), 4u);
    EXPECT_EQ(read.GetOriginalTotalSample(), 48'000);
    EXPECT_EQ(read.GetChannelList(0).GetSegments()[0].GetOwner()->GetSampleCount(), 441);

    // TotalSample 441,000 at 44,100 Hz lasts ten seconds.
    ASSERT_EQ(Open(LoadText(FileElement(Attr("TotalSample", "441000"), ""))), S_OK);
    EXPECT_EQ(Opened()->GetDuration(), 100'000'000);
    // The view range ends where the waveform does, so a freshly opened file is shown at full
    // length.
    EXPECT_EQ(Opened()->GetViewRange()->llViewEnd, 100'000'000);
}

TEST_F(WaveContentFixture, FilesBeforeVersion8TakeFourMediaValuesFromTheirSource) {
    // The source is no media file, so the probe fails and the four values are cleared.
    const std::wstring source = CacheFile("not-media.wav");
    const std::string media = Attr("Src", Narrow(source)) + Attr("SpatialAudio", "1") + Attr("Video360", "1") +
                              Attr("VideoAspectRatioX", "16") + Attr("VideoWidth", "640");
    // `Open` builds a new context from `info` each time, so a change of version takes effect with
    // the next call. Version 8.0 itself already trusts the file, which puts the border between the
    // two values tried.
    for (const float version : {7.0f, 8.0f}) {
        info.Version = version;
        ASSERT_EQ(Open(LoadText(FileElement(media, ""))), S_OK);
        const WaveFormMediaInfo& read = *Opened()->GetMediaInfo();
        const bool fromFile = version >= 8.0f;
        EXPECT_EQ(read.bSpatialAudio, fromFile) << version;
        EXPECT_EQ(read.bVideo360, fromFile) << version;
        EXPECT_EQ(read.nVideoAspectRatioX, fromFile ? 16 : 0) << version;
        // The width is not among the values taken from the source, so it is read from the
        // attribute in both versions.
        EXPECT_EQ(read.nVideoWidth, 640) << version;
    }
}

TEST_F(WaveContentFixture, ACheckedSourceThatIsGoneDropsTheFile) {
    // With whole cache files, still dropped.
    const std::wstring cache = CacheFile("a.txt");
    const std::string list = "<WaveList>" + WaveData(cache, "0", "441", "441") + "</WaveList>";
    // A folder with the name of a media file shows that existence alone does not satisfy the
    // check; the path has to lead to a file.
    const std::wstring folderSource = TestPathW("folder.wav");
    std::filesystem::create_directory(Narrow(folderSource));
    for (const std::string& src : {Narrow(TestPathW("gone.wav")), Narrow(folderSource)}) {
        EXPECT_EQ(Open(LoadText(FileElement(Attr("Src", src) + Attr("CheckSrcPath", "1"), list))), E_FAIL) << src;
        EXPECT_EQ(OpenCount(), 0u);
        // The flag is not reset between the two passes and is still 1 after the second, so it
        // records that something was missing and does not count how often.
        EXPECT_EQ(MissingMedia(), 1u);
    }
    // This source holds raw floats and is no media file, yet the open succeeds: the check asks
    // only whether the file is there.
    const std::wstring source = CacheFile("here.wav");
    EXPECT_EQ(Open(LoadText(FileElement(Attr("Src", Narrow(source)) + Attr("CheckSrcPath", "1"), list))), S_OK);
}

TEST_F(WaveContentFixture, FormatsThatNoWaveformHoldsDropTheFile) {
    // The two largest counts fail because converting them leaves the 64-bit range:
    // 9,223,372,036,854,775,807 frames cannot be multiplied by ten million, and that duration at
    // 4,000,000,000 Hz would come to about 3.7e21 frames. In the last entry both `substr(0, 0)`
    // calls give empty text, so only `Dirty` is left.
    const std::string cases[] = {
        Attr("Channel", "0"),
        Attr("Channel", "9"),
        Attr("SampleRate", "0"),
        Attr("SampleRate", "-1"),
        Attr("TotalSample", "-1"),
        Attr("TotalSample", "9223372036854775807"),
        Attr("OriginalTotalSample", "-5"),
        Attr("OriginalSampleRate", "4000000000") + Attr("AudioDuration", "9223372036854775807"),
        Attr("BPS", "16").substr(0, 0) + " Dirty=\"1\"" + Attr("Src", "x").substr(0, 0),  // fine, for contrast
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Cleared for each case, because a flag left by the previous one would hide a case that
        // fails without setting it.
        kernel.m_project->loadStatus.bMissingMedia = 0;
        // The good case is recognized by its place, so it has to remain the last entry of the
        // list.
        const bool good = i + 1 == std::size(cases);
        EXPECT_EQ(Open(LoadText(FileElement(cases[i], ""))), good ? S_OK : E_FAIL) << cases[i];
        EXPECT_EQ(MissingMedia(), good ? 0u : 1u) << cases[i];
    }
    // The one waveform in the list comes from the good case; a refused file leaves nothing behind
    // in it.
    EXPECT_EQ(OpenCount(), 1u);
    EXPECT_TRUE(Opened()->IsDirty());
}

TEST_F(WaveContentFixture, BadSegmentsEndTheListAndDropTheFile) {
    const std::wstring cache = CacheFile("a.txt");  // 441 frames
    const std::wstring missing = TestPathW("missing.txt");
    // Each entry breaks one rule. The count 4,611,686,018,427,388,345 is 2^62 + 441; times four it
    // wraps to 1,764 in 64 bits, the true size of the file, so a plain product would let it pass.
    // The offset 9,223,372,036,854,775,807 plus a duration of 10 would overflow in the same way.
    const std::string cases[] = {
        WaveData(cache, "-1", "10", "441"),
        WaveData(cache, "0", "-10", "441"),
        WaveData(cache, "0", "10", "442"),                  // size not four times the count
        WaveData(cache, "0", "10", "4611686018427388345"),  // times four wraps to the size
        WaveData(cache, "9223372036854775807", "10", "441"),
        WaveData(missing, "0", "5", "441"),
        WaveData(TestPathW(), "0", "10", "0"),                                             // a folder is no cache file
        "<WaveData CacheFile=\"x\" Offset=\"0\" Duration=\"1\" WaveDataDuration=\"1\"/>",  // no DataType
    };
    for (const std::string& bad : cases) {
        kernel.m_project->loadStatus.bMissingMedia = 0;
        // A valid segment stands before the bad one, so the failure shows that good entries do not
        // rescue the file.
        const std::string list = "<WaveList>" + WaveData(cache, "0", "100", "441") + bad + "</WaveList>";
        // Any negative result counts as a failure here, since the cases need not share one error
        // code.
        EXPECT_LT(Open(LoadText(FileElement("", list))), 0) << bad;
        EXPECT_EQ(MissingMedia(), 1u) << bad;
    }
    EXPECT_EQ(OpenCount(), 0u);
    // The segment in this list is valid, so the index alone causes the refusal, and this time the
    // exact code is fixed.
    for (const char* index : {"8", "4294967295"}) {
        const std::string list = "<WaveList ChannelIndex=\"" + std::string(index) + "\">" +
                                 WaveData(cache, "0", "100", "441") + "</WaveList>";
        EXPECT_EQ(Open(LoadText(FileElement("", list))), E_UNEXPECTED) << index;
    }
    EXPECT_EQ(OpenCount(), 0u);
}

TEST_F(WaveContentFixture, SegmentsAreReadBackToBackAndEndWithTheirFile) {
    const std::wstring cache = CacheFile("a.txt");  // Ramp(441)
    const Samples ramp = Ramp(441);
    // The pieces follow one another with no gap: frames 400 to 409, five frames of silence, then
    // frames 0 to 2, 18 in all, as `TotalSample` says. The entry with duration 0 is passed over
    // before its missing file can matter; the same path with duration 5 fails in the test above.
    const std::string list = "<WaveList ChannelIndex=\"0\" ChannelType=\"4\">" + WaveData(cache, "400", "10", "441") +
                             WaveData(TestPathW("missing.txt"), "0", "0", "441") +  // skipped
                             WaveData(L"", "0", "5", "5", "0") + WaveData(cache, "0", "3", "441") + "</WaveList>";
    ASSERT_EQ(Open(LoadText(FileElement(Attr("TotalSample", "18"), list))), S_OK);
    const Samples read = ChannelOf(*Opened(), 0);
    Samples expected(ramp.begin() + 400, ramp.begin() + 410);
    expected.insert(expected.end(), 5, 0.0f);
    expected.insert(expected.end(), ramp.begin(), ramp.begin() + 3);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(Opened()->GetChannelList(0).GetChannelType(), 4u);

    // A segment ends where its file does, however long the project says it is: 41 frames of the file, and no
    // silence after them that a save would have to write out.
    for (const char* duration : {"100", "9223372036854775807"}) {
        SCOPED_TRACE(duration);
        const std::string past = "<WaveList>" + WaveData(cache, "400", duration, "441") + "</WaveList>";
        ASSERT_EQ(Open(LoadText(FileElement(Attr("TotalSample", "100"), past))), S_OK);
        EXPECT_EQ(ChannelOf(*Opened(), 0), Samples(ramp.begin() + 400, ramp.end()));
        EXPECT_EQ(Opened()->GetChannelList(0).GetTotal(), 41);
    }
}

TEST_F(WaveContentFixture, ABackslashInAStoredPathSeparatesOnlyWhereTheNameAsWrittenIsNoFile) {
    std::filesystem::create_directories(test::Narrow(TestPathW("old")));
    const std::wstring slashed = CacheFile("old/a.txt", 441);
    std::wstring written = slashed;
    // Only the last separator changes, giving a path that ends in `old\a.txt`. Where a backslash
    // is an ordinary character in names, no such file exists yet, so the reader has to fall back
    // to the slash.
    written.replace(written.rfind(L'/'), 1, L"\\");
    const std::string list = "<WaveList>" + WaveData(written, "0", "441", "441") + "</WaveList>";
    ASSERT_EQ(Open(LoadText(FileElement(Attr("TotalSample", "441"), list))), S_OK);
    EXPECT_EQ(ChannelOf(*Opened(), 0), Ramp(441));
    // A file of that very name is the one meant.
    CacheFile("old\\a.txt", 100);
    // Both files exist now and the lengths tell them apart. The path means the 100-frame file; had
    // `old/a.txt` been chosen, its size of 441 frames would contradict the 100 given here and the
    // open would fail.
    const std::string own = "<WaveList>" + WaveData(written, "0", "100", "100") + "</WaveList>";
    ASSERT_EQ(Open(LoadText(FileElement(Attr("TotalSample", "100"), own))), S_OK);
    EXPECT_EQ(ChannelOf(*Opened(), 0), Ramp(100));
}

TEST_F(WaveContentFixture, ReferSrcIsKeptOnlyForAnExistingFile) {
    const std::wstring cache = CacheFile("a.txt"), other = CacheFile("b.txt");
    const std::wstring media = CacheFile("media.wav");
    const std::string list = "<WaveList><WaveData" + Attr("CacheFile", Narrow(cache)) +
                             " Offset=\"0\" Duration=\"441\" WaveDataDuration=\"441\"" +
                             Attr("referSrc", Narrow(media)) + " referSrcChannelIndex=\"1\" DataType=\"1\"/>" +
                             "<WaveData" + Attr("CacheFile", Narrow(other)) +
                             " Offset=\"0\" Duration=\"441\" WaveDataDuration=\"441\"" +
                             Attr("referSrc", Narrow(TestPathW("gone.wav"))) + " DataType=\"1\"/></WaveList>";
    // `TotalSample` is 882 because the list joins two segments of 441 frames.
    ASSERT_EQ(Open(LoadText(FileElement(Attr("TotalSample", "882"), list))), S_OK);
    const auto segments = Opened()->GetChannelList(0).GetSegments();
    const TempSrcData first = segments[0].GetOwner()->GetSource(), second = segments[1].GetOwner()->GetSource();
    EXPECT_EQ(first.referSrc, media);
    EXPECT_EQ(first.channelIndex, 1);
    // The entry gives no range, so both ends stay at -1. A reference whose file is gone falls back
    // to an empty path and channel -1, while its segment is still read.
    EXPECT_EQ(first.rangeStart, -1);
    EXPECT_EQ(first.rangeEnd, -1);
    EXPECT_EQ(second.referSrc, L"");
    EXPECT_EQ(second.channelIndex, -1);
}

TEST_F(WaveContentFixture, ListsStopAtTheFirstIncompleteEntryAndKeepWhatCameBefore) {
    LoadText(R"(<VolumeList><VolumeKey cnsKeyTime="1" sampleKeyTime="2" volume="0.5"/><Other/>)"
             R"(<VolumeKey cnsKeyTime="3" sampleKeyTime="4"/><VolumeKey cnsKeyTime="5" sampleKeyTime="6" volume="1"/>)"
             R"(</VolumeList>)");
    // The list starts with a key frame to show that the parser appends. `Other` is skipped, the
    // key without `volume` ends the reading with E_FAIL, and the complete key behind it is not
    // reached.
    VolumeKeyFrames frames{{9, 9, 9.0f}};
    EXPECT_EQ(ParseVolumeList(in, in.SelectRootNode("Project").FirstChild(), frames), E_FAIL);
    EXPECT_THAT(frames, ElementsAre(CVolumeKeyFrame{9, 9, 9.0f}, CVolumeKeyFrame{1, 2, 0.5f}));

    std::string marks;
    // The times run 7, 7, 118, 117 and so on down to 1. Keeping all 120 in this order means that
    // the parser neither sorts them nor removes equal times.
    for (int i = 0; i < 120; ++i)
        marks += R"(<Bookmark cnsTime=")" + std::to_string(i < 2 ? 7 : 120 - i) +
                 R"(" cnsSample="0" index="1" rulerPosition="2" description="d"/>)";
    std::vector<WaveBookmark> bookmarks;
    EXPECT_EQ(ParseBookmarkList(in, LoadText("<BookmarkList>" + marks + "</BookmarkList>"), bookmarks), S_OK);
    ASSERT_EQ(bookmarks.size(), 120u);
    EXPECT_EQ(bookmarks[1].cnsTime, 7);
    EXPECT_EQ(bookmarks[2].cnsTime, 118);
}

TEST_F(WaveContentFixture, ExportedPathsAreTakenFromTheProjectFolder) {
    std::filesystem::create_directory(Narrow(TestPathW("Temp_1")));
    CacheFile("Temp_1/a.txt");
    CacheFile("song.wav");
    // With `ExportPrj` set, relative paths are completed with this folder. Both the source and the
    // cache file have to come out as full paths, as the rest of the program sees them.
    std::wcscpy(info.projectFolder, WithFinalSeparator(TestPathW()).c_str());
    info.ExportPrj = true;
    const std::string list = "<WaveList>" + WaveData(L"Temp_1/a.txt", "0", "441", "441") + "</WaveList>";
    ASSERT_EQ(Open(LoadText(FileElement(Attr("Src", "song.wav") + Attr("CheckSrcPath", "1"), list))), S_OK);
    EXPECT_EQ(Opened()->GetFilePath(), TestPathW("song.wav"));
    EXPECT_EQ(Opened()->GetChannelList(0).GetSegments()[0].GetCachePath(), TestPathW("Temp_1/a.txt"));
}

TEST_F(WaveContentFixture, BurnListHoldsItsWaveformsAndIsReplacedWhole) {
    // The empty node would be no place to write to, so S_OK also shows that the missing list is
    // noticed first.
    EXPECT_EQ(WriteBurnContent(context, in, XmlNode()), S_OK);  // no burn list: nothing to write

    kernel.m_project->m_pBurnList = std::make_unique<BurnListInfo>();
    kernel.m_project->m_pBurnList->AudioHasGap = true;
    kernel.m_project->m_pBurnList->AudioGapTime = 2000;
    WaveFormRef wave = MakeWaveForm({Ramp(441)}, 44'100);
    kernel.m_project->m_pBurnList->files.push_back(wave);
    CXmlDocument out;
    XmlNode root = out.CreateElement("Project");
    ASSERT_EQ(out.AppendToDocument(root), S_OK);
    ASSERT_EQ(WriteBurnContent(context, out, root), S_OK);
    path = TestPathW("burn.xml");
    ASSERT_EQ(out.Save(path), S_OK);
    EXPECT_THAT(FileText(), ::testing::Not(::testing::HasSubstr("BookmarkList")));

    ASSERT_EQ(in.Load(path), S_OK);
    XmlNode burn = in.SelectSingleNode(in.SelectRootNode("Project"), "BurnContent");
    // `AddRef` returns the new count and serves only to read it; the `Release` after it restores
    // the balance. Three before the parse and two after it mean that exactly the list's reference
    // went away.
    EXPECT_EQ(wave->AddRef(), 3);  // the test's, the list's and this one
    wave->Release();
    // The unknown child counts as a failure and the reading goes on.
    XmlNode unknown = in.CreateElement("Unknown");
    ASSERT_EQ(burn.AppendChild(unknown), S_OK);
    EXPECT_EQ(ParseBurnContent(context, in, burn), E_FAIL);
    EXPECT_EQ(wave->AddRef(), 2);  // the old list let go of it
    wave->Release();
    // Bound only after the parse, so that it refers to the list now in place and not to the one
    // that was replaced.
    const BurnListInfo& read = *kernel.m_project->m_pBurnList;
    EXPECT_FALSE(read.AudioNormalize);
    EXPECT_TRUE(read.AudioHasGap);
    EXPECT_EQ(read.AudioGapTime, 2000u);
    ASSERT_EQ(read.files.size(), 1u);
    EXPECT_EQ(ChannelOf(*read.files[0], 0), Ramp(441));
}

TEST_F(WaveContentFixture, MiscContentCarriesTheAlignCounter) {
    kernel.m_repair->m_nAlignCounter = 12;
    CXmlDocument out;
    XmlNode root = out.CreateElement("Project");
    ASSERT_EQ(out.AppendToDocument(root), S_OK);
    ASSERT_EQ(WriteMiscContent(context, out, root), S_OK);
    // Set to zero between writing and reading, so the 12 found later can only come from the file.
    kernel.m_repair->m_nAlignCounter = 0;
    path = TestPathW("misc.xml");
    ASSERT_EQ(out.Save(path), S_OK);
    ASSERT_EQ(in.Load(path), S_OK);
    int effectContents = 0;
    // Counts its calls and reports success. The stub that wrote the content left no
    // `EffectContent` in it, so the first parse must not call this at all.
    context.parseEffectContent = [&](CXmlDocument&, XmlNode) { return ++effectContents, S_OK; };
    EXPECT_EQ(ParseMiscContent(context, in, in.SelectSingleNode(in.SelectRootNode("Project"), "MiscContent")), S_OK);
    EXPECT_EQ(kernel.m_repair->m_nAlignCounter, 12u);
    EXPECT_EQ(effectContents, 0);
    // `TLXAlignInfo` has no attributes here. The parse reports the failure and leaves the counter
    // at 0 instead of the earlier 12, while the `EffectContent` before it has been handed on once.
    EXPECT_EQ(ParseMiscContent(context, in, LoadText("<MiscContent><EffectContent/><TLXAlignInfo/></MiscContent>")),
              E_FAIL);
    EXPECT_EQ(kernel.m_repair->m_nAlignCounter, 0u);
    EXPECT_EQ(effectContents, 1);
}

TEST_F(WaveContentFixture, EffectListsThatNobodyWritesOrReadsFailTheFile) {
    WaveFormRef wave = MakeWaveForm({Ramp(441)}, 44'100);
    CXmlDocument out;
    XmlNode root = out.CreateElement("Project");
    ASSERT_EQ(out.AppendToDocument(root), S_OK);
    context.writeEffectList = nullptr;
    EXPECT_EQ(WriteFile(context, out, root, *wave, true), E_NOTIMPL);
    context.writeEffectContent = nullptr;
    EXPECT_EQ(WriteMiscContent(context, out, root), E_NOTIMPL);
    // An effect list as the last child decides, as any other list does.
    EXPECT_EQ(Open(LoadText(FileElement("", "<EffectList/>"))), E_NOTIMPL);
    EXPECT_EQ(OpenCount(), 0u);
}

TEST_F(WaveContentFixture, ExportNamesPackFilesAndCopiedSources) {
    const Samples mono = Ramp(44'100);
    WaveFormRef wave = MakeWaveForm({mono}, 44'100);
    ASSERT_TRUE(wave->CutWaveData(10'000, 19'999, {}, kAllChannels));
    const std::wstring source = CacheFile("song.wav");
    wave->SetFilePath(source);
    const std::wstring cachePath = wave->GetChannelList(0).GetSegments()[0].GetCachePath();

    const std::wstring destination = test::MakeTestFolder("out");
    CExportFileCollector collector;
    collector.SetDestFolder(destination);
    // The folder name is appended directly, so `destination` has to end in a separator already.
    collector.SetPackFolder(destination + L"Temp_7");
    ASSERT_TRUE(collector.AddSourceFile(source));
    ASSERT_TRUE(collector.SetPackTarget(cachePath, destination + L"Temp_7/pack.txt"));
    CTempFileMapHandler tempMap;
    // Both ends of a range are included: 10,000 and 24,100 frames, 34,100 together. The ranges
    // match the two segments left by the cut, and only they go into the pack file.
    ASSERT_EQ(tempMap.AddIndexRange(cachePath, 0, 9'999), S_OK);
    ASSERT_EQ(tempMap.AddIndexRange(cachePath, 20'000, 44'099), S_OK);
    TempSrcData from;
    from.referSrc = source;
    from.channelIndex = 0;
    ASSERT_EQ(tempMap.AddTemp2SrcData(cachePath, from), S_OK);
    info.ExportPrj = true;
    context.collector = &collector;
    context.tempMap = &tempMap;
    XmlNode file = WriteAndLoad(*wave);

    // The getters read the attributes selected last, so this has to come before them, and the loop
    // below selects again for each segment.
    ASSERT_EQ(in.SelectAttributes(file), S_OK);
    std::wstring src;
    bool check = false;
    in.GetAttributeString("Src", src);
    in.GetAttributeBool("CheckSrcPath", check);
    EXPECT_EQ(src, L"song.wav");
    EXPECT_TRUE(check);
    std::vector<std::tuple<std::wstring, int64_t, int64_t, int64_t, std::wstring>> written;
    // The first child of `File` is the `WaveList`, and its children are the segments.
    for (XmlNode data = file.FirstChild().FirstChild(); data; data = data.NextSibling()) {
        ASSERT_EQ(in.SelectAttributes(data), S_OK);
        // The names refer to the new element of the vector, so the getters fill the row in place.
        auto& [cacheFile, offset, duration, fileSamples, referSrc] = written.emplace_back();
        in.GetAttributeString("CacheFile", cacheFile);
        in.GetAttributeInt64("Offset", offset);
        in.GetAttributeInt64("Duration", duration);
        in.GetAttributeInt64("WaveDataDuration", fileSamples);
        in.GetAttributeString("referSrc", referSrc);
    }
    using Row = std::tuple<std::wstring, int64_t, int64_t, int64_t, std::wstring>;
    // In the pack file the ranges lie back to back, so the second segment's offset moves from
    // 20,000 to 10,000, and the file length becomes 34,100. The paths are relative to the
    // destination folder, the form that a later open completes with the project folder.
    EXPECT_THAT(written, ElementsAre(Row{L"Temp_7/pack.txt", 0, 10'000, 34'100, L"song.wav"},
                                     Row{L"Temp_7/pack.txt", 10'000, 24'100, 34'100, L"song.wav"}));
}

}  // namespace
}  // namespace brevasco
