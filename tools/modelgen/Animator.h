// Builds a model's animation file from its bones: each bone turns about its own joint by a
// local rotation that depends on the phase of the cycle, carried by its parent's pose
// (forward kinematics), and every key holds the bone's resulting pose in model space, as
// the skinning reads it. Keys fall at 0, interval, 2 x interval, ... and at the length;
// the last key is a copy of the first, so the loop closes without a jump.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "show/AnimationFile.h"
#include "tools/modelgen/MeshBuilder.h"

namespace modelgen {

// A rotation of `degrees` about a unit axis, as a row-vector matrix.
D3DXMATRIX AxisRotation(const Vec3& axis, float degrees);
// The unit quaternion whose D3DX rotation matrix is the rotation part of m.
D3DXQUATERNION QuaternionOf(const D3DXMATRIX& m);

// The local rotation of one bone at a phase in [0, 1) of the cycle.
using LocalRotation = std::function<D3DXMATRIX(std::int32_t bone, float phase)>;

// Parents must come before their children.
AnimationFile Animate(const std::vector<BoneSpec>& bones, std::int32_t length, std::int32_t interval,
                      const LocalRotation& rotation);

// The key times of a cycle: 0, interval, ... and the length.
std::vector<std::int32_t> KeyTimes(std::int32_t length, std::int32_t interval);

} // namespace modelgen
