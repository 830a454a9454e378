// The registered track commands: their prototypes, how one runs, and the commands whose bodies are here.
#include <brevasco/commands/TrackCommands.h>

#include <cwchar>
#include <memory>
#include <string>

#include "editing/history/AppCommands.h"
#include "editing/history/MixHistoryState.h"
#include "editing/mix/ArrangementState.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "model/clip/WaveFormObjRef.h"
#include "model/mix/MixEditNode.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

/// The id of the k-th inactive version of track `trackId`.
uint32_t AltTrackId(uint32_t trackId, size_t k) {
    return ((trackId | 0x10000u) << 8) | static_cast<uint32_t>(k);
}

/// The master track around a step that changes which versions are heard. The first execution fits the master to the
/// project length and keeps its envelopes from before and after, which fitting may cut or move; undo and redo put them
/// back, so that the master sounds as it did on either side of the step.
class MasterRefit {
public:
    MasterRefit() = default;
    MasterRefit(const MasterRefit&) = delete;
    MasterRefit& operator=(const MasterRefit&) = delete;
    // The state holds no clip, so it is freed without the engine, which may be going away.
    ~MasterRefit() {
        delete m_state.pMasterVolumeBefore;
        delete m_state.pMasterBalanceBefore;
        delete m_state.pMasterVolumeAfter;
        delete m_state.pMasterBalanceAfter;
    }

    void Apply(CBrevasco& kernel, bool undo) {
        if (!undo && !m_bSaved) {
            m_bSaved = kernel.SaveMasterStateToEditNode(m_state);
            return;
        }
        kernel.RestoreMasterTrackState(m_state, undo);
    }

private:
    MixEditNode m_state;
    bool m_bSaved = false;
};

/// Gives every version of track `trackId` but the one shown the next inactive id, from the last version to the first.
void RenumberAltTracks(TrackState& tracks, uint32_t trackId, const TrackList& versions) {
    const auto shown = tracks.m_TrackMap.find(trackId);
    size_t k = 1;
    for (auto version = versions.rbegin(); version != versions.rend(); ++version) {
        if (shown != tracks.m_TrackMap.end() && *version == shown->second)
            continue;
        const uint32_t id = AltTrackId(trackId, k++);
        tracks.m_TrackMap[id] = *version;
        (*version)->SetTrackID(id);
    }
}

template <class Command>
class Prototype final : public AppCommandFactory {
public:
    std::unique_ptr<AppCommand> Create() const override { return std::make_unique<Command>(); }
};

/// Every body ends by telling the host; without an engine the command does nothing.
class ReportingCommand : public MixerTrackCommand {
public:
    bool Execute() final {
        Apply(false);
        if (m_pKernel)
            m_pKernel->NotifyTrackUpdate(m_EditNode, false);
        return true;
    }
    bool Undo(bool) final {
        Apply(true);
        if (m_pKernel)
            m_pKernel->NotifyTrackUpdate(m_EditNode, true);
        return true;
    }

protected:
    virtual void Apply(bool undo) = 0;
};

/// Makes a new version of a track, empty or a copy of the version shown, and shows it. The command owns the new
/// version with the track map and the list of versions; whichever lets go last frees it.
class NewAltTrackCmd : public ReportingCommand {
public:
    explicit NewAltTrackCmd(bool duplicate) : m_bDuplicate(duplicate) {}

