// A reverb of parallel damped comb filters, diffused by all-pass filters in a row.
#include "components/dsp/Effect.h"
#include "components/dsp/EffectTable.h"
#include "components/dsp/signal/DelayLine.h"

namespace brevasco::dsp {
namespace {

// No two lengths are in a simple ratio, so that their resonances do not coincide.
constexpr std::array kCombMs{23.3, 26.9, 29.3, 31.7, 35.9, 38.9, 41.9, 44.3};
constexpr std::array kDiffuserMs{11.3, 7.9, 4.7, 1.7};
constexpr double kChannelOffsetMs = 0.59;  // makes the channels' tails unlike each other
constexpr double kDiffusion = 0.6;

constexpr double kShortestDecayMs = 250;  // to fall by 60 dB
constexpr double kLongestDecayMs = 6000;
constexpr double kStrongestDampingMs = 0.1;  // the time constant of the low-pass in each comb

struct Loop {
    DelayLine line;
    size_t length = 1;

    // Rounds the delay to whole frames and silences the line: 23.3 ms at 48000 Hz is 1118.4, so
    // 1118 frames. Configure derives the feedback from this rounded length, so it has to run after
    // this.
    void Clear(double ms, double rate) {
        length = DelayFrames(ms, rate);
        line.Clear(length);
    }
};

struct Comb : Loop {
    double feedback = 0;
    double weight = 0;
    double damped = 0;

    // The output is the delayed sample before damping; only what goes round again is low-passed.
    // The first echo therefore keeps its treble and each further round loses more of it. A damping
    // of 0 leaves the loop unfiltered.
    double Process(double sample, double damping) {
        const double delayed = line.Read(length);
        damped = Settle(delayed + (damped - delayed) * damping);
        // Reading comes before writing because a delay of 1 means the sample written last. The
        // other order would shorten the loop by one frame.
        line.Write(sample + feedback * damped);
        return weight * delayed;
    }
};

struct Diffuser : Loop {
    // An all-pass: it spreads a click over time but passes all frequencies at equal level. An
    // impulse of 1 gives -0.6 at once, 0.64 after one length and 0.384 after two.
    double Process(double sample) {
        const double delayed = line.Read(length);
        const double fed = sample + kDiffusion * delayed;
        line.Write(fed);
        return delayed - kDiffusion * fed;
    }
};

struct Room {
    std::array<Comb, kCombMs.size()> combs;
    std::array<Diffuser, kDiffuserMs.size()> diffusers;

    double Process(double sample, double damping) {
        double tail = 0;
        for (Comb& comb : combs)
            tail += comb.Process(sample, damping);
        for (Diffuser& diffuser : diffusers)
            tail = diffuser.Process(tail);
        return tail;
    }
};

class Reverb final : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

private:
    // Indexes into kParams; the values of each preset stand in the same order.
    enum { kRoomSize, kDamping, kWet, kDry };

    void Start() override {
        m_rooms.resize(Channels());
        double offset = 0;
        for (Room& room : m_rooms) {
            for (size_t i = 0; i < kCombMs.size(); ++i) {
                room.combs[i].Clear(kCombMs[i] + offset, Rate());
                // Resizing keeps rooms that already exist, and clearing the line does not touch
                // the filter memory, so a restart would otherwise begin with a remnant of the old
                // sound.
                room.combs[i].damped = 0;
            }
            for (size_t i = 0; i < kDiffuserMs.size(); ++i)
                room.diffusers[i].Clear(kDiffuserMs[i] + offset, Rate());
            offset += kChannelOffsetMs;
        }
    }

    void Configure() override {
        // Interpolates by ratio, so equal steps of the parameter multiply the decay time equally:
        // 0 gives 250 ms, 0.5 about 1225 ms and 1 gives 6000 ms.
        const double decayMs = kShortestDecayMs * std::pow(kLongestDecayMs / kShortestDecayMs, Param(kRoomSize));
        for (Room& room : m_rooms) {
            for (Comb& comb : room.combs) {
                // One round lasts `length` frames and may lose only its share of the 60 dB. With
                // 1118 frames at 48000 Hz and a decay of 1225 ms that is about 1.14 dB. Longer
                // combs lose more per round, so all of them die away together.
                comb.feedback = DbToGain(-60 * kMsPerSecond * double(comb.length) / (Rate() * decayMs));
                // The tail then has the power of the input, whatever the room size.
                comb.weight = std::sqrt((1 - comb.feedback * comb.feedback) / kCombMs.size());
            }
        }
        m_damping = DecayPerFrame(Param(kDamping) * kStrongestDampingMs, Rate());
    }

    void Transform(Output planes, size_t frames) override {
        const double wet = Param(kWet), dry = Param(kDry);
        // The rooms run even at a wet level of 0, so the tail is already there when the level is
        // raised. Each channel uses the room of its own index, which Start has to have made.
        for (size_t c = 0; c < planes.size(); ++c)
            for (float& sample : std::span(planes[c], frames))
                sample = static_cast<float>(dry * double(sample) + wet * m_rooms[c].Process(sample, m_damping));
    }

    std::vector<Room> m_rooms;  // one per channel
    double m_damping = 0;
};

constexpr ParamDescription kParams[] = {
    FloatParam("Room size", 0, 1, 0.5),
    FloatParam("Damping", 0, 1, 0.4),
    FloatParam("Wet level", 0, 1, 0.3),
    FloatParam("Dry level", 0, 1, 1),
    SelectorParam(PARAM_DT_INT, 0, 3, DSP_PARAM_REVERB_PRESET),
};

constexpr Preset kPresets[] = {
    {1, "Room", {0.25, 0.5, 0.25, 1}},
    {2, "Hall", {0.65, 0.4, 0.35, 0.9}},
    {3, "Cathedral", {0.95, 0.3, 0.5, 0.75}},
};

}  // namespace

constinit const EffectDescription kReverb{
    .id = DSP_ID_REVERB,
    .name = "Reverb",
    .group = EffectGroup::Space,
    .summary = "The room size sets the decay time, from 0.25 to 6 s; damping shortens it for high frequencies.",
    .create = Create<Reverb>,
    .params = kParams,
    .presets = kPresets,
};

}  // namespace brevasco::dsp
