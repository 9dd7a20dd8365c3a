// Constants of the RAR 2.0 compressed format shared by the decoder and our packer:
// the length, distance and short-distance code tables and the symbol layout.
#pragma once

#include <array>
#include <cstdint>

namespace rar20 {

// Bases follow from the extra bits: each base is the previous base plus 2^(previous bits).
template <std::size_t N>
constexpr std::array<std::uint32_t, N> BasesFor(const std::array<std::uint8_t, N>& bits) {
    std::array<std::uint32_t, N> base{};
    for (std::size_t i = 1; i < N; ++i)
        base[i] = base[i - 1] + (1u << bits[i - 1]);
    return base;
}

constexpr std::array<std::uint8_t, 28> kLengthBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                      2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr std::array<std::uint32_t, 28> kLengthBase = BasesFor(kLengthBits);

constexpr std::array<std::uint8_t, 48> kDistanceBits = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
constexpr std::array<std::uint32_t, 48> kDistanceBase = BasesFor(kDistanceBits);

constexpr std::array<std::uint8_t, 8> kShortBits = {2, 2, 3, 4, 5, 6, 6, 6};
constexpr std::array<std::uint32_t, 8> kShortBase = BasesFor(kShortBits);

static_assert(kLengthBase[27] == 224 && kDistanceBase[47] == 983040 && kShortBase[7] == 192);

constexpr int kBitLengthCodes = 19;
constexpr int kLiteralCodes = 298;
constexpr int kDistanceCodes = 48;
constexpr int kRepeatCodes = 28;
constexpr int kMainTableSize = kLiteralCodes + kDistanceCodes + kRepeatCodes; // 374
constexpr int kAudioCodes = 257;
constexpr int kMaxChannels = 4;

// Literal/length table layout.
constexpr int kRepeatLast = 256;    // last length and distance again
constexpr int kOldDistance = 257;   // 257..260: the 1st..4th remembered distance
constexpr int kShortDistance = 261; // 261..268: length 2, distance 1..256
constexpr int kTableSwitch = 269;
constexpr int kLongMatch = 270; // 270..297: length code, then a distance code
constexpr int kAudioTableSwitch = 256;

// Lengths grow with the distance: a long match adds one from 0x2000 and one more from
// 0x40000; a remembered distance adds one from 0x101, 0x2000 and 0x40000 each.
constexpr std::uint32_t LongMatchBonus(std::uint32_t distance) {
    return (distance >= 0x2000 ? 1 : 0) + (distance >= 0x40000 ? 1 : 0);
}
constexpr std::uint32_t OldDistanceBonus(std::uint32_t distance) {
    return (distance >= 0x101 ? 1 : 0) + LongMatchBonus(distance);
}

} // namespace rar20
