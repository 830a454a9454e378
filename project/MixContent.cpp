/*
 * Turns the multitrack mix into a "MixContent" XML element and back. Writing goes down from the
 * track map through clips, envelopes and overlaps; an element is filled first and appended to its
 * parent last, and results are gathered by OR, so one failure keeps the whole result failed while
 * the rest is still written. Reading empties the mix first, then handles the children in file
 * order: a track enters the kernel's lists before its clips are read, overlaps find their clips
 * through a table filled by the clips before them, and the clips are put on the track at the end.
 * The attribute getters work on the one element selected in the document, so a reader takes all
 * attributes of an element in a closed scope before it goes on to its children.
 */
#include "project/MixContent.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

#include "components/transition/IZVAuTran.h"
#include "core/Log.h"
#include "editing/mix/ArrangementState.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "model/clip/WaveFormObj.h"
#include "model/clip/WaveFormObjRef.h"
#include "model/master/MasterTrack.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveForm.h"
#include "project/EffectListContent.h"
#include "project/MixSettingsContent.h"
#include "project/ProjectState.h"

namespace brevasco {

namespace {

// Used for a mix without tracks: ids 0 to 9 are written, and those below the next constant (0, 1
// and 2) are marked valid.
constexpr uint32_t kPlaceholderTracks = 10;
constexpr uint32_t kEnabledPlaceholders = 3;
// Stands in when a track element has no readable "TrackColor", as in the placeholder tracks, which
// are written without one.
constexpr uint32_t kDefaultTrackColor = 0xFF90DEFF;
constexpr uint32_t kDefaultPanelMode = 1;
// The key under which the master's entry is looked up in the mixer-panel map, cast because the
// map's keys are unsigned.
constexpr uint32_t kMasterPanelId = static_cast<uint32_t>(BV_MASTER_TRACK_ID);
// Taken from the array itself, so the writer and the parser follow a change of its size together.
constexpr size_t kPannerGains = sizeof(TrackPanner::fGain) / sizeof(float);
// An eighth of the range, so that a sum of up to eight such times still fits in an int64.
constexpr int64_t kMaxClipTime = INT64_MAX / 8;

/// The attributes of one element for the getters, released on every way out.
class SelectedAttributes {
public:
    // Selects on construction. Keep one of these in a scope that ends before the children are
    // read, because they select their own attributes in the same document.
    SelectedAttributes(CXmlDocument& document, XmlNode node) : m_document(document) { document.SelectAttributes(node); }
    ~SelectedAttributes() { m_document.ReleaseAttributes(); }
    SelectedAttributes(const SelectedAttributes&) = delete;
    SelectedAttributes& operator=(const SelectedAttributes&) = delete;

private:
    CXmlDocument& m_document;
};

// Tells elements from the text, comment and similar nodes that may stand between them, which the
// readers pass over without an error.
bool IsElement(XmlNode node) {
    return node.Raw().type() == pugi::node_element;
}

// Returns false when the product overflows; the builtin has then stored a wrapped value, so
// callers must drop it.
bool Multiply(int64_t a, int64_t b, int64_t& product) {
    return !__builtin_mul_overflow(a, b, &product);
}

// Drops the upper half and reinterprets the rest: 0x00018001 becomes 0x8001, which is -32767. The
// readers mask with 0xFFFF, since only 16 bits of these values are kept in the file.
int16_t Low16(uint32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

// Looks up with find, so that saving adds no entry to the map; an id without one, such as a track
// read as disabled, gets the default mode.
uint32_t PanelModeOf(const MixerPanelMap& panels, uint32_t id) {
    const auto found = panels.find(id);
    return found == panels.end() ? kDefaultPanelMode : found->second.MixerPanelMode;
}

/// A balance envelope that pans (more than two frames, or two that are not both centred) in a file from before
/// surround projects had a flag of their own turns surround on.
void ApplyBalanceRule(WaveContentContext& context, const BalanceFrames& frames) {
    // Files from version 7.0 on are left alone. The rule only ever turns surround on; ResetMix has
    // turned it off before the reading starts.
    if (context.info.Version >= 7.0f)
        return;
    // A balance of 1.0 is the centre. Frames of 1.0 and 0.8 turn surround on, two of 1.0 do not,
    // and a single frame never does, whatever its balance.
    if (frames.size() > 2 || (frames.size() == 2 && (frames[0].balance != 1.0f || frames[1].balance != 1.0f)))
        context.kernel.m_arrangement->m_bSurroundEnabled = true;
}

// The result points into the project's plugin paths instead of copying them, so it must not
// outlive the project state.
EffectListReadContext EffectReadContextOf(WaveContentContext& context) {
    EffectListReadContext read;
    read.fVersion = context.info.Version;
    read.pluginPaths = &context.kernel.m_project->m_ProjectPluginPaths;
    return read;
}

// ---- Writing ----

std::wstring GainsText(const TrackPanner& panner) {
    // Joins the gains with "#" between them and none at the end, as in "1.000000#0.500000#...",
    // the form that ParsePannerGains takes apart.
    std::wstring text;
    for (size_t i = 0; i < kPannerGains; ++i) {
        if (i != 0)
            text += L'#';
        // The text is plain ASCII, so widening it character by character below changes nothing.
        const std::string value = FloatToFixedString(panner.fGain[i]);
        text.append(value.begin(), value.end());
    }
    return text;
}

// Shared by tracks and the master, so that ReadPanner can serve both elements.
HRESULT WritePannerAttributes(XmlNode element, const TrackPanner& panner) {
    HRESULT result = S_OK;
    result |= element.SetAttribute("TrackPannerVolume", GainsText(panner));
    result |= element.SetAttribute("TrackPannerXPos", panner.fX);
    result |= element.SetAttribute("TrackPannerZPos", panner.fZ);
    return result;
}

// Writes just enough for ParseMixTrack to build an empty track; volume, colour, panner and panel
// mode are left out and take the reader's defaults.
HRESULT WriteDefaultMixTrack(CXmlDocument& document, XmlNode mix, uint32_t id, bool valid) {
    XmlNode track = document.CreateElement("MixTrack");
    if (!track)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    result |= track.SetAttribute("id", static_cast<int32_t>(id));
    result |= track.SetAttribute("Valid", static_cast<int32_t>(valid ? 1 : 0));
    result |= track.SetAttribute("TrackMode", static_cast<int16_t>(0));
    result |= track.SetAttribute("IconId", static_cast<int16_t>(0));
    // The name counts from one: id 0 becomes "Track 1". The id is widened before the addition so
    // that the largest u32 does not wrap to 0.
    result |= track.SetAttribute("TrackName", L"Track " + std::to_wstring(static_cast<uint64_t>(id) + 1));
    result |= mix.AppendChild(track);
    return result;
}

// Builds one clip element with its waveform's lists. The index is the clip's place on its track,
// and WriteMixTrack uses the same number when an overlap refers to the clip. Without a waveform
// nothing is appended and the call fails.
HRESULT WriteMixTrackObject(WaveContentContext& context, CXmlDocument& document, XmlNode parent,
                            const CWaveFormObj& clip, uint32_t index) {
    CWaveForm* wave = clip.GetWaveForm();
    XmlNode element = document.CreateElement("MixTrackObject");
    if (!wave || !element)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    result |= WriteWaveList(context, document, element, *wave);
    result |= WriteVolumeList(document, element, wave->GetEnvelopes().volume.Copy());
    result |= WriteBalanceList(document, element, wave->GetEnvelopes().balance.Copy());
    // Effects go through a callback of the context. If none is set the result becomes a failure,
    // but the rest of the clip is still written.
    result |= context.writeEffectList ? context.writeEffectList(document, element, *wave) : E_NOTIMPL;
    result |= WriteBookmarkList(document, element, *wave->GetBookmarkList());

    result |= element.SetAttribute("id", static_cast<int32_t>(index));
    result |= element.SetAttribute("startTime", clip.GetObjPosition());
    // The trims as the clip holds them: those that it reports are bounded by its source, and a stretched clip's
    // bound would move by a rounding step if the file held it.
    result |= element.SetAttribute("trimInTime", clip.GetObjTrimInRaw());
    result |= element.SetAttribute("trimOutTime", clip.GetObjTrimOutRaw());
    result |= element.SetAttribute("trimInTime1X", clip.GetTrimInTime1X());
    result |= element.SetAttribute("trimOutTime1X", clip.GetTrimOutTime1X());
    result |= element.SetAttribute("record", static_cast<int32_t>(clip.IsRecord() ? 1 : 0));
    result |= element.SetAttribute("mute", static_cast<int32_t>(clip.IsIdleMode() ? 1 : 0));
    // A clip names its source as it is, also in an export, and never asks for it to exist. The block is the one of a
    // wave editor's file without the original length and the existence flag, and it is never dirty.
    result |= WriteSrcAttributes(element, *wave, wave->GetFilePath(), false);
    // Goes to the pugixml node directly to take the two attributes out. They must have been
    // written just before: removing an absent attribute returns false, which is turned into a
    // failure here.
    pugi::xml_node raw = element.Raw();
    if (!raw.remove_attribute("OriginalTotalSample") || !raw.remove_attribute("CheckSrcPath"))
        result |= E_FAIL;
    result |= element.SetAttribute("Dirty", static_cast<int16_t>(0));
    // Appended last, so the early return above leaves no half-built clip in the track.
    result |= parent.AppendChild(element);
    return result;
}

// Writes one transition. The front and end numbers are clip indices within the same track, not ids
// of the running program, and ParseOverlapInfo requires every attribute written here.
HRESULT WriteOverlapInfo(CXmlDocument& document, XmlNode list, const AuTranConfig& config, uint32_t id, uint32_t front,
                         uint32_t end) {
    XmlNode element = document.CreateElement("OverlapInfo");
    if (!element)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    result |= element.SetAttribute("id", static_cast<int32_t>(id));
    result |= element.SetAttribute("FrontId", static_cast<int32_t>(front));
    result |= element.SetAttribute("EndId", static_cast<int32_t>(end));
    result |= element.SetAttribute("Type", static_cast<int32_t>(config.Type));
    result |= element.SetAttribute("CrossFadeType", static_cast<int32_t>(config.CrossFadeType));
    result |= element.SetAttribute("RepeatCount", static_cast<int32_t>(config.RepeatCount));
    result |= element.SetAttribute("ScratchStrength", config.ScratchStrength);
    result |= element.SetAttribute("FirstBPM", static_cast<int32_t>(config.FirstBPM));
    result |= element.SetAttribute("SecondBPM", static_cast<int32_t>(config.SecondBPM));
    result |= element.SetAttribute("AnalyzedFirstBPM", static_cast<int32_t>(config.AnalyzedFirstBPM));
    result |= element.SetAttribute("AnalyzedSecondBPM", static_cast<int32_t>(config.AnalyzedSecondBPM));
    result |= list.AppendChild(element);
    return result;
}

// Writes the clips before the overlap list. The order matters on reading, where an overlap can
// only name clips that are already in the table.
HRESULT WriteMixTrack(WaveContentContext& context, CXmlDocument& document, XmlNode mix, const CWaveTrack& track) {
    XmlNode element = document.CreateElement("MixTrack");
    if (!element)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    // Maps each clip object to its number in the file. The overlaps hold clip pointers, so they
    // are matched by identity.
    std::unordered_map<const CWaveFormObj*, uint32_t> indices;
    uint32_t index = 0;
    for (const CWaveFormObj* clip : track.Clips()) {
        result |= WriteMixTrackObject(context, document, element, *clip, index);
        indices.emplace(clip, index);
        // Counts on even if the clip could not be written, so a number stays the clip's place on
        // the track.
        ++index;
    }

    const std::vector<OverlapRecord> overlaps = track.Overlaps();
    if (!overlaps.empty()) {
        XmlNode list = document.CreateElement("OverlapList");
        if (!list)
            return E_UNEXPECTED;
        // The file numbers a track's overlaps by their place and its clips by theirs.
        uint32_t counter = 0;
        for (const OverlapRecord& overlap : overlaps) {
            const auto front = indices.find(overlap.pFrontObj);
            const auto end = indices.find(overlap.pEndObj);
            // An overlap whose clips are not both on this track cannot be expressed in the file.
            // Leaving it out makes no gap in the ids, since the counter moves only for written
            // ones: of three overlaps with the second left out, the others get 0 and 1.
            if (front == indices.end() || end == indices.end())
                continue;
            result |= WriteOverlapInfo(document, list, overlap.config, counter, front->second, end->second);
            ++counter;
        }
        result |= element.AppendChild(list);
    }

    // The mode word's mute and solo bits follow the commands, which set only the flags.
    uint16_t mode = track.GetTrackMode() & static_cast<uint16_t>(~(BV_TRACK_MODE_MUTE | BV_TRACK_MODE_SOLO));
    // Both bits were cleared above, so a stale bit in the mode word cannot survive; each comes
    // back only if its flag is set.
    if (track.IsMute())
        mode |= BV_TRACK_MODE_MUTE;
    if (track.IsSolo())
        mode |= BV_TRACK_MODE_SOLO;
    const MixerPanelMap& panels = context.kernel.m_arrangement->m_MixerPanelMap;
    // The track's own id is written, but the reader does not use it and numbers the tracks anew.
    result |= element.SetAttribute("id", static_cast<int32_t>(track.GetTrackID()));
    result |= element.SetAttribute("Valid", static_cast<int32_t>(track.IsEnable() ? 1 : 0));
    result |= element.SetAttribute("TrackMode", static_cast<int16_t>(mode));
    result |= element.SetAttribute("IconId", Low16(track.GetIconId()));
    result |= element.SetAttribute("TrackName", std::wstring_view(track.GetTrackName()));
    result |= element.SetAttribute("volume", track.GetVolume());
    result |= element.SetAttribute("TrackColor", static_cast<int64_t>(track.GetTrackColor()));
    result |= WritePannerAttributes(element, track.GetPanner());
    result |= element.SetAttribute("MixerPanelMode", Low16(PanelModeOf(panels, track.GetTrackID())));
    result |= mix.AppendChild(element);
    return result;
}

// Writes the master in a form close to a track's, but with its effect chain written directly and
// not through the context's callback, and without clips, name or colour.
HRESULT WriteMasterTrack(WaveContentContext& context, CXmlDocument& document, XmlNode mix, CMasterTrack& master) {
    XmlNode element = document.CreateElement("MasterTrack");
    if (!element)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    result |= WriteVolumeList(document, element, master.GetKeyFrames().Copy());
    result |= WriteBalanceList(document, element, master.GetBalanceFrames().Copy());
    result |= WriteEffectList(&document, element, &master.GetEffectChain());
    // These are the default channel gains that the master fills in, not a setting of the user,
    // which is why the reader has no use for them.
    TrackPanner panner;
    master.GetDefaultChannelGain(&panner);
    result |= element.SetAttribute("id", static_cast<int32_t>(kMasterPanelId));
    result |= element.SetAttribute("TrackMode", static_cast<int16_t>(master.GetTrackMode()));
    result |= element.SetAttribute("volume", master.GetTrackVolume());
    result |= WritePannerAttributes(element, panner);
    result |= element.SetAttribute("MixerPanelMode",
                                   Low16(PanelModeOf(context.kernel.m_arrangement->m_MixerPanelMap, kMasterPanelId)));
    result |= mix.AppendChild(element);
    return result;
}

// ---- Reading ----

/// Up to eight gains separated by "#"; the rest keep 1.0. Reading stops at the first text that is not a finite number.
void ParsePannerGains(std::wstring_view text, TrackPanner& panner) {
    // Narrows the text first because std::from_chars takes only char. A character outside ASCII
    // becomes "?", which is no number and so ends the reading there.
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text)
        narrow += c >= 0 && c < 0x80 ? static_cast<char>(c) : '?';
    const char* at = narrow.data();
    const char* const end = narrow.data() + narrow.size();
    // Each round takes one number and at most one "#". For "0.5#x#0.7" the first gain becomes 0.5,
    // the second round fails at "x", and gains two to eight keep their values. An empty place, as
    // in "0.5##0.7", ends the reading in the same way.
    for (size_t i = 0; i < kPannerGains; ++i) {
        while (at != end && (*at == ' ' || *at == '\t'))
            ++at;
        // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
        // by hand.
        if (at != end && *at == '+')
            ++at;
        float value = 0.0f;
        const auto [next, error] = std::from_chars(at, end, value);
        // The finite check is needed because std::from_chars reads "inf" and "nan" as valid
        // numbers. The gain is stored only after both checks, so a bad text never overwrites it.
        if (error != std::errc() || !std::isfinite(value))
            return;
        panner.fGain[i] = value;
        at = next;
        if (at != end && *at == '#')
            ++at;
    }
}

/// The panner attributes of a track element, with their defaults.
TrackPanner ReadPanner(CXmlDocument& document) {
    // Needs the element's attributes to be selected already. A value that cannot be read leaves
    // the default of a new TrackPanner in place.
    TrackPanner panner;
    std::wstring gains;
    if (SUCCEEDED(document.GetAttributeString("TrackPannerVolume", gains)))
        ParsePannerGains(gains, panner);
    float value = 0.0f;
    if (SUCCEEDED(document.GetAttributeFloat("TrackPannerXPos", value)))
        panner.fX = value;
    if (SUCCEEDED(document.GetAttributeFloat("TrackPannerZPos", value)))
        panner.fZ = value;
    return panner;
}

// Sets the default again after a failed read, so the result does not depend on what the getter
// left in the variable. The mask keeps the 16 bits that the writer stores.
uint32_t ReadPanelMode(CXmlDocument& document) {
    uint32_t mode = kDefaultPanelMode;
    if (FAILED(document.GetAttributeUInt("MixerPanelMode", mode)))
        mode = kDefaultPanelMode;
    return mode & 0xFFFF;
}

/// The clips of one track being read, by their id in the file.
using ClipTable = std::map<uint32_t, CWaveFormObj*>;

/// Where and how a clip lies, as read from its element.
struct ClipPlace {
    // The number by which the track's overlaps name this clip; it is unique at most within one
    // track.
    uint32_t id = 0;
    bool record = false;
    bool mute = false;
    // All times are in units of kTimePerSecond per second. The trims are two positions in the
    // source, not lengths, so the clip plays from trimIn to trimOut.
    int64_t start = 0;
    int64_t trimIn = 0;
    int64_t trimOut = 0;
    // The same two positions at normal speed, which differ from the ones above for a stretched
    // clip.
    int64_t trimIn1X = 0;
    int64_t trimOut1X = 0;
};

/// The times of a clip in the older form, in frames: pos, trimIn and trimOut. False when one is missing or a time
/// would overflow.
bool ReadOlderClipTimes(CXmlDocument& document, const CWaveForm& wave, ClipPlace& place) {
    // Converts frame numbers into times. The values are multiplied before the division to keep the
    // precision, and the division rounds down: at 48000 frames per second, frame 24000 becomes
    // half of kTimePerSecond. On false, the place may be partly filled and must not be used.
    int64_t pos = 0;
    int64_t trimIn = 0;
    int64_t trimOut = 0;
    if (FAILED(document.GetAttributeInt64("pos", pos)) || FAILED(document.GetAttributeInt64("trimIn", trimIn)) ||
        FAILED(document.GetAttributeInt64("trimOut", trimOut)))
        return false;
    // The rate and length come from the waveform, so its source block must have been read before
    // this call.
    const int64_t rate = wave.GetSampleRate();
    const int64_t total = wave.GetTotalSample();
    const int64_t duration = wave.GetDuration();
    // Also keeps the divisions below from dividing by zero.
    if (rate <= 0)
        return false;
    int64_t product = 0;
    if (!Multiply(pos, kTimePerSecond, product))
        return false;
    place.start = product / rate;
    if (!Multiply(trimIn, kTimePerSecond, product))
        return false;
    place.trimIn = product / rate;
    // The older trimOut is the last frame played, not the one after it. With 48000 frames, 47999
    // means the whole source, and its duration is taken as it stands so that no rounding shortens
    // the clip.
    if (trimOut == total - 1) {
        place.trimOut = duration;
    } else {
        // One is added to get the end: 23999 stands for 24000 frames. The test for the largest
        // value comes first because the addition itself would overflow, and the result is capped
        // at the source's duration.
        if (trimOut == INT64_MAX || !Multiply(trimOut + 1, kTimePerSecond, product))
            return false;
        place.trimOut = std::min(product / rate, duration);
    }
    return true;
}

/// The attributes of a `MixTrackObject`, its source block into the waveform.
HRESULT ReadClipAttributes(WaveContentContext& context, CXmlDocument& document, CWaveForm& wave, ClipPlace& place) {
    // Files up to version 3.0 may lack the id. Their clips then all get 0, and in the clip table
    // the last one read holds that entry.
    if (FAILED(document.GetAttributeUInt("id", place.id))) {
        if (context.info.Version > 3.0f)
            return E_FAIL;
        place.id = 0;
    }
    // Unlike the times below, these two flags have no older form to fall back on, so a clip
    // without them is refused.
    if (FAILED(document.GetAttributeBool("record", place.record)) ||
        FAILED(document.GetAttributeBool("mute", place.mute)))
        return E_FAIL;
    // Must come before the times, since the older form is converted with the sample rate and
    // length of this waveform.
    if (const HRESULT hr = ParseSrcAttributes(context, document, wave, true); FAILED(hr))
        return hr;

    // A missing time is not an error yet: it is logged and noted, so that one decision about the
    // older form can be made after all of them have been tried.
    bool complete = true;
    if (FAILED(document.GetAttributeInt64("startTime", place.start))) {
        DebugLogW("[ProcessCommand] ParseMixTrackObjContent, Warning. getAttribute failed (KWD_START_TIME)");
        complete = false;
    }
    if (FAILED(document.GetAttributeInt64("trimInTime", place.trimIn))) {
        DebugLogW("[ProcessCommand] ParseMixTrackObjContent, Warning. getAttribute failed (KWD_TRIM_IN_TIME)");
        complete = false;
    }
    if (FAILED(document.GetAttributeInt64("trimOutTime", place.trimOut))) {
        DebugLogW("[ProcessCommand] ParseMixTrackObjContent, Warning. getAttribute failed (KWD_TRIM_OUT_TIME)");
        complete = false;
    }
    bool have1X = true;
    if (FAILED(document.GetAttributeInt64("trimInTime1X", place.trimIn1X))) {
        DebugLogW("[ProcessCommand] ParseMixTrackObjContent, Warning. getAttribute failed (KWD_TRIM_IN_TIME_1X)");
        have1X = false;
    }
    if (FAILED(document.GetAttributeInt64("trimOutTime1X", place.trimOut1X))) {
        DebugLogW("[ProcessCommand] ParseMixTrackObjContent, Warning. getAttribute failed (KWD_TRIM_OUT_TIME_1X)");
        have1X = false;
    }
    // One missing time of either kind brings in the older form, which then replaces start, trimIn
    // and trimOut together, so newer and older values are never mixed among these three.
    if (!complete || !have1X) {
        if (!ReadOlderClipTimes(document, wave, place))
            return E_FAIL;
        // Without both trims at normal speed the clip would have no length; the older form has no stretch.
        if (!have1X) {
            // Reached only when a normal-speed trim is missing; a complete pair from the file is
            // kept, even if the other times came from the older form.
            place.trimIn1X = place.trimIn;
            place.trimOut1X = place.trimOut;
        }
    }
    // No edit places a clip before the start or lets a trim pass the other; such a clip would read before its source.
    // Times beyond thousands of years would overflow where the mix adds them up.
    const bool usable = place.start >= 0 && place.trimIn >= 0 && place.trimIn <= place.trimOut && place.trimIn1X >= 0 &&
                        place.trimIn1X <= place.trimOut1X && place.start <= kMaxClipTime &&
                        place.trimOut <= kMaxClipTime && place.trimOut1X <= kMaxClipTime;
    // The ordering tests make the upper bounds on the two trim ends cover the trim starts as well.
    return usable ? S_OK : E_FAIL;
}

/// Reads one clip into a new clip held in `clips`, and names it in the table. The missing-media flag is set when the
/// clip cannot be read.
HRESULT ParseMixTrackObjContent(WaveContentContext& context, CXmlDocument& document, XmlNode node,
                                const CWaveTrack& track, ClipTable& table, std::vector<WaveFormObjRef>& clips) {
    // The waveform is held by this reference until a clip takes it, so an early return releases
    // it.
    WaveFormRef wave = WaveFormRef::Make();
    if (!wave)
        return E_FAIL;
    ClipPlace place;
    HRESULT result = S_OK;
    {
        // This scope ends before the child elements are visited, because the list parsers work on
        // the same document.
        SelectedAttributes attributes(document, node);
        result = ReadClipAttributes(context, document, *wave, place);
    }
    if (SUCCEEDED(result)) {
        // Envelope frames are gathered here and added to the waveform in one edit each after the
        // loop, not list by list.
        VolumeKeyFrames volume;
        BalanceFrames balance;
        bool volumeRead = false;
        bool balanceRead = false;
        for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
            if (child.IsNamed("WaveList")) {
                // Without its wave list the clip has no content, so the remaining children are not
                // looked at.
                result = ParseWaveList(context, document, child, *wave);
                if (FAILED(result))
                    break;
            } else if (child.IsNamed("VolumeList")) {
                result = ParseVolumeList(document, child, volume);
                volumeRead = true;
            } else if (child.IsNamed("BalanceList")) {
                // Remembers how many frames earlier lists gave, so that the surround rule judges
                // this list alone. After a list of two frames, a second list with one frame is
                // judged as one frame, not as three.
                const size_t before = balance.size();
                result = ParseBalanceList(document, child, balance);
                if (SUCCEEDED(result))
                    ApplyBalanceRule(
                        context, BalanceFrames(balance.begin() + static_cast<std::ptrdiff_t>(before), balance.end()));
                balanceRead = true;
            } else if (child.IsNamed("EffectList")) {
                result = context.parseEffectList ? context.parseEffectList(document, child, *wave) : E_NOTIMPL;
            } else if (child.IsNamed("BookmarkList")) {
                result = ParseBookmarkList(document, child, *wave->GetBookmarkList());
            }
        }
        // Appends to the envelope instead of replacing it, and leaves it untouched when the clip
        // had no such element.
        if (volumeRead)
            wave->GetEnvelopes().volume.Edit(
                [&](VolumeKeyFrames& frames) { frames.insert(frames.end(), volume.begin(), volume.end()); });
        if (balanceRead)
            wave->GetEnvelopes().balance.Edit(
                [&](BalanceFrames& frames) { frames.insert(frames.end(), balance.begin(), balance.end()); });
    }
    // The clip is given up here and gets no entry in the table, so overlaps that name it are
    // skipped later. The flag tells the load status that something is missing.
    if (FAILED(result)) {
        context.kernel.m_project->loadStatus.bMissingMedia = 1;
        return result;
    }