    void Init(CBrevasco* kernel, const void* record) override {
        SetEditType(m_bDuplicate ? BV_EDIT_DUPLICATE_ALT_TRACK : BV_EDIT_NEW_ALT_TRACK);
        m_pKernel = kernel;
        if (!record || !kernel)
            return;
        const auto& info = *static_cast<const NewAltTrackInfo*>(record);
        m_trackId = static_cast<uint32_t>(info.llTrackID);
        m_EditNode.llKey = info.llTrackID;
        m_indexBefore = info.llIndexBefore;
        m_pTrack = std::make_shared<CWaveTrack>(m_trackId);
        if (CWaveTrack* shown = kernel->FindTrack(m_trackId)) {
            m_nameBefore = shown->GetAltTrackName();
            if (m_bDuplicate)
                shown->CloneTo(m_pTrack.get());
        }
    }

protected:
    void Apply(bool undo) override {
        if (!m_pKernel || !m_pTrack)
            return;
        TrackState& tracks = *m_pKernel->m_tracks;
        {
            const MixLock lock = m_pKernel->LockMix();
            TrackList& versions = tracks.m_AltTrackLists[m_trackId];
            if (!undo)
                Show(tracks, versions);
            else
                Hide(tracks, versions);
            if (versions.empty())
                tracks.m_AltTrackLists.erase(m_trackId);
        }
        m_master.Apply(*m_pKernel, undo);
    }

private:
    void Show(TrackState& tracks, TrackList& versions) {
        if (versions.empty()) {
            const auto shown = tracks.m_TrackMap.find(m_trackId);
            if (shown == tracks.m_TrackMap.end())
                return;  // no track to make a version of
            shown->second->SetAltTrackName(L"A");
            versions.push_back(shown->second);
        }
        versions.push_back(m_pTrack);
        m_EditNode.llValue1 = std::ssize(versions) - 1;
        const wchar_t name[2] = {static_cast<wchar_t>(0x40 + versions.size()), L'\0'};
        m_pTrack->SetAltTrackName(name);
        tracks.m_TrackMap[m_trackId] = m_pTrack;
        m_pTrack->SetTrackID(m_trackId);
        Renumber(tracks, versions);
    }

    void Hide(TrackState& tracks, TrackList& versions) {
        m_EditNode.llValue1 = m_indexBefore;
        if (versions.empty() || versions.back() != m_pTrack)
            return;  // the list changed in a way that this step does not know
        const uint32_t last = AltTrackId(m_trackId, versions.size() - 1);
        versions.pop_back();
        if (!versions.empty()) {
            const bool inList = m_indexBefore >= 0 && m_indexBefore < std::ssize(versions);
            const std::shared_ptr<CWaveTrack> shown =
                inList ? versions[static_cast<size_t>(m_indexBefore)] : versions.back();
            tracks.m_TrackMap[m_trackId] = shown;
            shown->SetTrackID(m_trackId);
            shown->SetAltTrackName(m_nameBefore.c_str());
            Renumber(tracks, versions);
            tracks.m_TrackMap.erase(last);
        }
        if (versions.size() == 1)
            versions.clear();
    }

    void Renumber(TrackState& tracks, const TrackList& versions) const {
        RenumberAltTracks(tracks, m_trackId, versions);
    }

    const bool m_bDuplicate;
    uint32_t m_trackId = 0;
    int64_t m_indexBefore = 0;
    std::wstring m_nameBefore;
    std::shared_ptr<CWaveTrack> m_pTrack;
    MasterRefit m_master;
};

class BVProcessNewAltTrackCmd final : public NewAltTrackCmd {
public:
    BVProcessNewAltTrackCmd() : NewAltTrackCmd(false) {}
};

class BVProcessDuplicateAltTrackCmd final : public NewAltTrackCmd {
public:
    BVProcessDuplicateAltTrackCmd() : NewAltTrackCmd(true) {}
};

/// Changes nothing in the engine: the host reads the shown state from the record's flag.
class BVProcessShowHideInactiveAltTracksCmd final : public ReportingCommand {
public:
    void Init(CBrevasco* kernel, const void* record) override {
        SetEditType(BV_EDIT_SHOW_HIDE_INACTIVE_ALT_TRACKS);
        m_pKernel = kernel;
        if (!record)
            return;
        const auto& info = *static_cast<const ShowInactiveAltTracksInfo*>(record);
        m_EditNode.llKey = info.llTrackID;
        m_bBefore = info.bShownBefore;
        m_bAfter = info.bShownAfter;
    }

protected:
    void Apply(bool undo) override { m_EditNode.bNodeFlag = undo ? m_bBefore : m_bAfter; }

private:
    bool m_bBefore = false;
    bool m_bAfter = false;
};

