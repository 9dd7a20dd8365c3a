// The birch, the dead tree and the bushes: trunks and limbs as tubes along bending paths,
// leaves as crossed cards of leaf clusters on the limbs.
#include <algorithm>
#include <cmath>
#include <string>

#include "tools/modelgen/Models.h"
#include "tools/modelgen/Shapes.h"

namespace modelgen {

namespace {

// Grows three kinds of plant from the same parts: LimbPath bends a line, Limb wraps a tube round
// it and returns the points, and the builders place leaf clusters or twigs from those points.
// Birch and Bush add a bone for each limb or stem, bind its wood and leaves to that bone, and call
// Sway once all bones exist. DeadTree adds no bones and stays still. Each builder draws from one
// seeded Random, so adding or moving a draw changes everything drawn after it.
const Vec3 kUp = {0, 1, 0};

// A limb from `start` heading along `direction`, bending by `gravity` per unit of length
// (negative bends it up), tapering from radius r0 to r1, as `segments` tube sections.
struct LimbSpec {
    Vec3 start;
    // Need not be a unit vector, since LimbPath normalizes it; callers just add an upward part to
    // an outward one.
    Vec3 direction;
    float length;
    float r0, r1;
    float gravity;
    int segments;
    int sides;
    // Given to every ring, so the limb moves as one piece.
    Influence influence;
};

// The points along a limb, also used to hang leaves on it.
std::vector<Vec3> LimbPath(const LimbSpec& limb) {
    // Holds segments + 1 points, the start included; segments must be at least 1 because it
    // divides the length.
    std::vector<Vec3> points;
    Vec3 p = limb.start, d = Normalized(limb.direction);
    const float step = limb.length / static_cast<float>(limb.segments);
    points.push_back(p);
    for (int i = 0; i < limb.segments; ++i) {
        // Normalizing after each pull keeps all sections equally long, so gravity changes the
        // limb's shape but not its length.
        d = Normalized(d - kUp * (limb.gravity * step));
        p += d * step;
        points.push_back(p);
    }
    return points;
}

std::vector<Vec3> Limb(MeshBuilder& mesh, std::int32_t material, const LimbSpec& limb, float barkScale) {
    const std::vector<Vec3> path = LimbPath(limb);
    std::vector<Ring> rings;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(path.size() - 1);
        // The third value follows distance, not ring number, so bark keeps its scale on long and
        // short limbs: 24 units at barkScale 8 run from 0 to 3.
        rings.push_back({path[i], limb.r0 + (limb.r1 - limb.r0) * t, limb.length * t / barkScale, limb.influence});
    }
    TubeStyle tube;
    tube.sides = limb.sides;
    Tube(mesh, material, rings, tube);
    return path;
}

// A leaf cluster: two crossed two-sided cards centred on `centre`, facing about `out`.
void LeafCluster(MeshBuilder& mesh, std::int32_t material, const Vec3& centre, const Vec3& out, float size,
                 float turn, const Influence& influence) {
    // Both cards share this upward-leaning normal, so they are lit as one clump, not as two flat
    // planes.
    const Vec3 normal = Normalized(out + kUp * 0.5f);
    Vec3 a, b;
    Perpendiculars(out, &a, &b);
    // Turns the card about `out`; sideB is then a quarter turn further round, which makes the
    // cross.
    const Vec3 sideA = Normalized(a * std::cos(turn) + b * std::sin(turn));
    const Vec3 sideB = Normalized(Cross(out, sideA));
    for (const Vec3& side : {sideA, sideB}) {
        // The card hangs from its upper edge a little, root (v = 1) nearest the limb.
        const Vec3 up = Normalized(Cross(side, out)) * (Dot(Cross(side, out), kUp) < 0 ? -1.0f : 1.0f);
        // The sign flip above keeps `up` from pointing below level, so v = 1 always falls on the
        // lower edge.
        std::vector<SpinePoint> spine = {
            {centre - up * (size * 0.5f), side, size * 0.5f, 1.0f, normal, influence},
            {centre + up * (size * 0.5f), side, size * 0.5f, 0.0f, normal, influence},
        };
        CardStrip(mesh, material, spine, 0.0f, 1.0f, Cross(up, side), true);
    }
}

} // namespace