    // The clip takes over the waveform's reference.
    WaveFormObjRef clip;
    try {
        // The memory is allocated before the constructor's arguments are evaluated, so if that
        // allocation fails, Detach has not run and the waveform is still released by its
        // reference.
        clip = WaveFormObjRef(new CWaveFormObj(wave.Detach(), track.GetTrackID(), place.record, false, false));
    } catch (const std::bad_alloc&) {
        return E_UNEXPECTED;
    }
    if (!clip->GetWaveForm())
        return E_UNEXPECTED;
    clip->SetTrimRange(place.trimIn, place.trimOut);
    clip->SetObjPosition(place.start);
    clip->SetTrimInTime1X(place.trimIn1X);
    clip->SetTrimOutTime1X(place.trimOut1X);
    clip->SetIdleMode(place.mute);
    // The table holds a bare pointer; the reference pushed into the list below keeps the clip
    // alive. If an id is repeated, the later clip takes the entry, but both clips stay in the list
    // and reach the track.
    table[place.id] = clip.get();
    clips.push_back(std::move(clip));
    return result;
}

/// Rebuilds the transitions of a track between clips of the table. An entry that names no clip of the table, one clip
/// twice, a negative, repeated or largest id, or a side of a clip that has an overlap already is skipped.
HRESULT ParseOverlapInfo(CXmlDocument& document, XmlNode list, CWaveTrack& track, const ClipTable& table) {
    // Works on the clips read so far, before any of them has been added to the track. An
    // incomplete entry makes the result a failure, but the entries after it are still read.
    HRESULT result = S_OK;
    for (XmlNode child = list.FirstChild(); child; child = child.NextSibling()) {
        if (!child.IsNamed("OverlapInfo"))
            continue;
        int64_t id = 0;
        int64_t frontId = 0;
        int64_t endId = 0;
        int64_t wide = 0;
        AuTranConfig config;
        bool complete = true;
        {
            SelectedAttributes attributes(document, child);
            // Notes a failure and goes on, so every attribute is tried and the entry is judged
            // once, after the scope has released them.
            const auto read = [&](HRESULT hr) { complete = complete && SUCCEEDED(hr); };
            read(document.GetAttributeInt64("id", id));
            read(document.GetAttributeInt64("FrontId", frontId));
            read(document.GetAttributeInt64("EndId", endId));
            // The type is written as a signed 32-bit number but kept unsigned. Reading it into 64
            // bits and cutting it down brings both notations to the same value: -1 and 4294967295
            // each give 0xFFFFFFFF.
            wide = 0;
            read(document.GetAttributeInt64("Type", wide));
            config.Type = static_cast<uint32_t>(wide);
            wide = 0;
            read(document.GetAttributeInt64("CrossFadeType", wide));
            config.CrossFadeType = static_cast<uint32_t>(wide);
            read(document.GetAttributeFloat("ScratchStrength", config.ScratchStrength));
            read(document.GetAttributeUInt("RepeatCount", config.RepeatCount));
            read(document.GetAttributeUInt("FirstBPM", config.FirstBPM));
            read(document.GetAttributeUInt("SecondBPM", config.SecondBPM));
            read(document.GetAttributeUInt("AnalyzedFirstBPM", config.AnalyzedFirstBPM));
            read(document.GetAttributeUInt("AnalyzedSecondBPM", config.AnalyzedSecondBPM));
        }
        if (!complete) {
            result = E_FAIL;
            continue;
        }
        // A clip's id is a u32; a larger number names no clip.
        const auto lookUp = [&table](int64_t clipId) {
            // The range is tested before the cast; otherwise 4294967296 would be cut to 0 and name
            // the clip with that id.
            return clipId < 0 || clipId > UINT32_MAX ? table.end() : table.find(static_cast<uint32_t>(clipId));
        };
        const auto front = lookUp(frontId);
        const auto end = lookUp(endId);
        // Ids above the i32 range turn negative here and are refused below; 4294967295, for
        // example, becomes -1.
        const int32_t overlapId = static_cast<int32_t>(static_cast<uint32_t>(id));
        // The track numbers a new transition one above its largest id, which must not pass the largest i32.
        if (front == table.end() || end == table.end() || front->second == end->second || overlapId < 0 ||
            overlapId == INT32_MAX)
            continue;
        // Only whether the id is known counts here; the record fetched is not used. An overlap id
        // of -1 means that side of the clip is free. Only the front clip's end and the end clip's
        // front are tested, so a middle clip can still have a transition on each side.
        OverlapRecord existing;
        if (track.GetOverlapTrackInfoByID(overlapId, existing) || front->second->GetEndOverlapID() != -1 ||
            end->second->GetFrontOverlapID() != -1)
            continue;
        track.AddOverlapTrackInfo(overlapId, front->second, end->second, config,
                                  TransitionPtr(CreateZVAuTranInstance()));
    }
    return result;
}

// Builds one track in three steps: its settings, its entry in the kernel's lists, then its clips
// and overlaps. A clip that fails is left out, while the track itself stays.
HRESULT ParseMixTrack(WaveContentContext& context, CXmlDocument& document, XmlNode node) {
    CBrevasco& kernel = context.kernel;
    // Starts at 0, so a track element without "Valid" gives a disabled track.
    uint32_t valid = 0;
    uint32_t mode = 0;
    uint32_t icon = 0;
    std::wstring name;
    float volume = 1.0f;
    // Held in 64 bits because the default, 4287684351 as a decimal number, does not fit in an
    // int32. It is narrowed to 32 bits when it is set.
    int64_t color = kDefaultTrackColor;
    uint32_t panelMode = kDefaultPanelMode;
    TrackPanner panner;
    {
        SelectedAttributes attributes(document, node);
        document.GetAttributeUInt("Valid", valid);
        document.GetAttributeUInt("TrackMode", mode);
        document.GetAttributeUInt("IconId", icon);
        document.GetAttributeString("TrackName", name);
        if (FAILED(document.GetAttributeFloat("volume", volume)))
            volume = 1.0f;
        if (FAILED(document.GetAttributeInt64("TrackColor", color)))
            color = kDefaultTrackColor;
        panner = ReadPanner(document);
        panelMode = ReadPanelMode(document);
    }

    // Tracks are numbered in the order of the file, whatever ids it gives.
    const auto id = static_cast<uint32_t>(kernel.m_tracks->m_TrackMap.size());
    // Only an enabled track gets a panel entry, under its new number and not under the id in the
    // file.
    if (valid != 0)
        kernel.m_arrangement->m_MixerPanelMap[id] = MixerPanelInfo{id, panelMode, 1.0f, 1.0f, 0};
    auto track = std::make_shared<CWaveTrack>(id);
    track->SetEnable(valid != 0);
    track->SetTrackMode(static_cast<uint16_t>(mode & 0xFFFF));
    track->SetIconId(icon & 0xFFFF);
    track->SetTrackName(name.c_str());
    track->SetTrackColor(static_cast<uint32_t>(color));
    track->SetVolume(volume);
    track->SetPanner(&panner);
    {
        // The track has all its settings by now, so whoever takes the lock next finds it complete
        // except for its clips. The lock covers the two insertions and is not held while the clips
        // are read.
        const MixLock lock = kernel.LockMix();
        kernel.m_tracks->m_TrackMap.emplace(id, track);
        TrackList& order = kernel.m_tracks->m_TrackOrder;
        // The order list may be shorter than the track map, and inserting beyond its end would be
        // undefined, so the place is capped at its size.
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(id, order.size())), track);
    }

    // Made anew for each track, because clip ids count from 0 on every track.
    ClipTable table;
    // Holds the references until the loop at the end has handed every clip to the track.
    std::vector<WaveFormObjRef> clips;
    HRESULT result = S_OK;
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (!IsElement(child))
            continue;
        if (child.IsNamed("MixTrackObject"))
            result = ParseMixTrackObjContent(context, document, child, *track, table, clips);
        else if (child.IsNamed("OverlapList"))
            result = ParseOverlapInfo(document, child, *track, table);
        else
            result = E_FAIL;
    }
    // A clip goes ahead of those with the same start, so adding them from the last keeps the file's order.
    for (auto clip = clips.rbegin(); clip != clips.rend(); ++clip)
        track->AddTrackObj(clip->get(), (*clip)->GetObjPosition());
    return result;
}

