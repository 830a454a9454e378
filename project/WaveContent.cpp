/*
 * Turns waveforms into XML elements and back for a project's edit and burn sections, and carries
 * the misc section's settings. The writers build an element, OR the results of its parts together
 * and append it to its parent; the readers select an element's attributes, fetch them by name,
 * release them and then walk the children. One context passes through the calls and remembers file
 * sizes, media probes and opened cache files, so that segments naming the same cache file share
 * one data object. ParseFile reads the attributes before the lists, so the waveform has its format
 * by the time its channels are filled. The same element form serves both sections, except that the
 * burn section leaves out bookmarks.
 */
#include "project/WaveContent.h"

#include <algorithm>
#include <cwchar>
#include <limits>
#include <mutex>

#include "core/AudioFormat.h"
#include "core/FileUtil.h"
#include "core/storage/PeakFile.h"
#include "core/storage/TempFileMapHandler.h"
#include "core/storage/VirtualWavList.h"
#include "core/storage/WavData.h"
#include "editing/repair/RepairState.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/cache/CacheState.h"
#include "kernel/media/SingleFileTranscoderWrapper.h"
#include "model/waveform/WaveForm.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "project/ExportFileCollector.h"
#include "project/ProjectState.h"

namespace brevasco {

namespace {

/// Keeps the first failure's bits with those of every other result, as the writers report.
struct Results {
    // The top bit marks a failure, so OR keeps it, but two different failures can blend into a
    // third code: E_FAIL with E_UNEXPECTED, 0x80004005 | 0x8000FFFF, gives 0x8000FFFF. Test the
    // value with FAILED and do not compare it with a given code.
    HRESULT value = S_OK;
    void operator|=(HRESULT hr) { value |= hr; }
};

/// The attributes of one element for the getters, released on every way out.
class SelectedAttributes {
public:
    // The getters take a name and no element: they read what was selected on the document. Callers
    // therefore end this object's scope before they select another element, and a return or break
    // out of the scope releases the selection too.
    SelectedAttributes(CXmlDocument& document, XmlNode node) : m_document(document) { document.SelectAttributes(node); }
    ~SelectedAttributes() { m_document.ReleaseAttributes(); }

private:
    CXmlDocument& m_document;
};

// The view borrows the buffer and must not outlive it. The capacity bounds the scan, so an array
// without a terminator yields its full length.
std::wstring_view Text(const wchar_t* buffer, size_t capacity) {
    return {buffer, wcsnlen(buffer, capacity)};
}

// The product is to be used just when this returns true; on overflow it holds the wrapped value.
bool Multiply(int64_t a, int64_t b, int64_t& product) {
    return !__builtin_mul_overflow(a, b, &product);
}

/// True unless the format would index past the channel lists, has a rate that no media has, or gives times that
/// overflow.
bool IsUsableFormat(uint32_t channels, uint32_t sampleRate, int64_t totalSample, int64_t originalTotalSample) {
    // The product itself is dropped; what counts is that it fits. ParseSrcAttributes later
    // multiplies the same total by kTimePerSecond without another check and relies on this one.
    int64_t product = 0;
    return channels >= 1 && channels <= kMaxChannels && IsMediaRate(sampleRate) && totalSample >= 0 &&
           originalTotalSample >= 0 && Multiply(totalSample, kTimePerSecond, product);
}

}  // namespace

int64_t WaveContentContext::FileSize(const std::wstring& path) {
    // Returns -1 for an empty path and for what is not a regular file, and 0 for an empty file.
    // The answer is kept for the life of the context, a missing file's -1 included, so a file made
    // or grown after the first question is not noticed.
    if (path.empty())
        return -1;
    const auto [entry, isNew] = fileSizes.try_emplace(path, -1);
    if (isNew && IsRegularFile(path))
        entry->second = static_cast<int64_t>(GetFileSize64(path));
    return entry->second;
}

void WaveContentContext::ListCacheFile(const std::wstring& path) {
    // The size is found before the lock is taken, so other users of the cache list do not wait for
    // the disk. Missing and empty files are not listed.
    const int64_t size = FileSize(path);
    if (size <= 0)
        return;
    const std::lock_guard guard(kernel.m_cache->lock);
    kernel.m_cache->m_CacheFileList.AddFileRecord(CacheFileRecord{path, size}, false);
    if (projectFiles)
        projectFiles->AddFileRecord(CacheFileRecord{path, size}, true);
}

const MediaFileInfo* WaveContentContext::ProbeMedia(const std::wstring& path) {
    // A failed probe is remembered as an empty entry, as is a missing transcoder, so a file shared
    // by several waveforms is opened at most once per context. The pointer returned leads into the
    // map and must not be kept beyond the context.
    const auto [entry, isNew] = mediaProbes.try_emplace(path);
    if (isNew) {
        MediaFileInfo probe;
        CSingleFileTranscoderWrapper* transcoder = kernel.Transcoder();
        if (transcoder && SUCCEEDED(transcoder->GetMediaInfo(path, &probe)))
            entry->second = probe;
    }
    return entry->second ? &*entry->second : nullptr;
}

// ---- Writing ----

namespace {

/// An envelope as a list element of key elements, each with its two times and its value.
template <typename Frames, typename Value>
HRESULT WriteFrameList(CXmlDocument& document, XmlNode parent, const Frames& frames, const char* listName,
                       const char* keyName, const char* valueName, Value value) {
    // The list element is appended even when there are no frames, so an empty envelope is written
    // as an empty list. The callable picks the value member, which has a different name in each
    // frame type.
    XmlNode list = document.CreateElement(listName);
    if (!list)
        return E_UNEXPECTED;
    Results result;
    for (const auto& frame : frames) {
        XmlNode key = document.CreateElement(keyName);
        result |= key.SetAttribute("cnsKeyTime", frame.cnsKeyTime);
        result |= key.SetAttribute("sampleKeyTime", frame.sampleKeyTime);
        result |= key.SetAttribute(valueName, value(frame));
        result |= list.AppendChild(key);
    }
    result |= parent.AppendChild(list);
    return result.value;
}

}  // namespace

HRESULT WriteVolumeList(CXmlDocument& document, XmlNode parent, const VolumeKeyFrames& frames) {
    return WriteFrameList(document, parent, frames, "VolumeList", "VolumeKey", "volume",
                          [](const CVolumeKeyFrame& frame) { return frame.volume; });
}

HRESULT WriteBalanceList(CXmlDocument& document, XmlNode parent, const BalanceFrames& frames) {
    return WriteFrameList(document, parent, frames, "BalanceList", "BalanceKey", "balance",
                          [](const CBalanceFrame& frame) { return frame.balance; });
}

HRESULT WriteBookmarkList(CXmlDocument& document, XmlNode parent, const std::vector<WaveBookmark>& bookmarks) {
    // Bookmarks keep the order of the vector, which ParseBookmarkList restores by appending in
    // document order. The five attributes written here are the five it requires.
    XmlNode list = document.CreateElement("BookmarkList");
    if (!list)
        return E_UNEXPECTED;
    Results result;
    for (const WaveBookmark& bookmark : bookmarks) {
        XmlNode element = document.CreateElement("Bookmark");
        result |= element.SetAttribute("cnsTime", bookmark.cnsTime);
        result |= element.SetAttribute("cnsSample", bookmark.cnsSample);
        result |= element.SetAttribute("index", bookmark.index);
        result |= element.SetAttribute("rulerPosition", bookmark.rulerPosition);
        result |= element.SetAttribute("description", Text(bookmark.description, MAX_PATH));
        result |= list.AppendChild(element);
    }
    result |= parent.AppendChild(list);
    return result.value;
}

HRESULT WriteWaveList(WaveContentContext& context, CXmlDocument& document, XmlNode parent, const CWaveForm& wave) {
    // Writes one WaveList per channel with its segments in order. A segment's place on the channel
    // is not stored: ParseWaveList adds up the durations before it, so the order of the elements
    // carries meaning.
    Results result;
    const bool exporting = context.info.ExportPrj;
    // The exported form takes its names and offsets from the export's collector and range map, so
    // without both nothing can be written.
    if (exporting && (!context.collector || !context.tempMap))
        return E_UNEXPECTED;
    // IsUsableFormat refuses more than kMaxChannels on reading, so no list is written past that
    // bound.
    const int32_t channels = std::min<int32_t>(wave.GetChannelCount(), kMaxChannels);
    for (int32_t channel = 0; channel < channels; ++channel) {
        XmlNode list = document.CreateElement("WaveList");
        if (!list)
            return E_UNEXPECTED;
        const CVirtualWavList& segments = wave.GetChannelList(static_cast<size_t>(channel));
        for (const CVirtualWavData& segment : segments.GetSegments()) {
            // An empty segment adds nothing to the channel's length and would give an inclusive
            // range whose last index lies before its first.
            if (segment.GetLength() <= 0)
                continue;
            const std::wstring cachePath = segment.GetCachePath();
            const bool fileBacked = !segment.IsSilence();
            // A segment need not have an owner, as with the silence that ParseWaveList makes; the
            // source then keeps its default values.
            TempSrcData source;
            if (const auto& owner = segment.GetOwner())
                source = owner->GetSource();
            XmlNode data = document.CreateElement("WaveData");
            // The file that the project names: in the exported form, the pack file that stands for the cache file.
            std::wstring named = cachePath;
            if (!exporting) {
                const int64_t size = fileBacked ? context.FileSize(cachePath) : -1;
                // Cache files hold four bytes a sample, so 4000 bytes give 1000 samples.
                // ParseWaveList multiplies by 4 again and refuses a file whose size differs.
                // Silence has no file and states its own length; a missing file states 0.
                const int64_t fileSamples = !fileBacked ? segment.GetLength() : size > 0 ? size / 4 : 0;
                result |= data.SetAttribute("CacheFile", cachePath);
                result |= data.SetAttribute("Offset", segment.GetOffset());
                result |= data.SetAttribute("Duration", segment.GetLength());
                result |= data.SetAttribute("WaveDataDuration", fileSamples);
                result |= data.SetAttribute("referSrc", source.referSrc);
                result |= data.SetAttribute("referSrcChannelIndex", static_cast<int64_t>(source.channelIndex));
            } else {
                std::wstring packPath;
                if (!context.collector->GetPackTarget(cachePath, packPath))
                    packPath = cachePath;
                named = packPath;
                std::wstring packFolder = context.collector->GetPackFolder();
                if (!packFolder.empty() && IsSeparator(packFolder.back()))
                    packFolder.pop_back();
                const std::wstring cacheFile = FileNameOf(packFolder) + L"/" + FileNameOf(packPath);
                // The map takes an inclusive range and rewrites it for the pack file. A segment at
                // offset 1000 with length 200 passes 1000 and 1199; the new first index becomes
                // the Offset, while the Duration stays 200.
                int64_t first = segment.GetOffset();
                int64_t last = segment.GetOffset() + segment.GetLength() - 1;
                context.tempMap->CalcNewIndexMap(cachePath, first, last);
                result |= data.SetAttribute("CacheFile", cacheFile);
                result |= data.SetAttribute("Offset", first);
                result |= data.SetAttribute("Duration", segment.GetLength());
                result |= data.SetAttribute("WaveDataDuration", context.tempMap->CalcSpecDataDuration(cachePath));
                CTempFileMapHandler::Temp2SrcMap::const_iterator found;
                // When the source is not known the two attributes are left out, and ParseWaveList
                // then sets no source for the cache file. Just the file name is stored, since the
                // reader puts the project folder before it.
                if (context.tempMap->FindTemp2SrcData(cachePath, found)) {
                    result |= data.SetAttribute("referSrc", FileNameOf(found->second.referSrc));
                    result |=
                        data.SetAttribute("referSrcChannelIndex", static_cast<int64_t>(found->second.channelIndex));
                }
            }
            // This value picks the reader's branch: 0 makes silence from the numbers alone, and
            // anything else opens the cache file.
            result |= data.SetAttribute("DataType", static_cast<int32_t>(fileBacked ? 1 : 0));
            result |= list.AppendChild(data);
            // In the exported form this records the pack file instead of the cache file, since
            // that is what the saved project depends on. In the plain form the size comes from the
            // answer remembered above.
            if (fileBacked && context.projectFiles) {
                const int64_t size = context.FileSize(named);
                if (size > 0)
                    context.projectFiles->AddFileRecord(CacheFileRecord{named, size}, true);
            }
        }
        // The reader places a channel by this index and not by the position of its element among
        // the others.
        result |= list.SetAttribute("ChannelIndex", channel);
        result |= list.SetAttribute("ChannelType", static_cast<int32_t>(segments.GetChannelType()));
        result |= parent.AppendChild(list);
    }
    return result.value;
}

// Gives the path to store and whether loading may insist on it. ParseSrcAttributes rejects a file
// whose flag is set and whose source is gone, so the flag must be false for a source that is
// already absent now.
void MakeSrcValue(WaveContentContext& context, const CWaveForm& wave, std::wstring& src, bool& checkSrcPath) {
    const std::wstring path = wave.GetFilePath();
    if (!context.info.ExportPrj) {
        src = path;
        // A project whose media was missing when it was saved still loads from its cache files,
        // because the flag then says not to look for the source.
        checkSrcPath = IsRegularFile(path);
        return;
    }
    std::wstring target;
    // A copied source is stored as a bare name, which the reader joins to the project folder.
    // Without a copy the name is kept for information and the flag stops the reader from demanding
    // the file.
    if (context.collector && context.collector->GetSourceTarget(path, target)) {
        src = FileNameOf(target);
        checkSrcPath = true;
    } else {
        src = FileNameOf(path);
        checkSrcPath = false;
    }
}

HRESULT WriteTagAndMediaAttributes(XmlNode element, const WaveFormTagInfo& tags, const WaveFormMediaInfo& media) {
    constexpr size_t kTag = WaveFormTagInfo::kLength;
    Results result;
    // The tags are fixed arrays of kLength characters; each is cut at its terminator or at the end
    // of the array.
    result |= element.SetAttribute("title", Text(tags.title, kTag));
    result |= element.SetAttribute("artist", Text(tags.artist, kTag));
    result |= element.SetAttribute("album", Text(tags.album, kTag));
    result |= element.SetAttribute("genre", Text(tags.genre, kTag));
    result |= element.SetAttribute("writer", Text(tags.writer, kTag));
    result |= element.SetAttribute("composer", Text(tags.composer, kTag));
    result |= element.SetAttribute("arranger", Text(tags.arranger, kTag));
    result |= element.SetAttribute("AudioDuration", media.llAudioDuration);
    result |= element.SetAttribute("AudioBitRate", media.nAudioBitRate);
    // Replaces the waveform's value in its place: the file holds the media's subtype once.
    result |= element.SetAttribute("AudioSubType", media.nAudioSubType);
    result |= element.SetAttribute("SpatialAudio", static_cast<int32_t>(media.bSpatialAudio ? 1 : 0));
    result |= element.SetAttribute("VideoSubType", media.nVideoSubType);
    result |= element.SetAttribute("VideoWidth", media.nVideoWidth);
    result |= element.SetAttribute("VideoHeight", media.nVideoHeight);
    result |= element.SetAttribute("VideoBitRate", media.nVideoBitRate);
    result |= element.SetAttribute("VideoFrameRate", media.fVideoFrameRate);
    result |= element.SetAttribute("VideoRotation", media.nVideoRotation);
    result |= element.SetAttribute("Video360", static_cast<int32_t>(media.bVideo360 ? 1 : 0));
    result |= element.SetAttribute("VideoAspectRatioX", media.nVideoAspectRatioX);
    result |= element.SetAttribute("VideoAspectRatioY", media.nVideoAspectRatioY);
    result |= element.SetAttribute("videoTrimIn", media.llVideoTrimIn);
    result |= element.SetAttribute("videoTrimOut", media.llVideoTrimOut);
    result |= element.SetAttribute("FileFormatType", media.nFileFormatType);
    return result.value;
}

HRESULT WriteSrcAttributes(XmlNode element, CWaveForm& wave, const std::wstring& src, bool checkSrcPath) {
    // Both structures are dereferenced at once, so the waveform must have its tag and media
    // information.
    const WaveFormTagInfo& tags = *wave.GetTagInfo();
    const WaveFormMediaInfo& media = *wave.GetMediaInfo();
    Results result;
    // The plain attributes come before the call to WriteTagAndMediaAttributes because that call
    // sets AudioSubType again, and the later value is the one that stays.
    result |= element.SetAttribute("Src", src);
    result |= element.SetAttribute("TotalSample", wave.GetTotalSample());
    result |= element.SetAttribute("BPS", static_cast<int32_t>(wave.GetBPS()));
    result |= element.SetAttribute("Channel", static_cast<int32_t>(wave.GetChannelCount()));
    result |= element.SetAttribute("SampleRate", static_cast<int32_t>(wave.GetSampleRate()));
    result |= element.SetAttribute("OriginalTotalSample", wave.GetOriginalTotalSample());
    result |= element.SetAttribute("OriginalBPS", static_cast<int32_t>(wave.GetOriginalBPS()));
    // The format of the source media is kept beside the current one. On loading, the original rate
    // also serves to work out the original length when that is stored as 0.
    result |= element.SetAttribute("OriginalChannel", static_cast<int32_t>(wave.GetOriginalChannel()));
    result |= element.SetAttribute("OriginalSampleRate", static_cast<int32_t>(wave.GetOriginalSampleRate()));
    result |= element.SetAttribute("OriginalChannelMask", static_cast<int32_t>(wave.GetOriginalChannelMask()));
    result |= element.SetAttribute("ChannelMask", static_cast<int32_t>(wave.GetChannelMask()));
    result |= element.SetAttribute("AudioSubType", static_cast<int32_t>(wave.GetAudioSubType()));
    result |= element.SetAttribute("Dirty", static_cast<int16_t>(wave.IsDirty() ? 1 : 0));
    result |= element.SetAttribute("CheckSrcPath", static_cast<int32_t>(checkSrcPath ? 1 : 0));
    result |= WriteTagAndMediaAttributes(element, tags, media);
    return result.value;
}

HRESULT WriteFile(WaveContentContext& context, CXmlDocument& document, XmlNode section, CWaveForm& wave,
                  bool bookmarks) {
    XmlNode file = document.CreateElement("File");
    if (!file)
        return E_UNEXPECTED;
    Results result;
    // A failing part does not stop the rest from being written. The joined result still fails, and
    // SaveProject then leaves the file on disk untouched.
    result |= WriteWaveList(context, document, file, wave);
    result |= WriteVolumeList(document, file, wave.GetEnvelopes().volume.Copy());
    result |= WriteBalanceList(document, file, wave.GetEnvelopes().balance.Copy());
    // A missing hook counts as a failure, so a save cannot succeed while silently dropping the
    // waveform's effects.
    result |= context.writeEffectList ? context.writeEffectList(document, file, wave) : E_NOTIMPL;
    if (bookmarks)
        result |= WriteBookmarkList(document, file, *wave.GetBookmarkList());
    std::wstring src;
    bool checkSrcPath = false;
    // The source value depends on the export form and on what is on disk now, so it is worked out
    // for each File and handed on with its flag.
    MakeSrcValue(context, wave, src, checkSrcPath);
    result |= WriteSrcAttributes(file, wave, src, checkSrcPath);
    result |= section.AppendChild(file);
    return result.value;
}

HRESULT WriteEditContent(WaveContentContext& context, CXmlDocument& document, XmlNode root) {
    // The section is written even when no waveform is open, and then has no children.
    XmlNode section = document.CreateElement("EditContent");
    if (!section || !root)
        return E_UNEXPECTED;
    // Every File counts: a file that lacks one is not a saved project.
    Results result;
    for (const WaveFormRef& wave : context.kernel.m_waves->m_OpenWaveForms)
        if (wave)
            result |= WriteFile(context, document, section, *wave, true);
    result |= root.AppendChild(section);
    return result.value;
}

HRESULT WriteBurnContent(WaveContentContext& context, CXmlDocument& document, XmlNode root) {
    // Having no disc is a normal state: nothing is written and the result is a success, so the
    // project has no BurnContent element at all.
    const BurnListInfo* burn = context.kernel.m_project->m_pBurnList.get();
    if (!burn)
        return S_OK;
    XmlNode section = document.CreateElement("BurnContent");
    XmlNode config = document.CreateElement("AudioCDConfig");
    if (!section || !config || !root)
        return E_UNEXPECTED;
    Results result;
    // ParseAudioCDConfig needs these three attributes together; it rejects the element if one
    // cannot be read.
    result |= config.SetAttribute("AudioNormalize", static_cast<int32_t>(burn->AudioNormalize ? 1 : 0));
    result |= config.SetAttribute("AudioHasGap", static_cast<int32_t>(burn->AudioHasGap ? 1 : 0));
    result |= config.SetAttribute("AudioGapTime", static_cast<int32_t>(burn->AudioGapTime));
    result |= section.AppendChild(config);
    // The order of the File elements is the disc order, since ParseBurnFile appends each one to
    // the end of the list. Bookmarks are left out here and not looked for on reading.
    for (const WaveFormRef& wave : burn->files)
        if (wave)
            result |= WriteFile(context, document, section, *wave, false);
    result |= root.AppendChild(section);
    return result.value;
}

HRESULT WriteTLXAlignInfo(WaveContentContext& context, CXmlDocument& document, XmlNode misc) {
    XmlNode info = document.CreateElement("TLXAlignInfo");
    if (!info || !misc)
        return E_UNEXPECTED;
    Results result;
    // Stores the counter that ParseTLXAlignInfo puts back when the project is loaded.
    result |= info.SetAttribute("TLXAlignNum", static_cast<int32_t>(context.kernel.m_repair->m_nAlignCounter));
    result |= misc.AppendChild(info);
    return result.value;
}

HRESULT WriteMiscContent(WaveContentContext& context, CXmlDocument& document, XmlNode root) {
    XmlNode misc = document.CreateElement("MiscContent");
    if (!misc || !root)
        return E_UNEXPECTED;
    Results result;
    // As with the effect list of a File, an unset hook makes the save fail instead of leaving the
    // part out.
    result |= context.writeEffectContent ? context.writeEffectContent(document, misc) : E_NOTIMPL;
    result |= WriteTLXAlignInfo(context, document, misc);
    result |= root.AppendChild(misc);
    return result.value;
}

// ---- Reading ----

HRESULT ParseSrcAttributes(WaveContentContext& context, CXmlDocument& document, CWaveForm& wave, bool skipSrcCheck) {
    // The caller must have selected the File element's attributes, as ParseFile does. The waveform
    // is first touched at SetFilePath, so a missing attribute or an unusable format is found while
    // it is still unchanged.
    const ProjectFileInfo& info = context.info;
    std::wstring src;
    bool checkSrcPath = false;
    // Src is needed, though the file it names may be absent. CheckSrcPath is optional and stays
    // false when it cannot be read.
    if (const HRESULT hr = document.GetAttributeString("Src", src); FAILED(hr))
        return hr;
    document.GetAttributeBool("CheckSrcPath", checkSrcPath);
    std::wstring srcPath = StoredPath(src);
    // The exported form stores a bare name for a copied source, so the project folder is put
    // before it. A name whose flag is false has no copy there and is taken as it stands.
    if (info.ExportPrj && checkSrcPath)
        srcPath = StoredPath(JoinPath(Text(info.projectFolder, MAX_PATH), src));
    const bool srcExists = IsRegularFile(srcPath);
    // The load is refused just when the project vouched for the source, the caller did not waive
    // the test and the file is gone.
    if (checkSrcPath && !skipSrcCheck && !srcExists)
        return E_FAIL;

    WaveFormFormat format;
    uint32_t bps = 0;
    uint32_t channels = 0;
    int64_t originalTotal = 0;
    int64_t total = 0;
    const auto required = [&](HRESULT hr) { return FAILED(hr); };
    // The chain stops at the first attribute that cannot be read, and the reason is reduced to
    // E_FAIL. Nothing has been given to the waveform yet.
    if (required(document.GetAttributeUInt("AudioSubType", format.audioSubType)) ||
        required(document.GetAttributeUInt("BPS", bps)) || required(document.GetAttributeUInt("Channel", channels)) ||
        required(document.GetAttributeUInt("SampleRate", format.sampleRate)) ||
        required(document.GetAttributeUInt("OriginalBPS", format.originalBitsPerSample)) ||
        required(document.GetAttributeUInt("OriginalChannel", format.originalChannels)) ||
        required(document.GetAttributeUInt("OriginalSampleRate", format.originalSampleRate)) ||
        required(document.GetAttributeUInt("OriginalChannelMask", format.originalChannelMask)))
        return E_FAIL;
    document.GetAttributeInt64("OriginalTotalSample", originalTotal);
    // A project without a current mask takes that of the source media.
    if (FAILED(document.GetAttributeUInt("ChannelMask", format.channelMask)))
        format.channelMask = format.originalChannelMask;
    if (FAILED(document.GetAttributeInt64("TotalSample", total)))
        return E_FAIL;
    bool dirty = false;
    document.GetAttributeBool("Dirty", dirty);

    WaveFormTagInfo tags;
    const std::pair<const char*, wchar_t*> tagFields[] = {
        {"title", tags.title},   {"artist", tags.artist},     {"album", tags.album},       {"genre", tags.genre},
        {"writer", tags.writer}, {"composer", tags.composer}, {"arranger", tags.arranger},
    };
    // The results are ignored on purpose of form: a tag that is absent is no reason to reject the
    // waveform. The capacity passed is that of each array.
    for (const auto& [name, buffer] : tagFields)
        document.GetAttribute(name, buffer, WaveFormTagInfo::kLength);

    WaveFormMediaInfo media;
    uint32_t value = 0;
    int64_t wide = 0;
    document.GetAttributeInt64("AudioDuration", media.llAudioDuration);
    document.GetAttributeInt64("videoTrimIn", media.llVideoTrimIn);
    document.GetAttributeInt64("videoTrimOut", media.llVideoTrimOut);
    // Read in 64 bits and cut to the low 32, so both spellings of the same bits are taken: -1 and
    // 4294967295 each end up as -1.
    if (SUCCEEDED(document.GetAttributeInt64("AudioBitRate", wide)))
        media.nAudioBitRate = static_cast<int32_t>(static_cast<uint32_t>(wide));
    // The file holds one AudioSubType for the waveform and its media, so the value already read
    // serves both.
    media.nAudioSubType = static_cast<int32_t>(format.audioSubType);
    // A field whose attribute is missing keeps its default, because it is assigned just after a
    // successful read.
    const auto readU32 = [&](const char* name, int32_t& field) {
        value = 0;
        if (SUCCEEDED(document.GetAttributeUInt(name, value)))
            field = static_cast<int32_t>(value);
    };
    readU32("VideoSubType", media.nVideoSubType);
    readU32("VideoWidth", media.nVideoWidth);
    readU32("VideoHeight", media.nVideoHeight);
    if (SUCCEEDED(document.GetAttributeInt64("VideoBitRate", wide)))
        media.nVideoBitRate = static_cast<int32_t>(static_cast<uint32_t>(wide));
    document.GetAttributeFloat("VideoFrameRate", media.fVideoFrameRate);
    readU32("VideoRotation", media.nVideoRotation);
    // For older projects these four values are taken from the media file itself while it can be
    // found. If the file is gone the attributes are tried instead; if the probe fails the defaults
    // stay.
    if (info.Version < 8.0f && srcExists) {
        if (const MediaFileInfo* probe = context.ProbeMedia(srcPath)) {
            media.bSpatialAudio = probe->bSpatailAudio == 1;
            media.bVideo360 = probe->bVideo360 != 0;
            media.nVideoAspectRatioX = static_cast<int32_t>(probe->dwAspectRatioX);
            media.nVideoAspectRatioY = static_cast<int32_t>(probe->dwAspectRatioY);
        }
    } else {
        document.GetAttributeBool("SpatialAudio", media.bSpatialAudio);
        document.GetAttributeBool("Video360", media.bVideo360);
        readU32("VideoAspectRatioX", media.nVideoAspectRatioX);
        readU32("VideoAspectRatioY", media.nVideoAspectRatioY);
    }
    readU32("FileFormatType", media.nFileFormatType);

    // A stored 0 is replaced by rate times duration: 44100 and a duration of two times
    // kTimePerSecond give 88200 samples. A negative duration gives a negative count, which the
    // format test below refuses.
    if (originalTotal == 0) {
        int64_t product = 0;
        if (!Multiply(static_cast<int64_t>(format.originalSampleRate), media.llAudioDuration, product))
            return E_FAIL;
        originalTotal = product / kTimePerSecond;
    }
    // This must come before Init and the setters: it bounds the channel count and makes sure that
    // the total times kTimePerSecond fits in 64 bits.
    if (!IsUsableFormat(channels, format.sampleRate, total, originalTotal))
        return E_FAIL;

    format.bitsPerSample = static_cast<int32_t>(bps);
    format.channels = static_cast<int32_t>(channels);
    format.duration = media.llAudioDuration;
    // Init gets the duration of the source media. The setters after it replace that with the
    // project's own length, which may differ through editing, so they must not move before it.
    if (FAILED(wave.SetFilePath(srcPath)) || !wave.Init(format, &tags, &media))
        return E_FAIL;
    // The callback is given the kernel's address, so the kernel must outlive the waveform.
    wave.SetNotifyCallback(&CBrevasco::ForwardHostNotification, &context.kernel);
    wave.SetLength(total);
    wave.SetOriginalTotalSample(originalTotal);
    // Time follows from the sample count and the current rate: 88200 samples at 44100 give two
    // times kTimePerSecond. The multiplication was checked by IsUsableFormat.
    wave.SetDuration(total * kTimePerSecond / static_cast<int64_t>(format.sampleRate));
    wave.ResetView();
    // Set after the other setters, so that the stored flag is the one that remains.
    wave.SetDirty(dirty);
    return S_OK;
}

HRESULT ParseWaveList(WaveContentContext& context, CXmlDocument& document, XmlNode list, CWaveForm& wave) {
    // Builds the channel in a local list and assigns it to the waveform at the end, also after an
    // error, when it holds the segments read so far. ParseFile then drops the whole waveform.
    uint32_t channelType = 0;
    uint32_t channelIndex = 0;
    {
        // The braces release the list's attributes before those of its children are selected.
        SelectedAttributes attributes(document, list);
        document.GetAttributeUInt("ChannelType", channelType);
        document.GetAttributeUInt("ChannelIndex", channelIndex);
    }
    // The index picks one of the waveform's channel lists at the end, so one out of range is
    // refused before anything is read.
    if (channelIndex >= kMaxChannels)
        return E_UNEXPECTED;
    const ProjectFileInfo& info = context.info;
    const std::wstring_view projectFolder = Text(info.projectFolder, MAX_PATH);
    CVirtualWavList channel(channelIndex, channelType);
    // Running length of the channel. It becomes the total below and grows by what was really
    // appended, not by what the project claims.
    int64_t position = 0;
    HRESULT result = S_OK;
    for (XmlNode child = list.FirstChild(); child; child = child.NextSibling()) {
        if (!child.IsNamed("WaveData"))
            continue;
        std::wstring cacheFile;
        std::wstring referSrc;
        uint32_t dataType = 0;
        int64_t offset = 0;
        int64_t duration = 0;
        int64_t fileSamples = 0;
        int64_t referChannel = -1;
        bool hasReferSrc = false;
        {
            // A break in here leaves the loop over the children, and the destructor releases the
            // selection on the way. The result then holds the getter's failure.
            SelectedAttributes attributes(document, child);
            if (FAILED(result = document.GetAttributeString("CacheFile", cacheFile)) ||
                FAILED(result = document.GetAttributeUInt("DataType", dataType)) ||
                FAILED(result = document.GetAttributeInt64("Offset", offset)) ||
                FAILED(result = document.GetAttributeInt64("Duration", duration)) ||
                FAILED(result = document.GetAttributeInt64("WaveDataDuration", fileSamples)))
                break;
            // The source attributes are optional, since the exported form leaves them out when the
            // source is unknown.
            hasReferSrc = SUCCEEDED(document.GetAttributeString("referSrc", referSrc));
            // A missing channel stays unknown.
            if (int64_t value = 0; SUCCEEDED(document.GetAttributeInt64("referSrcChannelIndex", value)))
                referChannel = value;
        }
        const std::wstring cachePath = StoredPath(info.ExportPrj ? std::wstring(projectFolder) + cacheFile : cacheFile);
        if (hasReferSrc)
            referSrc = StoredPath(info.ExportPrj ? std::wstring(projectFolder) + referSrc : referSrc);
        int64_t fileBytes = 0;
        int64_t end = 0;
        // The end is tested here for silence alone, which has no file to bound it. A segment with
        // a file is held within that file's samples further down.
        if (offset < 0 || duration < 0 || fileSamples < 0 || !Multiply(fileSamples, 4, fileBytes) ||
            (dataType == 0 && __builtin_add_overflow(offset, duration, &end))) {
            result = E_UNEXPECTED;
            break;
        }
        CVirtualWavData segment;
        if (dataType == 0) {
            // Silence has no data object; its length comes from the project alone.
            segment = CVirtualWavData(duration, offset, nullptr, channelIndex, true);
        } else {
            const int64_t size = context.FileSize(cachePath);
            // A missing cache file is fatal just for a segment that needs samples from it. One
            // with no length is dropped without being appended.
            if (size < 0) {
                if (duration == 0)
                    continue;
                result = E_UNEXPECTED;
                break;
            }
            // The size must match exactly: 1000 samples need a file of 4000 bytes. A file cut
            // short or replaced is refused before it is opened.
            if (size != fileBytes) {
                result = E_UNEXPECTED;
                break;
            }
            // The segment ends where its cache file does, whatever length the project gives it; one that starts
            // beyond it is damaged.
            if (offset > fileSamples) {
                result = E_UNEXPECTED;
                break;
            }
            // The test above keeps the difference from being negative. With 1000 samples in the
            // file, offset 900 and duration 300 give 100; an offset of 1000 gives an empty
            // segment.
            duration = std::min(duration, fileSamples - offset);
            // Segments of different channels and waveforms that name the same path get the same
            // object, so a file is opened once however often it was cut up. What follows in the
            // block is done just for the first of them.
            std::shared_ptr<CWavData>& data = context.cacheFiles[cachePath];
            if (!data) {
                if (FAILED(CWavData::Open(cachePath, fileSamples, 1, data))) {
                    // The lookup above has already added an empty entry, which is taken out again.
                    // The reference dies with it, so the loop has to be left without using it.
                    context.cacheFiles.erase(cachePath);
                    result = E_UNEXPECTED;
                    break;
                }
                // A peak file is optional; without one the data is used as it is.
                if (const std::wstring peakPath = GetPeakFileName(cachePath); IsRegularFile(peakPath))
                    data->AttachPeakFile(peakPath);
                // The source is set just if its file is still there, and by the first segment that
                // opens the cache file. Later segments with the same path do not change it.
                if (!referSrc.empty() && IsRegularFile(referSrc)) {
                    data->SetReferSrc(referSrc);
                    // The value is tested in 64 bits before it is narrowed. The starting value of
                    // -1 means unknown and fails the test, so no channel is then set.
                    if (referChannel >= 0 && referChannel <= std::numeric_limits<int32_t>::max())
                        data->SetReferSrcChannelIndex(static_cast<int32_t>(referChannel));
                }
                context.ListCacheFile(cachePath);
            }
            segment = CVirtualWavData(duration, offset, data, channelIndex);
        }
        // Tests the sum before it is made, so the position cannot overflow however many segments
        // the project lists. The sum stored by the test is not used.
        if (__builtin_add_overflow(position, duration, &end)) {
            result = E_UNEXPECTED;
            break;
        }
        channel.AppendSegmentCopy(segment);
        position += duration;
        result = S_OK;
    }
    // The total equals the sum of the appended segments, with durations already cut to their
    // files.
    channel.SetTotal(position);
    wave.GetChannelList(channelIndex) = channel;
    return result;
}

namespace {

template <class Frame>
HRESULT ParseKeyList(CXmlDocument& document, XmlNode list, const char* keyName, const char* valueName,
                     std::vector<Frame>& frames) {
    // Shared by both envelope readers, which differ in two names and the frame type. Keys are
    // appended in document order; the first one with a missing value ends the reading, and those
    // before it stay in the vector. An empty list is a success.
    HRESULT result = S_OK;
    for (XmlNode child = list.FirstChild(); child; child = child.NextSibling()) {
        if (!child.IsNamed(keyName))
            continue;
        Frame frame;
        float frameValue = 0.0f;
        SelectedAttributes attributes(document, child);
        if (FAILED(result = document.GetAttributeInt64("cnsKeyTime", frame.cnsKeyTime)) ||
            FAILED(result = document.GetAttributeInt64("sampleKeyTime", frame.sampleKeyTime)) ||
            FAILED(result = document.GetAttributeFloat(valueName, frameValue)))
            return result;
        // No envelope reaches so far; the bound keeps the distances that evaluation takes from overflowing.
        constexpr int64_t kFarthest = INT64_MAX / 8;
        // Two clamped times differ by at most a quarter of INT64_MAX, which leaves room for
        // further sums.
        frame.cnsKeyTime = std::clamp(frame.cnsKeyTime, -kFarthest, kFarthest);
        frame.sampleKeyTime = std::clamp(frame.sampleKeyTime, -kFarthest, kFarthest);
        // The frame types name their value differently. The branch not taken is discarded for the
        // given type, so it need not compile there.
        if constexpr (std::is_same_v<Frame, CVolumeKeyFrame>)
            frame.volume = frameValue;
        else
            frame.balance = frameValue;
        frames.push_back(frame);
    }
    return result;
}

}  // namespace

HRESULT ParseVolumeList(CXmlDocument& document, XmlNode list, VolumeKeyFrames& frames) {
    return ParseKeyList(document, list, "VolumeKey", "volume", frames);
}

HRESULT ParseBalanceList(CXmlDocument& document, XmlNode list, BalanceFrames& frames) {
    return ParseKeyList(document, list, "BalanceKey", "balance", frames);
}

HRESULT ParseBookmarkList(CXmlDocument& document, XmlNode list, std::vector<WaveBookmark>& bookmarks) {
    // Appends to the vector it is given and does not clear it. A bookmark is added once its five
    // attributes are read, so a damaged one ends the reading without leaving a half-filled entry.
    HRESULT result = S_OK;
    for (XmlNode child = list.FirstChild(); child; child = child.NextSibling()) {
        if (!child.IsNamed("Bookmark"))
            continue;
        WaveBookmark bookmark;
        uint32_t index = 0;
        uint32_t ruler = 0;
        SelectedAttributes attributes(document, child);
        if (FAILED(result = document.GetAttributeInt64("cnsTime", bookmark.cnsTime)) ||
            FAILED(result = document.GetAttributeInt64("cnsSample", bookmark.cnsSample)) ||
            FAILED(result = document.GetAttributeUInt("index", index)) ||
            FAILED(result = document.GetAttributeUInt("rulerPosition", ruler)) ||
            FAILED(result = document.GetAttribute("description", bookmark.description)))
            return result;
        bookmark.index = static_cast<int32_t>(index);
        bookmark.rulerPosition = static_cast<int32_t>(ruler);
        bookmarks.push_back(bookmark);
    }
    return result;
}

namespace {

/// Reads one `File` into a new waveform; null when it is rejected, with the missing-media flag set.
WaveFormRef ParseFile(WaveContentContext& context, CXmlDocument& document, XmlNode file, bool bookmarks,
                      HRESULT& result) {
    // The new waveform is held by this local reference until the caller stores it, so returning
    // null gives up that hold on a rejected one.
    WaveFormRef wave = WaveFormRef::Make();
    if (!wave) {
        result = E_FAIL;
        return nullptr;
    }
    {
        // The scope ends before the children are walked, since their readers select attributes of
        // their own on the same document.
        SelectedAttributes attributes(document, file);
        result = ParseSrcAttributes(context, document, *wave, false);
    }
    if (SUCCEEDED(result)) {
        // Keys are gathered here first and put into each envelope with a single edit. The flags
        // tell an absent list from an empty one: without the element the envelope is not edited at
        // all.
        VolumeKeyFrames volume;
        BalanceFrames balance;
        bool volumeRead = false;
        bool balanceRead = false;
        for (XmlNode child = file.FirstChild(); child; child = child.NextSibling()) {
            if (child.IsNamed("WaveList")) {
                result = ParseWaveList(context, document, child, *wave);
                if (FAILED(result))
                    break;
            } else if (child.IsNamed("VolumeList")) {
                result = ParseVolumeList(document, child, volume);
                volumeRead = true;
            } else if (child.IsNamed("BalanceList")) {
                result = ParseBalanceList(document, child, balance);
                balanceRead = true;
            } else if (child.IsNamed("EffectList")) {
                result = context.parseEffectList ? context.parseEffectList(document, child, *wave) : E_NOTIMPL;
            } else if (bookmarks && child.IsNamed("BookmarkList")) {
                result = ParseBookmarkList(document, child, *wave->GetBookmarkList());
            }
        }
        if (volumeRead)
            wave->GetEnvelopes().volume.Edit(
                [&](VolumeKeyFrames& frames) { frames.insert(frames.end(), volume.begin(), volume.end()); });
        if (balanceRead)
            wave->GetEnvelopes().balance.Edit(
                [&](BalanceFrames& frames) { frames.insert(frames.end(), balance.begin(), balance.end()); });
    }
    if (FAILED(result)) {
        // Set for any rejected File, whatever the cause, so damage to the project's data shows up
        // under the same flag as absent media.
        context.kernel.m_project->loadStatus.bMissingMedia = 1;
        return nullptr;
    }
    return wave;
}

}  // namespace

HRESULT ParseEditFile(WaveContentContext& context, CXmlDocument& document, XmlNode file) {
    if (!file)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    WaveFormRef wave = ParseFile(context, document, file, true, result);
    if (wave) {
        WaveEditorState& waves = *context.kernel.m_waves;
        // The raw pointer must be taken before the move, which empties the local reference. The
        // list's reference keeps the waveform alive for it. Each loaded file becomes the current
        // one, so after a load the last accepted File is current.
        waves.m_pCurWaveForm = wave.get();
        waves.m_OpenWaveForms.push_back(std::move(wave));
    }
    return result;
}

HRESULT ParseEditContent(WaveContentContext& context, CXmlDocument& document, XmlNode node) {
    if (!node)
        return E_UNEXPECTED;
    // A File that is rejected does not stop the others, and its result is dropped; the
    // missing-media flag is what remains of it. The walk ends at the first child with another
    // name.
    for (XmlNode child = node.FirstChild(); child && child.IsNamed("File"); child = child.NextSibling())
        ParseEditFile(context, document, child);
    return S_OK;
}

HRESULT ParseBurnFile(WaveContentContext& context, CXmlDocument& document, XmlNode file) {
    // The list must exist already; ParseBurnContent creates it before it looks at the children.
    BurnListInfo* burn = context.kernel.m_project->m_pBurnList.get();
    if (!burn || !file)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    if (WaveFormRef wave = ParseFile(context, document, file, false, result))
        burn->files.push_back(std::move(wave));
    return result;
}

HRESULT ParseAudioCDConfig(WaveContentContext& context, CXmlDocument& document, XmlNode node) {
    BurnListInfo* burn = context.kernel.m_project->m_pBurnList.get();
    if (!burn || !node)
        return E_UNEXPECTED;
    // The values go through locals and are stored together at the end, so a failed read leaves the
    // settings as they were.
    bool normalize = false;
    bool hasGap = false;
    uint32_t gapTime = 0;
    SelectedAttributes attributes(document, node);
    HRESULT hr = S_OK;
    if (FAILED(hr = document.GetAttributeBool("AudioNormalize", normalize)) ||
        FAILED(hr = document.GetAttributeBool("AudioHasGap", hasGap)) ||
        FAILED(hr = document.GetAttributeUInt("AudioGapTime", gapTime)))
        return hr;
    burn->AudioNormalize = normalize;
    burn->AudioHasGap = hasGap;
    burn->AudioGapTime = gapTime;
    return S_OK;
}

HRESULT ParseBurnContent(WaveContentContext& context, CXmlDocument& document, XmlNode node) {
    if (!node)
        return E_UNEXPECTED;
    // The old list's waveforms are released with it.
    context.kernel.m_project->m_pBurnList = std::make_unique<BurnListInfo>();
    HRESULT result = S_OK;
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        // Unlike the edit section, failures are joined and returned, and an unknown child counts
        // as one. The walk still goes on, so the files that can be read are on the list.
        if (child.IsNamed("AudioCDConfig"))
            result |= ParseAudioCDConfig(context, document, child);
        else if (child.IsNamed("File"))
            result |= ParseBurnFile(context, document, child);
        else
            result |= E_FAIL;
    }
    return result;
}

HRESULT ParseMiscContent(WaveContentContext& context, CXmlDocument& document, XmlNode node) {
    if (!node)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    // Children with other names are passed over without an error here, so an added kind of element
    // does not make the section fail.
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (child.IsNamed("EffectContent"))
            result |= context.parseEffectContent ? context.parseEffectContent(document, child) : E_NOTIMPL;
        else if (child.IsNamed("TLXAlignInfo"))
            result |= ParseTLXAlignInfo(context, document, child);
    }
    return result;
}

HRESULT ParseTLXAlignInfo(WaveContentContext& context, CXmlDocument& document, XmlNode node) {
    if (!node)
        return E_UNEXPECTED;
    uint32_t count = 0;
    SelectedAttributes attributes(document, node);
    const HRESULT hr = document.GetAttributeUInt("TLXAlignNum", count);
    // Assigned before the result is looked at, so the counter left by the previous project is
    // replaced even when the attribute cannot be read.
    context.kernel.m_repair->m_nAlignCounter = count;
    return FAILED(hr) ? E_FAIL : S_OK;
}

}  // namespace brevasco
