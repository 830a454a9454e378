/*
 * Decodes one audio stream of a file on a worker thread and passes the wanted range to the dumper
 * as float planes. MakeMovie starts the thread, Run frames the work with messages, and Decode
 * opens the input and brackets the dumper's run with Begin and End. In between, Pump feeds packets
 * to the decoder, Keep cuts each frame to the range, and Flush hands over full batches. The
 * setters refuse during a run, because the worker reads the input path and the dumper without a
 * lock. Stop only raises a flag that Pump checks between packets.
 */
#include "components/media/transcoder/ITranscoder.h"

#include "components/media/Ffmpeg.h"
#include "core/Log.h"
#include "core/SampleTime.h"
#include "platform/ComponentTable.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace brevasco {
namespace {

/// Frames gathered before the dumper writes them: few writes, and memory that does not grow with the file.
constexpr size_t kBatchFrames = 32'768;

/// How a run ended.
enum class RunEnd { Done, Stopped, ReadError, WriteError, DiskFull };

class Transcoder final : public ITranscoder {
public:
    ~Transcoder() override {
        // The flag has to go up before the join, or the destructor would wait for the whole range
        // to be decoded.
        m_stop = true;
        if (m_worker.joinable())
            m_worker.join();
    }

    HRESULT SetInputFileInfoEx(const std::wstring& path) override {
        if (IsRunning())
            return E_UNEXPECTED;
        m_input = path;
        return S_OK;
    }

    HRESULT SetEncodeProfile(const EncodeProfile& profile) override {
        if (IsRunning())
            return E_UNEXPECTED;
        m_profile = profile;
        return S_OK;
    }

    HRESULT SetDumper(std::shared_ptr<IChannelDumper> dumper) override {
        if (IsRunning())
            return E_UNEXPECTED;
        m_dumper = std::move(dumper);
        return S_OK;
    }

    HRESULT SetMessageHandler(MediaMessageHandler handler) override {
        if (IsRunning())
            return E_UNEXPECTED;
        m_handler = std::move(handler);
        return S_OK;
    }