// Fills the master track that already exists instead of making a new one. Its envelopes are
// appended to, which relies on ResetMix having emptied them before.
HRESULT ParseMasterTrack(WaveContentContext& context, CXmlDocument& document, XmlNode node) {
    CBrevasco& kernel = context.kernel;
    uint32_t id = 0;
    uint32_t mode = 0;
    uint32_t panelMode = kDefaultPanelMode;
    float volume = 1.0f;
    {
        SelectedAttributes attributes(document, node);
        document.GetAttributeUInt("id", id);
        document.GetAttributeUInt("TrackMode", mode);
        panelMode = ReadPanelMode(document);
        if (FAILED(document.GetAttributeFloat("volume", volume)))
            volume = 1.0f;
        // The master track keeps no panner; its attributes are read for the file's sake only.
        ReadPanner(document);
    }
    // Uses the id given in the file, unlike a track's entry, which goes under the newly given
    // number.
    kernel.m_arrangement->m_MixerPanelMap[id] = MixerPanelInfo{id, panelMode, 1.0f, 1.0f, 0};

    CMasterTrack& master = *kernel.m_tracks->m_pMasterTrack;
    master.SetTrackMode(static_cast<uint16_t>(mode & 0xFFFF));
    master.SetTrackVolume(volume);
    // Made once for all effect lists of this element; it carries the file version and the plugin
    // paths to the effect reader.
    const EffectListReadContext effects = EffectReadContextOf(context);
    HRESULT result = S_OK;
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (!IsElement(child))
            continue;
        if (child.IsNamed("VolumeList")) {
            VolumeKeyFrames frames;
            result = ParseVolumeList(document, child, frames);
            master.GetKeyFrames().Edit(
                [&](VolumeKeyFrames& list) { list.insert(list.end(), frames.begin(), frames.end()); });
        } else if (child.IsNamed("BalanceList")) {
            BalanceFrames frames;
            result = ParseBalanceList(document, child, frames);
            if (SUCCEEDED(result))
                ApplyBalanceRule(context, frames);
            // As with the volume frames, the new ones go behind those already there, so several
            // lists add up in file order.
            master.GetBalanceFrames().Edit(
                [&](BalanceFrames& list) { list.insert(list.end(), frames.begin(), frames.end()); });
        } else if (child.IsNamed("EffectList")) {
            result = ParseEffectTrackList(&document, child, &effects, &master.GetEffectChain());
        } else {
            result = E_FAIL;
        }
    }
    return result;
}

