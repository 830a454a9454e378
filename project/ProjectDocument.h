/// The project file as a whole: its root element and the section that an exported project adds, which lists the
/// cache files that can be decoded again from the copied media.
///
///     <Project Application="Mellovar" Version="9.0" ExportPrj="true">
///         <ReconstructTempList><Src Path="take.wav" trimIn="0" trimOut="0">
///             <CacheFile Path="Temp_20260101_00/~RQ_00001.txt" ChannelIndex="0"/></Src></ReconstructTempList>
///         <EditContent/> <MixContent/> <BurnContent/> <MiscContent/>
///     </Project>
#pragma once

#include <brevasco/Result.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "project/WaveContent.h"
#include "project/XmlDocument.h"

namespace brevasco {

inline constexpr std::wstring_view kProjectApplication = L"Mellovar";
inline constexpr std::wstring_view kProjectVersion = L"9.0";

/// Lets the waveform writers and readers of the context write and read effect lists and the stored effect
/// settings of the engine. The readers record plug-ins from outside in the engine's set of plug-in paths.
void SetEffectWriters(CBrevasco& kernel, WaveContentContext& context);
void SetEffectReaders(CBrevasco& kernel, WaveContentContext& context);

/// One `Src` per copied source whose cache files have pack files, each with a `CacheFile` per channel. Needs the
/// context's collector and temporary-file map.
HRESULT WriteReconstructTempList(WaveContentContext& context, CXmlDocument& document, XmlNode root);

/// Decodes each listed source whose copy is a regular file into the pack files listed under it. Entries with other
/// names than an export writes are skipped. The OR of the reads and decodes.
HRESULT ParseReconstructTempList(CBrevasco& kernel, CXmlDocument& document, XmlNode list, const ProjectFileInfo& info);
/// The `CacheFile` children of a `Src` as full paths by channel; a later entry of a channel replaces an earlier one.
HRESULT ParseCacheFile(CXmlDocument& document, XmlNode src, const ProjectFileInfo& info,
                       std::map<int32_t, std::wstring>& targets);

/// What an export writes as a source: a bare file name, not "." or "..".
bool IsExportedSourceName(std::wstring_view name);
/// What an export writes as a pack file: a folder whose name starts with "Temp_", one separator, a file name.
bool IsExportedPackName(std::wstring_view name);

}  // namespace brevasco
