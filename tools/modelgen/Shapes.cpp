// The model generators' shapes.
#include "tools/modelgen/Shapes.h"

#include <cmath>

namespace modelgen {

// Turns rings and spine points into vertices and joins them with triangles wound to face a given
// way. Tube and CardStrip first add their vertices row by row, then join neighbouring rows through
// AddFacingQuad, which leaves the winding to AddFacing. That function compares the triangle's
// cross product with the wanted front and swaps two corners if they disagree, so callers supply a
// rough outward direction and need not track corner order.
void AddFacing(MeshBuilder& mesh, std::int32_t material, std::int32_t a, std::int32_t b, std::int32_t c,
               const Vec3& front) {
    const Vec3 pa = mesh.PositionOf(a), pb = mesh.PositionOf(b), pc = mesh.PositionOf(c);
    if (Dot(Cross(pb - pa, pc - pa), front) >= 0) mesh.AddTriangle(material, a, b, c);
    else mesh.AddTriangle(material, a, c, b);
}

// Corners must go around the quad in order, either way. Each half is tested by itself, so a bent
// quad still gets both halves facing front.
void AddFacingQuad(MeshBuilder& mesh, std::int32_t material, std::int32_t a, std::int32_t b, std::int32_t c,
                   std::int32_t d, const Vec3& front) {
    AddFacing(mesh, material, a, b, c, front);
    AddFacing(mesh, material, a, c, d, front);
}

// The helper must not be nearly parallel to the axis, or the cross product would shrink towards
// zero; within about 26 degrees of vertical, x replaces y. An axis along +x gives (0, 0, -1) and
// (0, 1, 0).
void Perpendiculars(const Vec3& axis, Vec3* first, Vec3* second) {
    const Vec3 a = Normalized(axis);
    const Vec3 helper = std::fabs(a.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    *first = Normalized(Cross(helper, a));
    *second = Cross(a, *first);
}

namespace {

// Inner rings take the direction between their two neighbours, which halves the angle at a bend;
// end rings use their one neighbour. A lone ring gives a zero difference and so points up.
Vec3 TangentAt(const std::vector<Ring>& rings, std::size_t i) {
    const std::size_t a = i == 0 ? 0 : i - 1;
    const std::size_t b = i + 1 < rings.size() ? i + 1 : i;
    return Normalized(rings[b].centre - rings[a].centre);
}

void Cap(MeshBuilder& mesh, std::int32_t material, const Ring& ring, const std::vector<std::int32_t>& edge,
         const Vec3& outward, const TubeStyle& style) {
    const std::int32_t centre =
        mesh.AddVertex(ring.centre, outward, style.capU, style.capV, ring.influence);
    std::vector<std::int32_t> rim;
    const auto sides = static_cast<std::size_t>(style.sides);
    for (std::size_t j = 0; j < sides; ++j) {
        // Copied by value: AddVertex can reallocate the vertex list, which would leave a reference
        // into it dangling.
        const Vec3 p = mesh.PositionOf(edge[j]);
        const Vec3 d = Normalized(p - ring.centre);
        Vec3 s1, s2;
        Perpendiculars(outward, &s1, &s2);
        rim.push_back(mesh.AddVertex(p, outward, style.capU + style.capRadius * Dot(d, s1),
                                     style.capV + style.capRadius * Dot(d, s2), ring.influence));
    }
    for (std::size_t j = 0; j < sides; ++j)
        AddFacing(mesh, material, centre, rim[j], rim[(j + 1) % sides], outward);
}

Vec3 QuadFacing(const std::vector<SpinePoint>& spine, std::size_t i) {
    return Cross(spine[i].side, spine[i + 1].centre - spine[i].centre);
}

} // namespace

// Needs at least one ring. Each ring gets sides + 1 vertices, the last at the same place as the
// first but with u at the end of its range; sharing one would squeeze the whole texture backwards
// into the last face. Nine sides make ten vertices per ring.
void Tube(MeshBuilder& mesh, std::int32_t material, const std::vector<Ring>& rings, const TubeStyle& style) {
    std::vector<std::vector<std::int32_t>> ids(rings.size());
    Vec3 s1, s2;
    Perpendiculars(TangentAt(rings, 0), &s1, &s2);
    for (std::size_t i = 0; i < rings.size(); ++i) {
        const Vec3 t = TangentAt(rings, i);
        // Carry the frame along the path so the sides do not twist.
        s1 = Normalized(s1 - t * Dot(s1, t));
        s2 = Cross(t, s1);
        for (std::int32_t j = 0; j <= style.sides; ++j) {
            const float a = 2 * kPi * (static_cast<float>(j) + style.twist) / static_cast<float>(style.sides);
            const Vec3 radial = s1 * std::cos(a) + s2 * std::sin(a);
            const float shade = rings[i].shade;
            // At shade 0.5 a normal of (1, 0, 0) becomes about (0.71, -0.71, 0); at 1 it points
            // straight down.
            const Vec3 normal = shade > 0 ? Normalized(radial * (1.0f - shade) + Vec3(0, -shade, 0)) : radial;
            ids[i].push_back(mesh.AddVertex(rings[i].centre + radial * rings[i].radius, normal,
                                            style.uStart + style.uRepeat * static_cast<float>(j) /
                                                               static_cast<float>(style.sides),
                                            rings[i].v, rings[i].influence));
        }
    }
    for (std::size_t i = 0; i + 1 < rings.size(); ++i) {
        for (std::int32_t j = 0; j < style.sides; ++j) {
            // The sum of two opposite corners' offsets from their ring centres points out through
            // the middle of the quad.
            const Vec3 outward = mesh.PositionOf(ids[i][j]) + mesh.PositionOf(ids[i + 1][j + 1]) -
                                 rings[i].centre - rings[i + 1].centre;
            AddFacingQuad(mesh, material, ids[i][j], ids[i][j + 1], ids[i + 1][j + 1], ids[i + 1][j], outward);
        }
    }
    const std::int32_t cap = style.capMaterial >= 0 ? style.capMaterial : material;
    if (style.capStart) Cap(mesh, cap, rings.front(), ids.front(), -TangentAt(rings, 0), style);
    if (style.capEnd) Cap(mesh, cap, rings.back(), ids.back(), TangentAt(rings, rings.size() - 1), style);
}

// The spine needs at least two points, because the first quad's direction is read from points 0
// and 1. A two-sided strip of 5 points adds 20 vertices and 16 triangles.
void CardStrip(MeshBuilder& mesh, std::int32_t material, const std::vector<SpinePoint>& spine, float u0,
               float u1, const Vec3& front, bool twoSided) {
    for (int face = 0; face < (twoSided ? 2 : 1); ++face) {
        std::vector<std::int32_t> left, right;
        for (const SpinePoint& p : spine) {
            left.push_back(mesh.AddVertex(p.centre - p.side * p.halfWidth, p.normal, u0, p.v, p.influence));
            right.push_back(mesh.AddVertex(p.centre + p.side * p.halfWidth, p.normal, u1, p.v, p.influence));
        }
        // Each quad faces its own way along a bending strip, on the side of `front` at the root.
        const float sign = Dot(QuadFacing(spine, 0), front) >= 0 ? 1.0f : -1.0f;
        for (std::size_t i = 0; i + 1 < spine.size(); ++i) {
            const Vec3 facing = QuadFacing(spine, i) * (face == 0 ? sign : -sign);
            AddFacingQuad(mesh, material, left[i], right[i], right[i + 1], left[i + 1], facing);
        }
    }
}

// The state wraps at 32 bits. Its upper 24 bits are used, which a float holds exactly, so dividing
// by 2 to the 24th gives a result that stays below 1.
float Random::Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) / 16777216.0f;
}

} // namespace modelgen