BuiltModel Birch() {
    BuiltModel model;
    MeshBuilder& mesh = model.mesh;
    const std::int32_t bark = mesh.AddMaterial("bark_birch.jpg");
    const std::int32_t leaves = mesh.AddMaterial("leaves_birch.tga");
    const float height = 100.0f;
    const float joints[4] = {0, 30, 55, 75};
    // Each bone's parent is the one before it, and k - 1 = -1 makes the first the root. The limbs
    // below rely on these having indices 0 to 3.
    for (int k = 0; k < 4; ++k) mesh.AddBone(("trunk" + std::to_string(k)).c_str(), k - 1, {1.2f * k, joints[k], 0});
    // Blends the two bones whose joints enclose h, so the trunk bends without a crease: h = 40
    // gives bones 1 and 2 with (40 - 30) / 25 = 0.4. From 75 up, bone 3 acts alone.
    auto trunkAt = [&](float h) -> Influence {
        for (int k = 3; k >= 0; --k)
            if (h >= joints[k]) return k == 3 ? Influence{3, -1, 0} : Influence{k, k + 1, (h - joints[k]) / (joints[k + 1] - joints[k])};
        return {0, -1, 0};
    };
    // A slightly leaning, curving white trunk.
    std::vector<Ring> rings;
    for (int i = 0; i <= 10; ++i) {
        const float h = 0.82f * height * i / 10.0f;
        // The limb bases and the leader repeat this curve; change it in all three places or they
        // come away from the trunk.
        const float lean = 1.2f * h / 25.0f + 1.5f * std::sin(h / 30.0f);
        // The exponential flares the foot and fades within a few units, and 0.3 keeps the tip from
        // closing: the radius is 3.54 at the ground and about 0.66 at the top ring.
        const float r = 2.4f * std::pow(1.0f - h / height, 1.1f) * (1.0f + 0.35f * std::exp(-h / 3.0f)) + 0.3f;
        rings.push_back({{lean, h, 0}, r, h / 8.0f, trunkAt(h)});
    }
    TubeStyle tube;
    tube.sides = 7;
    Tube(mesh, bark, rings, tube);

    Random random(201);
    const int limbs = 12;
    for (int i = 0; i < limbs; ++i) {
        // Stays between 32 and 80, below the trunk's end at 82.
        const float h = 34.0f + 48.0f * i / limbs + random.Range(-2, 2);
        // Steps by the golden angle, about 137.5 degrees, so successive limbs do not line up above
        // each other.
        const float a = 2.39996f * i + random.Range(-0.3f, 0.3f);
        const Vec3 out = {std::cos(a), 0, std::sin(a)};
        const Vec3 base = {1.2f * h / 25.0f + 1.5f * std::sin(h / 30.0f), h, 0};
        // Shortens limbs towards the top, from 27 units at h = 34 to about 14 at h = 80.
        const float length = (1.0f - (h - 34.0f) / 70.0f) * 20.0f + 7.0f;
        // The bone pivots at the limb's base and hangs from a trunk bone chosen by height, for
        // example h = 60 gives 2, so the limb follows the trunk's sway and adds its own.
        const std::int32_t bone =
            mesh.AddBone(("limb" + std::to_string(i)).c_str(), std::min(3, static_cast<int>(h / 25)), base);
        // Birch limbs climb steeply, then their weight bends them out.
        const LimbSpec limb = {base, out + kUp * random.Range(1.0f, 1.6f), length, 0.8f, 0.2f, 0.025f, 3, 4,
                               {bone, -1, 0}};
        const std::vector<Vec3> path = Limb(mesh, bark, limb, 8.0f);
        // Leaf sprays hanging from the outer part of the limb.
        const int clusters = 5;
        for (int c = 0; c < clusters; ++c) {
            // Runs from 0.35 to 1, leaving the inner third bare. The point lies on the straight
            // line between the limb's ends, not on its bend.
            const float t = 0.35f + 0.65f * c / (clusters - 1);
            const Vec3 along = path.front() + (path.back() - path.front()) * t;
            const Vec3 centre = along + out * random.Range(0, 4) - kUp * random.Range(2, 6) +
                                Cross(kUp, out) * random.Range(-4, 4);
            LeafCluster(mesh, leaves, centre, Normalized(out + kUp * 0.2f), random.Range(11, 15),
                        random.Range(0, kPi), {bone, -1, 0});
        }
    }
    // A top tuft round the leader.
    const Vec3 leader = {1.2f * 0.82f * height / 25.0f + 1.5f * std::sin(0.82f * height / 30.0f), 0.82f * height, 0};
    // Four clusters a quarter turn apart hide the trunk's open end; they follow bone 3, as the
    // trunk does there.
    for (int c = 0; c < 4; ++c) {
        const float a = 2 * kPi * c / 4;
        const Vec3 out = Normalized(Vec3(std::cos(a), 1.2f, std::sin(a)));
        LeafCluster(mesh, leaves, leader + out * 4.0f, out, 14, c * 0.8f, {3, -1, 0});
    }
    std::vector<float> degrees, phase;
    for (std::size_t b = 0; b < mesh.Bones().size(); ++b) {
        // The first four entries are the trunk, with small values rising from 0.5 to 1.4; limbs
        // get 3 to 4.5. Both lists need one entry per bone, in bone order.
        degrees.push_back(b < 4 ? 0.5f + 0.3f * b : 3.0f + random.Range(0, 1.5f));
        // Trunk phases differ by small even steps so its bones move nearly together, while limbs
        // start anywhere in the cycle.
        phase.push_back(b < 4 ? 0.05f * b : random.Range(0, 1));
    }
    model.animation = Sway(mesh.Bones(), 3333, 100, degrees, phase);
    return model;
}

