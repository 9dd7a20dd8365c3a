// The flying creatures, nose along +x and wings along z: a body tube and wing cards on
// bones that beat about the body's axis. The textures keep the wings in their left half
// (span down v, chord across u from the leading edge) and the body in the right half.
#include <cmath>
#include <string>

#include "tools/modelgen/Animator.h"
#include "tools/modelgen/Models.h"
#include "tools/modelgen/Shapes.h"

namespace modelgen {

namespace {

const Vec3 kUp = {0, 1, 0};
const Vec3 kForward = {1, 0, 0};

struct BodyRing {
    float x, radius;
};

// The body along x through the rings, its back in u 0.5..0.75 and its belly in 0.75..1.
void Body(MeshBuilder& mesh, std::int32_t material, const std::vector<BodyRing>& profile, float lift,
          std::int32_t bone) {
    std::vector<Ring> rings;
    const float x0 = profile.front().x, x1 = profile.back().x;
    for (const BodyRing& r : profile) rings.push_back({{r.x, lift, 0}, r.radius, (r.x - x0) / (x1 - x0), {bone, -1, 0}});
    TubeStyle tube;
    tube.sides = 6;
    tube.uStart = 0.5f;
    tube.uRepeat = 0.5f;
    Tube(mesh, material, rings, tube);
}

// A wing from its root out along `span` (a unit vector in the y-z plane), in segments:
// point i lies spans[i] out with chord chords[i], its leading edge `lead` ahead of the
// root's x; each point follows the bone given for it. v runs from the texture's v0 at the
// root to v1 at the tip, u from u0 (leading edge) to u1.
struct WingSpec {
    Vec3 root;
    Vec3 span;
    std::vector<float> spans, chords, leads;
    std::vector<std::int32_t> bones;
    float u0, u1, v0, v1;
};

void Wing(MeshBuilder& mesh, std::int32_t material, const WingSpec& w) {
    std::vector<SpinePoint> spine;
    const float total = w.spans.back();
    for (std::size_t i = 0; i < w.spans.size(); ++i) {
        const Vec3 centre = w.root + w.span * w.spans[i] + kForward * (w.leads[i] - w.chords[i] * 0.5f);
        const float t = w.spans[i] / total;
        spine.push_back({centre, -kForward, w.chords[i] * 0.5f, w.v0 + (w.v1 - w.v0) * t,
                         Normalized(kUp + w.span * 0.1f), {w.bones[i], -1, 0}});
    }
    CardStrip(mesh, material, spine, w.u0, w.u1, kUp, true);
}

// A wing beat: each wing bone turns about the body's axis by amplitude x sin of the cycle,
// late by its phase, both sides rising together; measured from the rest pose at the start.
struct Beat {
    std::int32_t bone;
    float side;      // +1 for a wing along +z, -1 along -z
    float amplitude; // degrees
    float phase;     // cycles
};

AnimationFile Flap(const std::vector<BoneSpec>& bones, std::int32_t length, std::int32_t interval,
                   const std::vector<Beat>& beats) {
    return Animate(bones, length, interval, [&](std::int32_t b, float t) {
        for (const Beat& beat : beats)
            if (beat.bone == b)
                return AxisRotation(kForward, -beat.side * beat.amplitude *
                                                  (std::sin(2 * kPi * (t - beat.phase)) - std::sin(-2 * kPi * beat.phase)));
        return AxisRotation(kForward, 0);
    });
}

Vec3 Raised(float side, float degrees) {
    const float a = degrees * kRadiansPerDegree;
    return {0, std::sin(a), side * std::cos(a)};
}

} // namespace

BuiltModel Bird() {
    BuiltModel model;
    MeshBuilder& mesh = model.mesh;
    const std::int32_t feathers = mesh.AddMaterial("bird.tga");
    const std::int32_t body = mesh.AddBone("body", -1, {0, 0, 0});
    Body(mesh, feathers,
         {{-0.55f, 0.08f}, {-0.3f, 0.2f}, {0.0f, 0.26f}, {0.3f, 0.23f}, {0.55f, 0.15f}, {0.68f, 0.17f},
          {0.85f, 0.12f}, {0.95f, 0.04f}, {1.1f, 0.01f}},
         0.0f, body);
    // The tail: a fan of feathers behind the body.
    std::vector<SpinePoint> tail = {{{-0.45f, 0.02f, 0}, {0, 0, 1}, 0.1f, 0.55f, kUp, {body, -1, 0}},
                                    {{-1.1f, -0.02f, 0}, {0, 0, 1}, 0.28f, 0.95f, kUp, {body, -1, 0}}};
    CardStrip(mesh, feathers, tail, 0.05f, 0.45f, kUp, true);
    std::vector<Beat> beats;
    for (float side : {-1.0f, 1.0f}) {
        const std::string name = side < 0 ? "left" : "right";
        const Vec3 root = {0.0f, 0.08f, side * 0.15f};
        const Vec3 span = Raised(side, 22);
        const std::int32_t inner = mesh.AddBone((name + "Inner").c_str(), body, root);
        const std::int32_t outer = mesh.AddBone((name + "Outer").c_str(), inner, root + span * 0.8f);
        Wing(mesh, feathers, {root, span, {0.0f, 0.8f, 1.35f, 1.65f}, {0.62f, 0.52f, 0.38f, 0.16f},
                              {0.28f, 0.3f, 0.3f, 0.22f}, {inner, outer, outer, outer}, 0.0f, 0.5f, 0.0f, 1.0f});
        beats.push_back({inner, side, 28.0f, 0.0f});
        beats.push_back({outer, side, 12.0f, 0.08f});
    }
    model.animation = Flap(mesh.Bones(), 500, 50, beats);
    return model;
}

BuiltModel Moth() {
    BuiltModel model;
    MeshBuilder& mesh = model.mesh;
    const std::int32_t wings = mesh.AddMaterial("moth.tga");
    const std::int32_t body = mesh.AddBone("body", -1, {0, 0, 0});
    Body(mesh, wings, {{-0.17f, 0.008f}, {-0.1f, 0.024f}, {0.05f, 0.028f}, {0.15f, 0.024f}, {0.19f, 0.014f}}, 0.0f,
         body);
    std::vector<Beat> beats;
    for (float side : {-1.0f, 1.0f}) {
        const Vec3 root = {0.0f, 0.02f, side * 0.03f};
        const Vec3 span = Raised(side, 38);
        const std::int32_t bone = mesh.AddBone(side < 0 ? "left" : "right", body, root);
        Wing(mesh, wings, {root + kForward * 0.05f, span, {0.0f, 0.2f, 0.4f}, {0.16f, 0.22f, 0.14f},
                           {0.06f, 0.1f, 0.08f}, {bone, bone, bone}, 0.0f, 0.5f, 0.0f, 0.5f});
        Wing(mesh, wings, {root - kForward * 0.03f, span, {0.0f, 0.16f, 0.3f}, {0.14f, 0.18f, 0.1f},
                           {0.0f, -0.02f, -0.04f}, {bone, bone, bone}, 0.0f, 0.5f, 0.5f, 1.0f});
        beats.push_back({bone, side, 50.0f, 0.0f});
    }
    model.animation = Flap(mesh.Bones(), 240, 40, beats);
    return model;
}

BuiltModel Dragonfly() {
    BuiltModel model;
    MeshBuilder& mesh = model.mesh;
    const std::int32_t wings = mesh.AddMaterial("dragonfly.tga");
    const std::int32_t body = mesh.AddBone("body", -1, {0, 0, 0});
    Body(mesh, wings,
         {{-0.75f, 0.012f}, {-0.4f, 0.02f}, {-0.05f, 0.03f}, {0.05f, 0.05f}, {0.2f, 0.05f}, {0.27f, 0.035f},
          {0.3f, 0.06f}, {0.35f, 0.05f}, {0.37f, 0.01f}},
         0.0f, body);
    std::vector<Beat> beats;
    int wing = 0;
    for (float side : {-1.0f, 1.0f}) {
        for (int pair = 0; pair < 2; ++pair) {
            const Vec3 root = {pair == 0 ? 0.14f : 0.04f, 0.03f, side * 0.03f};
            const Vec3 span = Raised(side, 18);
            const std::int32_t bone =
                mesh.AddBone(("wing" + std::to_string(wing++)).c_str(), body, root);
            const float u0 = pair == 0 ? 0.0f : 0.25f;
            Wing(mesh, wings, {root, span, {0.0f, 0.25f, 0.5f}, {0.08f, 0.1f, 0.07f}, {0.03f, 0.04f, 0.03f},
                               {bone, bone, bone}, u0, u0 + 0.25f, 0.0f, 1.0f});
            beats.push_back({bone, side, 30.0f, pair * 0.5f});
        }
    }
    model.animation = Flap(mesh.Bones(), 80, 20, beats);
    return model;
}

} // namespace modelgen
