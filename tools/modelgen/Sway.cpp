// Wind sway of plants.
#include <cmath>

#include "tools/modelgen/Animator.h"
#include "tools/modelgen/Models.h"
#include "tools/modelgen/Shapes.h"

namespace modelgen {

AnimationFile Sway(const std::vector<BoneSpec>& bones, std::int32_t length, std::int32_t interval,
                   const std::vector<float>& degrees, const std::vector<float>& phase) {
    // The wind blows from the south-west, along the light: turns about the axis across it.
    const Vec3 across = Normalized({0.7071f, 0, -0.7071f});
    const Vec3 along = Normalized({0.7071f, 0, 0.7071f});
    // Each wave less its value at the start of the cycle, so the first key is the rest pose.
    return Animate(bones, length, interval, [&](std::int32_t b, float t) {
        const float a = 2 * kPi * (t - phase[b]), a0 = -2 * kPi * phase[b];
        const D3DXMATRIX main = AxisRotation(across, degrees[b] * (std::sin(a) - std::sin(a0)));
        const D3DXMATRIX cross =
            AxisRotation(along, degrees[b] * 0.35f * (std::sin(2 * a + 0.7f) - std::sin(2 * a0 + 0.7f)));
        D3DXMATRIX out;
        D3DXMatrixMultiply(&out, &main, &cross);
        return out;
    });
}

} // namespace modelgen
