// Random range edits of a stereo waveform, checked against plain vectors of samples after every edit, undo and redo.
#include <brevasco/Dsp.h>

#include <numeric>
#include <random>
#include <tuple>

#include "core/SampleTime.h"
#include "tests/editing/wave/CurrentWaveSupport.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

/// What the edits should do, written with nothing but vectors.
struct Model {
    // The channels share one length, which Total reads from the first. Erase and Replace have to
    // keep it so.
    std::vector<Samples> channels;
    // One list for each copied channel, in channel order; empty until the first copy or cut, which
    // the paste step checks.
    std::vector<Samples> clipboard;
    struct Range {
        // Counted from the start of the first copied range, so the first entry has 0 and a paste
        // only adds its own position.
        int64_t offset;
        std::vector<Samples> lists;
    };
    std::vector<Range> rangeList;

    int64_t Total() const { return std::ssize(channels[0]); }
    std::vector<size_t> Edited(std::optional<size_t> one) const {
        if (one)
            return {*one};
        std::vector<size_t> all(channels.size());
        std::iota(all.begin(), all.end(), 0);
        return all;
    }
    Samples Slice(size_t c, int64_t first, int64_t length) const {
        return {channels[c].begin() + first, channels[c].begin() + first + length};
    }
    // One channel is silenced in place, because removing frames from it alone would make the
    // lengths differ. With all channels the frames really go and the later ones move up.
    void Erase(int64_t first, int64_t length, std::optional<size_t> one) {
        for (size_t c : Edited(one)) {
            if (one)
                std::fill_n(channels[c].begin() + first, length, 0.0f);
            else
                channels[c].erase(channels[c].begin() + first, channels[c].begin() + first + length);
        }
    }
    /// As CWaveForm::RemoveData with the pad flag: a channel left out gets silence where the others grow.
    void Replace(int64_t start, int64_t removed, const std::vector<Samples>& lists, std::optional<size_t> one) {
        // The lists are looked up by channel number, so a single selected channel needs a list at
        // its own index. For a single channel the callers never remove more than they insert;
        // otherwise it would end up shorter than the rest, which the padding below does not mend.
        size_t longest = 0;
        for (size_t c : Edited(one)) {
            Samples& channel = channels[c];
            channel.erase(channel.begin() + start, channel.begin() + start + removed);
            channel.insert(channel.begin() + start, lists[c].begin(), lists[c].end());
            longest = std::max(longest, channel.size());
        }
        // If one channel takes 500 frames over its last 100, it grows by 400 and the other gets
        // 400 frames of silence at its end.
        for (Samples& channel : channels)
            channel.resize(std::max(channel.size(), longest), 0.0f);
    }
    /// The lists that each channel takes from copied channels: all of them by index, or one list for the front left.
    std::vector<Samples> Spread(const std::vector<Samples>& copied, std::optional<size_t> one) const {
        const size_t length = copied[0].size();
        // Lists start as silence of the copied length, so a channel that nothing is copied to
        // still grows, or is overwritten, in step with the others.
        std::vector<Samples> lists(channels.size(), Samples(length, 0.0f));
        for (size_t c = 0; c < channels.size(); ++c) {
            // A single target takes the list with its own index, or the first when the copy has
            // fewer. Replace then uses only the selected channel's entry. A plain clipboard paste
            // differs: there one channel takes the first list whatever its index.
            if (one)
                lists[c] = copied.size() > c ? copied[c] : copied[0];
            else if (copied.size() == 1 ? c == 0 : c < copied.size())
                lists[c] = copied[copied.size() == 1 ? 0 : c];
        }
        return lists;
    }
};

using Frames = std::vector<std::tuple<int64_t, int64_t, float>>;
using Units = std::vector<std::pair<int64_t, int64_t>>;

/// What undo must bring back beside the samples.
struct SideState {
    Frames volume;
    Frames balance;
    Units units;
    // Floats are compared exactly, so an undo that recalculated a key frame with a rounding error
    // would be caught.
    bool operator==(const SideState&) const = default;
};

// GoogleTest finds this through the type's namespace when a comparison fails, and prints readable
// frames and units instead of raw bytes.
void PrintTo(const SideState& state, std::ostream* out) {
    *out << "volume";
    for (const auto& [time, position, value] : state.volume)
        *out << " (" << time << ", " << position << ", " << value << ")";
    *out << " balance";
    for (const auto& [time, position, value] : state.balance)
        *out << " (" << time << ", " << position << ", " << value << ")";
    *out << " units";
    for (const auto& [start, end] : state.units)
        *out << " [" << start << ", " << end << "]";
}

