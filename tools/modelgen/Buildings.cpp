// The log house and the log bridge. The house: walls of stacked round logs whose ends
// cross at the corners, plank gables, a shingled roof with its ridge along x, a stone
// chimney whose top is the top of the model, a door, windows, a step and a woodpile.
// Its bounds: x -42..42, z -28..28, y 0..68, the chimney top at (20, 68, 0). The bridge:
// piles, two stringers, a deck of logs across them and a rail on each side; x -45..45,
// z -9..9, y 0..22, the deck's top at 12.
#include <algorithm>
#include <cmath>

#include "tools/modelgen/Models.h"
#include "tools/modelgen/Shapes.h"

namespace modelgen {

namespace {

// A straight log from a to b with end-grain caps, bark along its length.
void Log(MeshBuilder& mesh, std::int32_t wood, const Vec3& a, const Vec3& b, float radius, std::int32_t sides,
         float twist = 0.0f) {
    const float length = std::sqrt(Dot(b - a, b - a));
    TubeStyle tube;
    tube.sides = sides;
    tube.uRepeat = 0.5f; // the bark half of the wood texture
    tube.capStart = tube.capEnd = true;
    tube.capU = 0.75f;
    tube.capV = 0.25f;
    tube.capRadius = 0.23f;
    tube.twist = twist;
    Tube(mesh, wood, {{a, radius, 0, {}}, {b, radius, length / 16.0f, {}}}, tube);
}

// A flat quad facing `front`, corners from the lower left round by the upper left as seen
// from the front, with the texture rectangle (v0 at the top).
void Panel(MeshBuilder& mesh, std::int32_t material, const Vec3 corners[4], float u0, float v0, float u1, float v1,
           const Vec3& front) {
    const Vec3 normal = Normalized(front);
    const float uv[4][2] = {{u0, v1}, {u0, v0}, {u1, v0}, {u1, v1}};
    std::int32_t ids[4];
    for (int i = 0; i < 4; ++i) ids[i] = mesh.AddVertex(corners[i], normal, uv[i][0], uv[i][1]);
    AddFacingQuad(mesh, material, ids[0], ids[1], ids[2], ids[3], normal);
}

// A box from lo to hi with each face showing the texture rectangle once.
void Box(MeshBuilder& mesh, std::int32_t material, const Vec3& lo, const Vec3& hi, float u0, float v0, float u1,
         float v1, bool bottom) {
    const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z},
                       {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    // Each face from its lower left as seen from outside: bottom-left, top-left, top-right, bottom-right.
    const int faces[6][4] = {{0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}, {4, 7, 6, 5}, {3, 0, 1, 2}};
    const Vec3 middle = (lo + hi) * 0.5f;
    for (int f = 0; f < (bottom ? 6 : 5); ++f) {
        const Vec3 corners[4] = {c[faces[f][0]], c[faces[f][1]], c[faces[f][2]], c[faces[f][3]]};
        const Vec3 centre = (corners[0] + corners[2]) * 0.5f;
        Panel(mesh, material, corners, u0, v0, u1, v1, centre - middle);
    }
}

constexpr float kWallTop = 30.0f, kRidge = 56.0f, kEave = 27.0f;
constexpr float kHalfLength = 42.0f, kHalfDepth = 28.0f;
constexpr float kWallX = 36.0f, kWallZ = 20.0f;

// Roof height over a point at distance |z| from the ridge, on the top of the shingles.
float RoofAt(float z) {
    return kRidge - (kRidge - kEave) * std::fabs(z) / kHalfDepth;
}

void Walls(MeshBuilder& mesh, std::int32_t wood) {
    const float radius = 2.0f, step = 3.7f;
    for (int k = 0; k < 8; ++k) {
        const float y = radius + step * k;
        for (float z : {-kWallZ, kWallZ})
            Log(mesh, wood, {-kWallX - 3.5f, y, z}, {kWallX + 3.5f, y, z}, radius, 6, 0.5f * k);
        if (k < 7)
            for (float x : {-kWallX, kWallX})
                Log(mesh, wood, {x, y + step / 2, -kWallZ - 3.5f}, {x, y + step / 2, kWallZ + 3.5f}, radius, 6,
                    0.5f * k + 0.25f);
    }
}

void Gables(MeshBuilder& mesh, std::int32_t wood) {
    for (float x : {-kWallX, kWallX}) {
        const float side = x < 0 ? -1.0f : 1.0f;
        const Vec3 normal = {side, 0, 0};
        // A pentagon of vertical planks under the roof, as a fan from its middle.
        const Vec3 points[5] = {{x, kWallTop - 1, -kWallZ}, {x, kWallTop - 1, kWallZ}, {x, RoofAt(kWallZ) - 0.5f, kWallZ},
                                {x, kRidge - 1.0f, 0}, {x, RoofAt(kWallZ) - 0.5f, -kWallZ}};
        std::int32_t ids[5];
        for (int i = 0; i < 5; ++i)
            ids[i] = mesh.AddVertex(points[i], normal, 0.5f + 0.5f * (points[i].z + kWallZ) / (2 * kWallZ),
                                    1.0f - 0.5f * (points[i].y - kWallTop + 1) / (kRidge - kWallTop));
        for (int i = 1; i < 4; ++i) AddFacing(mesh, wood, ids[0], ids[i], ids[i + 1], normal);
    }
}

void Roof(MeshBuilder& mesh, std::int32_t shingles, std::int32_t wood) {
    const float thickness = 1.6f;
    for (float side : {-1.0f, 1.0f}) {
        const float slope = std::sqrt((kRidge - kEave) * (kRidge - kEave) + kHalfDepth * kHalfDepth);
        const Vec3 normal = Normalized({0, kHalfDepth, side * (kRidge - kEave)});
        const Vec3 under = -normal * thickness;
        const Vec3 ridgeL = {-kHalfLength, kRidge, 0}, ridgeR = {kHalfLength, kRidge, 0};
        const Vec3 eaveL = {-kHalfLength, kEave, side * kHalfDepth}, eaveR = {kHalfLength, kEave, side * kHalfDepth};
        // Shingles on top, repeating every 14 units; planks underneath; plank edges.
        const float ru = 2 * kHalfLength / 14.0f, rv = slope / 14.0f;
        const std::int32_t a = mesh.AddVertex(ridgeL, normal, 0, 0), b = mesh.AddVertex(ridgeR, normal, ru, 0);
        const std::int32_t c = mesh.AddVertex(eaveR, normal, ru, rv), d = mesh.AddVertex(eaveL, normal, 0, rv);
        AddFacingQuad(mesh, shingles, a, b, c, d, normal);
        const Vec3 soffit[4] = {eaveL + under, eaveR + under, ridgeR + under, ridgeL + under};
        Panel(mesh, wood, soffit, 0.5f, 0.5f, 1.0f, 1.0f, -normal);
        const Vec3 eaveEdge[4] = {eaveL + under, eaveL, eaveR, eaveR + under};
        Panel(mesh, wood, eaveEdge, 0.5f, 0.5f, 1.0f, 0.55f, {0, -0.3f, side});
        for (float x : {-kHalfLength, kHalfLength}) {
            const Vec3 r = {x, kRidge, 0}, e = {x, kEave, side * kHalfDepth};
            const Vec3 edge[4] = {e + under, e, r, r + under};
            Panel(mesh, wood, edge, 0.5f, 0.5f, 1.0f, 0.55f, {x, 0, 0});
        }
    }
    Log(mesh, wood, {-kHalfLength, kRidge + 0.2f, 0}, {kHalfLength, kRidge + 0.2f, 0}, 1.3f, 6);
}

void Chimney(MeshBuilder& mesh, std::int32_t details) {
    // Stone in the lower right quarter of the details texture, once on every course of
    // eight units, so the stones keep their shape; a wider cap on top.
    for (float y = kWallTop; y < 66.0f; y += 9.0f)
        Box(mesh, details, {16, y, -4}, {24, std::min(66.0f, y + 9.0f), 4}, 0.5f, 0.5f, 1.0f, 1.0f, false);
    Box(mesh, details, {15, 66, -5}, {25, 68, 5}, 0.5f, 0.5f, 1.0f, 0.6f, false);
}

void Openings(MeshBuilder& mesh, std::int32_t details) {
    const float front = -kWallZ - 2.05f, back = kWallZ + 2.05f, side = kWallX + 2.05f;
    const Vec3 door[4] = {{-6, 0.3f, front}, {-6, 21, front}, {6, 21, front}, {6, 0.3f, front}};
    Panel(mesh, details, door, 0.0f, 0.0f, 0.5f, 1.0f, {0, 0, -1});
    for (float x : {-19.0f, 19.0f}) {
        const Vec3 w[4] = {{x - 5, 11, front}, {x - 5, 21, front}, {x + 5, 21, front}, {x + 5, 11, front}};
        Panel(mesh, details, w, 0.5f, 0.0f, 1.0f, 0.5f, {0, 0, -1});
        const Vec3 b[4] = {{x + 5, 11, back}, {x + 5, 21, back}, {x - 5, 21, back}, {x - 5, 11, back}};
        Panel(mesh, details, b, 0.5f, 0.0f, 1.0f, 0.5f, {0, 0, 1});
    }
    for (float s : {-1.0f, 1.0f}) {
        const float x = s * side;
        const Vec3 w[4] = {{x, 11, -5 * s}, {x, 21, -5 * s}, {x, 21, 5 * s}, {x, 11, 5 * s}};
        Panel(mesh, details, w, 0.5f, 0.0f, 1.0f, 0.5f, {s, 0, 0});
    }
}

// Split logs stacked against the back wall under the eaves, their ends outwards.
void Woodpile(MeshBuilder& mesh, std::int32_t wood) {
    Random random(501);
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 7 - row; ++i) {
            const float x = -30.0f + 2.3f * i + 1.15f * row, y = 1.15f + 2.0f * row;
            const float z0 = kWallZ + 2.3f + random.Range(0, 0.4f);
            Log(mesh, wood, {x, y, z0}, {x, y, z0 + 5.2f - random.Range(0, 0.6f)}, 1.15f, 5, random.Next());
        }
}

} // namespace