/// Places a clip in space. It holds the clip, which may leave its track while the command is on a stack.
class BVProcessSetWaveObjSpatialAudioInfoCmd final : public ReportingCommand {
public:
    void Init(CBrevasco* kernel, const void* record) override {
        SetEditType(BV_EDIT_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO);
        m_pKernel = kernel;
        if (!record)
            return;
        const auto& info = *static_cast<const WaveObjSpatialAudioInfo*>(record);
        m_clip = WaveFormObjRef(dynamic_cast<CWaveFormObj*>(info.pWaveFormObj));
        m_EditNode.pWaveFormObj = m_clip.get();
        m_change = info.change;
    }

protected:
    void Apply(bool undo) override {
        if (!m_clip)
            return;
        m_clip->SetSpatialAudioPosition(undo ? &m_change.positionBefore : &m_change.position);
        m_clip->SetSpatialAudioGain(undo ? m_change.fGainBefore : m_change.fGain);
    }

private:
    WaveFormObjRef m_clip;
    SpatialAudioChange m_change;
};

/// Shows another version of a track; undo shows the one shown before.
class BVProcessSelectAltTrackCmd final : public ReportingCommand {
public:
    void Init(CBrevasco* kernel, const void* record) override {
        SetEditType(BV_EDIT_SELECT_ALT_TRACK);
        m_pKernel = kernel;
        if (!record)
            return;
        const auto& info = *static_cast<const SelectAltTrackInfo*>(record);
        m_trackId = static_cast<uint32_t>(info.llTrackID);
        m_EditNode.llKey = info.llTrackID;
        m_index = info.llIndex;
        m_indexBefore = info.llIndexBefore;
    }

protected:
    void Apply(bool undo) override {
        m_EditNode.llValue1 = undo ? m_indexBefore : m_index;
        if (!m_pKernel)
            return;
        TrackState& tracks = *m_pKernel->m_tracks;
        {
            const MixLock lock = m_pKernel->LockMix();
            const auto versions = tracks.m_AltTrackLists.find(m_trackId);
            const int64_t index = m_EditNode.llValue1;
            if (versions != tracks.m_AltTrackLists.end() && index >= 0 && index < std::ssize(versions->second)) {
                const std::shared_ptr<CWaveTrack>& shown = versions->second[static_cast<size_t>(index)];
                tracks.m_TrackMap[m_trackId] = shown;
                shown->SetTrackID(m_trackId);
                RenumberAltTracks(tracks, m_trackId, versions->second);
            }
        }
        m_master.Apply(*m_pKernel, undo);
    }

private:
    uint32_t m_trackId = 0;
    int64_t m_index = 0;
    int64_t m_indexBefore = 0;
    MasterRefit m_master;
};

/// Names one version of a track.
class BVProcessRenameAltTrackCmd final : public ReportingCommand {
public:
    void Init(CBrevasco* kernel, const void* record) override {
        SetEditType(BV_EDIT_RENAME_ALT_TRACK);
        m_pKernel = kernel;
        if (!record)
            return;
        const auto& info = *static_cast<const RenameAltTrackInfo*>(record);
        m_trackId = static_cast<uint32_t>(info.llTrackID);
        m_EditNode.llKey = info.llTrackID;
        m_EditNode.llValue1 = info.llIndex;
        m_name.assign(info.szName, wcsnlen(info.szName, MAX_PATH));
        m_nameBefore.assign(info.szNameBefore, wcsnlen(info.szNameBefore, MAX_PATH));
    }

protected:
    void Apply(bool undo) override {
        if (!m_pKernel)
            return;
        const auto versions = m_pKernel->m_tracks->m_AltTrackLists.find(m_trackId);
        const int64_t index = m_EditNode.llValue1;
        if (versions == m_pKernel->m_tracks->m_AltTrackLists.end() || index < 0 ||
            index >= std::ssize(versions->second))
            return;
        versions->second[static_cast<size_t>(index)]->SetAltTrackName(undo ? m_nameBefore.c_str() : m_name.c_str());
    }

private:
    uint32_t m_trackId = 0;
    std::wstring m_name;
    std::wstring m_nameBefore;
};

