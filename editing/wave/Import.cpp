// An audio file becomes a new open waveform over cache files of its decoded channels.
#include <array>
#include <cwchar>

#include "core/AudioFormat.h"
#include "core/FileUtil.h"
#include "core/Log.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "kernel/MediaState.h"
#include "model/waveform/WaveForm.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace brevasco {

namespace {

// The suffix goes after the whole file name, extension included, so the companion of x.tmp is
// x.tmp.pk.
constexpr std::wstring_view kPeakExtension = L".pk";

// Counts such as 3, 5 and 7 are refused, and so is 0. The import tests this before it asks the
// host or makes a cache file.
bool IsImportableChannelCount(uint32_t channels) {
    return channels == 1 || channels == 2 || channels == 4 || channels == 6 || channels == 8;
}

/// The waveform's own code for the media object's audio subtype.
uint32_t MapAudioSubType(uint32_t media) {
    struct Pair {
        uint32_t media;
        uint32_t wave;
    };
    // Each media code occurs once, so the order of the pairs does not matter. The mapping cannot
    // be reversed: 3 and 4 both give 8, and 32 and 33 both give 14.
    static constexpr std::array<Pair, 17> kMap = {{{5, 0},
                                                   {2, 1},
                                                   {8, 2},
                                                   {14, 3},
                                                   {9, 4},
                                                   {6, 5},
                                                   {13, 6},
                                                   {7, 7},
                                                   {3, 8},
                                                   {4, 8},
                                                   {12, 9},
                                                   {10, 10},
                                                   {16, 11},
                                                   {49, 12},
                                                   {52, 13},
                                                   {32, 14},
                                                   {33, 14}}};
    for (const Pair& pair : kMap) {
        if (pair.media == media)
            return pair.wave;
    }
    // An unlisted code does not stop the import. The waveform then carries UINT32_MAX, the same
    // value that BVProcessNewWave gives to a waveform without a source file.
    return UINT32_MAX;
}

/// Deletes the cache files of a failed decode, or those that stayed empty, and lists the others.
void SettleCacheFiles(CBrevasco& engine, const std::array<std::wstring, kMaxChannels>& names, bool failed) {
    for (const std::wstring& name : names) {
        // Names stay empty for the slots that the import did not reach, for instance when the disk
        // check failed or the setup loop stopped early.
        if (name.empty())
            continue;
        const std::wstring peak = name + std::wstring(kPeakExtension);
        // After a failure both files go whatever they hold, since a partly written channel is of
        // no use. The existence tests matter because the decode may have stopped before either
        // file was made.
        if (failed) {
            if (PathExists(name))
                RemoveFile(name);
            if (PathExists(peak))
                RemoveFile(peak);
            continue;
        }
        DeleteFileIfEmpty(name);
        DeleteFileIfEmpty(peak);
        engine.AddCacheFile(name, false);
    }
}

}  // namespace

// The import closes the gate before it notifies the host and then waits on it. The flag is read
// and written under m_lock, because the answer may come from another thread.
void ImportGate::Close() {
    const std::lock_guard guard(m_lock);
    m_closed = true;
}

// Returns true just for the call that turns the gate from closed to open. A second answer to the
// same question finds it open, gets false and wakes nobody.
bool ImportGate::Open() {
    {
        const std::lock_guard guard(m_lock);
        if (!m_closed)
            return false;
        m_closed = false;
    }
    // Notified after the lock is released, so that a woken waiter can take it at once.
    m_opened.notify_all();
    return true;
}

void ImportGate::WaitUntilOpen() {
    std::unique_lock guard(m_lock);
    // The predicate covers both an answer given before the wait starts, which returns at once, and
    // a spurious wake-up, which goes on waiting.
    m_opened.wait(guard, [&] { return !m_closed; });
}

// The host's answer to BV_NOTIFY_IMPORT_MEDIA_INFO. A cancelling host needs it too: setting
// m_bCancel does not wake the wait, and the import reads the flag after the gate has opened.
bool CBrevasco::ContinueImport() {
    return m_waves->importGate.Open();
}

