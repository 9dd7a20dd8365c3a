// The river's path file, little-endian without padding: an i32 path count, then per path
// the point count in the low 16 bits of 4 bytes (the high half is ignored and written as
// 0), the texture file name up to its NUL (folder "Texture\"), the f32 texture length, the
// i32 closed flag (1 = closed, anything else open) and the points (f32 x, y, z, width).
#pragma once

#include <cstdint>
#include <vector>

// A control point; width is the distance of each strip edge from the curve (half the
// strip's width) and matters on key points only.
struct RiverPoint {
    float x, y, z;
    float width;
};
static_assert(sizeof(RiverPoint) == 16);

// One path as the file holds it.
struct RiverPathRecord {
    static constexpr std::int32_t kMaxPoints = 150;
    static constexpr std::int32_t kMaxNameLength = 127;

    std::uint16_t pointCount = 0;
    char textureName[kMaxNameLength + 1] = {};
    float textureLength = 0.0f;
    bool closed = false;
    RiverPoint points[kMaxPoints] = {};
};

// The paths of the file, at most `maxPaths` (those after them are not read); false when the
// count is negative, a path has more than kMaxPoints points or a name longer than
// kMaxNameLength, or the bytes end before what the counts promise.
bool ReadRiverFile(const std::uint8_t* bytes, std::uint32_t size, std::int32_t maxPaths,
                   std::vector<RiverPathRecord>* paths);
// The file of these paths, which ReadRiverFile reads back as they are.
std::vector<std::uint8_t> WriteRiverFile(const std::vector<RiverPathRecord>& paths);