/// Where two sets of channels part, for a readable failure.
std::string Difference(const std::vector<Samples>& actual, const std::vector<Samples>& expected) {
    if (actual.size() != expected.size())
        return "channel counts differ";
    for (size_t c = 0; c < actual.size(); ++c) {
        // Lengths are compared first: std::mismatch is given no end for the expected samples and
        // would read past a shorter vector.
        if (actual[c].size() != expected[c].size())
            return "channel " + std::to_string(c) + " has " + std::to_string(actual[c].size()) + " frames, not " +
                   std::to_string(expected[c].size());
        const auto [a, e] = std::mismatch(actual[c].begin(), actual[c].end(), expected[c].begin());
        if (a != actual[c].end())
            return "channel " + std::to_string(c) + " differs at " + std::to_string(a - actual[c].begin()) + ": " +
                   std::to_string(*a) + " for " + std::to_string(*e);
    }
    // An empty string means equal. The test compares it with "", so a failure prints one position
    // and not tens of thousands of samples.
    return {};
}

// A template, because the volume and balance lists hold different frame types but share the two
// key time fields.
template <class List>
Frames FramesOf(const List& list) {
    Frames frames;
    for (const auto& frame : list)
        frames.emplace_back(frame.cnsKeyTime, frame.sampleKeyTime, ValueOf(frame));
    return frames;
}

// Takes copies, so a state kept from before an edit stays as it was. The units of all tracks are
// joined in track order, without marking where one track ends.
SideState StateOf(CWaveForm& wave) {
    SideState state{FramesOf(wave.GetEnvelopes().volume.Copy()), FramesOf(wave.GetEnvelopes().balance.Copy()), {}};
    for (const MasterEffectListEntry& track : wave.GetEffectChain().Snapshot()) {
        for (const EffectListHistoryItem& unit : track.units)
            state.units.emplace_back(unit.llStart, unit.llEnd);
    }
    return state;
}

