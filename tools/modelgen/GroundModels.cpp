// Things on the forest floor: the stump, the fallen log, the ferns and the rocks.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "tools/art/Image.h"
#include "tools/modelgen/Models.h"
#include "tools/modelgen/Shapes.h"

namespace modelgen {

namespace {

// Generates four forest-floor models in code, each filling the mesh of a local BuiltModel and
// returning it. The stump and the log are tubes swept through rings and share one end-cap style;
// the fern bends card strips on one bone per frond and then sets them swaying; the rock carves a
// subdivided sphere. Random numbers come from one seeded generator per model, so an added, dropped
// or moved draw changes whatever is drawn after it.
const Vec3 kUp = {0, 1, 0};

// The wood texture: bark in u 0..0.5, end grain centred at (0.75, 0.25).
constexpr float kBarkU = 0.5f;

// The caps sample a disc of radius 0.23 about (0.75, 0.25): u from 0.52 to 0.98, v from 0.02 to
// 0.48. That keeps the end grain clear of the bark, which goes once around the tube over u 0 to
// 0.5.
TubeStyle LogEnds(std::int32_t sides) {
    TubeStyle tube;
    tube.sides = sides;
    tube.uRepeat = kBarkU;
    tube.capStart = tube.capEnd = true;
    tube.capU = 0.75f;
    tube.capV = 0.25f;
    tube.capRadius = 0.23f;
    return tube;
}

// An icosahedron split `levels` times, on the unit sphere.
void Icosphere(int levels, std::vector<Vec3>& points, std::vector<std::array<int, 3>>& faces) {
    const float t = (1.0f + std::sqrt(5.0f)) / 2;
    points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
              {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (Vec3& p : points) p = Normalized(p);
    faces = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
             {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
             {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<int, int>, int> middles;
        // Finds or adds the point halfway along an edge, pushed out to the sphere. The sorted pair
        // is the key because the two faces on an edge run along it in opposite directions and must
        // share one point, or smooth normals would break there.
        auto middle = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            auto found = middles.find(key);
            if (found != middles.end()) return found->second;
            points.push_back(Normalized(points[a] + points[b]));
            return middles[key] = static_cast<int>(points.size() - 1);
        };
        std::vector<std::array<int, 3>> split;
        for (const auto& f : faces) {
            const int ab = middle(f[0], f[1]), bc = middle(f[1], f[2]), ca = middle(f[2], f[0]);
            // Three corner triangles and a middle one replace the face and keep its winding. Two
            // levels take 20 faces to 320 and 12 points to 162.
            split.insert(split.end(), {{f[0], ab, ca}, {f[1], bc, ab}, {f[2], ca, bc}, {ab, bc, ca}});
        }
        faces.swap(split);
    }
}

} // namespace

BuiltModel Stump() {
    BuiltModel model;
    MeshBuilder& mesh = model.mesh;
    const std::int32_t wood = mesh.AddMaterial("wood.jpg");
    // A short flared trunk, its top cut a little askew.
    std::vector<Ring> rings;
    for (int i = 0; i <= 4; ++i) {
        const float h = 9.0f * i / 4.0f;
        rings.push_back({{0, h, 0}, 5.0f + 2.2f * std::exp(-h / 1.5f), h / 10.0f, {}});
    }
    Tube(mesh, wood, rings, LogEnds(9));
    // The next ring down is at 6.75, so this moves just the top ring and its cap. Rim points exist
    // twice, for bark and for cap, and both copies shift alike, so no gap opens: at x = 5 the rim
    // rises 0.6, at x = -5 it drops 0.6.
    for (std::int32_t v = 0; v < mesh.VertexCount(); ++v)
        if (mesh.PositionOf(v).y > 8.99f) mesh.PositionOf(v).y += 0.12f * mesh.PositionOf(v).x;
    // Roots spreading into the ground.
    Random random(401);
    for (int r = 0; r < 5; ++r) {
        const float a = 2 * kPi * r / 5 + random.Range(-0.3f, 0.3f);
        const Vec3 out = {std::cos(a), 0, std::sin(a)};
        // The first ring lies inside the trunk, 4 out where the trunk's radius is about 5.6, so
        // the open end of the tube stays hidden.
        std::vector<Ring> root = {{out * 4.0f + kUp * 2.0f, 1.6f, 0, {}},
                                  {out * 8.0f + kUp * 0.6f, 1.0f, 0.4f, {}},
                                  {out * 11.0f + kUp * 0.0f, 0.4f, 0.8f, {}}};
        TubeStyle tube;
        tube.sides = 5;
        tube.uRepeat = kBarkU;
        Tube(mesh, wood, root, tube);
    }
    return model;
}

BuiltModel FallenLog() {
    BuiltModel model;
    MeshBuilder& mesh = model.mesh;
    const std::int32_t wood = mesh.AddMaterial("wood.jpg");
    std::vector<Ring> rings;
    for (int i = 0; i <= 6; ++i) {
        const float x = -30.0f + 60.0f * i / 6.0f;
        const float r = 4.0f - 0.5f * i / 6.0f;
        // The centre height follows the radius less 0.4, so the log stays slightly sunk along its
        // length instead of lifting off the ground as it thins. v runs from about -2.1 to 2.1 and
        // needs the material to wrap.
        rings.push_back({{x, r - 0.4f + 0.3f * std::sin(x / 9), 0.8f * std::sin(x / 14)}, r, x / 14.0f, {}});
    }
    Tube(mesh, wood, rings, LogEnds(9));
    // Two broken branch stubs.
    for (int s = 0; s < 2; ++s) {
        // Rings 2 and 4 are at x = -10 and 10. The offset is about 2.8 from the axis, less than
        // the log's radius there, so the inner end is buried.
        const Vec3 base = rings[2 + 2 * s].centre + Vec3(0, 2.0f, s ? 2.0f : -2.0f);
        std::vector<Ring> stub = {{base, 1.0f, 0, {}}, {base + Vec3(1.5f, 1.2f, s ? 3.0f : -3.0f), 0.6f, 0.4f, {}}};
        Tube(mesh, wood, stub, LogEnds(5));
    }
    return model;
}

BuiltModel Fern(float height, int fronds, unsigned seed) {
    BuiltModel model;
    MeshBuilder& mesh = model.mesh;
    const std::int32_t frond = mesh.AddMaterial("fern.tga");
    Random random(seed);
    mesh.AddBone("root", -1, {0, 0, 0});
    for (int f = 0; f < fronds; ++f) {
        const float a = 2 * kPi * f / fronds + random.Range(-0.25f, 0.25f);
        const Vec3 out = {std::cos(a), 0, std::sin(a)};
        const Vec3 across = Cross(kUp, out);
        const std::int32_t bone = mesh.AddBone(("frond" + std::to_string(f)).c_str(), 0, {0, 0, 0});
        // An arching frond: up steeply, then out and over towards the tip.
        const float length = height * random.Range(1.25f, 1.5f);
        const float lift = random.Range(2.2f, 3.0f);
        std::vector<SpinePoint> spine;
        const int points = 5;
        Vec3 p = out * 0.5f;
        for (int i = 0; i < points; ++i) {
            const float s = static_cast<float>(i) / (points - 1);
            const Vec3 direction = Normalized(out * (0.5f + 1.3f * s) + kUp * (lift - 3.2f * s));
            // Half the width: about 0.18 of the length at the root, 0.25 midway and 0.12 at the
            // tip. The min stops the sine at pi, past which it would turn negative.
            const float width = length * 0.26f * (0.45f + 0.55f * std::sin(kPi * std::min(1.0f, s * 0.9f + 0.15f)));
            const Vec3 roll = Normalized(across + kUp * random.Range(-0.25f, 0.25f));
            spine.push_back({p, roll, width, 1.0f - s, Normalized(kUp * 0.8f + out * 0.5f), {bone, -1, 0}});
            p += direction * (length / (points - 1));
        }
        CardStrip(mesh, frond, spine, 0.0f, 1.0f, kUp, true);
    }
    // Sway takes one entry per bone, so these lists are sized after the last bone is added. The
    // root stays still while each frond swings by 5 degrees with its own phase.
    std::vector<float> degrees(mesh.Bones().size(), 5.0f), phase;
    degrees[0] = 0.0f;
    for (std::size_t b = 0; b < mesh.Bones().size(); ++b) phase.push_back(random.Next());
    model.animation = Sway(mesh.Bones(), 3333, 100, degrees, phase);
    return model;
}

BuiltModel Rock(float height, float width, float depth, float roughness, unsigned seed) {
    BuiltModel model;
    MeshBuilder& mesh = model.mesh;
    const std::int32_t stone = mesh.AddMaterial("rock.jpg");
    std::vector<Vec3> points;
    std::vector<std::array<int, 3>> faces;
    Icosphere(2, points, faces);
    // Squash the sphere to the rock's proportions and roughen it, then cut it with a few
    // planes into broad facets, the bottom flat.
    Random random(seed);
    std::vector<Vec3> cutNormals;
    std::vector<float> cutDistances;
    for (int c = 0; c < 7; ++c) {
        const float a = random.Range(0, 2 * kPi), e = random.Range(-0.2f, 1.2f);
        cutNormals.push_back({std::cos(a) * std::cos(e), std::sin(e), std::sin(a) * std::cos(e)});
        cutDistances.push_back(random.Range(0.72f, 0.86f));
    }
    std::vector<Vec3> shaped;
    for (const Vec3& p : points) {
        const float bump = art::Fbm(p.x * 1.7f + 10, p.y * 1.7f + p.z * 1.3f, static_cast<int>(seed), 4);
        Vec3 q = p * (1.0f + roughness * (bump - 0.5f) * 0.8f);
        for (std::size_t c = 0; c < cutNormals.size(); ++c) {
            // A point past the plane is pulled straight back onto it: at 0.95 along the normal
            // with the plane at 0.8, it moves by 0.15. Cutting comes before the scaling below, so
            // the same distances suit a rock of any size.
            const float over = Dot(q, cutNormals[c]) - cutDistances[c];
            if (over > 0) q -= cutNormals[c] * over;
        }
        q = {q.x * width * 0.5f, q.y * height * 0.62f, q.z * depth * 0.5f};
        q.y = std::max(q.y, -height * 0.3f);
        shaped.push_back(q);
    }
    float lowest = 1e9f, highest = -1e9f;
    for (const Vec3& q : shaped) {
        lowest = std::min(lowest, q.y);
        highest = std::max(highest, q.y);
    }
    // The cuts and the flat bottom shorten the rock, so it is stretched to stand from 0 to the
    // full height. Width and depth are not restored.
    const float stretch = height / (highest - lowest);
    for (Vec3& q : shaped) q.y = (q.y - lowest) * stretch;
    // Smooth normals from the faces around each point.
    std::vector<Vec3> normals(shaped.size(), Vec3(0, 0, 0));
    for (const auto& f : faces) {
        // Left unnormalised, the cross product is twice the face's area long, so large faces weigh
        // more in the smooth normal. Its direction is tested against a point 0.4 of the height up
        // the middle, not taken from the index order.
        const Vec3 n = Cross(shaped[f[1]] - shaped[f[0]], shaped[f[2]] - shaped[f[0]]);
        const Vec3 centre = (shaped[f[0]] + shaped[f[1]] + shaped[f[2]]) / 3.0f - Vec3(0, height * 0.4f, 0);
        const Vec3 outward = Dot(n, centre) < 0 ? -n : n;
        for (int c : f) normals[c] += outward;
    }
    // Each face takes its texture from the plane its normal leans to most, and a normal
    // between its own and the smooth one, so the facets show.
    const float texel = 1.0f / 24.0f;
    for (const auto& f : faces) {
        const Vec3 n = Normalized(normals[f[0]] + normals[f[1]] + normals[f[2]]);
        const Vec3 flat = Normalized(Cross(shaped[f[1]] - shaped[f[0]], shaped[f[2]] - shaped[f[0]]));
        const Vec3 facing = Dot(flat, n) < 0 ? -flat : flat;
        // Corners are added anew for each face, 960 for the 320 faces, because normal and uv
        // differ between faces that share a point.
        std::int32_t ids[3];
        for (int c = 0; c < 3; ++c) {
            const Vec3& q = shaped[f[c]];
            float u = q.x, v = q.y;
            // A normal of (0.3, 0.8, 0.2) maps x and z, (0.9, 0.1, 0.3) maps z and y, and one
            // leaning to z keeps x and y.
            if (std::fabs(n.y) > std::fabs(n.x) && std::fabs(n.y) > std::fabs(n.z)) v = q.z;
            else if (std::fabs(n.x) > std::fabs(n.z)) u = q.z;
            ids[c] = mesh.AddVertex(q, Normalized(facing * 0.65f + Normalized(normals[f[c]]) * 0.35f), u * texel,
                                    v * texel);
        }
        AddFacing(mesh, stone, ids[0], ids[1], ids[2], n);
    }
    return model;
}

} // namespace modelgen