/// Drops the versions of a track that are not shown; the command holds them until it is dropped itself.
class BVProcessDeleteInactiveAltTracksCmd final : public ReportingCommand {
public:
    void Init(CBrevasco* kernel, const void* record) override {
        SetEditType(BV_EDIT_DELETE_INACTIVE_ALT_TRACKS);
        m_pKernel = kernel;
        if (!record || !kernel)
            return;
        const auto& info = *static_cast<const DeleteInactiveAltTracksInfo*>(record);
        m_trackId = static_cast<uint32_t>(info.llTrackID);
        m_EditNode.llKey = info.llTrackID;
        m_EditNode.llValue1 = info.llValue;
        const auto versions = kernel->m_tracks->m_AltTrackLists.find(m_trackId);
        if (versions != kernel->m_tracks->m_AltTrackLists.end())
            m_saved = versions->second;
    }

protected:
    void Apply(bool undo) override {
        if (!m_pKernel || m_saved.empty())
            return;
        TrackState& tracks = *m_pKernel->m_tracks;
        {
            const MixLock lock = m_pKernel->LockMix();
            if (!undo) {
                // Only this track's versions leave; those of other tracks stay where their undo expects them.
                tracks.m_AltTrackLists.erase(m_trackId);
                for (const std::shared_ptr<CWaveTrack>& version : m_saved) {
                    const auto entry = tracks.m_TrackMap.find(version->GetTrackID());
                    if (version->GetTrackID() != m_trackId && entry != tracks.m_TrackMap.end() &&
                        entry->second == version)
                        tracks.m_TrackMap.erase(entry);
                }
            } else {
                TrackList& versions = tracks.m_AltTrackLists[m_trackId];
                for (const std::shared_ptr<CWaveTrack>& version : m_saved) {
                    versions.push_back(version);
                    tracks.m_TrackMap[version->GetTrackID()] = version;
                }
            }
        }
        m_master.Apply(*m_pKernel, undo);
    }

private:
    uint32_t m_trackId = 0;
    TrackList m_saved;
    MasterRefit m_master;
};

/// Places a track in space.
class BVProcessSetTrackSpatialAudioInfoCmd final : public ReportingCommand {
public:
    void Init(CBrevasco* kernel, const void* record) override {
        SetEditType(BV_EDIT_SET_TRACK_SPATIAL_AUDIO_INFO);
        m_pKernel = kernel;
        if (!record)
            return;
        const auto& info = *static_cast<const TrackSpatialAudioInfo*>(record);
        m_EditNode.llKey = info.nTrackID;
        m_change = info.change;
    }

protected:
    void Apply(bool undo) override {
        CWaveTrack* track = m_pKernel && m_EditNode.llKey >= 0 ? m_pKernel->FindTrack(m_EditNode.llKey) : nullptr;
        if (!track)
            return;
        track->SetSpatialAudioPosition(undo ? &m_change.positionBefore : &m_change.position);
        track->SetSpatialAudioGain(undo ? m_change.fGainBefore : m_change.fGain);
    }

private:
    SpatialAudioChange m_change;
};

/// Takes the project's video away (109, 110) or puts one over an open waveform (112). The command holds both videos
/// with references of its own, taken before the engine gives up its one.
class VideoTrackCmd : public ReportingCommand {
public:
    VideoTrackCmd(uint32_t type, bool fromWave) : m_type(type), m_bFromWave(fromWave) {}

    void Init(CBrevasco* kernel, const void* record) override {
        SetEditType(m_type);
        m_pKernel = kernel;
        if (!kernel)
            return;
        WaveFormRef& video = kernel->m_arrangement->m_pVideoTrack;
        if (!m_bFromWave) {
            m_before = video;
            video = WaveFormRef();
            m_bValid = true;
        } else if (record) {
            const auto& info = *static_cast<const VideoTrackNodeInfo*>(record);
            CWaveForm* wave = info.llWaveIndex < 0 ? nullptr : kernel->OpenWaveForm(info.llWaveIndex);
            if (!wave)
                return;  // an index outside the open list: the command changes nothing either way
            wcsncpy(m_EditNode.szVideoPathBefore, info.video.szPathBefore, MAX_PATH - 1);
            wcsncpy(m_EditNode.szVideoPathAfter, info.video.szPathAfter, MAX_PATH - 1);
            m_EditNode.bVideoFlag1 = info.video.bFlag1;
            m_EditNode.bVideoFlag2 = info.video.bFlag2;
            m_before = video;
            m_after = kernel->CreateWaveForm(wave);
            video = m_after;
            m_bValid = true;
        }
        m_EditNode.pVideoTrackBefore = m_before.get();
        m_EditNode.pVideoTrackAfter = m_after.get();
    }

protected:
    void Apply(bool undo) override {
        if (m_pKernel && m_bValid)
            m_pKernel->m_arrangement->m_pVideoTrack = undo ? m_before : m_after;
    }

private:
    const uint32_t m_type;
    const bool m_bFromWave;
    bool m_bValid = false;
    WaveFormRef m_before;
    WaveFormRef m_after;
};

