// RAR 2.0 audio prediction: runs of bytes per channel count, and the weight adaptation
// every 32 bytes of a channel.
#include "core/RarAudioPredictor.h"

#include <cstring>

namespace {

// Eight bytes' terms side by side in 16-bit lanes: a term's error is at most 1024 + 255,
// so a lane gathers four of them and all eight lanes 32 within 16 bits (unsigned).
using Lanes = std::int16_t __attribute__((vector_size(16)));
using Bytes = std::int8_t __attribute__((vector_size(16)));
constexpr int kLanes = 8;

// Sixteen signed bytes as two sets of eight lanes, each value times 256: the byte goes
// into the high half of its lane, so a shift right gives it any scale up to 256.
struct Wide {
    Lanes low, high;
};
Wide Widen(const std::int8_t* values) {
    Bytes bytes;
    std::memcpy(&bytes, values, sizeof bytes);
    const Bytes zero = {};
    return {reinterpret_cast<Lanes>(__builtin_shufflevector(zero, bytes, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5,
                                                            21, 6, 22, 7, 23)),
            reinterpret_cast<Lanes>(__builtin_shufflevector(zero, bytes, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28,
                                                            13, 29, 14, 30, 15, 31))};
}

Lanes Magnitude(Lanes v) {
    const Lanes negated = -v;
    return v > negated ? v : negated;
}

// Lanes i of a and b added up in pairs: from two sets of eight lanes, lanes 0-3 of the
// pairs (a0 + a4, b0 + b4), ... by 16-bit, 32-bit or 64-bit steps (Width).
template <int Width> Lanes Fold(Lanes a, Lanes b) {
    if constexpr (Width == 1)
        return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11) +
               __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
    else if constexpr (Width == 2)
        return __builtin_shufflevector(a, b, 0, 1, 8, 9, 2, 3, 10, 11) +
               __builtin_shufflevector(a, b, 4, 5, 12, 13, 6, 7, 14, 15);
    else
        return __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11) +
               __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
}

// Lane i: the sum of the eight lanes of sums[i] (modulo 2^16, which holds every total).
Lanes Totals(const Lanes* sums) {
    return Fold<4>(Fold<2>(Fold<1>(sums[0], sums[1]), Fold<1>(sums[2], sums[3])),
                   Fold<2>(Fold<1>(sums[4], sums[5]), Fold<1>(sums[6], sums[7])));
}

} // namespace

// Slot S of a frame works on channel (channel + S) % Channels; the slots are template
// constants, so each slot's changing state has a fixed place in locals. The bytes after
// the last whole frame go one by one.
template <int Channels, std::size_t... S>
int RarAudioPredictor::DecodeFrames(int channel, const std::uint8_t* deltas, int count, std::uint8_t* out,
                                    std::index_sequence<S...>) {
    Live live[Channels] = {channels[(channel + S) % Channels].live...};
    Record* const record[Channels] = {&channels[(channel + S) % Channels].record...};
    std::int32_t previous = channelDelta;
    int i = 0;
    for (; i + Channels <= count; i += Channels)
        ((out[i + S] = DecodeByte(live[S], *record[S], previous, deltas[i + S])), ...);
    ((channels[(channel + S) % Channels].live = live[S]), ...);
    channelDelta = previous;
    return i;
}

int RarAudioPredictor::DecodeRun(int channel, int channelCount, const std::uint8_t* deltas, int count,
                                 std::uint8_t* out) {
    int i = 0;
    switch (channelCount) {
    case 1: i = DecodeFrames<1>(channel, deltas, count, out, std::make_index_sequence<1>()); break;
    case 2: i = DecodeFrames<2>(channel, deltas, count, out, std::make_index_sequence<2>()); break;
    case 3: i = DecodeFrames<3>(channel, deltas, count, out, std::make_index_sequence<3>()); break;
    default: i = DecodeFrames<4>(channel, deltas, count, out, std::make_index_sequence<4>()); break;
    }
    for (; i < count; ++i) {
        ChannelState& c = channels[channel];
        out[i] = DecodeByte(c.live, c.record, channelDelta, deltas[i]);
        channel = channel + 1 == channelCount ? 0 : channel + 1;
    }
    return channel;
}

// The error sums of the 32 bytes: |8 delta|, then |8 delta - t| and |8 delta + t| for each
// term t. The weight whose step would have erred least moves one step; sum 0 (no step)
// wins ties and changes nothing.
void RarAudioPredictor::Adapt(Record& r) {
    static_assert(kAdaptEvery == 4 * kLanes);
    constexpr int kErrors = 11;
    Lanes sums[16] = {}; // 11 used, the rest zero for Totals
    const auto add = [&sums](Lanes scaled, Lanes e1, Lanes e2, Lanes e3, Lanes e4, Lanes cross) {
        const Lanes terms[5] = {e1, e1 - e2, e2 - e3, e3 - e4, cross};
        sums[0] += Magnitude(scaled);
#pragma GCC unroll 5
        for (int i = 0; i < 5; ++i) {
            sums[1 + 2 * i] += Magnitude(scaled - terms[i]);
            sums[2 + 2 * i] += Magnitude(scaled + terms[i]);
        }
    };
    for (int at = 0; at < static_cast<int>(kAdaptEvery); at += 2 * kLanes) {
        const Wide coded = Widen(r.coded + at), cross = Widen(r.cross + at);
        const Wide e1 = Widen(r.latest + at + 3), e2 = Widen(r.latest + at + 2);
        const Wide e3 = Widen(r.latest + at + 1), e4 = Widen(r.latest + at);
        add(coded.low >> 5, e1.low >> 8, e2.low >> 8, e3.low >> 8, e4.low >> 8, cross.low >> 8);
        add(coded.high >> 5, e1.high >> 8, e2.high >> 8, e3.high >> 8, e4.high >> 8, cross.high >> 8);
    }
    std::memcpy(r.latest, r.latest + kAdaptEvery, 3);
    std::uint16_t errors[16];
    const Lanes totals[2] = {Totals(sums), Totals(sums + 8)};
    std::memcpy(errors, totals, sizeof errors);
    int best = 0;
    for (int i = 1; i < kErrors; ++i)
        if (errors[i] < errors[best]) best = i;
    if (best == 0) return;
    std::int32_t& weight = r.k[(best - 1) / 2];
    if (best & 1) {
        if (weight >= -16) --weight;
    } else if (weight < 16) {
        ++weight;
    }
    r.factor[0] = r.k[0] + r.k[1];
    r.factor[1] = r.k[2] - r.k[1];
    r.factor[2] = r.k[3] - r.k[2];
    r.factor[3] = -r.k[3];
    r.factor[4] = r.k[4];
}
