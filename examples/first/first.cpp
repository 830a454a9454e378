// first: the smallest whole host, which mixes a.flac and, from 1.5 s on, b.wav into mix.wav in the current folder.
// guide:begin first-host
#include <brevasco/IBrevasco.h>
#include <brevasco/WaveFormObj.h>

#include <algorithm>
#include <cwchar>
#include <future>

using namespace brevasco;

int main() {
    static std::promise<uint32_t> exported;  // the one message that ends the export
    IBrevasco* engine = AllocateBrevascoClient();
    if (!engine)
        return 1;
    engine->SetNotifyCallback(
        [](uint32_t message, intptr_t value, void* context) {
            if (message == BV_NOTIFY_IMPORT_MEDIA_INFO)  // an import waits for the host's consent
                static_cast<IBrevasco*>(context)->ContinueImport();
            if (message == BV_NOTIFY_WAVE_ID_LIST)  // the one value that passes to the host
                delete reinterpret_cast<WaveIdList*>(value);
            if ((message >= BV_NOTIFY_EXPORT_COMPLETE && message <= BV_NOTIFY_ENGINE_ERROR_80DF) ||
                message == BV_NOTIFY_EXPORT_HALTED)
                exported.set_value(message);
        },
        engine);
    engine->InitEffectManager();
    MixOutputFormat format{2, 44'100, 16, kNoSurround, false};
    bool ok = engine->ProcessCommand(BV_CMD_SET_MIX_OUTPUT_FORMAT, &format);
    int64_t end = 0;  // 100 ns units
    for (uint32_t i = 0; i < 2 && ok; ++i) {
        AddAudioFileInfo file;  // decoded into cache files, as open waveform 0
        std::wcscpy(file.szPath, i == 0 ? L"a.flac" : L"b.wav");
        IWaveTrack* track = nullptr;
        AddTrackInfo newTrack{&track, i};
        IWaveFormObj* clip = nullptr;
        AddWaveObjInfo place;  // a clip of open waveform 0 on track i
        place.ppWaveFormObj = &clip;
        place.nTrackID = static_cast<int32_t>(i);
        place.llStart = i * 15'000'000;
        ok = engine->ProcessCommand(BV_CMD_ADD_AUDIO_FILE, &file) &&
             engine->ProcessCommand(BV_CMD_ADD_TRACK, &newTrack) && engine->ProcessCommand(BV_CMD_ADD_WAVE_OBJ, &place);
        end = ok ? std::max(end, clip->GetObjPosition() + clip->GetObjDuration(true)) : end;
    }
    ExportAudioBlock audio;  // all zero: the file takes the mix format
    ExportSetting setting;
    setting.outputPath = L"mix.wav";  // the extension chooses the format
    setting.audioBlock = &audio;
    setting.endTime = end;
    ok = ok && engine->ProcessCommand(BV_CMD_EXPORT_MIX_AUDIO, &setting) &&
         exported.get_future().get() == BV_NOTIFY_EXPORT_COMPLETE;
    ReleaseBrevascoClient(engine);  // deletes the cache files, which no saved project needs
    return ok ? 0 : 1;
}
// guide:end first-host
