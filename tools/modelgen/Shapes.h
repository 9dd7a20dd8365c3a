// The shapes the models are made of: tubes through rings (trunks, branches, logs, bodies),
// strips of cards that bend along a spine (needle sprays, fronds, leaves, wings), and
// faces that are wound from the side they face, so no shape comes out inside out.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/modelgen/MeshBuilder.h"

namespace modelgen {

// A triangle or quad whose front is the side `front` points to, whatever the order given.
void AddFacing(MeshBuilder& mesh, std::int32_t material, std::int32_t a, std::int32_t b, std::int32_t c,
               const Vec3& front);
void AddFacingQuad(MeshBuilder& mesh, std::int32_t material, std::int32_t a, std::int32_t b, std::int32_t c,
                   std::int32_t d, const Vec3& front);

struct Ring {
    Vec3 centre;
    float radius;
    float v; // texture v of the ring
    Influence influence;
    // 0 to 1: how far the ring's normals turn from outwards to straight down, so that
    // a stretch of tube in the shade of foliage around it takes little sunlight.
    float shade = 0.0f;
};

// A closed tube through the rings with `sides` faces around; u runs from uStart over
// uRepeat around it, starting on the side left of the path (for a path along +x, at -z, then
// over the top).
// capStart and capEnd close the first and last ring with a fan whose uv centre is
// (capU, capV) and radius capRadius in texture space.
struct TubeStyle {
    std::int32_t sides = 6;
    float uStart = 0.0f;
    float uRepeat = 1.0f;
    bool capStart = false;
    bool capEnd = false;
    std::int32_t capMaterial = -1; // -1: the tube's own
    float capU = 0.5f, capV = 0.5f, capRadius = 0.0f;
    float twist = 0.0f; // turn of the first side, in fractions of a side
};
void Tube(MeshBuilder& mesh, std::int32_t material, const std::vector<Ring>& rings, const TubeStyle& style);

// One point of a card strip's spine: the strip spans centre +- side x halfWidth there.
struct SpinePoint {
    Vec3 centre;
    Vec3 side;
    float halfWidth;
    float v;
    Vec3 normal; // the light normal of both faces
    Influence influence;
};

// A strip of quads along the spine, u from u0 (at -side) to u1; the front faces `front`
// and, when twoSided, a second copy faces the other way with the same normals, so a
// card looks alike from both sides.
void CardStrip(MeshBuilder& mesh, std::int32_t material, const std::vector<SpinePoint>& spine, float u0,
               float u1, const Vec3& front, bool twoSided);

// Unit vectors at right angles to `axis` and to each other.
void Perpendiculars(const Vec3& axis, Vec3* first, Vec3* second);

// A deterministic random number in [0, 1) for the integer key, and a generator of them.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    float Next();
    float Range(float low, float high) { return low + (high - low) * Next(); }

private:
    std::uint32_t state_;
};

constexpr float kPi = 3.14159265f;

} // namespace modelgen
