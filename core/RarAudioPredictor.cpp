// RAR 2.0 audio prediction: the weight adaptation every 32 bytes of a channel.
#include "core/RarAudioPredictor.h"

#include <cstring>

namespace {

// Eight bytes' terms side by side. A term is at most 1024 + 255, so a lane gathers four
// of them and all eight lanes 32 within 16 bits.
using Lanes = std::int16_t __attribute__((vector_size(16)));
constexpr int kLanes = 8;
constexpr int kBlocks = 4; // of kLanes bytes in the 32

Lanes Magnitude(Lanes v) {
    const Lanes sign = v >> 15;
    return (v ^ sign) - sign;
}

Lanes Block(const std::int16_t* values, int block) {
    Lanes lanes;
    std::memcpy(&lanes, values + block * kLanes, sizeof lanes);
    return lanes;
}

// The sum of the eight lanes; four of them add up below 2^15 and all eight below 2^16.
std::uint32_t Total(Lanes lanes) {
    std::uint64_t halves[2];
    std::memcpy(halves, &lanes, sizeof halves);
    std::uint64_t sum = halves[0] + halves[1];
    sum += sum >> 32;
    sum += sum >> 16;
    return static_cast<std::uint32_t>(sum & 0xFFFF);
}

} // namespace

// The channel delta stays in a register, and the channel's state is found by a pointer
// that moves on.
int RarAudioPredictor::DecodeRun(int channel, int channels, const std::uint8_t* deltas, int count,
                                 std::uint8_t* out) {
    std::int32_t previous = channelDelta;
    ChannelState* v = this->channels + channel;
    ChannelState* const last = this->channels + channels - 1;
    for (int i = 0; i < count; ++i) {
        const int delta = deltas[i];
        out[i] = static_cast<std::uint8_t>(Step(*v, previous, [delta](int prediction) {
                                               return Pair{delta, (prediction - delta) & 0xFF};
                                           }).byte);
        v = v == last ? this->channels : v + 1;
    }
    channelDelta = previous;
    return static_cast<int>(v - this->channels);
}

// The error sums of the 32 bytes: |8 delta|, then |8 delta - t| and |8 delta + t| for each
// term t. The weight whose step would have erred least moves one step; sum 0 (no step)
// wins ties and changes nothing.
void RarAudioPredictor::Adapt(ChannelState& v) {
    static_assert(kAdaptEvery == kBlocks * kLanes);
    Lanes scaled[kBlocks];
    for (int b = 0; b < kBlocks; ++b)
        scaled[b] = Block(v.scaled, b);
    std::uint32_t errors[11];
    errors[0] =
        Total(Magnitude(scaled[0]) + Magnitude(scaled[1]) + Magnitude(scaled[2]) + Magnitude(scaled[3]));
    for (int i = 0; i < 5; ++i) {
        const Lanes t[kBlocks] = {Block(v.terms[i], 0), Block(v.terms[i], 1), Block(v.terms[i], 2),
                                  Block(v.terms[i], 3)};
        errors[1 + 2 * i] = Total(Magnitude(scaled[0] - t[0]) + Magnitude(scaled[1] - t[1]) +
                                  Magnitude(scaled[2] - t[2]) + Magnitude(scaled[3] - t[3]));
        errors[2 + 2 * i] = Total(Magnitude(scaled[0] + t[0]) + Magnitude(scaled[1] + t[1]) +
                                  Magnitude(scaled[2] + t[2]) + Magnitude(scaled[3] + t[3]));
    }
    int best = 0;
    for (int i = 1; i < 11; ++i)
        if (errors[i] < errors[best]) best = i;
    if (best == 0) return;
    std::int32_t& weight = v.k[(best - 1) / 2];
    if (best & 1) {
        if (weight >= -16) --weight;
    } else if (weight < 16) {
        ++weight;
    }
}
