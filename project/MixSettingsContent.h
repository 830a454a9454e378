/// The children of a project file's `MixContent` that describe the mix as a whole: `ProfileSetting` (the output
/// format), `VideoTrack` (the reference video) and `TrackGroupInfo` (the named groups of tracks).
///
/// Writers create their element, fill it from the engine and append it as the last child of `MixContent`. A null
/// engine, document, record or map gives `E_UNEXPECTED` before anything is done. Engine thread only, inside the
/// mix writer or reader.
#pragma once

#include <brevasco/Result.h>
#include <brevasco/WaveTrack.h>
#include <brevasco/commands/ProjectCommands.h>

#include <map>
#include <string>

#include "project/XmlDocument.h"

namespace brevasco {

class CBrevasco;
class CExportFileCollector;

/// The engine's track groups by group id.
using TrackGroupMap = std::map<std::wstring, TrackGroupEntry>;

/// `ProfileSetting` from the master format.
HRESULT WriteProfileSetting(CBrevasco* kernel, CXmlDocument* document, XmlNode mixContent);
/// `VideoTrack` from the engine's video waveform, or the defaults without one. For an exported project `Src` is the
/// file name of the copy that `collector` names for the video's path, and empty without one.
HRESULT WriteVideoTrack(CBrevasco* kernel, CXmlDocument* document, XmlNode mixContent, const ProjectFileInfo* info,
                        const CExportFileCollector* collector = nullptr);
/// `TrackGroupInfo`, also for an empty map. Each member is written as the position its track has once the project
/// is read back; members that the mix writer does not save are left out.
HRESULT WriteTrackGroupInfo(CBrevasco* kernel, CXmlDocument* document, XmlNode mixContent, const TrackGroupMap* groups);

/// Sets the master format from `ProfileSetting` and reconfigures the master track. Keeps the present format and
/// fails unless `Channel` is 1 to 8, `BytesPerSample` 1 to 4 and `SamplesPerSecond` a positive 32-bit value.
HRESULT ParseProfileSetting(CBrevasco* kernel, CXmlDocument* document, XmlNode node);
/// Replaces the video waveform and the video-track-present flag from `VideoTrack`. An enabled video whose file is not
/// a regular file, or whose values no waveform can hold, sets the missing-media flag and fails.
HRESULT ParseVideoTrack(CBrevasco* kernel, CXmlDocument* document, XmlNode node, const ProjectFileInfo* info);
/// Empties the map and fills it from the `TrackGroup` children. A group without id, name or list ends the reading
/// with that failure; the groups read before stay.
HRESULT ParseTrackGroupInfo(CBrevasco* kernel, CXmlDocument* document, XmlNode node, TrackGroupMap* groups);

}  // namespace brevasco
