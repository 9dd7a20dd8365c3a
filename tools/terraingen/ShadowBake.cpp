// Baking the shadow texture: rays from the ground towards the sun, against the drawn terrain
// (at a quarter of the resolution, being soft anyway) and against simple solids standing in
// for the placed models, the house and the bridge.
#include "tools/terraingen/ShadowBake.h"

#include <algorithm>
#include <cmath>

namespace terraingen {

namespace {

using scene::Vec2;
using scene::Vec3;

// Full shadow: the light left under a solid occluder, cooler than the sunlit ground.
const art::Rgb kShade = {0.60f, 0.64f, 0.75f};
// The terrain's shadows are computed on a grid this many times coarser than the texture.
constexpr int kTerrainCoarseness = 4;
// Ratios of height over distance within which the terrain's shadow edge fades.
constexpr float kTerrainPenumbra = 0.035f;
constexpr float kTanElevation = 0.3640f; // tan 20 degrees
constexpr int kBlurRadius = 2;

Vec3 TowardsSun() {
    const Vec3 light = scene::SunLightDirection();
    return {-light.x, -light.y, -light.z};
}

// The light reaching each texel of the ground, 1 in full sun, and the ground point it shows.
class LightMap {
public:
    LightMap(const scene::SceneLayout& layout, const Terrain& terrain, int size)
        : layout(layout), terrain(terrain), size(size), light(static_cast<std::size_t>(size) * size, 1.0f),
          ground(light.size()) {
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i)
                ground[Index(i, j)] = TexelToGround(terrain, size, i, j);
    }

    // Calls cover(ground point) for every texel whose ground point lies in the rectangle, and
    // takes the share it returns off the texel's light. Texels are looked for a cell beyond
    // the rectangle, where the vertices moved off the nominal grid may have taken them.
    template <class Cover> void Occlude(float minX, float maxX, float minZ, float maxZ, const Cover& cover) {
        const float span = static_cast<float>(terrain.columns) * terrain.cellSizeX;
        const float depth = static_cast<float>(terrain.rows) * terrain.cellSizeZ;
        const float margin = terrain.cellSizeX;
        const int i0 = std::max(0, static_cast<int>((minX - margin + terrain.extentX / 2) / span * size));
        const int i1 = std::min(size - 1, static_cast<int>((maxX + margin + terrain.extentX / 2) / span * size) + 1);
        const int j0 = std::max(0, static_cast<int>((terrain.extentZ / 2 - maxZ - margin) / depth * size));
        const int j1 = std::min(size - 1, static_cast<int>((terrain.extentZ / 2 - minZ + margin) / depth * size) + 1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const Vec3& p = ground[Index(i, j)];
                if (p.x < minX || p.x > maxX || p.z < minZ || p.z > maxZ) continue;
                light[Index(i, j)] *= 1 - std::clamp(cover(p), 0.0f, 1.0f);
            }
    }

    std::size_t Index(int i, int j) const { return static_cast<std::size_t>(j) * size + i; }

