// RAR 2.0 audio prediction: the weight adaptation every 32 bytes of a channel.
#include "core/RarAudioPredictor.h"

#include <cstring>

namespace {

// Eight bytes' terms side by side in 16-bit lanes: a term's error is at most 1024 + 255,
// so a lane gathers four of them and all eight lanes 32 within 16 bits (unsigned).
using Lanes = std::int16_t __attribute__((vector_size(16)));
using UnsignedLanes = std::uint16_t __attribute__((vector_size(16))); // sums of lanes, which wrap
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

UnsignedLanes Magnitude(Lanes v) {
    const Lanes negated = -v;
    return reinterpret_cast<UnsignedLanes>(v > negated ? v : negated);
}

// Halves the lanes of two sets by adding them in pairs, side by side: Width 1 gives
// (a0 + a4, b0 + b4, a1 + a5, b1 + b5, ...), Widths 2 and 4 the same for groups of two and
// four lanes. Three rounds over eight sets leave in lane i the sum of set i.
template <int Width> UnsignedLanes Fold(UnsignedLanes a, UnsignedLanes b) {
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
UnsignedLanes Totals(const UnsignedLanes* sums) {
    return Fold<4>(Fold<2>(Fold<1>(sums[0], sums[1]), Fold<1>(sums[2], sums[3])),
                   Fold<2>(Fold<1>(sums[4], sums[5]), Fold<1>(sums[6], sums[7])));
}

} // namespace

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
    UnsignedLanes sums[16] = {}; // 11 used, the rest zero for Totals
    for (const Lanes& s : scaled)
        sums[0] += Magnitude(s);
    // Errors 2i + 1 and 2i + 2 from term i, whose eight lanes from byte `at` term(at) gives.
    const auto errorsOf = [&scaled, &sums](int i, auto term) {
        UnsignedLanes minus = {}, plus = {};
#pragma GCC unroll 4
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
    const UnsignedLanes totals[2] = {Totals(sums), Totals(sums + 8)};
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
