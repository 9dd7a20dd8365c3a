// The small vector types and helpers of the scene layout: points on the ground (x, z) and in
// the world (x, y, z, y up), and the smooth blends the height function is built from.
#pragma once

#include <cmath>

namespace scene {

struct Vec2 {
    float x = 0, z = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(float s, const Vec3& v) { return {s * v.x, s * v.y, s * v.z}; }
inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(const Vec3& v) { return std::sqrt(Dot(v, v)); }
inline Vec3 Normalized(const Vec3& v) {
    const float length = Length(v);
    return length > 0 ? (1 / length) * v : Vec3{};
}
// Distance seen from above, ignoring heights.
inline float GroundDistance(float ax, float az, float bx, float bz) { return std::hypot(ax - bx, az - bz); }

inline float Clamp01(float t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// 0 below e0, 1 above e1, a smooth cubic in between (e0 may exceed e1 for a falling edge).
inline float Smoothstep(float e0, float e1, float x) {
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// The ground point a model turned by `turnDegrees` about y (as a rotation-about-y matrix
// turns row vectors) carries from its local offset (lx, lz).
inline Vec2 Turned(float turnDegrees, float lx, float lz) {
    const float a = turnDegrees * 0.017453292f;
    const float c = std::cos(a), s = std::sin(a);
    return {lx * c + lz * s, -lx * s + lz * c};
}

} // namespace scene