BuiltModel House() {
    BuiltModel model;
    MeshBuilder& mesh = model.mesh;
    const std::int32_t wood = mesh.AddMaterial("wood.jpg");
    const std::int32_t shingles = mesh.AddMaterial("shingles.jpg");
    const std::int32_t details = mesh.AddMaterial("house_details.jpg");
    Walls(mesh, wood);
    Gables(mesh, wood);
    Roof(mesh, shingles, wood);
    Chimney(mesh, details);
    Openings(mesh, details);
    Log(mesh, wood, {-8, 0.9f, -kWallZ - 4.2f}, {8, 0.9f, -kWallZ - 4.2f}, 1.0f, 6);
    Woodpile(mesh, wood);
    return model;
}

BuiltModel Bridge() {
    BuiltModel model;
    MeshBuilder& mesh = model.mesh;
    const std::int32_t wood = mesh.AddMaterial("wood.jpg");
    Random random(601);
    for (float x : {-38.0f, -13.0f, 13.0f, 38.0f})
        for (float z : {-6.0f, 6.0f}) Log(mesh, wood, {x, 0, z}, {x, 8.2f, z}, 1.4f, 6);
    for (float z : {-6.0f, 6.0f}) Log(mesh, wood, {-45, 8.0f, z}, {45, 8.0f, z}, 1.5f, 6);
    for (int i = 0; i < 36; ++i) {
        const float x = -43.75f + 2.5f * i;
        const float wobble = random.Range(-0.25f, 0.25f);
        Log(mesh, wood, {x, 10.75f, -9.0f + random.Range(0, 0.3f)}, {x + wobble, 10.75f, 9.0f - random.Range(0, 0.3f)},
            1.25f, 5, random.Next());
    }
    for (float z : {-8.2f, 8.2f}) {
        for (int p = 0; p < 7; ++p) {
            const float x = -42.0f + 14.0f * p;
            Log(mesh, wood, {x, 12.0f, z}, {x, 21.2f, z}, 0.7f, 5);
        }
        Log(mesh, wood, {-42.5f, 21.2f, z}, {42.5f, 21.2f, z}, 0.8f, 6);
        Log(mesh, wood, {-42.0f, 16.5f, z}, {42.0f, 16.5f, z}, 0.55f, 5);
    }
    return model;
}

} // namespace modelgen
