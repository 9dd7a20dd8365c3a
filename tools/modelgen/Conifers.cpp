// Conifers: a tapering bark trunk and layers of drooping needle sprays, each spray a flat
// card crossed by an upright one, narrowing to a spire; the trunk is a chain of bones that
// sways in the wind, and each spray moves with the trunk where it grows.
#include <algorithm>
#include <cmath>
#include <string>

#include "tools/modelgen/Models.h"
#include "tools/modelgen/Shapes.h"

namespace modelgen {

namespace {

constexpr int kTrunkBones = 5;
const Vec3 kUp = {0, 1, 0};

struct ConiferBuild {
    const ConiferStyle& style;
    MeshBuilder& mesh;
    std::int32_t bark = 0, needles = 0;
    float joints[kTrunkBones] = {};

    // The trunk bone of a height, blended towards the next one up; none for a tree that
    // does not sway.
    Influence At(float h) const {
        if (style.swayDegrees <= 0) return {};
        for (int k = kTrunkBones - 1; k >= 0; --k) {
            if (h < joints[k]) continue;
            if (k == kTrunkBones - 1) return {k, -1, 0};
            return {k, k + 1, (h - joints[k]) / (joints[k + 1] - joints[k])};
        }
        return {0, -1, 0};
    }

    float TrunkRadius(float h) const {
        const float t = h / style.height;
        const float flare = 1.0f + 0.5f * std::exp(-t * 40.0f);
        return std::max(0.25f, style.trunkRadius * std::pow(1.0f - t, 1.3f) * flare);
    }

    void Skeleton() {
        const float fractions[kTrunkBones] = {0.0f, 0.3f, 0.55f, 0.75f, 0.9f};
        for (int k = 0; k < kTrunkBones; ++k) {
            joints[k] = fractions[k] * style.height;
            mesh.AddBone(("trunk" + std::to_string(k)).c_str(), k - 1, {0, joints[k], 0});
        }
    }

    // The trunk up to `top` (a fraction of the height); above, the leader is the spire's.
    // Inside the crown the trunk is in the shade of the sprays around it, darker as it
    // climbs, so that it does not show as a lit stripe through the foliage.
    void Trunk(float top) {
        std::vector<Ring> rings;
        const float circumference = 2 * kPi * style.trunkRadius;
        const float crownBase = style.crownBase * style.height, crownDepth = style.height * top - crownBase;
        const int count = 9;
        for (int i = 0; i <= count; ++i) {
            const float h = style.height * top * std::pow(static_cast<float>(i) / count, 1.3f);
            const float inside = std::clamp((h - crownBase) / crownDepth * 1.5f, 0.0f, 1.0f);
            rings.push_back({{0, h, 0}, TrunkRadius(h), h / (circumference / 2), At(h), 0.85f * inside});
        }
        TubeStyle tube;
        tube.sides = 7;
        tube.uRepeat = 2.0f;
        Tube(mesh, bark, rings, tube);
    }

    // The points of a spray from the trunk at height h towards `out`, `reach` long, rising
    // at first and drooping towards the tip; `roll` tilts the card about its spine.
    std::vector<SpinePoint> SprayPoints(float h, const Vec3& out, float reach, float rise, float droop, float roll,
                                        float width, int points) const {
        const Vec3 across = Cross(kUp, out);
        const Vec3 root = Vec3(0, h, 0) + out * (TrunkRadius(h) * 0.6f);
        // Light normal: outwards and up, so the sunward side of the crown is the bright one.
        const Vec3 normal = Normalized(out * 0.75f + kUp * 0.65f);
        std::vector<SpinePoint> spine;
        for (int i = 0; i < points; ++i) {
            const float s = static_cast<float>(i) / static_cast<float>(points - 1);
            const Vec3 centre = root + out * (reach * s) + kUp * (reach * (rise * s - droop * s * s));
            const Vec3 along = Normalized(out + kUp * (rise - 2 * droop * s));
            const Vec3 side = Normalized(across * std::cos(roll) + Cross(along, across) * std::sin(roll));
            const float half = width * (0.8f + 0.25f * std::sin(kPi * s));
            // The lowest sprays hang to the ground but not into it.
            const float clearance = centre.y - half * std::fabs(side.y) - 0.5f;
            spine.push_back({centre - kUp * std::min(0.0f, clearance), side, half, 1.0f - s, normal, At(h)});
        }
        return spine;
    }