BuiltModel DeadTree() {
    BuiltModel model;
    MeshBuilder& mesh = model.mesh;
    const std::int32_t bark = mesh.AddMaterial("bark_dead.jpg");
    const std::int32_t wood = mesh.AddMaterial("wood.jpg");
    const float height = 140.0f;
    // The trunk breaks off at 0.78 of the height; the limbs reach the top.
    std::vector<Ring> rings;
    for (int i = 0; i <= 9; ++i) {
        const float h = 0.78f * height * i / 9.0f;
        // Dividing by 133, above the last ring at 109.2, keeps the base of the power positive and
        // leaves a thick stump where the trunk snaps.
        const float r = 3.6f * std::pow(1.0f - h / (height * 0.95f), 0.9f) * (1.0f + 0.4f * std::exp(-h / 4.0f)) + 0.4f;
        rings.push_back({{0.03f * h, h, 0.02f * h * std::sin(h / 20)}, r, h / 10.0f, {}});
    }
    TubeStyle tube;
    tube.sides = 7;
    // Closes the broken top with a disc of the wood material in place of bark.
    tube.capEnd = true;
    tube.capMaterial = wood;
    tube.capU = 0.75f;
    tube.capV = 0.25f;
    tube.capRadius = 0.22f;
    Tube(mesh, bark, rings, tube);
    Random random(301);
    const int limbs = 8;
    for (int i = 0; i < limbs; ++i) {
        const float h = 45.0f + 60.0f * i / limbs;
        const float a = 2.39996f * i + random.Range(-0.4f, 0.4f);
        const Vec3 out = {std::cos(a), 0, std::sin(a)};
        const bool broken = i % 3 == 1;
        // Limbs 1, 4 and 7 are short stubs; the others shrink with height, down to 0.65 of the
        // drawn length at h = 90.
        const float length = broken ? random.Range(7, 12) : random.Range(28, 44) * (1.0f - (h - 45.0f) / 130.0f);
        const Vec3 base = {0.03f * h, h, 0.02f * h * std::sin(h / 20)};
        const float rise = i == limbs - 1 ? 2.2f : random.Range(0.5f, 1.2f);
        const LimbSpec limb = {base, out + kUp * rise, length, 1.9f, broken ? 1.1f : 0.3f, 0.006f, 4, 5, {}};
        const std::vector<Vec3> path = Limb(mesh, bark, limb, 10.0f);
        if (broken) continue;
        // One or two bare twigs off each whole limb.
        for (int t = 0; t < 2; ++t) {
            // The path has five points, so the twigs leave at a quarter and half of the limb, one
            // to each side. The limb's radius there is 1.5 and 1.1, enough to bury a twig's 0.7
            // base.
            const Vec3 from = path[1 + t];
            const float turn = a + (t == 0 ? 0.9f : -0.9f);
            const LimbSpec twig = {from, Vec3(std::cos(turn), 0, std::sin(turn)) + kUp * 0.9f, length * 0.5f, 0.7f,
                                   0.15f, 0.01f, 2, 4, {}};
            Limb(mesh, bark, twig, 10.0f);
        }
    }
    return model;
}

BuiltModel Bush(unsigned seed) {
    BuiltModel model;
    MeshBuilder& mesh = model.mesh;
    const std::int32_t wood = mesh.AddMaterial("bark_fir.jpg");
    const std::int32_t leaves = mesh.AddMaterial("leaves_bush.tga");
    Random random(seed);
    const float height = 28.0f;
    const int stems = 6;
    // Bone 0 is the parent of every stem and is given no sway below, so the bush stays rooted.
    mesh.AddBone("root", -1, {0, 0, 0});
    for (int s = 0; s < stems; ++s) {
        // Stems are 60 degrees apart and shift by at most about 17, so neighbours never swap
        // places.
        const float a = 2 * kPi * s / stems + random.Range(-0.3f, 0.3f);
        const Vec3 out = {std::cos(a), 0, std::sin(a)};
        const std::int32_t bone = mesh.AddBone(("stem" + std::to_string(s)).c_str(), 0, {0, 0, 0});
        const Influence influence = {bone, -1, 0};
        const LimbSpec stem = {out * 1.5f, out * 0.45f + kUp, height * 0.7f, 0.7f, 0.25f, 0.004f, 3, 4, influence};
        const std::vector<Vec3> path = Limb(mesh, wood, stem, 6.0f);
        for (int c = 0; c < 6; ++c) {
            const float t = 0.35f + 0.65f * c / 5.0f;
            const Vec3 at = path.front() + (path.back() - path.front()) * t;
            const Vec3 centre = at + Vec3(random.Range(-4, 4), random.Range(-2, 3), random.Range(-4, 4));
            // Faces the leaves away from a point 8.4 units up the middle, which rounds the bush.
            LeafCluster(mesh, leaves, centre, Normalized(centre - Vec3(0, height * 0.3f, 0)), random.Range(10, 14),
                        random.Range(0, kPi), influence);
        }
    }
    std::vector<float> degrees(mesh.Bones().size(), 2.5f), phase;
    degrees[0] = 0.0f;
    // The root gets a phase too, keeping the list as long as the bone list.
    for (std::size_t b = 0; b < mesh.Bones().size(); ++b) phase.push_back(random.Next());
    model.animation = Sway(mesh.Bones(), 3333, 100, degrees, phase);
    return model;
}

} // namespace modelgen
