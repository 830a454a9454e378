#include "project/MixSettingsContent.h"

namespace brevasco {

// Unavailable.
HRESULT WriteProfileSetting(CBrevasco*, CXmlDocument*, XmlNode) {
    return E_NOTIMPL;
}

// Unavailable.
HRESULT WriteVideoTrack(CBrevasco*, CXmlDocument*, XmlNode, const ProjectFileInfo*, const CExportFileCollector*) {
    return E_NOTIMPL;
}

// Unavailable.
HRESULT WriteTrackGroupInfo(CBrevasco*, CXmlDocument*, XmlNode, const TrackGroupMap*) {
    return E_NOTIMPL;
}

// Unavailable.
HRESULT ParseProfileSetting(CBrevasco*, CXmlDocument*, XmlNode) {
    return E_NOTIMPL;
}

// Unavailable.
HRESULT ParseVideoTrack(CBrevasco*, CXmlDocument*, XmlNode, const ProjectFileInfo*) {
    return E_NOTIMPL;
}

// Unavailable.
HRESULT ParseTrackGroupInfo(CBrevasco*, CXmlDocument*, XmlNode, TrackGroupMap*) {
    return E_NOTIMPL;
}

}  // namespace brevasco
