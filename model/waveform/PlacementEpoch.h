#pragma once

#include <atomic>
#include <cstdint>

namespace brevasco {

/// Moves on whenever a clip's placement or recording state, a track's list of clips or a waveform's length changes
/// anywhere, so that a track can tell that what it has worked out about its clips still holds.
uint64_t PlacementEpoch();
void NotePlacementChange();

/// Moves on whenever a waveform that a clip may play changes its length, duration or format: what a clip's end
/// depends on beside the clip's own trims.
uint64_t SourceLengthEpoch();
void NoteSourceLengthChange();

/// A clip on a track counts its changes in the track's counter, except those that the track makes itself on this
/// thread while a `QuietClipChanges` of that counter lives: the track keeps its length through those.
void NoteClipChange(std::atomic<uint64_t>* owner);

class QuietClipChanges {
public:
    explicit QuietClipChanges(const std::atomic<uint64_t>* owner);
    ~QuietClipChanges();
    QuietClipChanges(const QuietClipChanges&) = delete;
    QuietClipChanges& operator=(const QuietClipChanges&) = delete;

private:
    const std::atomic<uint64_t>* m_outer;
};

}  // namespace brevasco