    // An outer spray: a bending flat card crossed by an upright one along its first half.
    void Spray(float h, float heading, float reach, float rise, float droop, Random& random) {
        const Vec3 out = {std::cos(heading), 0, std::sin(heading)};
        const float width = reach * 0.55f * random.Range(0.9f, 1.1f);
        const std::vector<SpinePoint> flat =
            SprayPoints(h, out, reach, rise, droop, random.Range(-0.8f, 0.8f), width, 3);
        CardStrip(mesh, needles, flat, 0.02f, 0.48f, kUp, true);
        std::vector<SpinePoint> upright = {flat[0], flat[2]};
        for (SpinePoint& p : upright) {
            p.side = Normalized(Cross(out, p.side));
            p.halfWidth *= 0.55f;
        }
        CardStrip(mesh, needles, upright, 0.52f, 0.98f, Cross(kUp, out), true);
    }

    // An inner spray: a short single card in the dark variant, hanging steeply, that fills
    // the crown's core and hides the trunk.
    void InnerSpray(float h, float heading, float reach, Random& random) {
        const Vec3 out = {std::cos(heading), 0, std::sin(heading)};
        const std::vector<SpinePoint> spine =
            SprayPoints(h, out, reach, -0.35f, 0.1f, random.Range(-1.2f, 1.2f), reach * 0.5f, 2);
        CardStrip(mesh, needles, spine, 0.52f, 0.98f, kUp, true);
    }

    void Crown() {
        Random random(style.seed);
        const float base = style.crownBase * style.height, top = style.height * 0.93f;
        float heading = random.Range(0, 2 * kPi);
        for (int layer = 0; layer < style.layers; ++layer) {
            const float t = static_cast<float>(layer) / static_cast<float>(style.layers);
            // Layers closer together towards the top, where the sprays are short.
            const float h = base + (top - base) * (1.0f - std::pow(1.0f - t, 1.3f)) +
                            random.Range(-0.25f, 0.25f) * (top - base) / style.layers;
            const float radius = style.crownRadius * 0.92f * std::pow(1.0f - t, style.crownShape) + 3.0f;
            const int cards = layer + 2 >= style.layers ? std::max(3, style.cardsPerLayer - 2) : style.cardsPerLayer;
            heading += 2.39996f; // the golden angle: no two layers line up
            for (int c = 0; c < cards; ++c) {
                const float a = heading + 2 * kPi * c / cards + random.Range(-0.25f, 0.25f);
                const float droop = style.droop * (0.7f + 0.3f * (1.0f - t)) * random.Range(0.8f, 1.2f);
                Spray(h, a, radius * random.Range(0.85f, 1.12f), 0.15f + 0.45f * t, droop, random);
            }
            for (int c = 0; c < 2; ++c)
                InnerSpray(h + 2.0f, heading + kPi / 2 + kPi * c, radius * 0.6f, random);
        }
        Spire();
    }

    // A tuft of needle sprays radiating from `centre`, mostly upwards and outwards.
    void Tuft(const Vec3& centre, const Vec3& out, float size, Random& random) {
        const Influence influence = At(centre.y);
        Vec3 a, b;
        Perpendiculars(out, &a, &b);
        for (int c = 0; c < 6; ++c) {
            const float turn = 2 * kPi * c / 6 + random.Range(-0.3f, 0.3f);
            const Vec3 direction = Normalized(out * 0.8f + (a * std::cos(turn) + b * std::sin(turn)) * 0.9f + kUp * 0.3f);
            const Vec3 side = Normalized(Cross(direction, kUp) + kUp * random.Range(-0.4f, 0.4f));
            const Vec3 normal = Normalized(direction + kUp * 0.6f);
            std::vector<SpinePoint> spine;
            for (int i = 0; i < 2; ++i) {
                const float s = static_cast<float>(i);
                spine.push_back({centre + direction * (size * s) - kUp * (size * 0.15f * s), side, size * 0.36f,
                                 1.0f - s, normal, influence});
            }
            CardStrip(mesh, needles, spine, c % 2 ? 0.52f : 0.02f, c % 2 ? 0.98f : 0.48f, kUp, true);
        }
    }

