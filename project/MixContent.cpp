#include "project/MixContent.h"

namespace brevasco {

// Unavailable.
HRESULT WriteMixContent(WaveContentContext&, CXmlDocument&, XmlNode) {
    return E_NOTIMPL;
}

// Unavailable.
HRESULT ParseMixContent(WaveContentContext&, CXmlDocument&, XmlNode) {
    return E_NOTIMPL;
}

std::string FloatToFixedString(float) {
    return {};
}

}  // namespace brevasco