    HRESULT MakeMovie(int64_t start, int64_t end) override {
        if (IsRunning())
            return E_UNEXPECTED;
        // A finished run leaves its thread joinable, and assigning a new thread over a joinable
        // one would terminate the program.
        if (m_worker.joinable())
            m_worker.join();
        if (m_input.empty() || !m_dumper)
            return E_UNEXPECTED;
        m_stop = false;
        // Raised before the thread exists: a very short run could otherwise clear the flag first,
        // and setting it afterwards would block all later runs. The stop request is reset earlier
        // for the same reason, so a Stop that follows this call is not lost.
        m_running = true;
        try {
            m_worker = std::thread([this, start, end] { Run(start, end); });
        } catch (const std::system_error&) {
            m_running = false;
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT Stop() override {
        m_stop = true;
        return S_OK;
    }

private:
    bool IsRunning() const { return m_running.load(); }

    void Send(uint32_t message) const {
        if (m_handler)
            m_handler(message);
    }

    // A stopped run sends the same start, finish and completion messages as a full one, with no
    // error message between them.
    void Run(int64_t start, int64_t end) {
        Send(WM_SFT_MAKEMOVIE_RUNSTART);
        const RunEnd result = Decode(start, end);
        if (result == RunEnd::DiskFull)
            Send(WM_SFT_WRITE_DISK_FULL);
        else if (result == RunEnd::ReadError || result == RunEnd::WriteError)
            Send(WM_SFT_MAKEMOVIE_ERROR);
        Send(WM_SFT_MAKEMOVIE_RUNFINISH);
        // Clear the flag first: the completion handler may start the next run.
        m_running = false;
        Send(WM_SFT_MAKEMOVIECOMPLETE);
    }

    // The dumper reports a full disk as E_OUTOFMEMORY. Its other failures, such as a channel
    // without a file name, count as write errors.
    static RunEnd WriteEnd(HRESULT result) { return result == E_OUTOFMEMORY ? RunEnd::DiskFull : RunEnd::WriteError; }

    RunEnd Decode(int64_t start, int64_t end) {
        FormatInput input;
        CodecContext decoder;
        const int streamIndex = SUCCEEDED(OpenMediaInput(m_input, input)) ? FindAudioStream(*input) : -1;
        if (streamIndex < 0 || FAILED(OpenDecoder(*input->streams[streamIndex], decoder, true))) {
            DebugLogA("[Transcoder] No audio to decode in %s", m_input);
            return RunEnd::ReadError;
        }
        const AVCodecParameters& parameters = *input->streams[streamIndex]->codecpar;
        const int channels = parameters.ch_layout.nb_channels;
        const int rate = parameters.sample_rate;
        // The lower bound also ensures that there is at least one plane, which Keep relies on when
        // it looks at the first.
        if (channels < 1 || channels > kMaxChannels)
            return RunEnd::ReadError;
        DumpOutputFormat format;
        format.wBitsPerSample = static_cast<uint16_t>(SourceBits(parameters));
        format.nChannels = static_cast<uint16_t>(channels);
        format.nSampleRate = static_cast<uint32_t>(rate);
        // A failed Begin has already cleaned up after itself, so End is not called here. Past this
        // point each path must reach End.
        if (const HRESULT begun = m_dumper->Begin(format); FAILED(begun))
            return WriteEnd(begun);

        // Nothing seeks: frames are counted from the first one decoded, and those before the start
        // are decoded and dropped. At 48,000 Hz a start of 10,000,000 units, one second, is frame
        // 48,000. An open end becomes the largest number, so only the end of the data stops the
        // run.
        m_firstFrame = std::max<int64_t>(TimeToSample(start, rate), 0);
        m_endFrame = end > 0 ? TimeToSample(end, rate) : std::numeric_limits<int64_t>::max();
        m_decodedFrames = 0;
        m_rate = rate;
        m_planes.assign(static_cast<size_t>(channels), {});
        // A batch is flushed only after a whole frame was added, so it can overshoot. With 32,767
        // samples waiting, a frame of 8,192 makes 40,959, which still fits without reallocation.
        for (std::vector<float>& plane : m_planes)
            plane.reserve(kBatchFrames + 8'192);

        RunEnd result = Pump(*input, *decoder, streamIndex);
        if (result == RunEnd::Done)
            if (const HRESULT flushed = Flush(); FAILED(flushed))
                result = WriteEnd(flushed);
        // This counts decoded frames, not kept ones, so a range that starts after the last frame
        // is not a read error.
        if (result == RunEnd::Done && m_decodedFrames == 0)
            result = RunEnd::ReadError;  // nothing in the file could be decoded
        // Anything but Done makes the dumper drop its files. The result of End matters only after
        // Done, so that it cannot hide an earlier cause.
        const HRESULT ended = m_dumper->End(result == RunEnd::Done);
        if (result == RunEnd::Done && FAILED(ended))
            result = WriteEnd(ended);
        m_planes.clear();
        m_planes.shrink_to_fit();
        return result;
    }

    RunEnd Pump(AVFormatContext& input, AVCodecContext& decoder, int streamIndex) {
        PacketPtr packet(av_packet_alloc());
        FramePtr frame(av_frame_alloc());
        if (!packet || !frame)
            return RunEnd::ReadError;
        bool draining = false;
        while (!m_stop) {
            if (m_decodedFrames >= m_endFrame)
                return RunEnd::Done;
            if (!draining) {
                const int read = av_read_frame(&input, packet.get());
                if (read == AVERROR_EOF || read == AVERROR(EIO) || read == AVERROR_INVALIDDATA) {
                    // A file that was cut off ends where its data ends.
                    draining = true;
                    // The null packet switches the decoder to draining: it gives out the frames it
                    // still holds, then AVERROR_EOF, which ends the loop below.
                    avcodec_send_packet(&decoder, nullptr);
                } else if (read < 0) {
                    return RunEnd::ReadError;
                } else {
                    const bool ours = packet->stream_index == streamIndex;
                    // A damaged packet is skipped.
                    if (ours && avcodec_send_packet(&decoder, packet.get()) == AVERROR(EAGAIN))
                        return RunEnd::ReadError;
                    av_packet_unref(packet.get());
                    if (!ours)
                        continue;
                }
            }
            // One packet may yield no frame or several, so the decoder is emptied before the next
            // packet is sent. While draining, a damaged frame only leads back here, as no more
            // packets are read.
            for (;;) {
                const int received = avcodec_receive_frame(&decoder, frame.get());
                if (received == AVERROR(EAGAIN))
                    break;
                if (received == AVERROR_EOF)
                    return RunEnd::Done;
                if (received < 0)
                    break;  // a damaged frame
                const HRESULT kept = Keep(*frame);
                av_frame_unref(frame.get());
                if (FAILED(kept))
                    return WriteEnd(kept);
            }
        }
        return RunEnd::Stopped;
    }

    /// Gathers the part of the frame that lies in the range, and hands the dumper whole batches.
    HRESULT Keep(const AVFrame& frame) {
        if (frame.ch_layout.nb_channels != static_cast<int>(m_planes.size()) || frame.sample_rate != m_rate)
            return S_OK;  // the stream changed its shape; such frames cannot go into the same files
        const int64_t first = m_decodedFrames;
        m_decodedFrames += frame.nb_samples;
        // Suppose a frame of 1,024 samples begins at 47,104 and the range at 48,000. Then from is
        // 48,000, to is 48,128 and skip is 896, so the last 128 samples are kept. The conversion
        // takes a count but no offset, hence the detour through the scratch buffer.
        const int64_t from = std::max(first, m_firstFrame);
        const int64_t to = std::min(m_decodedFrames, m_endFrame);
        if (from >= to)
            return S_OK;
        const auto skip = static_cast<size_t>(from - first);
        for (size_t channel = 0; channel < m_planes.size(); ++channel) {
            std::vector<float>& plane = m_planes[channel];
            m_scratch.resize(static_cast<size_t>(to - first));
            DecodedToFloat(frame, static_cast<int>(channel), static_cast<int>(to - first), m_scratch.data());
            plane.insert(plane.end(), m_scratch.begin() + static_cast<ptrdiff_t>(skip), m_scratch.end());
        }
        // The end of the last kept sample, which Flush passes on as the dumper's place in the
        // source.
        m_batchEndTime = SampleToTime(to, m_rate);
        return m_planes[0].size() >= kBatchFrames ? Flush() : S_OK;
    }

    HRESULT Flush() {
        const size_t frames = m_planes.empty() ? 0 : m_planes[0].size();
        if (frames == 0)
            return S_OK;
        std::vector<const float*> planes;
        planes.reserve(m_planes.size());
        for (const std::vector<float>& plane : m_planes)
            planes.push_back(plane.data());
        const HRESULT result = m_dumper->Receive(planes, frames, m_batchEndTime);
        // Clearing keeps the capacity for the next batch. The pointers given to Receive are good
        // only until here.
        for (std::vector<float>& plane : m_planes)
            plane.clear();
        return result;
    }

    std::wstring m_input;
    EncodeProfile m_profile;
    std::shared_ptr<IChannelDumper> m_dumper;
    MediaMessageHandler m_handler;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_running = false;
    std::thread m_worker;

    // The worker's alone during a run.
    int64_t m_firstFrame = 0;
    int64_t m_endFrame = 0;
    int64_t m_decodedFrames = 0;
    int m_rate = 0;
    std::vector<std::vector<float>> m_planes;  // the batch, one plane per channel
    std::vector<float> m_scratch;
    int64_t m_batchEndTime = 0;
};

}  // namespace

template <>
std::unique_ptr<ITranscoder> MakeBuiltInComponent<ITranscoder>() {
    return std::make_unique<Transcoder>();
}

}  // namespace brevasco
