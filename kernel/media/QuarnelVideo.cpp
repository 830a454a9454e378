// The media engine's video side: video export, still frames and the view into a 360-degree video.
#include "components/media/IMediaEngine.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "kernel/media/ProfileMng.h"
#include "kernel/media/QuarnelTransportCall.h"
#include "kernel/media/QuarnelWrapper.h"
#include "model/spatial/SpatialAudioWrapper.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <cmath>
#include <cstring>

namespace brevasco {
namespace {

constexpr const wchar_t* k360MetadataFile = L"Kernel/Brevasco/360/meta.xml";
constexpr uint32_t kAudioCodeOverride = 1024;
constexpr float kLeastFrameRate = 23.976f;
constexpr int32_t kLeastFieldOfView = 30;
constexpr int32_t kMostFieldOfView = 120;
constexpr int32_t kFirstFieldOfView = 90;

/// The size of the equirectangular picture that a view of `width` pixels is drawn from.
void SourceSizeFor(uint32_t width, uint32_t& sourceWidth, uint32_t& sourceHeight) {
    // Four source pixels for each view pixel, kept between 256 and 4096 and even, at two to one. A
    // view 640 wide uses 2560 x 1280, one 50 wide 256 x 128, and one 1920 wide 4096 x 2048.
    sourceWidth = std::clamp<uint32_t>(width * 4, 256, 4096) & ~1u;
    sourceHeight = sourceWidth / 2;
}

}  // namespace

// Exports the video opened by the last InitSource together with its sound. True means that the run
// has started, and its result comes later through the message callback; false means that no run
// was started.
bool CQuarnelWrapper::ExportVideo(const ExportSetting& setting, bool is360, const SpatialAudioInfo* spatial) {
    const TransportCall call(*this);
    if (call.Skip() || m_bShutDown || setting.outputPath == nullptr)
        return false;
    // Only the video of the last InitSource goes with the sound, never one that an earlier call left open.
    const std::optional<MediaTitle> video = m_pEngine->GetTitle(kVideoTitle);
    if (m_strMediaFile.empty() || !video || video->file != m_strMediaFile)
        return false;
    // The spatial block is put into a copy, because the caller's setting is const. Without
    // `spatial`, the setting's own block stays in force.
    ExportSetting withBlock = setting;
    if (spatial != nullptr)
        withBlock.spatialBlock = spatial;
    EncodeProfile profile;
    if (!ProfileMng::LoadProfile(profile, withBlock))
        return false;
    profile.outputPath = setting.outputPath;
    profile.audioFormat.reset();
    // The size check keeps the four-byte write inside the first block; a shorter block, or none,
    // leaves the override without effect.
    if ((setting.flags & EXPORT_FLAG_OVERRIDE_AUDIO_CODE) && !profile.extraBlocks.empty() &&
        profile.extraBlocks.front().value.size() >= sizeof(uint32_t))
        std::memcpy(profile.extraBlocks.front().value.data(), &kAudioCodeOverride, sizeof kAudioCodeOverride);
    m_pEngine->SetProfile(profile);
    m_pEngine->SetModeInfo(QUARNEL_MODE_EXPORT_VIDEO_A, setting.flags & EXPORT_FLAG_VIDEO_MODE_A);
    m_pEngine->SetModeInfo(QUARNEL_MODE_EXPORT_VIDEO_B, setting.flags & EXPORT_FLAG_VIDEO_MODE_B);
    // The answer is kept and tested only at the end, after the 360-degree state has been set for
    // this export.
    const int32_t run = m_pEngine->PrepareExport(profile);
    ProfileMng::FreeProfile(profile);
    if (is360) {
        // The metadata file is looked up under the data folder, so SetDataFolder must name the
        // right folder before a 360-degree export. A missing file ends the export before it runs.
        const std::wstring metadata = JoinPath(m_strDataFolder, k360MetadataFile);
        if (!IsRegularFile(metadata)) {
            DebugLogA("CQuarnelWrapper::ExportVideo [Err] Can't find 360 meta file at %s", ToUtf8(metadata).c_str());
            return false;
        }
        if (FAILED(m_pEngine->Set360MetadataFile(metadata)))
            return false;
    }
    // Set for flat videos too, so that the mark of an earlier 360-degree export does not carry
    // over.
    m_pEngine->Set360Export(is360);
    // An export that does not start sends no completion: the caller is told at once instead.
    if (run != kVideoExportRun)
        return false;
    return StartExport(run, 0, 0);
}

void CQuarnelWrapper::SetDataFolder(const std::wstring& folder) {
    const TransportCall call(*this);
    m_strDataFolder = folder;
}

// Fetches a still, either as seen through the 360-degree view or straight from the engine. The
// pixels handed out belong to the wrapper and stay valid only until the next successful call,
// which replaces m_frame.
bool CQuarnelWrapper::GetFrameBitmap(VideoFrame* frame, uint32_t width, uint32_t height, uint32_t mode,
                                     uint32_t value) {
    if (frame == nullptr || width == 0 || height == 0)
        return false;
    Picture picture;
    bool viewed = false;
    // A mode other than 0 asks for the view. If no view is available it falls through to the plain
    // picture below.
    if (mode != 0 && Is360Available()) {
        uint32_t sourceWidth = 0;
        uint32_t sourceHeight = 0;
        SourceSizeFor(width, sourceWidth, sourceHeight);
        Picture source;
        if (FAILED(m_pEngine->GetFrame(-1, sourceWidth, sourceHeight, source)))
            return false;
        picture.width = width;
        picture.height = height;
        // Four bytes a pixel; widening to size_t first keeps the product from overflowing in 32
        // bits.
        picture.pixels.resize(size_t{width} * height * 4);
        {
            const std::lock_guard guard(m_view.lock);
            RenderPerspective(source, m_view.yaw, m_view.pitch, static_cast<float>(m_view.fieldOfView),
                              picture.pixels.data(), width, height, width * 4);
        }
        viewed = true;
    }
    if (!viewed) {
        // In mode 0 `value` is a time in milliseconds, scaled to engine time. Other modes ignore
        // it and pass -1 instead of a time.
        const int64_t time = mode == 0 ? int64_t{value} * (kTimePerSecond / 1000) : -1;
        if (FAILED(m_pEngine->GetFrame(time, width, height, picture)))
            return false;
    }
    const std::lock_guard guard(m_frameLock);
    m_frame = std::move(picture.pixels);
    frame->width = width;
    frame->height = height;
    frame->pixels = m_frame.data();
    return true;
}

void CQuarnelWrapper::SetFrameRate(float rate) {
    const TransportCall call(*this);
    MediaEngineSettings& settings = m_pEngine->Settings();
    // Rates below the least one are raised to it: 15 becomes 23.976.
    if (settings.frameRate != rate)
        settings.frameRate = std::max(rate, kLeastFrameRate);
}

void CQuarnelWrapper::SetVideoWindow(WindowId window, const WindowRect& rect) {
    const TransportCall call(*this);
    MediaEngineSettings& settings = m_pEngine->Settings();
    settings.videoWindow = reinterpret_cast<void*>(window);
    settings.videoRect = {rect.left, rect.top, rect.right, rect.bottom};
}

void CQuarnelWrapper::SetVideoSwitch(uint8_t value) {
    const TransportCall call(*this);
    m_pEngine->Settings().videoSwitch = value;
}

// The transport lock covers only the switch. It is released before the report, because that may
// call the host.
void CQuarnelWrapper::Set360View(bool on, bool keepMode, bool force) {
    {
        const TransportCall call(*this);
        Switch360View(on, keepMode, force);
    }
    Report360Availability();
}

// `on` is the state of the view now, while the mode is what the host asked for. With keepMode the
// mode is left alone, as when a video's own mark drives the change.
void CQuarnelWrapper::Switch360View(bool on, bool keepMode, bool force) {
    const std::lock_guard guard(m_view.lock);
    // The mode is the host's choice even when the view is already as asked: a view that a flat video switched off
    // must not come back with the next spherical one after the host has turned the mode off.
    if (!keepMode)
        m_view.mode = on;
    if (m_view.on == on && !force)
        return;
    m_view.on = on;
    if (!on) {
        m_view.sourceOpen = false;
        m_view.buffer = nullptr;
    }
}

// Lets the view follow the video, but only while the host has the mode on. A flat video switches
// the view off and keeps the mode, so the next spherical video switches it on again.
void CQuarnelWrapper::Follow360Mark(bool is360, bool sizeChanged) {
    bool mode = false;
    {
        // The view lock is released before Switch360View, which takes it itself.
        const std::lock_guard guard(m_view.lock);
        mode = m_view.mode;
    }
    if (mode)
        Switch360View(is360, true, is360 && sizeChanged);
}

bool CQuarnelWrapper::Is360Active() const {
    const std::lock_guard guard(m_view.lock);
    return m_view.on;
}

// Being switched on is not enough: a video title must be open too. The answer can therefore change
// when a title is opened or closed, and the functions that do so end with Report360Availability.
bool CQuarnelWrapper::Is360Available() const {
    const std::lock_guard guard(m_view.lock);
    return m_view.on && m_pEngine->GetTitle(kVideoTitle).has_value();
}

void CQuarnelWrapper::Report360Availability() {
    const bool active = Is360Available();
    {
        const std::lock_guard guard(m_view.lock);
        // Only a change is reported. Two spherical videos in a row send the host a single 1.
        if (m_view.reported == active)
            return;
        m_view.reported = active;
    }
    // Called after the view lock is released, so that the host may ask for the view from inside
    // its callback.
    OnEngineCallback(active ? 1 : 0);
}

bool CQuarnelWrapper::AdjustViewYaw(float step) {
    if (!Is360Available())
        return false;
    bool changed = false;
    {
        const std::lock_guard guard(m_view.lock);
        // fmod keeps the sign, so the yaw stays between -360 and 360, both excluded: 350 plus 20
        // gives 10, and -350 minus 20 gives -10.
        const float yaw = std::fmod(m_view.yaw + step, 360.0f);
        changed = yaw != m_view.yaw;
        m_view.yaw = yaw;
    }
    if (changed)
        Refresh360View();
    return false;
}

bool CQuarnelWrapper::AdjustViewPitch(float step) {
    if (!Is360Available())
        return false;
    bool changed = false;
    {
        const std::lock_guard guard(m_view.lock);
        const float pitch = m_view.pitch + step;
        // A step past a pole is refused whole, not cut short: 80 plus 15 leaves the pitch at 80. A
        // drag is clamped instead and would stop at 90.
        if (pitch >= -90.0f && pitch <= 90.0f) {
            m_view.pitch = pitch;
            changed = true;
        }
    }
    if (changed)
        Refresh360View();
    return false;
}

bool CQuarnelWrapper::Set360FieldOfView(int32_t degrees) {
    if (!Is360Available())
        return false;
    {
        const std::lock_guard guard(m_view.lock);
        // Angles outside the range are moved to its nearest end: 10 becomes 30 and 200 becomes
        // 120.
        m_view.fieldOfView = std::clamp(degrees, kLeastFieldOfView, kMostFieldOfView);
    }
    return Refresh360View();
}

// Only notes where the pointer is. The view itself moves with the first ContinueViewDrag, which
// refuses to work without this call.
bool CQuarnelWrapper::BeginViewDrag(float yaw, float pitch) {
    if (!Is360Available())
        return false;
    const std::lock_guard guard(m_view.lock);
    m_view.dragYaw = yaw;
    m_view.dragPitch = pitch;
    m_view.dragging = true;
    return true;
}

bool CQuarnelWrapper::ContinueViewDrag(float yaw, float pitch) {
    if (!Is360Available())
        return false;
    {
        const std::lock_guard guard(m_view.lock);
        if (!m_view.dragging)
            return false;
        // The picture follows the pointer: dragging to the right looks to the left.
        m_view.yaw = std::fmod(m_view.yaw - (yaw - m_view.dragYaw), 360.0f);
        m_view.pitch = std::clamp(m_view.pitch - (pitch - m_view.dragPitch), -90.0f, 90.0f);
        // The anchor moves along, so each call adds only the movement since the last one. With a
        // yaw of 10, a drag from 100 to 130 gives -20, and a further call at 130 changes nothing.
        m_view.dragYaw = yaw;
        m_view.dragPitch = pitch;
    }
    return Refresh360View();
}

bool CQuarnelWrapper::EndViewDrag(float yaw, float pitch) {
    // The last stretch of movement is applied before the drag ends. Without a drag in progress
    // this returns false and changes nothing.
    if (!ContinueViewDrag(yaw, pitch))
        return false;
    const std::lock_guard guard(m_view.lock);
    m_view.dragging = false;
    return true;
}

bool CQuarnelWrapper::ResetView() {
    if (!Is360Available())
        return false;
    {
        const std::lock_guard guard(m_view.lock);
        m_view.yaw = 0;
        m_view.pitch = 0;
        m_view.fieldOfView = kFirstFieldOfView;
        // A drag in progress is ended as well; otherwise its next movement would turn the view
        // away from the centre again.
        m_view.dragging = false;
    }
    return Refresh360View();
}

bool CQuarnelWrapper::Refresh360View() {
    // The host fetches its pictures itself, so a redraw has nothing to draw into.
    return true;
}

// Draws the view into the caller's buffer, with four bytes a pixel and rows `rowBytes` apart. The
// caller may give the angles or leave them to the stored view.
bool CQuarnelWrapper::Render360Frame(void* buffer, uint32_t width, uint32_t height, uint32_t rowBytes, float yaw,
                                     float unused, float pitch, float fieldOfView) {
    // Dividing rowBytes avoids an overflow in width * 4. A width of 100 needs rows of at least 400
    // bytes.
    if (buffer == nullptr || width == 0 || height == 0 || width > 16'384 || rowBytes / 4 < width || !Is360Available())
        return false;
    float viewYaw = yaw;
    float viewPitch = pitch;
    float viewField = fieldOfView;
    {
        const std::lock_guard guard(m_view.lock);
        const bool same = m_view.sourceOpen && m_view.buffer == buffer && m_view.values[0] == width &&
                          m_view.values[1] == height && m_view.values[2] == rowBytes && m_view.floats[0] == yaw &&
                          m_view.floats[2] == pitch && m_view.floats[3] == fieldOfView;
        if (!same) {
            m_view.sourceOpen = true;
            m_view.buffer = buffer;
            m_view.values[0] = width;
            m_view.values[1] = height;
            m_view.values[2] = rowBytes;
            m_view.floats[0] = yaw;
            m_view.floats[1] = unused;
            m_view.floats[2] = pitch;
            m_view.floats[3] = fieldOfView;
        }
        // A field of view of zero or less selects the stored view; the yaw and pitch passed in are
        // then ignored too.
        if (viewField <= 0) {
            viewYaw = m_view.yaw;
            viewPitch = m_view.pitch;
            viewField = static_cast<float>(m_view.fieldOfView);
        }
    }
    uint32_t sourceWidth = 0;
    uint32_t sourceHeight = 0;
    SourceSizeFor(width, sourceWidth, sourceHeight);
    // The view lock is already released here, so fetching and drawing the picture do not hold up
    // changes to the view.
    Picture source;
    if (FAILED(m_pEngine->GetFrame(-1, sourceWidth, sourceHeight, source)))
        return false;
    RenderPerspective(source, viewYaw, viewPitch, viewField, static_cast<uint8_t*>(buffer), width, height, rowBytes);
    if (m_nPlayState != PlayState::Playing)
        Refresh360View();
    return true;
}

void CQuarnelWrapper::UpdateSpatialPose(SpatialAudioWrapper* spatial) {
    if (spatial == nullptr || !Is360Available())
        return;
    float yaw = 0;
    float pitch = 0;
    {
        // Both angles are read under one lock, so the pose never mixes the yaw of one movement
        // with the pitch of another.
        const std::lock_guard guard(m_view.lock);
        yaw = m_view.yaw;
        pitch = m_view.pitch;
    }
    // The angles are cut towards zero: -12.7 becomes -12. The third angle is always 0.
    spatial->SetPose(SaturatingCast<int32_t>(std::trunc(yaw)), SaturatingCast<int32_t>(std::trunc(pitch)), 0);
}

}  // namespace brevasco