    // A pine's crown: a few limbs high on the trunk, each ending in tufts, and one on top.
    void PineCrown() {
        Random random(style.seed);
        const float base = style.crownBase * style.height;
        for (int limb = 0; limb < style.layers; ++limb) {
            const float t = static_cast<float>(limb) / static_cast<float>(style.layers);
            const float h = base + (style.height * 0.86f - base) * t;
            const float heading = 2.39996f * limb + random.Range(-0.3f, 0.3f);
            const Vec3 out = {std::cos(heading), 0, std::sin(heading)};
            const float reach = style.crownRadius * (0.75f - 0.4f * t) * random.Range(0.8f, 1.15f);
            const Vec3 start = Vec3(0, h, 0);
            const Vec3 end = start + out * reach + kUp * (reach * random.Range(0.25f, 0.5f));
            const Influence influence = At(h);
            TubeStyle tube;
            tube.sides = 4;
            Tube(mesh, bark, {{start, TrunkRadius(h) * 0.45f, 0, influence},
                              {(start + end) * 0.5f + kUp * 2.0f, TrunkRadius(h) * 0.3f, 1, influence},
                              {end, 0.4f, 2, influence}},
                 tube);
            Tuft(end, Normalized(out + kUp * 0.5f), style.crownRadius * 0.55f, random);
            Tuft((start + end) * 0.5f + kUp * 2.0f, Normalized(out + kUp), style.crownRadius * 0.45f, random);
            Tuft(end * 0.75f + start * 0.25f - out * 1.0f + kUp * 5.0f, Normalized(kUp + out * 0.3f),
                 style.crownRadius * 0.4f, random);
        }
        Tuft(Vec3(0, style.height * 0.88f, 0), kUp, style.crownRadius * 0.45f, random);
    }

    // The crown's core: two tall crossed cards of the dark spray round the upper trunk, so
    // no daylight shows the trunk between the upper layers.
    void Core() {
        const float h0 = style.height * std::max(style.crownBase, 0.4f), h1 = style.height * 0.93f;
        for (int k = 0; k < 2; ++k) {
            const float a = kPi * 0.5f * k + 1.1f;
            const Vec3 side = {std::cos(a), 0, std::sin(a)};
            std::vector<SpinePoint> spine;
            for (int i = 0; i < 3; ++i) {
                const float s = i / 2.0f, h = h0 + (h1 - h0) * s;
                const float t = (h - style.crownBase * style.height) / (style.height * (0.93f - style.crownBase));
                const float half = style.crownRadius * 0.5f * std::pow(std::max(0.0f, 1.0f - t), style.crownShape) + 2.0f;
                spine.push_back({{0, h, 0}, side, half, 1.0f - s, Normalized(kUp + side * 0.3f), At(h)});
            }
            CardStrip(mesh, needles, spine, 0.52f, 0.98f, Cross(side, kUp), true);
        }
    }

    // The leader at the top: two crossed upright sprays.
    void Spire() {
        const float h0 = style.height * 0.9f, h1 = style.height;
        const Influence influence = At(h0);
        for (int k = 0; k < 2; ++k) {
            const float a = kPi * 0.5f * k + 0.4f;
            const Vec3 side = {std::cos(a), 0, std::sin(a)};
            const float width = style.crownRadius * 0.08f + 1.5f;
            std::vector<SpinePoint> spine;
            for (int i = 0; i < 3; ++i) {
                const float s = i / 2.0f;
                spine.push_back({{0, h0 + (h1 - h0) * s, 0}, side, width * (1.0f - 0.5f * s), 1.0f - s,
                                 Normalized(kUp + side * 0.2f), influence});
            }
            CardStrip(mesh, needles, spine, 0.02f, 0.48f, Cross(side, kUp), true);
        }
    }
};

} // namespace

namespace {

AnimationFile TrunkSway(const std::vector<BoneSpec>& bones, float topDegrees) {
    std::vector<float> degrees, phase;
    for (int k = 0; k < kTrunkBones; ++k) {
        degrees.push_back(topDegrees * (k == 0 ? 0.3f : 0.55f + 0.15f * k));
        phase.push_back(0.06f * k);
    }
    return Sway(bones, 3333, 100, degrees, phase);
}

} // namespace

BuiltModel Conifer(const ConiferStyle& style) {
    BuiltModel model;
    ConiferBuild tree{style, model.mesh};
    tree.bark = model.mesh.AddMaterial(style.bark);
    tree.needles = model.mesh.AddMaterial(style.needles);
    if (style.swayDegrees > 0) tree.Skeleton();
    tree.Trunk(0.8f);
    tree.Crown();
    tree.Core();
    if (style.swayDegrees > 0) model.animation = TrunkSway(model.mesh.Bones(), style.swayDegrees);
    return model;
}

BuiltModel Pine(const ConiferStyle& style) {
    BuiltModel model;
    ConiferBuild tree{style, model.mesh};
    tree.bark = model.mesh.AddMaterial(style.bark);
    tree.needles = model.mesh.AddMaterial(style.needles);
    tree.Skeleton();
    tree.Trunk(0.9f);
    tree.PineCrown();
    model.animation = TrunkSway(model.mesh.Bones(), style.swayDegrees);
    return model;
}

} // namespace modelgen
