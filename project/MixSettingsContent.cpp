/*
 * Converts three parts of a saved mix between the kernel's model and XML: the output format, the
 * reference video track and the track groups. Each writer builds one element and appends it to the
 * mix node, gathering the outcome of its steps so that one failed attribute doesn't stop the rest.
 * The readers select an element's attributes on the document, copy them into locals, and check the
 * values that later arithmetic or indexing depends on before storing them. Track groups refer to
 * tracks by their position among the saved tracks, so the group writer must filter and order
 * tracks as the mix writer does.
 */
#include "project/MixSettingsContent.h"

#include <charconv>
#include <cwchar>
#include <limits>

#include "core/AudioFormat.h"
#include "core/Log.h"
#include "editing/mix/ArrangementState.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "kernel/media/SingleFileTranscoderWrapper.h"
#include "model/waveform/WaveForm.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "project/ExportFileCollector.h"
#include "project/ProjectState.h"
#include "project/WaveContent.h"

namespace brevasco {

namespace {

// Upper limit for a format read back: 1 to 4 bytes, so 8 to 32 bits per sample, are accepted.
constexpr uint32_t kMaxBytesPerSample = 4;
/// What a project file's names and ids keep, as in the fixed buffers of the records: 259 characters.
constexpr size_t kMaxTextLength = MAX_PATH - 1;

/// Keeps the first failure's bits with those of every other result.
struct Results {
    HRESULT value = S_OK;
    // The failure bit is the sign bit, so once any step fails the combined value stays a failure.
    // The other bits mix: E_FAIL (0x80004005) with E_INVALIDARG (0x80070057) gives 0x80074057,
    // which equals neither. Test the value with FAILED and don't compare it with a particular
    // code.
    void operator|=(HRESULT hr) { value |= hr; }
};

/// The attributes of one element for the getters, released on every way out.
class SelectedAttributes {
public:
    // The getters are called on the document, not on the node, so they read whatever is selected
    // there. Keep this object alive until the last getter has run, and check Result() first.
    SelectedAttributes(CXmlDocument& document, XmlNode node) : m_document(document) {
        m_result = document.SelectAttributes(node);
    }
    // Runs even when the selection failed, since the constructor still completes in that case.
    ~SelectedAttributes() { m_document.ReleaseAttributes(); }
    // A copy would release the document's selection a second time.
    SelectedAttributes(const SelectedAttributes&) = delete;
    SelectedAttributes& operator=(const SelectedAttributes&) = delete;
    HRESULT Result() const { return m_result; }

private:
    CXmlDocument& m_document;
    HRESULT m_result;
};

// Stops at the terminator or at the capacity, so a buffer filled to its end isn't read past. The
// view doesn't own the characters, and the buffer has to outlive it.
std::wstring_view Text(const wchar_t* buffer, size_t capacity) {
    return {buffer, wcsnlen(buffer, capacity)};
}

// Keeps the 32 bits and changes only the type, so UINT32_MAX becomes -1. The readers use it to
// turn an unsigned attribute back into a signed field.
int32_t AsI32(uint32_t value) {
    return static_cast<int32_t>(value);
}

/// The decimal member positions, each followed by at most one comma: the writer joins them by commas, and a comma
/// after the last one is passed over. False for anything else, so that a damaged list is not taken for other
/// tracks.
bool ParseMemberList(const std::wstring& text, std::vector<int32_t>& members) {
    // On a false return the list holds the numbers read up to the bad spot, so callers must
    // discard it.
    members.clear();
    // A group without members is valid, and the group writer produces an empty list for one.
    if (text.empty())
        return true;
    const std::string narrow = ToUtf8(text);
    const char* at = narrow.data();
    const char* const end = narrow.data() + narrow.size();
    // "0,2,5" and "0,2,5," both give 0, 2, 5. "0,,2" fails because the second pass starts at a
    // comma, and "0 2" fails because a space is not a comma.
    for (;;) {
        int32_t value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        // A number too large for 32 bits also ends here, as from_chars reports it as out of range.
        // Blanks and a plus sign are not skipped, but a minus sign is accepted.
        if (error != std::errc() || next == at)
            return false;
        members.push_back(value);
        at = next;
        if (at == end)
            return true;
        if (*at != ',')
            return false;
        if (++at == end)
            return true;
    }
}

}  // namespace

// ---- Writing ----

HRESULT WriteProfileSetting(CBrevasco* kernel, CXmlDocument* document, XmlNode mixContent) {
    if (!kernel || !document)
        return E_UNEXPECTED;
    XmlNode element = document->CreateElement("ProfileSetting");
    if (!element)
        return E_UNEXPECTED;
    // The master format is the mix's output format; its sample width is kept in bits and saved in
    // bytes, so 24 bits are written as 3 and the reader multiplies by 8 again.
    const MixOutputFormat& format = kernel->m_tracks->m_MasterFormat;
    Results result;
    result |= element.SetAttribute("BytesPerSample", AsI32(format.nBits / 8));
    result |= element.SetAttribute("Channel", static_cast<int32_t>(format.nChannels));
    result |= element.SetAttribute("SamplesPerSecond", AsI32(format.nSampleRate));
    result |= element.SetAttribute("MixPreviewSpatialAudio", static_cast<int32_t>(format.bSpatial ? 1 : 0));
    // The element is appended even if an attribute failed; the combined result is what tells the
    // caller that it is incomplete.
    result |= mixContent.AppendChild(element);
    return result.value;
}

HRESULT WriteVideoTrack(CBrevasco* kernel, CXmlDocument* document, XmlNode mixContent, const ProjectFileInfo* info,
                        const CExportFileCollector* collector) {
    if (!kernel || !document || !info)
        return E_UNEXPECTED;
    XmlNode element = document->CreateElement("VideoTrack");
    if (!element)
        return E_UNEXPECTED;

    // These values are written as they stand when there is no video, so the element has the same
    // attributes either way and Valid tells the two cases apart.
    bool valid = false;
    std::wstring src;
    uint32_t sampleRate = 44'100;
    uint32_t originalSampleRate = 44'100;
    uint32_t originalChannel = 2;
    uint32_t originalBps = 32;
    uint32_t audioSubType = UINT32_MAX;
    int64_t totalSample = 0;
    WaveFormTagInfo tags;
    WaveFormMediaInfo media;
    if (CWaveForm* video = kernel->m_arrangement->m_pVideoTrack.get()) {
        valid = true;
        src = video->GetFilePath();
        if (info->ExportPrj) {
            std::wstring target;
            // An exported project stores only the file name, which the reader joins to the project
            // folder. Without a collected target the name is empty while Valid stays 1, and the
            // reader then reports the media as missing.
            src = collector && collector->GetSourceTarget(src, target) ? FileNameOf(target) : std::wstring();
        }
        sampleRate = video->GetSampleRate();
        originalSampleRate = video->GetOriginalSampleRate();
        originalChannel = video->GetOriginalChannel();
        originalBps = video->GetOriginalBPS();
        audioSubType = video->GetAudioSubType();
        totalSample = video->GetTotalSample();
        tags = *video->GetTagInfo();
        media = *video->GetMediaInfo();
    }

    Results result;
    // Comes from the arrangement's own flag and not from the waveform, so it can differ from
    // Valid.
    result |= element.SetAttribute("VideoTrackExist",
                                   static_cast<int32_t>(kernel->m_arrangement->m_bVideoTrackExist ? 1 : 0));
    result |= element.SetAttribute("Valid", static_cast<int32_t>(valid ? 1 : 0));
    result |= element.SetAttribute("Src", src);
    result |= element.SetAttribute("SampleRate", AsI32(sampleRate));
    result |= element.SetAttribute("OriginalSampleRate", AsI32(originalSampleRate));
    result |= element.SetAttribute("OriginalChannel", AsI32(originalChannel));
    result |= element.SetAttribute("OriginalBPS", AsI32(originalBps));
    result |= element.SetAttribute("AudioSubType", AsI32(audioSubType));
    result |= element.SetAttribute("TotalSample", totalSample);
    result |= WriteTagAndMediaAttributes(element, tags, media);
    result |= mixContent.AppendChild(element);
    return result.value;
}

HRESULT WriteTrackGroupInfo(CBrevasco* kernel, CXmlDocument* document, XmlNode mixContent,
                            const TrackGroupMap* groups) {
    if (!kernel || !document || !groups)
        return E_UNEXPECTED;
    // The tracks that the mix writer saves, in its order: their positions are their ids after reloading.
    std::map<int32_t, int32_t> positions;
    // Counts only the tracks that pass the filter. With ids 3, 7 and 9 where 7 is hidden, 3 gets
    // position 0 and 9 gets position 1.
    int32_t counter = 0;
    for (const auto& [id, track] : kernel->m_tracks->m_TrackMap) {
        if (track && !track->IsIDMarked() && !track->IsHide())
            positions.emplace(static_cast<int32_t>(id), counter++);
    }

    XmlNode info = document->CreateElement("TrackGroupInfo");
    if (!info)
        return E_UNEXPECTED;
    Results result;
    for (const auto& [key, group] : *groups) {
        XmlNode element = document->CreateElement("TrackGroup");
        if (!element) {
            result |= E_UNEXPECTED;
            // One group that can't be created is skipped and the others are still written, but the
            // result is a failure.
            continue;
        }
        std::wstring list;
        // Keeps the group's own member order: with 3 at position 0, 9 at position 1 and 7 not
        // saved, the members 9, 7, 3 give "1,0". If none of the members is saved, the group is
        // still written with an empty list.
        for (const int32_t member : group.vecTrackIds) {
            const auto found = positions.find(member);
            if (found == positions.end())
                continue;  // not saved, so it has no track to stand for after reloading
            if (!list.empty())
                list += L',';
            list += FormatText("%d", found->second);
        }
        result |= element.SetAttribute("TrackGroupId", Text(group.TrackGroupId, MAX_PATH));
        result |= element.SetAttribute("TrackGroupName", Text(group.TrackGroupName, MAX_PATH));
        result |= element.SetAttribute("TrackGroupList", list);
        result |= info.AppendChild(element);
    }
    result |= mixContent.AppendChild(info);
    return result.value;
}

// ---- Reading ----

HRESULT ParseProfileSetting(CBrevasco* kernel, CXmlDocument* document, XmlNode node) {
    if (!kernel || !document)
        return E_UNEXPECTED;
    uint32_t bytesPerSample = 0;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t spatial = 0;
    Results result;
    {
        // The inner block ends the selection once the four values are copied, before the kernel is
        // changed.
        SelectedAttributes attributes(*document, node);
        if (FAILED(attributes.Result()))
            return attributes.Result();
        result |= document->GetAttributeUInt("BytesPerSample", bytesPerSample);
        result |= document->GetAttributeUInt("Channel", channels);
        result |= document->GetAttributeUInt("SamplesPerSecond", sampleRate);
        result |= document->GetAttributeUInt("MixPreviewSpatialAudio", spatial);
    }
    // The mix divides by the rate, sizes its buffers by it and indexes eight channel buffers, so only a format it
    // can run, at a rate that media may have, replaces the one it has. A missing spatial-preview flag, as in files
    // from before it, reads as off.
    if (channels < 1 || channels > kMaxChannels || bytesPerSample < 1 || bytesPerSample > kMaxBytesPerSample ||
        !IsMediaRate(sampleRate))
        return FAILED(result.value) ? result.value : E_FAIL;

    TrackState& tracks = *kernel->m_tracks;
    // Starts from the current format so that fields the file doesn't set keep their values, and so
    // that the comparison below sees only real differences.
    MixOutputFormat format = tracks.m_MasterFormat;
    format.nBits = bytesPerSample * 8;
    format.nChannels = static_cast<uint16_t>(channels);
    format.nSampleRate = sampleRate;
    format.bSpatial = spatial == 1;
    // The change flag is raised only for a different format; reading the same format again leaves
    // it as it was.
    if (!(format == tracks.m_MasterFormat)) {
        tracks.m_MasterFormat = format;
        tracks.m_bMixFormatChanged = true;
    }
    // Runs even when the format is unchanged, and takes the stored format, so it has to follow the
    // assignment.
    tracks.m_pMasterTrack->BeginProcess(tracks.m_MasterFormat);
    return result.value;
}

HRESULT ParseVideoTrack(CBrevasco* kernel, CXmlDocument* document, XmlNode node, const ProjectFileInfo* info) {
    if (!kernel || !document || !info)
        return E_UNEXPECTED;
    ArrangementState& arrangement = *kernel->m_arrangement;
    // Shared exit for a video that can't be used: it flags the load as having missing media and
    // fails. The arrangement keeps the video waveform it had.
    const auto missing = [&] {
        kernel->m_project->loadStatus.bMissingMedia = 1;
        return E_FAIL;
    };

    SelectedAttributes attributes(*document, node);
    if (FAILED(attributes.Result()))
        return attributes.Result();
    Results result;
    uint32_t valid = 0;
    std::wstring src;
    result |= document->GetAttributeUInt("Valid", valid);
    result |= document->GetAttributeString("Src", src);
    if (src.size() > kMaxTextLength)
        src.resize(kMaxTextLength);
    if (info->ExportPrj)
        src = JoinPath(Text(info->projectFolder, MAX_PATH), src);
    // A folder, such as the project folder of an empty exported name, is no video.
    const bool srcExists = IsRegularFile(src);
    // Checked before the track flag is read, so a missing file leaves the arrangement entirely
    // untouched.
    if (valid != 0 && !srcExists)
        return missing();

    bool exists = false;
    // Falls back to Valid when the flag can't be read, so a file with a usable video still shows
    // the track as existing.
    if (SUCCEEDED(document->GetAttributeBool("VideoTrackExist", exists)))
        arrangement.m_bVideoTrackExist = exists;
    else
        arrangement.m_bVideoTrackExist = valid != 0;
    // Without a video only the flag above is taken over; a waveform already in the arrangement is
    // not cleared here.
    if (valid == 0)
        return result.value;

    WaveFormFormat format;
    uint32_t sampleRate = 0;
    int64_t totalSample = 0;
    // These six are required. The chain stops at the first one that fails, and no waveform is
    // created.
    if (HRESULT hr = S_OK; FAILED(hr = document->GetAttributeUInt("SampleRate", sampleRate)) ||
                           FAILED(hr = document->GetAttributeInt64("TotalSample", totalSample)) ||
                           FAILED(hr = document->GetAttributeUInt("AudioSubType", format.audioSubType)) ||
                           FAILED(hr = document->GetAttributeUInt("OriginalBPS", format.originalBitsPerSample)) ||
                           FAILED(hr = document->GetAttributeUInt("OriginalChannel", format.originalChannels)) ||
                           FAILED(hr = document->GetAttributeUInt("OriginalSampleRate", format.originalSampleRate)))
        return result.value | hr;

    // Optional: its result is ignored, and zero makes the code further down derive the count from
    // the duration.
    int64_t originalTotal = 0;
    document->GetAttributeInt64("OriginalTotalSample", originalTotal);
    WaveFormTagInfo tags;
    const std::pair<const char*, wchar_t*> tagFields[] = {
        {"title", tags.title},   {"artist", tags.artist},     {"album", tags.album},       {"genre", tags.genre},
        {"writer", tags.writer}, {"composer", tags.composer}, {"arranger", tags.arranger},
    };
    // The tags are optional too, so a failed read doesn't fail the video. The length passed limits
    // what is written to each buffer.
    for (const auto& [name, buffer] : tagFields)
        document->GetAttribute(name, buffer, WaveFormTagInfo::kLength);

    WaveFormMediaInfo media;
    uint32_t value = 0;
    int64_t wide = 0;
    // Clears the shared variable first, so an absent attribute gives 0 and not the value of the
    // attribute read before it.
    const auto readU32 = [&](const char* name, int32_t& field) {
        value = 0;
        document->GetAttributeUInt(name, value);
        field = AsI32(value);
    };
    document->GetAttributeInt64("AudioDuration", media.llAudioDuration);
    document->GetAttributeInt64("AudioBitRate", wide);
    // Keeps the low 32 bits of the 64-bit attribute.
    media.nAudioBitRate = static_cast<int32_t>(static_cast<uint32_t>(wide));
    readU32("AudioSubType", media.nAudioSubType);
    readU32("VideoSubType", media.nVideoSubType);
    readU32("VideoWidth", media.nVideoWidth);
    readU32("VideoHeight", media.nVideoHeight);
    // Reset for the same reason as in readU32: otherwise an absent video bit rate would take over
    // the audio one.
    wide = 0;
    document->GetAttributeInt64("VideoBitRate", wide);
    media.nVideoBitRate = static_cast<int32_t>(static_cast<uint32_t>(wide));
    document->GetAttributeFloat("VideoFrameRate", media.fVideoFrameRate);
    readU32("VideoRotation", media.nVideoRotation);
    // For projects below version 8 these four properties are taken from the media file itself and
    // not from the attributes. If the probe fails, they keep their defaults and the video is still
    // loaded.
    if (info->Version < 8.0f && srcExists) {
        MediaFileInfo probe;
        CSingleFileTranscoderWrapper* transcoder = kernel->Transcoder();
        if (transcoder && SUCCEEDED(transcoder->GetMediaInfo(src, &probe))) {
            media.bSpatialAudio = probe.bSpatailAudio == 1;
            media.bVideo360 = probe.bVideo360 != 0;
            media.nVideoAspectRatioX = static_cast<int32_t>(probe.dwAspectRatioX);
            media.nVideoAspectRatioY = static_cast<int32_t>(probe.dwAspectRatioY);
        }
    } else {
        document->GetAttributeBool("SpatialAudio", media.bSpatialAudio);
        document->GetAttributeBool("Video360", media.bVideo360);
        readU32("VideoAspectRatioX", media.nVideoAspectRatioX);
        readU32("VideoAspectRatioY", media.nVideoAspectRatioY);
    }
    document->GetAttributeInt64("videoTrimIn", media.llVideoTrimIn);
    document->GetAttributeInt64("videoTrimOut", media.llVideoTrimOut);
    readU32("FileFormatType", media.nFileFormatType);

    // The waveform's rate divides its times and its channel count indexes eight lists: values that no waveform
    // can hold, or a rate that no media has, drop the video, as they drop a waveform or a clip.
    const int64_t rate = AsI32(format.originalSampleRate);
    // Here the product serves only as an overflow test: it guarantees that the same multiplication
    // for the duration further down fits in 64 bits. The rate check likewise has to precede the
    // divisions by the rate.
    int64_t product = 0;
    if (format.originalChannels > kMaxChannels || !IsMediaRate(rate) || totalSample < 0 || originalTotal < 0 ||
        __builtin_mul_overflow(totalSample, kTimePerSecond, &product))
        return missing();
    if (originalTotal == 0) {
        // Samples are rate times duration over the time units per second: at 44,100 Hz, a duration
        // of two seconds gives 88,200. A negative duration makes the product negative and is
        // refused.
        if (__builtin_mul_overflow(rate, media.llAudioDuration, &product) || product < 0)
            return missing();
        originalTotal = product / kTimePerSecond;
    }

    WaveFormRef wave = WaveFormRef::Make();
    if (!wave)
        return E_FAIL;
    // The working format starts out equal to the original one; only the original values come from
    // the attributes.
    format.duration = media.llAudioDuration;
    format.bitsPerSample = AsI32(format.originalBitsPerSample);
    format.channels = AsI32(format.originalChannels);
    format.sampleRate = format.originalSampleRate;
    format.originalChannelMask = 3;
    format.channelMask = 3;
    if (FAILED(wave->SetFilePath(src)) || !wave->Init(format, &tags, &media))
        return E_FAIL;
    // The kernel is handed over as a plain pointer for the callback, so it has to stay alive as
    // long as the waveform can notify.
    wave->SetNotifyCallback(&CBrevasco::ForwardHostNotification, kernel);
    wave->SetLength(totalSample);
    wave->SetOriginalTotalSample(originalTotal);
    // Computed from the sample count, not from the saved audio duration: 96,000 samples at 48,000
    // Hz give two seconds in time units.
    wave->SetDuration(totalSample * kTimePerSecond / rate);
    wave->ResetView();
    // Stored last, so a failure in any earlier step leaves the previous waveform in place,
    // although the track flag may already have changed.
    arrangement.m_pVideoTrack = std::move(wave);
    return result.value;
}

HRESULT ParseTrackGroupInfo(CBrevasco* kernel, CXmlDocument* document, XmlNode node, TrackGroupMap* groups) {
    if (!kernel || !document || !groups)
        return E_UNEXPECTED;
    // The old groups are gone even if reading then fails; groups read before the failure stay in
    // the map.
    groups->clear();
    HRESULT result = S_OK;
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (!child.IsNamed("TrackGroup"))
            continue;
        std::wstring id;
        std::wstring name;
        std::wstring list;
        {
            // The scope ends the selection before the loop selects the next group's attributes.
            SelectedAttributes attributes(*document, child);
            if (FAILED(result = document->GetAttributeString("TrackGroupId", id)) ||
                FAILED(result = document->GetAttributeString("TrackGroupName", name)) ||
                FAILED(result = document->GetAttributeString("TrackGroupList", list)))
                return result;
        }
        TrackGroupEntry entry;
        // A damaged list ends the whole read and not just this group, and the partly filled entry
        // is dropped.
        if (!ParseMemberList(list, entry.vecTrackIds))
            return E_FAIL;
        // The map is keyed by the id as the entry keeps it, so that a lookup by the entry's id finds it.
        id.resize(std::min(id.size(), kMaxTextLength));
        // At most 259 characters are copied into a buffer of 260, which leaves room for the
        // terminator.
        name.resize(std::min(name.size(), kMaxTextLength));
        std::copy(id.begin(), id.end(), entry.TrackGroupId);
        std::copy(name.begin(), name.end(), entry.TrackGroupName);
        // A later group with the same id replaces the earlier one; this includes ids that become
        // equal only once they are shortened.
        groups->insert_or_assign(id, std::move(entry));
    }
    return result;
}

}  // namespace brevasco