    const scene::SceneLayout& layout;
    const Terrain& terrain;
    int size;
    std::vector<float> light;
    std::vector<Vec3> ground;
};

// How much of the sun the terrain hides from ground point p: the ray towards the sun is
// followed over the grid, and the lowest ratio of its clearance to its length sets the light.
// Slopes facing away from the sun are dark from the lighting already, so they are shaded less.
float TerrainShadow(const scene::SceneLayout& layout, const Terrain& terrain, const Vec3& p, float highest) {
    const Vec3 sun = TowardsSun();
    const float half = terrain.extentX / 2;
    float lowest = 1;
    for (float t = 4; t < 4000; t += 4 + 0.02f * t) {
        const Vec3 q = p + t * sun;
        if (q.y > highest || std::fabs(q.x) > half || std::fabs(q.z) > terrain.extentZ / 2) break;
        lowest = std::min(lowest, (q.y - layout.MeshHeight(q.x, q.z)) / t);
    }
    const float hidden = 1 - art::SmoothStep(-kTerrainPenumbra, kTerrainPenumbra, lowest);
    const float facing = scene::Dot(layout.GroundNormal(p.x, p.z), sun);
    return hidden * (1 - 0.5f * art::SmoothStep(0.1f, -0.1f, facing));
}

void CastTerrain(LightMap& map) {
    const int coarse = map.size / kTerrainCoarseness;
    float highest = -1e9f;
    for (const TerrainCell& cell : map.terrain.cells)
        highest = std::max(highest, cell.y);
    std::vector<float> shadow(static_cast<std::size_t>(coarse) * coarse);
    for (int j = 0; j < coarse; ++j)
        for (int i = 0; i < coarse; ++i) {
            shadow[static_cast<std::size_t>(j) * coarse + i] =
                TerrainShadow(map.layout, map.terrain, TexelToGround(map.terrain, coarse, i, j), highest);
        }
    // Bilinear between the coarse texel centres.
    const auto coarseAt = [&](int i, int j) {
        return shadow[static_cast<std::size_t>(std::clamp(j, 0, coarse - 1)) * coarse + std::clamp(i, 0, coarse - 1)];
    };
    for (int j = 0; j < map.size; ++j)
        for (int i = 0; i < map.size; ++i) {
            const float ci = (i + 0.5f) / kTerrainCoarseness - 0.5f, cj = (j + 0.5f) / kTerrainCoarseness - 0.5f;
            const int i0 = static_cast<int>(std::floor(ci)), j0 = static_cast<int>(std::floor(cj));
            const float fi = ci - i0, fj = cj - j0;
            const float top = coarseAt(i0, j0) + (coarseAt(i0 + 1, j0) - coarseAt(i0, j0)) * fi;
            const float bottom = coarseAt(i0, j0 + 1) + (coarseAt(i0 + 1, j0 + 1) - coarseAt(i0, j0 + 1)) * fi;
            map.light[map.Index(i, j)] *= 1 - (top + (bottom - top) * fj);
        }
}

// How much light a model's foliage or body stops.
float Opacity(scene::Kind kind) {
    switch (kind) {
    case scene::Kind::Birch:
    case scene::Kind::Fern:
    case scene::Kind::FernSmall:
    case scene::Kind::Bush:
        return 0.6f;
    case scene::Kind::DeadTree:
        return 0.35f;
    case scene::Kind::Juniper:
    case scene::Kind::Pine:
        return 0.75f;
    default:
        return 0.85f;
    }
}

// The solid's radius at height h above its base: a trunk with a cone of foliage on it, or,
// without a trunk, a dome.
float ProfileRadius(const scene::ModelKind& kind, float size, float h) {
    if (h < 0 || h > size) return 0;
    if (kind.trunk <= 0) return kind.crown * size * std::sqrt(1 - (h / size) * (h / size));
    const float trunk = kind.trunk * size;
    const float crownBase = kind.crownBase * size;
    if (h < crownBase) return trunk;
    return std::max(trunk, kind.crown * size * (size - h) / (size - crownBase));
}

// The rectangle the shadow of an upright solid can fall on: from its footprint along the light
// until the ray has come down from its top to well below its base.
template <class Cover>
void OccludeFrom(LightMap& map, Vec2 centre, float radius, float rise, const Cover& cover) {
    const Vec3 sun = TowardsSun();
    const float reach = (rise + 80) / kTanElevation;
    const float dx = -sun.x / std::hypot(sun.x, sun.z) * reach, dz = -sun.z / std::hypot(sun.x, sun.z) * reach;
    map.Occlude(std::min(centre.x, centre.x + dx) - radius, std::max(centre.x, centre.x + dx) + radius,
                std::min(centre.z, centre.z + dz) - radius, std::max(centre.z, centre.z + dz) + radius, cover);
}

void CastInstance(LightMap& map, const scene::Instance& instance) {
    const scene::ModelKind& kind = scene::KindOf(instance.kind);
    const float size = instance.size, base = instance.Base();
    const float radius = std::max(kind.crown, kind.trunk) * size;
    const float opacity = Opacity(instance.kind);
    const Vec3 sun = TowardsSun();
    const float ground = std::hypot(sun.x, sun.z);
    const Vec2 axis = {instance.position.x, instance.position.z};
    OccludeFrom(map, axis, radius + 4, size, [&](const Vec3& p) {
        // Where the ray passes the solid's axis most closely, seen from above.
        const float t = ((axis.x - p.x) * sun.x + (axis.z - p.z) * sun.z) / (ground * ground);
        if (t <= 0) return 0.0f;
        const float miss = std::hypot(p.x + t * sun.x - axis.x, p.z + t * sun.z - axis.z);
        const float r = ProfileRadius(kind, size, p.y + t * sun.y - base);
        if (r <= 0) return 0.0f;
        const float soft = 1.0f + 0.25f * r + 0.015f * t;
        return opacity * art::SmoothStep(r + soft, r - soft, miss);
    });
}

// Walks the ray from p towards the sun through the stretch where it is within `radius` of
// `centre` (seen from above) and reports whether inside(point) holds at any step.
template <class Inside> bool RayMeets(const Vec3& p, Vec2 centre, float radius, const Inside& inside) {
    const Vec3 sun = TowardsSun();
    const float ground = std::hypot(sun.x, sun.z);
    const float t = ((centre.x - p.x) * sun.x + (centre.z - p.z) * sun.z) / (ground * ground);
    const float span = radius / ground;
    for (float s = std::max(0.0f, t - span); s <= t + span; s += 1.0f)
        if (inside(p + s * sun)) return true;
    return false;
}

// The log house: walls to half its height under a roof whose ridge runs along its length, and
// the chimney.
void CastHouse(LightMap& map, const scene::House& house) {
    const Vec2 centre = {house.centre.x, house.centre.z};
    const float base = house.centre.y, walls = 0.5f * house.height, ridge = 0.82f * house.height;
    const float radius = std::hypot(house.length, house.depth) / 2 + 4;
    OccludeFrom(map, centre, radius, house.height, [&](const Vec3& p) {
        return RayMeets(p, centre, radius, [&](const Vec3& q) {
                   const Vec2 local = scene::Turned(-house.turn, q.x - centre.x, q.z - centre.z);
                   const float h = q.y - base;
                   const bool chimney = std::fabs(local.x - house.chimney.x) < 4 &&
                                        std::fabs(local.z - house.chimney.z) < 4 && h < house.height;
                   const float across = std::fabs(local.z) / (house.depth / 2 + 3);
                   const bool body = std::fabs(local.x) < house.length / 2 + 3 && across < 1 && h >= 0 &&
                                     h < walls + (ridge - walls) * (1 - across);
                   return chimney || body;
               })
                   ? 1.0f
                   : 0.0f;
    });
}

// The bridge's deck and rails.
void CastBridge(LightMap& map, const scene::Bridge& bridge) {
    const float radius = std::hypot(bridge.length, bridge.width) / 2 + 4;
    const float top = bridge.Base() + bridge.height;
    OccludeFrom(map, bridge.centre, radius, bridge.height, [&](const Vec3& p) {
        return RayMeets(p, bridge.centre, radius, [&](const Vec3& q) {
                   const Vec2 local = scene::Turned(-bridge.turn, q.x - bridge.centre.x, q.z - bridge.centre.z);
                   if (std::fabs(local.x) > bridge.length / 2 || std::fabs(local.z) > bridge.width / 2) return false;
                   const bool deck = q.y <= bridge.deckHeight && q.y >= bridge.deckHeight - 4;
                   const bool rail = std::fabs(local.z) > bridge.width / 2 - 2 && q.y > bridge.deckHeight && q.y < top;
                   return deck || rail;
               })
                   ? 0.9f
                   : 0.0f;
    });
}

} // namespace

