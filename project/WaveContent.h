/// The waveform content of a project file: the `File` elements of the wave editor and of the audio disc, the source
/// attribute block that clips share, and the segment, envelope and bookmark lists.
///
/// Writers create their element, fill it and append it to the parent they are given; they return the OR of the
/// results they collect. Readers take the element and build into the objects they are given. Both work through a
/// `WaveContentContext` that lives for one save or one open.
#pragma once

#include <brevasco/KeyFrame.h>
#include <brevasco/MediaInfo.h>
#include <brevasco/Result.h>
#include <brevasco/WaveFormRecords.h>
#include <brevasco/commands/ProjectCommands.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "project/XmlDocument.h"

namespace brevasco {

class CBrevasco;
class CExportFileCollector;
class CTempFileMapHandler;
class CWavData;
class CWaveForm;
class CacheFileList;

/// What one save or one open shares between its waveform writers and readers.
struct WaveContentContext {
    WaveContentContext(CBrevasco& engine, ProjectFileInfo& record) : kernel(engine), info(record) {}

    CBrevasco& kernel;
    ProjectFileInfo& info;
    /// The cache files that the project names; a save and an open add to it in its unique form. May be null.
    CacheFileList* projectFiles = nullptr;
    /// For an export: where sources and cache files go. Both are needed when `info.ExportPrj` is set on writing.
    const CExportFileCollector* collector = nullptr;
    const CTempFileMapHandler* tempMap = nullptr;
    /// The effect list of a waveform (an `EffectList` under its element) and the stored effect settings
    /// (`EffectContent` under `MiscContent`), which other code writes and reads. Without one, the writer or reader that
    /// needs it fails with E_NOTIMPL.
    std::function<HRESULT(CXmlDocument&, XmlNode parent, CWaveForm&)> writeEffectList;
    std::function<HRESULT(CXmlDocument&, XmlNode list, CWaveForm&)> parseEffectList;
    std::function<HRESULT(CXmlDocument&, XmlNode misc)> writeEffectContent;
    std::function<HRESULT(CXmlDocument&, XmlNode content)> parseEffectContent;

    /// The size in bytes of a file, asked of the disk once per save or open; -1 when no regular file is there.
    int64_t FileSize(const std::wstring& path);
    /// Lists a cache file in the engine's list and, once, in the project's.
    void ListCacheFile(const std::wstring& path);
    /// What the transcoder learns of a source, asked once per save or open; null when it cannot tell.
    const MediaFileInfo* ProbeMedia(const std::wstring& path);

    std::unordered_map<std::wstring, int64_t> fileSizes;
    std::unordered_map<std::wstring, std::optional<MediaFileInfo>> mediaProbes;
    /// One reader per cache file for the whole open, which all its segments share.
    std::unordered_map<std::wstring, std::shared_ptr<CWavData>> cacheFiles;
};

// ---- Writing ----

/// `EditContent`: one `File` per open waveform.
HRESULT WriteEditContent(WaveContentContext& context, CXmlDocument& document, XmlNode root);
/// `BurnContent`: the disc settings and one `File` per item. S_OK, writing nothing, without a burn list.
HRESULT WriteBurnContent(WaveContentContext& context, CXmlDocument& document, XmlNode root);
/// `MiscContent`: the stored effect settings, then `TLXAlignInfo`.
HRESULT WriteMiscContent(WaveContentContext& context, CXmlDocument& document, XmlNode root);
/// `TLXAlignInfo` under `MiscContent`.
HRESULT WriteTLXAlignInfo(WaveContentContext& context, CXmlDocument& document, XmlNode misc);
/// One `File`; `bookmarks` adds its `BookmarkList`.
HRESULT WriteFile(WaveContentContext& context, CXmlDocument& document, XmlNode section, CWaveForm& wave,
                  bool bookmarks);
/// The source attribute block on an element, from the waveform and the source path as it is to be written.
HRESULT WriteSrcAttributes(XmlNode element, CWaveForm& wave, const std::wstring& src, bool checkSrcPath);
/// The tag and media attributes of a source block, which the video track's element shares with a `File`.
HRESULT WriteTagAndMediaAttributes(XmlNode element, const WaveFormTagInfo& tags, const WaveFormMediaInfo& media);
/// Works out `Src` and `CheckSrcPath` of a waveform for the record's kind of save.
void MakeSrcValue(WaveContentContext& context, const CWaveForm& wave, std::wstring& src, bool& checkSrcPath);
/// One `WaveList` per channel.
HRESULT WriteWaveList(WaveContentContext& context, CXmlDocument& document, XmlNode parent, const CWaveForm& wave);
HRESULT WriteVolumeList(CXmlDocument& document, XmlNode parent, const VolumeKeyFrames& frames);
HRESULT WriteBalanceList(CXmlDocument& document, XmlNode parent, const BalanceFrames& frames);
HRESULT WriteBookmarkList(CXmlDocument& document, XmlNode parent, const std::vector<WaveBookmark>& bookmarks);

// ---- Reading ----

/// Reads each `File` of `EditContent` into the open waveforms. E_UNEXPECTED for a null node.
HRESULT ParseEditContent(WaveContentContext& context, CXmlDocument& document, XmlNode node);
/// Keeps the waveform of a `File` when the result is not negative; otherwise sets the missing-media flag.
HRESULT ParseEditFile(WaveContentContext& context, CXmlDocument& document, XmlNode file);
/// Replaces the burn list by the one of the node.
HRESULT ParseBurnContent(WaveContentContext& context, CXmlDocument& document, XmlNode node);
HRESULT ParseBurnFile(WaveContentContext& context, CXmlDocument& document, XmlNode file);
HRESULT ParseAudioCDConfig(WaveContentContext& context, CXmlDocument& document, XmlNode node);
/// The OR of its children's results; children of other names are skipped.
HRESULT ParseMiscContent(WaveContentContext& context, CXmlDocument& document, XmlNode node);
/// `TLXAlignInfo` of `MiscContent`. A missing count sets the counter to 0 and fails.
HRESULT ParseTLXAlignInfo(WaveContentContext& context, CXmlDocument& document, XmlNode node);
/// The source attribute block of the selected element into a new waveform. E_FAIL for a missing required value, a
/// checked source that is gone, and a format that no waveform can hold.
HRESULT ParseSrcAttributes(WaveContentContext& context, CXmlDocument& document, CWaveForm& wave, bool skipSrcCheck);
/// One channel's segments. E_UNEXPECTED for a bad channel, value or cache file.
HRESULT ParseWaveList(WaveContentContext& context, CXmlDocument& document, XmlNode list, CWaveForm& wave);
/// Append at the end of the list.
HRESULT ParseVolumeList(CXmlDocument& document, XmlNode list, VolumeKeyFrames& frames);
HRESULT ParseBalanceList(CXmlDocument& document, XmlNode list, BalanceFrames& frames);
HRESULT ParseBookmarkList(CXmlDocument& document, XmlNode list, std::vector<WaveBookmark>& bookmarks);

}  // namespace brevasco
