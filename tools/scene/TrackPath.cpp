/*
 * Turns a track's key points into one flat list of Bezier control points and evaluates it.
 * ControlPoints adds three points per segment and one closing point, so neighbouring segments
 * share an end. The other functions rely on that layout, finding segment k at index 3k.
 */
#include "tools/scene/TrackPath.h"

#include <algorithm>

namespace scene {

namespace {

Vec3 KeyTangent(const std::vector<TrackKey>& keys, bool closed, int i) {
    const int n = static_cast<int>(keys.size());
    // An open track's ends clamp to the key itself, giving a one-sided tangent. If both neighbours
    // coincide, the tangent is zero and the handles collapse onto the key.
    const int prev = closed ? (i + n - 1) % n : std::max(i - 1, 0);
    const int next = closed ? (i + 1) % n : std::min(i + 1, n - 1);
    return Normalized(keys[next].point - keys[prev].point);
}

} // namespace

std::vector<Vec3> ControlPoints(const Track& track) {
    const std::vector<TrackKey>& keys = track.keys;
    const int n = static_cast<int>(keys.size());
    const int segments = track.closed ? n : n - 1;
    std::vector<Vec3> points;
    for (int k = 0; k < segments; ++k) {
        const int next = (k + 1) % n;
        const Vec3& a = keys[k].point;
        const Vec3& b = keys[next].point;
        const float third = Length(b - a) / 3;
        points.push_back(a);
        points.push_back(a + third * KeyTangent(keys, track.closed, k));
        points.push_back(b - third * KeyTangent(keys, track.closed, next));
    }
    points.push_back(track.closed ? keys[0].point : keys[n - 1].point);
    return points;
}

Vec3 CurvePoint(const std::vector<Vec3>& points, int segment, float s) {
    const Vec3* p = &points[static_cast<std::size_t>(segment) * 3];
    const float r = 1 - s;
    return (r * r * r) * p[0] + (3 * r * r * s) * p[1] + (3 * r * s * s) * p[2] + (s * s * s) * p[3];
}

int SegmentCount(const std::vector<Vec3>& points) {
    return points.empty() ? 0 : static_cast<int>(points.size() - 1) / 3;
}

std::vector<Vec3> SampleCurve(const std::vector<Vec3>& points, float spacing) {
    std::vector<Vec3> samples;
    for (int k = 0; k < SegmentCount(points); ++k) {
        const Vec3* p = &points[static_cast<std::size_t>(k) * 3];
        const float hull = Length(p[1] - p[0]) + Length(p[2] - p[1]) + Length(p[3] - p[2]);
        // The control polygon is never shorter than the curve, so this errs towards more steps:
        // length 100 at spacing 10 gives 11, length 30 gives 4, raised to 8.
        const int steps = std::max(8, static_cast<int>(hull / spacing) + 1);
        // Later segments skip j = 0, which would duplicate the previous segment's end.
        for (int j = k == 0 ? 0 : 1; j <= steps; ++j)
            samples.push_back(CurvePoint(points, k, static_cast<float>(j) / steps));
    }
    return samples;
}

} // namespace scene
