/*
 * Passes surround panner settings to the host of the plug-in being edited, and requests for a
 * channel matrix to the X3DAudio renderer, with false as the answer to a missing pointer or an
 * exception.
 */
#include "effects/vst/VstPlugInHost.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/plugins/PluginState.h"
#include "model/spatial/SpatialAudioWrapper.h"

namespace brevasco {

bool CBrevasco::SetSurroundPannerValue(int32_t parameter, int32_t unused, float value) try {
    // Read once into a local, so that the null test and the call see the same pointer even if the
    // atomic changes in between.
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    return host != nullptr && host->SetSurroundPannerValue(parameter, unused, value);
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::SetSurroundPannerPosition(float startDirection, float endDirection, float spread, uint32_t value1,
                                          uint8_t value2, uint32_t value3, int64_t value4, int64_t value5) try {
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    // The two positions go on bit for bit.
    return host != nullptr &&
           host->SetSurroundPannerState(startDirection, endDirection, spread, value1, value2, value3,
                                        static_cast<uint64_t>(value4), static_cast<uint64_t>(value5));
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::CalculateSpatialMatrix(uint32_t sourceChannels, uint32_t outputChannels, float x, float z,
                                       std::vector<std::vector<float>>* matrix) try {
    // A null `matrix` ends the test before the renderer is fetched, because && stops at the first
    // false operand.
    return matrix != nullptr && GetX3DAudioRenderer().Calculate(sourceChannels, outputChannels, x, z, *matrix);
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
