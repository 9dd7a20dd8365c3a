// The model generators' keyframe builder.
#include "tools/modelgen/Animator.h"

#include "tools/modelgen/Models.h"

#include <cmath>

namespace modelgen {

// Poses a skeleton over one cycle and fits the result to a wanted height. Animate takes its times
// from KeyTimes, asks the callback for each bone's local matrix, chains it to the parent's pose
// and stores a position and a quaternion from QuaternionOf. AxisRotation makes matrices of the
// kind that callback returns, using half the angle as quaternions require. FitHeight then changes
// mesh and position keys together, so they stay matched.
D3DXMATRIX AxisRotation(const Vec3& axis, float degrees) {
    const Vec3 a = Normalized(axis);
    const float half = degrees * kRadiansPerDegree / 2;
    const D3DXQUATERNION q = {a.x * std::sin(half), a.y * std::sin(half), a.z * std::sin(half), std::cos(half)};
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    return m;
}

// Expects a pure rotation. The branches pick a component that is well away from zero, which keeps
// the divisor s at about 2 or more. A half turn about y has trace -1 and takes the m._22 branch: s
// = 4, y = 1, w = 0.
D3DXQUATERNION QuaternionOf(const D3DXMATRIX& m) {
    const float trace = m._11 + m._22 + m._33;
    D3DXQUATERNION q;
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m._23 - m._32) / s, (m._31 - m._13) / s, (m._12 - m._21) / s, s / 4};
    } else if (m._11 > m._22 && m._11 > m._33) {
        const float s = std::sqrt(1.0f + m._11 - m._22 - m._33) * 2;
        q = {s / 4, (m._12 + m._21) / s, (m._31 + m._13) / s, (m._23 - m._32) / s};
    } else if (m._22 > m._33) {
        const float s = std::sqrt(1.0f + m._22 - m._11 - m._33) * 2;
        q = {(m._12 + m._21) / s, s / 4, (m._23 + m._32) / s, (m._31 - m._13) / s};
    } else {
        const float s = std::sqrt(1.0f + m._33 - m._11 - m._22) * 2;
        q = {(m._31 + m._13) / s, (m._23 + m._32) / s, s / 4, (m._12 - m._21) / s};
    }
    return q;
}

// The interval must be positive or the loop would not end. Length 3333 at interval 100 gives 0 to
// 3300 and then 3333, 35 keys; the strict comparison avoids a doubled last key when the interval
// divides the length.
std::vector<std::int32_t> KeyTimes(std::int32_t length, std::int32_t interval) {
    std::vector<std::int32_t> times;
    for (std::int32_t t = 0; t < length; t += interval) times.push_back(t);
    times.push_back(length);
    return times;
}

AnimationFile Animate(const std::vector<BoneSpec>& bones, std::int32_t length, std::int32_t interval,
                      const LocalRotation& rotation) {
    AnimationFile file{length, interval, std::vector<BoneKeys>(bones.size())};
    const std::vector<std::int32_t> times = KeyTimes(length, interval);
    std::vector<D3DXMATRIX> turn(bones.size());
    std::vector<Vec3> place(bones.size());
    for (std::size_t k = 0; k < times.size(); ++k) {
        // The last key reuses phase 0, which also keeps the phase below 1 and avoids dividing by a
        // zero length.
        const float phase = k + 1 == times.size() ? 0.0f : static_cast<float>(times[k]) / static_cast<float>(length);
        for (std::size_t b = 0; b < bones.size(); ++b) {
            const D3DXMATRIX local = rotation(static_cast<std::int32_t>(b), phase);
            const std::int32_t parent = bones[b].parent;
            // A root turns in place at its joint. For other bones, turn and place must already
            // hold the parent's pose for this key, not the previous one.
            if (parent < 0) {
                turn[b] = local;
                place[b] = bones[b].joint;
            } else {
                // With row vectors the left factor acts first: the bone's own turn, then its
                // parent's.
                D3DXMatrixMultiply(&turn[b], &local, &turn[parent]);
                const Vec3 arm = bones[b].joint - bones[parent].joint;
                D3DXVec3TransformNormal(&place[b], &arm, &turn[parent]);
                place[b] += place[parent];
            }
            file.bones[b].positionKeys.push_back({times[k], place[b].x, place[b].y, place[b].z});
            file.bones[b].rotationKeys.push_back({times[k], QuaternionOf(turn[b])});
        }
    }
    return file;
}

// Lift and span are measured before the mesh changes. With bounds -2 to 18, height 40 and standing
// set, lift is 2 and scale 2, so a key at y = 8 moves to 20. Rotation keys need no change under a
// uniform scale.
void FitHeight(BuiltModel& model, float height, bool standing) {
    const float lift = standing ? -model.mesh.Lowest() : 0.0f;
    const float span = model.mesh.Highest() - model.mesh.Lowest();
    const float scale = span > 0 ? height / span : 1.0f;
    model.mesh.LiftAndScale(lift, scale);
    if (!model.animation) return;
    for (BoneKeys& bone : model.animation->bones)
        for (PositionKey& k : bone.positionKeys) {
            k.x *= scale;
            k.y = (k.y + lift) * scale;
            k.z *= scale;
        }
}

} // namespace modelgen
