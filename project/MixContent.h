/// The multitrack mix of a project file: `MixContent` with one `MixTrack` per saved track, its clips
/// (`MixTrackObject`) and transitions (`OverlapList`), the master track, the project bookmarks, the output format, the
/// reference video track and the track groups.
///
/// The writer only reads the model. The reader replaces the mix: the tracks, the master's envelopes and effect tracks,
/// the mixer-panel map and the video waveform. Both work through the `WaveContentContext` of the save or the open.
#pragma once

#include <brevasco/Result.h>

#include <string>

#include "project/WaveContent.h"
#include "project/XmlDocument.h"

namespace brevasco {

/// Builds `MixContent` from the engine's model and appends it to the root last. Fails when any part of the subtree
/// could not be written, so a save never reports an incomplete file as written.
HRESULT WriteMixContent(WaveContentContext& context, CXmlDocument& document, XmlNode root);

/// Replaces the mix by the one of a `MixContent` node. With a null node it still resets the mix (an accepted file
/// without mix content opens as an empty mix) and returns `E_UNEXPECTED`. Otherwise the result of the last child
/// element handled; clips that could not be read set the missing-media flag.
HRESULT ParseMixContent(WaveContentContext& context, CXmlDocument& document, XmlNode node);

/// A float in fixed notation with six decimals: 1.0 gives "1.000000", -0.25 gives "-0.250000".
std::string FloatToFixedString(float value);

}  // namespace brevasco