/// Empties the mix for the one being read: tracks, clips, history, the master's envelopes, length and effect tracks,
/// the video track, the track groups, the mixer-panel map and the surround flags.
void ResetMix(CBrevasco& kernel) {
    // Must run before anything is read: tracks are numbered by the size of the track map, so one
    // left over would shift every new id.
    kernel.BVProcessCloseAllTracks();
    kernel.m_arrangement->m_bVideoTrackExist = false;
    kernel.m_arrangement->m_TrackGroups.clear();
    kernel.m_arrangement->m_MixerPanelMap.clear();
    // Starts from off, because the balance rule for older files can only turn the flag on.
    kernel.m_arrangement->m_bSurroundEnabled = false;
}

}  // namespace

std::string FloatToFixedString(float value) {
    char buffer[64];
    // std::to_chars adds no terminating zero, so the string is built from the range that it
    // returns.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value), std::chars_format::fixed, 6);
    // The largest float takes 46 characters.
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

// Attaches the new element to the root only at the end. A result that failed on the way does not
// stop that, so the caller must look at it before using the document.
HRESULT WriteMixContent(WaveContentContext& context, CXmlDocument& document, XmlNode root) {
    if (!root)
        return E_UNEXPECTED;
    XmlNode mix = document.CreateElement("MixContent");
    if (!mix)
        return E_UNEXPECTED;
    CBrevasco& kernel = context.kernel;
    HRESULT result = S_OK;
    const TrackMap& tracks = kernel.m_tracks->m_TrackMap;
    // An empty mix is saved as placeholder tracks, so reading the file back gives ten tracks,
    // three of them enabled.
    if (tracks.empty()) {
        for (uint32_t id = 0; id < kPlaceholderTracks; ++id)
            result |= WriteDefaultMixTrack(document, mix, id, id < kEnabledPlaceholders);
    } else {
        // Inactive alternatives and hidden tracks are not saved.
        for (const auto& [id, track] : tracks) {
            // Tracks left out here leave gaps in the written ids, which the reader closes: with
            // track 1 of 0, 1 and 2 hidden, the file holds 0 and 2, and they come back as 0 and 1.
            if (!track || track->IsIDMarked() || track->IsHide())
                continue;
            result |= WriteMixTrack(context, document, mix, *track);
        }
    }
    // Written even when there are no tracks, since the master track always has settings of its
    // own.
    result |= WriteMasterTrack(context, document, mix, *kernel.m_tracks->m_pMasterTrack);
    result |= WriteBookmarkList(document, mix, kernel.m_arrangement->m_ProjectBookmarks);
    result |= WriteProfileSetting(&kernel, &document, mix);
    result |= WriteVideoTrack(&kernel, &document, mix, &context.info, context.collector);
    result |= WriteTrackGroupInfo(&kernel, &document, mix, &kernel.m_arrangement->m_TrackGroups);
    result |= root.AppendChild(mix);
    return result;
}

HRESULT ParseMixContent(WaveContentContext& context, CXmlDocument& document, XmlNode node) {
    CBrevasco& kernel = context.kernel;
    // Comes before the check of the node, so a project without this element ends up with an empty
    // mix and not with the previous one.
    ResetMix(kernel);
    if (!node)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    // The children are taken in the order of the file, which also decides the track numbers. An
    // element with an unknown name counts as a failure, but the ones after it are still read.
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (!IsElement(child))
            continue;
        if (child.IsNamed("MixTrack"))
            result = ParseMixTrack(context, document, child);
        else if (child.IsNamed("BookmarkList"))
            result = ParseBookmarkList(document, child, kernel.m_arrangement->m_ProjectBookmarks);
        else if (child.IsNamed("ProfileSetting"))
            result = ParseProfileSetting(&kernel, &document, child);
        else if (child.IsNamed("VideoTrack"))
            result = ParseVideoTrack(&kernel, &document, child, &context.info);
        else if (child.IsNamed("TrackGroupInfo"))
            result = ParseTrackGroupInfo(&kernel, &document, child, &kernel.m_arrangement->m_TrackGroups);
        else if (child.IsNamed("MasterTrack"))
            result = ParseMasterTrack(context, document, child);
        else
            result = E_FAIL;
    }
    // Set after the loop, when the clips of all tracks are in place; the master's element may
    // stand before some of the tracks.
    kernel.m_tracks->m_pMasterTrack->SetLength(kernel.GetProjectLength());
    return result;
}

}  // namespace brevasco