class BVProcessHideMixerVideoTrackCmd final : public VideoTrackCmd {
public:
    BVProcessHideMixerVideoTrackCmd() : VideoTrackCmd(BV_EDIT_HIDE_MIXER_VIDEO_TRACK, false) {}
};

class BVProcessHideMixerVideoTrackObjCmd final : public VideoTrackCmd {
public:
    BVProcessHideMixerVideoTrackObjCmd() : VideoTrackCmd(BV_EDIT_HIDE_MIXER_VIDEO_TRACK_OBJ, false) {}
};

class BVProcessAddVideoTrackNodeOnlyCmd final : public VideoTrackCmd {
public:
    BVProcessAddVideoTrackNodeOnlyCmd() : VideoTrackCmd(BV_EDIT_ADD_VIDEO_TRACK_NODE_ONLY, true) {}
};

}  // namespace

void CBrevasco::SetupAppCommandMap() {
    AppCommandMap& map = m_history->m_CommandMap;
    map[BV_CMD_HIDE_MIXER_VIDEO_TRACK] = std::make_unique<Prototype<BVProcessHideMixerVideoTrackCmd>>();
    map[BV_CMD_HIDE_MIXER_VIDEO_TRACK_OBJ] = std::make_unique<Prototype<BVProcessHideMixerVideoTrackObjCmd>>();
    map[BV_CMD_ADD_VIDEO_TRACK_NODE_ONLY] = std::make_unique<Prototype<BVProcessAddVideoTrackNodeOnlyCmd>>();
    map[BV_CMD_NEW_ALT_TRACK] = std::make_unique<Prototype<BVProcessNewAltTrackCmd>>();
    map[BV_CMD_DUPLICATE_ALT_TRACK] = std::make_unique<Prototype<BVProcessDuplicateAltTrackCmd>>();
    map[BV_CMD_SELECT_ALT_TRACK] = std::make_unique<Prototype<BVProcessSelectAltTrackCmd>>();
    map[BV_CMD_RENAME_ALT_TRACK] = std::make_unique<Prototype<BVProcessRenameAltTrackCmd>>();
    map[BV_CMD_DELETE_INACTIVE_ALT_TRACKS] = std::make_unique<Prototype<BVProcessDeleteInactiveAltTracksCmd>>();
    map[BV_CMD_SHOW_HIDE_INACTIVE_ALT_TRACKS] = std::make_unique<Prototype<BVProcessShowHideInactiveAltTracksCmd>>();
    map[BV_CMD_SET_TRACK_SPATIAL_AUDIO_INFO] = std::make_unique<Prototype<BVProcessSetTrackSpatialAudioInfoCmd>>();
    map[BV_CMD_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO] = std::make_unique<Prototype<BVProcessSetWaveObjSpatialAudioInfoCmd>>();
    SetupGroupCommands();
}

void CBrevasco::FreeAppCommandMap() {
    m_history->m_CommandMap.clear();
}

bool CBrevasco::RunAppCommand(int32_t command, void* record) {
    MixHistoryState& history = *m_history;
    const auto prototype = history.m_CommandMap.find(command);
    if (prototype == history.m_CommandMap.end())
        return false;
    std::unique_ptr<AppCommand> object = prototype->second->Create();
    auto* mixer = dynamic_cast<MixerTrackCommand*>(object.get());
    if (!mixer)
        return true;
    mixer->Init(this, record);
    // The records that could be redone describe a mix without this command's change.
    DropMixRedoTail();
    history.m_bMixHistoryTruncated = true;
    history.m_AppCommandMgr.AddCommand(std::move(object));
    NotifyHost(BV_NOTIFY_MIX_HISTORY_CHANGED, 0);
    return true;
}

}  // namespace brevasco
