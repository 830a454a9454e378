/*
 * Feeds the sample file writer for an effect run, and gives the host a second way to get the same
 * output: the queued chunks copied as planar floats into its own buffers. Reading and freeing both
 * take the whole queue from the writer, so a chunk taken here does not come back. The channel
 * selection narrows both ways to one channel.
 */
#include <brevasco/Types.h>

#include "editing/effects/EffectWriterState.h"
#include "editing/wave/RangeEditSupport.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/HostState.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

bool CBrevasco::StartSampleFileWriter(uint32_t frameChannels) {
    SampleFileWriter& writer = m_effectWriter->m_writer;
    if (writer.Running())
        return false;
    SampleFileWriter::Settings settings;
    settings.folder = TempFolder();
    settings.frameChannels = frameChannels;
    settings.cancel = &m_host->m_bCancel;
    const uint32_t selection = m_waves->m_nChannelSelection;
    if (selection != kAllChannels) {
        CWaveForm* wave = CurrentWaveForm();
        const std::optional<int32_t> channel =
            wave ? range_edit::SelectedChannel(*wave, selection) : std::optional<int32_t>();
        // A selection that names no channel of the waveform fails here, before the writer starts
        // with settings meant for all channels.
        if (!channel)
            return false;
        settings.onlyChannel = *channel;
    }
    return SUCCEEDED(writer.Start(settings));
}

void CBrevasco::FreeOutputChunkList() {
    m_effectWriter->m_writer.TakeQueued();
}

int32_t CBrevasco::ReadOutputChunkList(std::span<float* const> buffers, int32_t limit) {
    if (buffers.empty())
        return E_UNEXPECTED;
    std::deque<OutputChunk> chunks = m_effectWriter->m_writer.TakeQueued();
    CWaveForm* wave = CurrentWaveForm();
    if (!wave || wave->GetChannelCount() < 1)
        return 0;
    const auto channels = static_cast<size_t>(wave->GetChannelCount());
    const uint32_t selection = m_waves->m_nChannelSelection;
    int64_t n = 0;  // bytes per channel so far
    for (const OutputChunk& chunk : chunks) {
        if (m_host->m_bCancel)
            break;
        // Chunks are interleaved over all channels of the waveform, also when one is selected.
        // With two channels, 4100 bytes give 512 frames; the odd 4 bytes are dropped, and a
        // negative size counts as empty.
        const size_t frames = static_cast<size_t>(std::max(chunk.nBytes, 0)) / (channels * sizeof(float));
        std::optional<int32_t> only;
        if (selection != kAllChannels) {
            only = range_edit::SelectedChannel(*wave, selection);
            if (!only || static_cast<size_t>(*only) >= buffers.size() || !buffers[static_cast<size_t>(*only)])
                continue;
        }
        for (size_t f = 0; f < frames; ++f, n += sizeof(float)) {
            // The count goes on past the limit, so the result tells how much there was, not how
            // much was copied: 1500 frames with a limit of 4096 fill 1024 floats and return 6000.
            if (n >= limit)
                continue;
            const float* frame = chunk.data.data() + f * channels;
            const auto at = static_cast<size_t>(n / static_cast<int64_t>(sizeof(float)));
            if (only) {
                buffers[static_cast<size_t>(*only)][at] = frame[*only];
                continue;
            }
            for (size_t c = 0; c < channels && c < buffers.size() && buffers[c]; ++c)
                buffers[c][at] = frame[c];
        }
    }
    return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

}  // namespace brevasco
