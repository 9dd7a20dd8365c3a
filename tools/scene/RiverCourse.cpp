#include "tools/scene/RiverCourse.h"

#include <algorithm>
#include <array>

namespace scene {

namespace {

// Extra half width of the channel beyond the half width of the water: the bed rises from its
// deepest line to the banks across this much more, so the water's edge lies on a slope.
constexpr float kChannelMargin = 14.0f;

} // namespace

RiverCourse::RiverCourse()
    // From the north edge, down past the meadows, a bend east at z -80, past the bridge and the
    // house, then south-west into the forest. The slope stays below about 0.5, so every other
    // row of the terrain grid can move the river's column.
    : keys_{{1300, -700, 62, 5},  {1000, -560, 66, 5},  {720, -420, 60, 5},  {450, -295, 56, 5},
            {180, -165, 60, 5},   {-80, -70, 70, 5},    {-300, -85, 56, 6},  {-520, -130, 50, 6},
            {-760, -235, 58, 5},  {-1000, -355, 64, 5}, {-1300, -480, 60, 5}} {}

int RiverCourse::Segment(float z, float* t) const {
    const int last = static_cast<int>(keys_.size()) - 2;
    int k = 0;
    while (k < last && z < keys_[k + 1].z)
        ++k;
    *t = Clamp01((z - keys_[k].z) / (keys_[k + 1].z - keys_[k].z));
    return k;
}

// Catmull-Rom tangent dx/dz at a key, one-sided at the two ends.
float RiverCourse::Tangent(int key) const {
    const int n = static_cast<int>(keys_.size());
    const RiverKey& a = keys_[std::max(key - 1, 0)];
    const RiverKey& b = keys_[std::min(key + 1, n - 1)];
    return (b.x - a.x) / (b.z - a.z);
}

// The centre line's Hermite segment at z, weighted by `basis`(t, dz), which gives the weights of
// the segment's end points' x and their tangents dx/dz.
template <class Basis>
float RiverCourse::Blend(float z, const Basis& basis) const {
    float t;
    const int k = Segment(z, &t);
    const std::array<float, 4> w = basis(t, keys_[k + 1].z - keys_[k].z);
    return w[0] * keys_[k].x + w[1] * Tangent(k) + w[2] * keys_[k + 1].x + w[3] * Tangent(k + 1);
}

float RiverCourse::CentreX(float z) const {
    return Blend(z, [](float t, float dz) {
        const float t2 = t * t, t3 = t2 * t;
        return std::array<float, 4>{2 * t3 - 3 * t2 + 1, (t3 - 2 * t2 + t) * dz, -2 * t3 + 3 * t2, (t3 - t2) * dz};
    });
}

float RiverCourse::Slope(float z) const {
    return Blend(z, [](float t, float dz) {
        const float t2 = t * t;
        return std::array<float, 4>{(6 * t2 - 6 * t) / dz, 3 * t2 - 4 * t + 1, (-6 * t2 + 6 * t) / dz, 3 * t2 - 2 * t};
    });
}

float RiverCourse::Width(float z) const {
    float t;
    const int k = Segment(z, &t);
    return Lerp(keys_[k].width, keys_[k + 1].width, Smoothstep(0, 1, t));
}

float RiverCourse::BankHeight(float z) const {
    float t;
    const int k = Segment(z, &t);
    return Lerp(keys_[k].bankHeight, keys_[k + 1].bankHeight, Smoothstep(0, 1, t));
}

float RiverCourse::Offset(float x, float z) const {
    const float m = Slope(z);
    return (x - CentreX(z)) / std::sqrt(1 + m * m);
}

float RiverCourse::ChannelHalfWidth(float z) const { return Width(z) / 2 + kChannelMargin; }

std::vector<Vec3> RiverCourse::BezierPoints(float y) const {
    std::vector<Vec3> points;
    for (std::size_t k = 0; k + 1 < keys_.size(); ++k) {
        const RiverKey& a = keys_[k];
        const RiverKey& b = keys_[k + 1];
        const float third = (b.z - a.z) / 3;
        const int i = static_cast<int>(k);
        points.push_back({a.x, y, a.z});
        points.push_back({a.x + Tangent(i) * third, y, a.z + third});
        points.push_back({b.x - Tangent(i + 1) * third, y, b.z - third});
    }
    points.push_back({keys_.back().x, y, keys_.back().z});
    return points;
}

} // namespace scene
