// RAR 2.0 audio prediction: runs of bytes per channel count, and the weight adaptation
// every 32 bytes of a channel.
#include "core/RarAudioPredictor.h"

#include <algorithm>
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

Lanes Load(const std::int16_t* values) {
    Lanes lanes;
    std::memcpy(&lanes, values, sizeof lanes);
    return lanes;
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

// A frame holds one byte of each channel from channel 0 on; the channels are template
// constants, so each one's changing state has a fixed place in locals.
template <int Channels, std::size_t... S>
int RarAudioPredictor::DecodeFrames(const std::uint8_t* deltas, int count, std::uint8_t* out,
                                    std::index_sequence<S...>) {
    Live live[Channels] = {channels[S].live...};
    std::int32_t previous = channelDelta;
    int i = 0;
    for (; i + Channels <= count; i += Channels)
        ((out[i + S] = DecodeByte(live[S], channels[S].record, previous, deltas[i + S])), ...);
    ((channels[S].live = live[S]), ...);
    channelDelta = previous;
    return i;
}

int RarAudioPredictor::DecodeBytes(int channel, int channelCount, const std::uint8_t* deltas, int count,
                                   std::uint8_t* out) {
    for (int i = 0; i < count; ++i) {
        ChannelState& c = channels[channel];
        out[i] = DecodeByte(c.live, c.record, channelDelta, deltas[i]);
        channel = channel + 1 == channelCount ? 0 : channel + 1;
    }
    return channel;
}

// The bytes up to the next one of channel 0 one by one, then whole frames, then the rest.
int RarAudioPredictor::DecodeRun(int channel, int channelCount, const std::uint8_t* deltas, int count,
                                 std::uint8_t* out) {
    int done = std::min(count, (channelCount - channel) % channelCount);
    channel = DecodeBytes(channel, channelCount, deltas, done, out);
    switch (channelCount) {
    case 1: done += DecodeFrames<1>(deltas + done, count - done, out + done, std::make_index_sequence<1>()); break;
    case 2: done += DecodeFrames<2>(deltas + done, count - done, out + done, std::make_index_sequence<2>()); break;
    case 3: done += DecodeFrames<3>(deltas + done, count - done, out + done, std::make_index_sequence<3>()); break;
    default: done += DecodeFrames<4>(deltas + done, count - done, out + done, std::make_index_sequence<4>()); break;
    }
    return DecodeBytes(channel, channelCount, deltas + done, count - done, out + done);
}

// The error sums of the 32 bytes: |8 delta|, then |8 delta - t| and |8 delta + t| for each
// term t. The weight whose step would have erred least moves one step; sum 0 (no step)
// wins ties and changes nothing.
void RarAudioPredictor::Adapt(Record& r) {
    static_assert(kAdaptEvery == 4 * kLanes);
    constexpr int kErrors = 11;
    Lanes scaled[4];
    for (int half = 0; half < 2; ++half) {
        const Wide coded = Widen(r.coded + half * 2 * kLanes);
        scaled[2 * half] = coded.low >> 5;
        scaled[2 * half + 1] = coded.high >> 5;
    }
    Lanes sums[16] = {}; // 11 used, the rest zero for Totals
    for (const Lanes& s : scaled)
        sums[0] += Magnitude(s);
    // Errors 2i + 1 and 2i + 2 from term i, whose eight lanes from byte `at` term(at) gives.
    const auto errorsOf = [&scaled, &sums](int i, auto term) {
        Lanes minus = {}, plus = {};
        for (int b = 0; b < 4; ++b) {
            const Lanes t = term(b * kLanes);
            minus += Magnitude(scaled[b] - t);
            plus += Magnitude(scaled[b] + t);
        }
        sums[1 + 2 * i] = minus;
        sums[2 + 2 * i] = plus;
    };
    errorsOf(0, [&r](int at) { return Load(r.latest + at + 3); });
    errorsOf(1, [&r](int at) { return Load(r.latest + at + 3) - Load(r.latest + at + 2); });
    errorsOf(2, [&r](int at) { return Load(r.latest + at + 2) - Load(r.latest + at + 1); });
    errorsOf(3, [&r](int at) { return Load(r.latest + at + 1) - Load(r.latest + at); });
    errorsOf(4, [&r](int at) { return Load(r.cross + at); });
    std::memcpy(r.latest, r.latest + kAdaptEvery, 3 * sizeof *r.latest);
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