Vec3 TexelToGround(const Terrain& terrain, int size, int i, int j) {
    // The texel's place in cells from the grid's first column and row.
    const float fx = (static_cast<float>(i) + 0.5f) / static_cast<float>(size) * static_cast<float>(terrain.columns);
    const float fz = (static_cast<float>(j) + 0.5f) / static_cast<float>(size) * static_cast<float>(terrain.rows);
    const int c = std::clamp(static_cast<int>(fx), 0, terrain.columns - 2);
    const int r = std::clamp(static_cast<int>(fz), 0, terrain.rows - 2);
    const float a = fx - static_cast<float>(c), b = fz - static_cast<float>(r);
    const auto at = [&](int dc, int dr) {
        const TerrainCell& cell = terrain.Cell(c + dc, r + dr);
        return Vec3{cell.x, cell.y, cell.z};
    };
    // The same place within the drawn triangle, split as the mesh splits the cell.
    if (!terrain.IsAntiDiagonal(c, r)) {
        if (a >= b) return (1 - a) * at(0, 0) + (a - b) * at(1, 0) + b * at(1, 1);
        return (1 - b) * at(0, 0) + (b - a) * at(0, 1) + a * at(1, 1);
    }
    if (a + b <= 1) return (1 - a - b) * at(0, 0) + a * at(1, 0) + b * at(0, 1);
    return (a + b - 1) * at(1, 1) + (1 - b) * at(1, 0) + (1 - a) * at(0, 1);
}

art::Image BakeShadows(const scene::SceneLayout& layout, const Terrain& terrain, int size) {
    LightMap map(layout, terrain, size);
    CastTerrain(map);
    for (const scene::Instance& instance : layout.Instances())
        if (!scene::KindOf(instance.kind).flies && instance.kind != scene::Kind::House &&
            instance.kind != scene::Kind::Bridge)
            CastInstance(map, instance);
    CastHouse(map, layout.TheHouse());
    CastBridge(map, layout.TheBridge());

    art::Image light(size, size);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            const float l = map.light[map.Index(i, j)];
            light.At(i, j) = {l, l, l};
        }
    light = art::Blur(light, kBlurRadius);
    art::Image shadow(size, size);
    for (std::size_t k = 0; k < shadow.pixels.size(); ++k)
        shadow.pixels[k] = art::Mix(kShade, {1, 1, 1}, std::clamp(light.pixels[k].r, 0.0f, 1.0f));
    return shadow;
}

} // namespace terraingen
