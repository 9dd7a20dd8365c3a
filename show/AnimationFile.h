// The animation file (".ESA"): little-endian, no padding. Header "esa\0", u16 version
// 768, i32 animation length and i32 key interval in ms; then one key block per bone of
// the model's mesh, in its bone order (the file does not store the bone count): i32
// position key count, the position keys {i32 ms; f32 x, y, z}, i32 rotation key count,
// the rotation keys {i32 ms; f32 quaternion x, y, z, w}. Each key is the bone's pose in
// model space. The writer in tools/modelgen is the exact inverse of ParseAnimationFile.
#pragma once

#include <cstdint>
#include <vector>

#include "show/MeshRecords.h"

constexpr std::uint16_t kAnimationFileVersion = 768;

struct BoneKeys {
    std::vector<PositionKey> positionKeys;
    std::vector<RotationKey> rotationKeys;
};

struct AnimationFile {
    std::int32_t length = 0;   // ms
    std::int32_t interval = 0; // ms
    std::vector<BoneKeys> bones;
};

// Reads the header and boneCount key blocks. False when a field is missing, the length or
// the interval is not positive, or a bone's position and rotation keys are not the same
// number of at least one, with position key times rising.
bool ParseAnimationFile(const void* bytes, std::uint32_t size, std::int32_t boneCount, AnimationFile& file);