// Loads the clip, lets the host answer, decodes each channel to its own cache file, then describes
// the result and opens it. The new waveform belongs to the local reference until the last step, so
// an early return drops it and leaves the open list as it was.
bool CBrevasco::BVProcessAddAudioFile(const AddAudioFileInfo& info) {
    DebugLogW(L"BVProcessAddAudioFile Begin");
    // At most MAX_PATH characters are taken, so the copy does not depend on a terminator.
    const std::wstring path(info.szPath, wcsnlen(info.szPath, MAX_PATH));
    if (path.empty() || !IsRegularFile(path))
        return false;

    WaveFormRef wave = NewWaveForm();
    CSingleFileTranscoderWrapper* transcoder = Transcoder();
    if (!transcoder) {
        DebugLogW(L"[ProcessCommand] [ERROR] BVProcessAddAudioFile() SFT is NULL!!!");
        DebugLogW(L"BVProcessAddAudioFile End");
        return false;
    }

    NotifyHost(BV_NOTIFY_IMPORT_BEGIN, 0);
    DebugLogW(L"[ProcessCommand] BVProcessAddAudioFile() LoadClip() file = %s", path);
    if (FAILED(transcoder->LoadClip(path))) {
        DebugLogW(L"[ProcessCommand] [ERROR] BVProcessAddAudioFile() LoadClip() failed (%s)!!!", path);
        return false;
    }
    // This first query serves the checks and the host's notification. The waveform itself is
    // described from a second one, made after the decode.
    MediaFileInfo media;
    if (FAILED(transcoder->GetMediaInfo(path, &media)) || !IsImportableChannelCount(media.nChannel) ||
        !IsMediaRate(media.nSampleRate)) {
        DebugLogW(L"[ProcessCommand] [ERROR] BVProcessAddAudioFile() unsupported channels or rate!!!");
        return false;
    }

    // Closed before the host hears of it, so that an answer from inside the callback is not lost.
    m_waves->importGate.Close();
    // The host receives the address of this local. It stays valid during the wait below, but not
    // after this function returns.
    ImportMediaInfo subTypes{media.uAudioSubType, media.videoSubType};
    NotifyHost(BV_NOTIFY_IMPORT_MEDIA_INFO, reinterpret_cast<intptr_t>(&subTypes));
    // Blocks the calling thread, so the answer has to come from inside the callback or from
    // another thread.
    m_waves->importGate.WaitUntilOpen();
    // No cache file has been made yet, so a cancel here has none to delete.
    if (m_host->m_bCancel)
        return false;

    const std::wstring folder = TempFolder();
    const HRESULT check = transcoder->CheckDiskFull(info.llStart, info.llEnd, folder);
    DebugLogW(L"[ProcessCommand] [ERROR] CheckDiskFull = hr 0x%08x", check);
    DebugLogW(L"[ProcessCommand] BVProcessAddAudioFile() SetDumpInfo()");
    std::array<std::wstring, kMaxChannels> names;
    // A failed disk check skips the setup and the decode but still passes through both decode
    // notifications, so the host gets the error with BV_NOTIFY_DECODE_END.
    HRESULT result = check;
    if (SUCCEEDED(check)) {
        // Each of the kMaxChannels slots gets a file, whatever the source's channel count. Slot 0
        // has bit 1 and slot 5 has bit 0x20; files left empty are deleted after the decode.
        for (int32_t i = 0; i < kMaxChannels && SUCCEEDED(result); ++i) {
            const uint32_t bit = 1u << i;
            if (!MakeUniqueTempTextFileName(folder, names[i], false, static_cast<int32_t>(bit))) {
                result = E_FAIL;
                break;
            }
            if (const HRESULT made = transcoder->SetDumpInfo(names[i], bit); FAILED(made))
                result = made;
        }
    }
    NotifyHost(BV_NOTIFY_DECODE_BEGIN, 0);
    if (SUCCEEDED(result)) {
        DebugLogW(L"[ProcessCommand] BVProcessAddAudioFile() DumpWave()");
        result = transcoder->DumpWave(info.llStart, info.llEnd);
    }
    NotifyHost(BV_NOTIFY_DECODE_END, result);
    // The dump filters are freed before SettleCacheFiles deletes the files they were set to write.
    if (FAILED(result))
        transcoder->FreeDumpFilters();
    SettleCacheFiles(*this, names, FAILED(result));
    if (FAILED(result)) {
        DebugLogW(L"[ProcessCommand] [WARNING] BVProcessAddAudioFile() DumpWave() failed!!!");
        return false;
    }

    wave->SetFilePath(path);
    // Entry i pairs the file with the same bit that SetDumpInfo was given, so path and channel
    // stay matched.
    for (int32_t i = 0; i < kMaxChannels; ++i)
        wave->GetChannelPaths().push_back(ChannelPathEntry{1u << i, names[i]});

    MediaFileInfo decoded;
    if (FAILED(transcoder->GetDumpInfo(path, &decoded))) {
        DebugLogW(L"[ProcessCommand] [ERROR] BVProcessAddAudioFile() GetDumpInfo() failed!!!");
        return false;
    }
    DumpOutputFormat dumped;
    // The cache files hold what the dumper wrote, so its format wins over the media object's. If
    // it cannot be had, the values from GetDumpInfo stand.
    if (SUCCEEDED(transcoder->GetDumpOutputFormat(&dumped))) {
        if (decoded.nBitPerSample != dumped.wBitsPerSample) {
            DebugLogW(
                L"[ProcessCommand] [WARNING] nOriBitPerSample got from MO is different with dumper!!! Use "
                L"dump information instead.");
            decoded.nBitPerSample = decoded.nOriBitPerSample = dumped.wBitsPerSample;
        }
        if (decoded.nSampleRate != dumped.nSampleRate || decoded.nOriSampleRate != dumped.nSampleRate) {
            DebugLogW(
                L"[ProcessCommand] [WARNING] Sample rate got from MO is different with dumper!!! Use dump "
                L"information instead.");
            decoded.nSampleRate = decoded.nOriSampleRate = dumped.nSampleRate;
        }
        // A source reported as mono keeps its count: 1 against a dumper's 2 stays 1, while 6
        // against 2 becomes 2 in both fields.
        if ((decoded.nChannel != dumped.nChannels || decoded.nOriChannel != dumped.nChannels) &&
            decoded.nChannel != 1) {
            DebugLogW(
                L"[ProcessCommand] [WARNING] Channel count got from MO is different from dumper!!! Use "
                L"dump information instead.");
            decoded.nChannel = decoded.nOriChannel = dumped.nChannels;
        }
    }
    // Checked again because the dumper's values may have replaced those tested before the decode.
    // The count also has to fit the channel arrays.
    if (decoded.nChannel == 0 || decoded.nChannel > kMaxChannels || !IsMediaRate(decoded.nSampleRate)) {
        DebugLogW(L"CBrevasco::BVProcessAddAudioFile channel number is 0");
        return false;
    }

    const uint32_t mask = StreamChannelMask(decoded.nOriChannel, decoded.dwOriChannelMask);
    WaveFormFormat format;
    format.audioSubType = MapAudioSubType(decoded.uAudioSubType);
    format.duration = decoded.llDuration;
    format.bitsPerSample = static_cast<int32_t>(decoded.nBitPerSample);
    format.channels = static_cast<int32_t>(decoded.nChannel);
    format.sampleRate = decoded.nSampleRate;
    format.originalBitsPerSample = decoded.nOriBitPerSample;
    format.originalChannels = decoded.nOriChannel;
    format.originalSampleRate = decoded.nOriSampleRate;
    format.originalChannelMask = mask;
    format.channelMask = mask;

    WaveFormMediaInfo mediaInfo;
    mediaInfo.llAudioDuration = decoded.llDuration;
    mediaInfo.nAudioBitRate = static_cast<int32_t>(decoded.lAudioBitRate);
    // The media object's own code is kept here, while the format holds the mapped one: a media
    // code of 5 is stored as 5 here and as 0 there.
    mediaInfo.nAudioSubType = static_cast<int32_t>(decoded.uAudioSubType);
    mediaInfo.bSpatialAudio = decoded.bSpatailAudio == 1;
    mediaInfo.nVideoSubType = static_cast<int32_t>(decoded.videoSubType);
    mediaInfo.nVideoWidth = static_cast<int32_t>(decoded.uWidth);
    mediaInfo.nVideoHeight = static_cast<int32_t>(decoded.uHeight);
    mediaInfo.nVideoBitRate = static_cast<int32_t>(decoded.lVideoBitRate);
    mediaInfo.fVideoFrameRate = decoded.fFrameRate;
    mediaInfo.nVideoRotation = static_cast<int32_t>(decoded.dwVideoRotation);
    mediaInfo.bVideo360 = decoded.bVideo360 != 0;
    mediaInfo.nVideoAspectRatioX = static_cast<int32_t>(decoded.dwAspectRatioX);
    mediaInfo.nVideoAspectRatioY = static_cast<int32_t>(decoded.dwAspectRatioY);
    // The trim is the range that the caller asked for, the same one given to DumpWave.
    mediaInfo.llVideoTrimIn = info.llStart;
    mediaInfo.llVideoTrimOut = info.llEnd;
    mediaInfo.nFileFormatType = static_cast<int32_t>(decoded.dwMediaSubType);

    WaveFormTagInfo tags;
    // These are mapped codes; they stand for the media codes 5 and 6 in kMap. Their tags are read
    // in one call, those of the other subtypes property by property.
    if (format.audioSubType == 0 || format.audioSubType == 5) {
        GetMediaAttribute(path.c_str(), &tags);
    } else {
        struct Property {
            const wchar_t* name;
            wchar_t* field;
        };
        const std::array<Property, 6> properties = {{{L"System.Music.Artist", tags.artist},
                                                     {L"System.Music.Composer", tags.composer},
                                                     {L"System.Music.AlbumTitle", tags.album},
                                                     {L"System.Title", tags.title},
                                                     {L"System.Music.Genre", tags.genre},
                                                     {L"System.Media.Writer", tags.writer}}};
        std::array<wchar_t, 520> text{};
        for (const Property& property : properties) {
            if (GetMediaProperty(path.c_str(), property.name, text.data())) {
                // wcsncpy writes no terminator when the text fills the count, so the last
                // character is set by hand. Longer values are cut to kLength - 1 characters.
                std::wcsncpy(property.field, text.data(), WaveFormTagInfo::kLength - 1);
                property.field[WaveFormTagInfo::kLength - 1] = L'\0';
            }
        }
    }
    if (!wave->Init(format, &tags, &mediaInfo, mediaInfo.bSpatialAudio ? &decoded.spatialAudioInfo : nullptr))
        return false;
    wave->ResetKeyFrames();

    if (!CreateWaveFormFromCacheFile(wave.get())) {
        DebugLogW(L"BVProcessAddAudioFile End");
        return false;
    }
    std::vector<WaveFormRef>& open = m_waves->m_OpenWaveForms;
    // With three waveforms open, 0 inserts at the front and 3 at the end. An index outside 0 to 3,
    // such as -1 or 7, also appends.
    const size_t at = info.nIndex >= 0 && static_cast<size_t>(info.nIndex) <= open.size()
                          ? static_cast<size_t>(info.nIndex)
                          : open.size();
    // Taken before the move below, which leaves the local reference empty. The current waveform is
    // a plain pointer; the reference in the list keeps it alive.
    m_waves->m_pCurWaveForm = wave.get();
    open.insert(open.begin() + static_cast<ptrdiff_t>(at), std::move(wave));
    DebugLogW(L"BVProcessAddAudioFile End");
    return true;
}

}  // namespace brevasco
