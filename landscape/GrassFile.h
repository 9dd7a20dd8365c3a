// The grass's spot file, little-endian: an i32 spot count N, then N records of 16 bytes
// (f32 x, f32 y, f32 z, i32 tuft count), the spots in file order.
#pragma once

#include <cstdint>
#include <vector>

// Where a patch of grass grows and how many tufts it has.
struct GrassSpot {
    float x;
    float y; // not used: the height comes from the terrain
    float z;
    std::int32_t tuftCount;
};
static_assert(sizeof(GrassSpot) == 16);

// The first `maxSpots` spots of the file (all when it has fewer) into spots, their number
// into *count; false, with nothing written, when the count is negative or the bytes are
// shorter than the spots kept.
bool ReadGrassFile(const std::uint8_t* bytes, std::uint32_t size, std::int32_t maxSpots, GrassSpot* spots,
                   std::int32_t* count);
// The file of these spots, which ReadGrassFile reads back as they are.
std::vector<std::uint8_t> WriteGrassFile(const GrassSpot* spots, std::int32_t count);