TEST(RandomWaveEdits, UndoAndRedoMatchPlainSamplesEnvelopesAndUnits) {
    const ScopedEnvironment noSmoothing("BREVASCO_EnableContiSample", "0");
    CurrentWave f;
    Model model{{Ramp(20'000), Ramp(20'000, -1.0f)}, {}, {}};
    CWaveForm& wave = f.Open(MakeWaveForm(model.channels, 48'000));
    wave.ResetKeyFrames();
    // The index Count() - 2 puts each frame after the last inner one and before the closing frame:
    // with two frames after the reset it is 0, then 1, then 2. The positions therefore have to
    // rise.
    for (const auto& [position, value] : {std::pair{3'000, 0.5f}, {9'000, 1.5f}, {15'000, 0.8f}}) {
        CVolumeKeyFrame frame{SampleToTime(position, 48'000), position, value};
        ASSERT_TRUE(wave.InsertKeyFrame(wave.GetEnvelopes().volume.Count() - 2, frame, true));
    }
    CBalanceFrame balance{SampleToTime(6'000, 48'000), 6'000, 0.3f};
    ASSERT_TRUE(wave.InsertBalanceFrame(0, balance, true));
    // Two units with free space around them, so random ranges can fall before, inside, across or
    // after them and undo has unit positions to restore.
    ASSERT_TRUE(wave.AddDSPTrack(DSP_ID_ECHO, false, -1));
    ASSERT_TRUE(wave.AddDSPUnit(0, 0, 1'000, 4'000, 0, {}, EffectCustomSetting{}, kAllChannels));
    ASSERT_TRUE(wave.AddDSPUnit(0, 1, 8'000, 12'000, 0, {}, EffectCustomSetting{}, kAllChannels));

    // The fixed seed makes a failing step repeatable with the same standard library. The
    // generator's numbers are set by the standard, but how the distribution maps them to a range
    // is not.
    std::mt19937 random(20'261'229);
    const auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    // The soak raises the number of steps through BREVASCO_WAVE_STEPS; most steps are edits, and the test reports
    // how many were.
    const int64_t stepCount = RunLength("BREVASCO_WAVE_STEPS", 300);
    int64_t edits = 0;
    for (int64_t step = 0; step < stepCount; ++step) {
        const int64_t total = model.Total();
        // Steps that remove frames wait while the waveform is short, and pastes wait above 40,000
        // frames, so the length stays in a workable band however many steps run.
        const bool shrinkable = total > 4'000;
        // About one step in four edits a single channel.
        const std::optional<size_t> one = pick(0, 3) == 0 ? std::optional<size_t>(pick(0, 1)) : std::nullopt;
        // Bit 0 stands for the front left channel and bit 1 for the front right, matching indexes
        // 0 and 1 in the model.
        f.Select(one ? 1u << *one : kAllChannels);
        const int64_t a = pick(0, total - 1);
        const int64_t b = std::min(total - 1, a + pick(0, 1'500));
        const int kind = static_cast<int>(pick(0, 8));
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind << " [" << a << ", " << b << "] "
                                        << (one ? "one channel" : "all"));
        // The model is changed in place below, so the samples that undo has to bring back are kept
        // here.
        const std::vector<Samples> before = model.channels;
        const SideState stateBefore = StateOf(wave);
        const int32_t steps = wave.GetEditNodeIndex();
        bool edited = true;
        switch (kind) {
            case 0:  // copy
                ASSERT_TRUE(f.Send(BV_CMD_WAVE_COPY, {a, b}));
                model.clipboard.clear();
                for (size_t c : model.Edited(one))
                    model.clipboard.push_back(model.Slice(c, a, b - a + 1));
                // A copy adds no undo step. Undoing after it would take back an earlier edit, so
                // the undo check is skipped.
                edited = false;
                break;
            case 1:  // cut, past the end at times
            case 2: {
                // This continues the loop over steps, not just the switch: the step is dropped
                // before the engine or the model is touched and does not count as an edit.
                if (!shrinkable)
                    continue;
                // About one time in six the range runs 3,000 frames further. With 4,200 frames,
                // {1,000, 5,400} asks for 4,401 and is refused, while {3,000, 6,900} asks for
                // 3,901 and stops at 4,199.
                const int64_t last = pick(0, 5) == 0 ? b + 3'000 : b;
                // A range longer than the whole waveform is refused and changes nothing; one that only runs past
                // its end stops there.
                if (last - a + 1 > total) {
                    ASSERT_FALSE(f.Send(kind == 1 ? BV_CMD_WAVE_CUT : BV_CMD_WAVE_DELETE, {a, last}));
                    ASSERT_EQ(wave.GetEditNodeIndex(), steps);
                    edited = false;
                    break;
                }
                ASSERT_TRUE(f.Send(kind == 1 ? BV_CMD_WAVE_CUT : BV_CMD_WAVE_DELETE, {a, last}));
                const int64_t length = std::min(last, total - 1) - a + 1;
                if (kind == 1) {
                    model.clipboard.clear();
                    for (size_t c : model.Edited(one))
                        model.clipboard.push_back(model.Slice(c, a, length));
                }
                model.Erase(a, length, one);
                break;
            }
            case 3:  // paste, inserting or replacing
            case 4: {
                if (model.clipboard.empty() || total > 40'000)
                    continue;
                // The position may equal the total, which appends.
                const int64_t p = pick(0, total);
                // Equal ends insert without removing anything; a later end replaces the frames
                // from p to q, both included.
                const int64_t q = kind == 3 ? p : p + pick(1, 800);
                ASSERT_TRUE(f.Send(BV_CMD_WAVE_PASTE, {p, q}));
                // One channel takes the clipboard's first list.
                const std::vector<Samples> lists =
                    one ? std::vector<Samples>(2, model.clipboard[0]) : model.Spread(model.clipboard, one);
                const int64_t length = std::ssize(model.clipboard[0]);
                // One channel is overwritten for the length of the clipboard, and q plays no part.
                // With 20,000 frames, 500 copied ones at 19,900 replace 100 and lengthen the
                // channel by 400. With all channels, only the given range goes, cut off at the
                // end.
                const int64_t replaced = one         ? std::min(length, total - p)
                                         : kind == 3 ? 0
                                                     : std::min(q, total - 1) - p + 1;
                model.Replace(p, std::max<int64_t>(replaced, 0), lists, one);
                break;
            }
            case 5: {  // crop
                if (!shrinkable || (a == 0 && b == total - 1) || (!one && b - a < 3'000))
                    continue;
                ASSERT_TRUE(f.Send(BV_CMD_WAVE_CROP, {a, b}));
                // Cropping one channel silences what lies outside the range and keeps the length,
                // so the two parts can be cleared in either order.
                if (one) {
                    model.Erase(b + 1, total - b - 1, one);
                    model.Erase(0, a, one);
                } else {
                    model.channels = {model.Slice(0, a, b - a + 1), model.Slice(1, a, b - a + 1)};
                }
                break;
            }
            case 6:    // several ranges copied
            case 7: {  // or deleted
                if (kind == 7 && !shrinkable)
                    continue;
                std::vector<SampleRange> ranges;
                // Builds up to three ranges, rising and with at least one frame between them. The
                // 50 frames of room required keep the lower bound of each pick below its upper
                // one.
                for (int64_t at = a; ranges.size() < 3 && at + 50 <= b;) {
                    const int64_t first = pick(at, std::min(b - 40, at + 300));
                    const int64_t last = pick(first, std::min(b, first + 200));
                    ranges.push_back({first, last});
                    at = last + pick(2, 200);
                }
                // A short stretch leaves no room for a range, and the engine refuses an empty
                // list.
                if (ranges.empty())
                    continue;
                // The engine gets its own vector because it may empty it; the model still needs
                // the ranges afterwards.
                std::vector<SampleRange> given(ranges.rbegin(), ranges.rend());  // any order
                if (kind == 6) {
                    ASSERT_TRUE(f.host.Engine().CopyRangesToRangeList(given));
                    model.rangeList.clear();
                    for (const SampleRange& range : ranges) {
                        Model::Range entry{range.first - ranges[0].first, {}};
                        for (size_t c : model.Edited(one))
                            entry.lists.push_back(model.Slice(c, range.first, range.Length()));
                        model.rangeList.push_back(std::move(entry));
                    }
                    edited = false;
                } else {
                    const SampleRange span{a, b};
                    ASSERT_TRUE(f.host.Engine().DeleteRanges(&span, given, -1, false));
                    // Works from the last range back, so that removing one does not shift the
                    // positions of those still to go.
                    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range)
                        model.Erase(range->first, range->Length(), one);
                }
                break;
            }
            case 8: {  // the range list pasted
                if (model.rangeList.empty() || total > 40'000)
                    continue;
                const int64_t p = pick(0, total);
                f.host.Engine().PasteRangeList(p);
                // Each entry overwrites what is already at its place and adds only what runs past
                // the end. The total is read anew for each entry, since the one before may have
                // lengthened the waveform.
                for (size_t k = 0; k < model.rangeList.size(); ++k) {
                    const Model::Range& entry = model.rangeList[k];
                    const int64_t start = p + entry.offset;
                    const int64_t length = std::ssize(entry.lists[0]);
                    model.Replace(start, std::clamp<int64_t>(model.Total() - start, 0, length),
                                  model.Spread(entry.lists, one), one);
                    if (k + 1 < model.rangeList.size()) {
                        const int64_t gapEnd = p + model.rangeList[k + 1].offset;
                        // Frames already in a gap stay; only the part past the end is filled with
                        // silence. With 20,000 frames, entries of 100 at offsets 0 and 250 pasted
                        // at 19,900 replace the last 100, add 150 silent frames and then the
                        // second entry, giving 20,250.
                        if (gapEnd > model.Total()) {
                            const std::vector<Samples> silence(2, Samples(gapEnd - model.Total(), 0.0f));
                            model.Replace(model.Total(), 0, silence, one);
                        }
                    }
                }
                break;
            }
        }
        // Checked after copies and refused edits too, which must leave the samples alone.
        ASSERT_EQ(Difference(f.Channels(), model.channels), "");
        if (!edited)
            continue;
        ++edits;
        // The index grows by one for each edit until the history is full and then stays at the
        // limit.
        ASSERT_EQ(wave.GetEditNodeIndex(), std::min(steps + 1, static_cast<int32_t>(BV_WAVE_HISTORY_LIMIT)));
        const SideState stateAfter = StateOf(wave);
        ASSERT_TRUE(f.Undo());
        ASSERT_EQ(Difference(f.Channels(), before), "");
        ASSERT_EQ(StateOf(wave), stateBefore);
        // Redo brings the waveform back to the edited state, which the model still holds, so the
        // next step starts with both alike.
        ASSERT_TRUE(f.Redo());
        ASSERT_EQ(Difference(f.Channels(), model.channels), "");
        ASSERT_EQ(StateOf(wave), stateAfter);
    }
    // Dropped steps make this smaller than the step count, so it tells how much a run really
    // tested.
    RecordProperty("edits", std::to_string(edits));
}

}  // namespace
}  // namespace brevasco::test
