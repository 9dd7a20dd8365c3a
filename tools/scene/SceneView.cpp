// sceneview OUT.jpg TRACK SECONDS [WIDTH HEIGHT]: a rough preview of what the camera sees on
// track TRACK of the layout SECONDS into it: the drawn terrain and the water, the models as
// their solid shapes (trunks under cones of foliage, domes, the house and the bridge as a few
// boxes), lit by the low sun under a plain sky, with the saver's fields of view (54 by 44
// degrees) and far plane (300). For judging a shot's framing before the scene's media exist.
// It follows the track by arc length with the key points' speeds and pauses and looks straight
// at their targets (the saver turns towards them smoothly).
#include "tools/art/Writers.h"
#include "tools/scene/SceneLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using scene::Vec3;

// Renders by marching one ray per pixel through the layout. PoseAt turns a track and a time into
// an eye and a direction, main spreads rays around that direction, and Trace steps along each
// until a point lies inside water, ground, house, bridge or a model. The solids are plain inside
// tests that also hand back a colour and a normal, which Shade then lights; a ray that meets
// nothing gets Sky. ModelIndex has to be built from the layout before tracing, and it points into
// the layout's instances, so the layout must outlive it.
constexpr float kFar = 300.0f;
constexpr float kHalfWidth = 0.4712389f; // 27 degrees
constexpr float kHalfHeight = 0.3839724f; // 22 degrees
// SegmentLength and ParameterAt must cut a segment into the same chords: progress is measured
// against the first one's sum and looked up in the second one's walk.
constexpr int kChords = 150;

// The operand order sets the handedness: up (0, 1, 0) crossed with forward (0, 0, 1) gives right
// (1, 0, 0).
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Takes 0xRRGGBB, red in the high byte, to shares of 1: 0x7d7a72 becomes about (0.49, 0.48, 0.45).
art::Rgb Hex(unsigned v) { return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f}; }

struct Pose {
    Vec3 eye;
    Vec3 forward;
};

// Adds up straight chords, since the curve's parameter does not advance evenly with distance.
float SegmentLength(const std::vector<Vec3>& points, int k) {
    float length = 0;
    for (int j = 1; j <= kChords; ++j)
        length += scene::Length(scene::CurvePoint(points, k, static_cast<float>(j) / kChords) -
                                scene::CurvePoint(points, k, static_cast<float>(j - 1) / kChords));
    return length;
}

// The curve parameter at arc length `progress` along segment k.
float ParameterAt(const std::vector<Vec3>& points, int k, float progress) {
    float walked = 0;
    for (int j = 1; j <= kChords; ++j) {
        const float chord = scene::Length(scene::CurvePoint(points, k, static_cast<float>(j) / kChords) -
                                          scene::CurvePoint(points, k, static_cast<float>(j - 1) / kChords));
        // Interpolates within the chord that contains the distance. With 44 units walked before
        // chord 23, a chord of 2 and progress 45, the result is (22 + 0.5) / 150 = 0.15.
        if (walked + chord >= progress)
            return (j - 1 + (progress - walked) / chord) / kChords;
        walked += chord;
    }
    // Reached only when progress exceeds the summed chords, so the result stays at the segment's
    // end.
    return 1;
}

// Replays the ride from its start in steps of 0.01 s, because speed depends on the position
// reached and pauses interrupt it; the cost grows with the time asked for.
Pose PoseAt(const scene::Track& track, float seconds) {
    const std::vector<Vec3> points = scene::ControlPoints(track);
    const int segments = scene::SegmentCount(points);
    // The segment that closes a loop ends at the first key, so key(k + 1) may run one past the
    // last and has to wrap.
    const auto key = [&](int k) -> const scene::TrackKey& { return track.keys[k % track.keys.size()]; };
    std::vector<float> lengths;
    for (int k = 0; k < segments; ++k)
        lengths.push_back(SegmentLength(points, k));
    int k = 0;
    // The first key's pause is served before any movement; later ones are set on arrival.
    float progress = 0, pause = key(0).pause;
    const float dt = 0.01f;
    for (float t = 0; t < seconds; t += dt) {
        if (pause > 0) {
            pause -= dt;
            continue;
        }
        // Speed blends by the share of the segment's length covered: between keys of 20 and 40,
        // halfway along, it is 30, or 0.3 units in this step.
        progress += scene::Lerp(key(k).speed, key(k + 1).speed, progress / lengths[k]) * dt;
        // Carries the overshoot into the next segment so no distance is lost at a key: 100.2 on a
        // length of 100 continues at 0.2. After the last segment the ride starts over at the
        // first.
        while (progress > lengths[k]) {
            progress -= lengths[k];
            k = (k + 1) % segments;
            pause = key(k).pause;
        }
    }
    const float s = ParameterAt(points, k, progress);
    const Vec3 position = scene::CurvePoint(points, k, s);
    // Here the roles swap: the eye stands at the target of the segment's first key and watches the
    // point that moves along the curve.
    if (track.fixedViewpoints)
        return {key(k).target, scene::Normalized(position - key(k).target)};
    // The target belongs to the key that begins the segment, so the view jumps to the next target
    // when that key is passed.
    if (key(k).hasTarget)
        return {position, scene::Normalized(key(k).target - position)};
    // With no target the view runs along the curve, its direction taken from a second point
    // slightly further on.
    return {position, scene::Normalized(scene::CurvePoint(points, k, std::min(s + 0.002f, 1.0f)) - position)};
}

// What a ray met and how it is lit.
struct Hit {
    // Colour and normal count only when this is true; the colour is unlit until Shade.
    bool found = false;
    art::Rgb colour;
    Vec3 normal;
};

// The house as a few boxes in its own frame: log walls, a pitched roof and the chimney.
bool HouseSolid(const scene::House& h, const Vec3& p, art::Rgb* colour, Vec3* normal) {
    // The point is turned back into the house's frame so the boxes can be tested along its axes.
    // outX and outZ are those axes in the world, needed to return normals in world space.
    const scene::Vec2 l = scene::Turned(-h.turn, p.x - h.centre.x, p.z - h.centre.z);
    const float y = p.y - h.centre.y;
    const scene::Vec2 outX = scene::Turned(h.turn, 1, 0), outZ = scene::Turned(h.turn, 0, 1);
    const float side = l.z < 0 ? -1.0f : 1.0f, end = l.x < 0 ? -1.0f : 1.0f;
    // Tested before the roof, which it passes through; otherwise the roof's colour would win where
    // they overlap. The top at 68 stands 10 above the ridge.
    if (std::fabs(l.x - h.chimney.x) < 4 && std::fabs(l.z - h.chimney.z) < 4 && y < h.height && y > 30) {
        *colour = Hex(0x7d7a72);
        *normal = {outX.x * end, 0, outX.z * end};
        return true;
    }
    const float ridge = 58, eaves = 36;
    // The roof's half depth shrinks linearly from 28 at the eaves to 0 at the ridge; halfway, at y
    // = 47, it is 14.
    if (y > eaves && y < ridge && std::fabs(l.x) < h.length / 2 && std::fabs(l.z) < h.depth / 2 * (ridge - y) / (ridge - eaves)) {
        *colour = Hex(0x4d4a45);
        *normal = scene::Normalized({outZ.x * side, 1.1f, outZ.z * side});
        return true;
    }
    // The walls stand 4 and 5 units inside the bounds, which leaves the roof overhanging them.
    if (y >= 0 && y <= eaves && std::fabs(l.x) < h.length / 2 - 4 && std::fabs(l.z) < h.depth / 2 - 5) {
        // Each log course is 5 units high, and its lowest unit is drawn darker as the seam.
        const bool round = std::fmod(y, 5.0f) < 1.0f;
        *colour = round ? Hex(0x6e5236) : Hex(0x8a6a46);
        // The nearer face supplies the normal: at local (37.9, 10) the end is 0.1 away and the
        // side 13, so the end wins.
        const bool onEnd = h.length / 2 - 4 - std::fabs(l.x) < h.depth / 2 - 5 - std::fabs(l.z);
        *normal = onEnd ? Vec3{outX.x * end, 0, outX.z * end} : Vec3{outZ.x * side, 0, outZ.z * side};
        return true;
    }
    return false;
}

// The bridge: a deck of logs on two stringers, a rail each side, posts at the ends.
bool BridgeSolid(const scene::Bridge& b, const Vec3& p, art::Rgb* colour, Vec3* normal) {
    const scene::Vec2 l = scene::Turned(-b.turn, p.x - b.centre.x, p.z - b.centre.z);
    // Heights count from the bottom of the bounds, which puts the deck's top at 12 and the rail's
    // at 22.
    const float y = p.y - b.Base(), deck = b.deckAboveBase;
    if (std::fabs(l.x) > b.length / 2 || std::fabs(l.z) > b.width / 2)
        return false;
    const scene::Vec2 outZ = scene::Turned(b.turn, 0, 1);
    const float side = l.z < 0 ? -1.0f : 1.0f;
    // A rail is a top bar 1.5 thick plus uprights repeating every 12 units outward from the middle
    // of the bridge.
    const bool rail = std::fabs(l.z) > b.width / 2 - 1.5f && y > deck && y < b.height &&
                      (y > b.height - 1.5f || std::fmod(std::fabs(l.x), 12.0f) < 1.2f);
    // The boards fill the 2.5 units under the deck's top, and the stringers start exactly where
    // they end, so no gap opens between them.
    const bool board = std::fabs(l.z) < b.width / 2 - 1 && y > deck - 2.5f && y < deck;
    const bool stringer = std::fabs(std::fabs(l.z) - 4.5f) < 1.5f && y > deck - 6 && y <= deck - 2.5f;
    const bool post = std::fabs(l.x) > b.length / 2 - 3 && std::fabs(std::fabs(l.z) - 4.5f) < 1.5f && y > 0;
    if (!(rail || board || stringer || post))
        return false;
    *colour = board ? Hex(0x8a6a46) : Hex(0x6e5236);
    *normal = board ? Vec3{0, 1, 0} : Vec3{outZ.x * side, 0, outZ.z * side};
    return true;
}

art::Rgb ModelColour(scene::Kind kind, bool trunk, const Vec3& p) {
    using scene::Kind;
    // The noise is read at world positions, so the grain stays on the model when the camera moves.
    // Height enters with opposite signs so that it also varies up a vertical trunk.
    const float grain = 0.8f + 0.4f * art::ValueNoise(p.x * 0.35f + p.y * 0.2f, p.z * 0.35f - p.y * 0.2f, 17);
    art::Rgb c;
    switch (kind) {
    case Kind::Birch: c = trunk ? Hex(0xdedbd2) : Hex(0x8fb04e); break;
    case Kind::DeadTree: c = Hex(0x6e6a60); break;
    case Kind::Stump: case Kind::FallenLog: c = Hex(0x6e5236); break;
    case Kind::Fern: case Kind::FernSmall: c = Hex(0x5a7a42); break;
    case Kind::Bush: case Kind::Juniper: c = Hex(0x4f6b2e); break;
    case Kind::Rock: case Kind::RockFlat: case Kind::Boulder: c = Hex(0x7d7a72); break;
    default: c = trunk ? Hex(0x4a3a2a) : art::Mix(Hex(0x2f4a2c), Hex(0x3e5e34), grain - 0.8f);
    }
    return art::Scale(c, grain);
}

// Placed models filed by 64-unit squares, so a ray step looks only at the ones near it.
class ModelIndex {
public:
    static constexpr float kBucket = 64.0f;
    // The division gives 39 whole squares and a remainder, so one more is added: 40 a side.
    static constexpr int kBuckets = static_cast<int>(scene::kTerrainSize / kBucket) + 1;

    explicit ModelIndex(const scene::SceneLayout& layout) : buckets_(static_cast<std::size_t>(kBuckets) * kBuckets) {
        for (const scene::Instance& i : layout.Instances()) {
            const scene::ModelKind& k = scene::KindOf(i.kind);
            // Flying creatures are left out of the preview; the house and the bridge have their
            // own solids in Trace and would otherwise be tested twice.
            if (k.flies || i.kind == scene::Kind::House || i.kind == scene::Kind::Bridge)
                continue;
            // A model is filed in every square its widest radius touches, so Near needs just one
            // square. With reach 10 at x = -1190 it spans 50 to 70 from the edge and goes into
            // columns 0 and 1.
            const float reach = std::max(k.crown, k.trunk) * i.size;
            for (int bz = Cell(i.position.z - reach); bz <= Cell(i.position.z + reach); ++bz)
                for (int bx = Cell(i.position.x - reach); bx <= Cell(i.position.x + reach); ++bx)
                    buckets_[static_cast<std::size_t>(bz) * kBuckets + bx].push_back(&i);
        }
    }
    const std::vector<const scene::Instance*>& Near(const Vec3& p) const {
        return buckets_[static_cast<std::size_t>(Cell(p.z)) * kBuckets + Cell(p.x)];
    }

private:
    static int Cell(float v) {
        // Points off the terrain fall into the border squares, which keeps the index valid for
        // rays that leave it.
        return std::clamp(static_cast<int>((v + scene::kTerrainHalf) / kBucket), 0, kBuckets - 1);
    }
    std::vector<std::vector<const scene::Instance*>> buckets_;
};

bool ModelSolid(const ModelIndex& index, const Vec3& p, art::Rgb* colour, Vec3* normal) {
    // The first touching model in filing order wins, even where two overlap.
    for (const scene::Instance* i : index.Near(p)) {
        const Vec3 foot{i->position.x, i->Base(), i->position.z};
        if (!scene::TouchesModel(i->kind, foot, i->size, p, 0))
            continue;
        const scene::ModelKind& k = scene::KindOf(i->kind);
        // Points level and outward from the model's axis. Trunks use it as it is; other surfaces
        // add an upward part, larger for wide crowns, so they catch light from above.
        const Vec3 out = scene::Normalized({p.x - foot.x, 0, p.z - foot.z});
        const bool trunk = k.trunk > 0 && scene::GroundDistance(p.x, p.z, foot.x, foot.z) < k.trunk * i->size + 0.01f;
        *colour = ModelColour(i->kind, trunk, p);
        *normal = trunk ? out : scene::Normalized(out + Vec3{0, k.trunk > 0 ? k.crown * 1.5f : 1.0f, 0});
        return true;
    }
    return false;
}

// Reads the drawn surface rather than the layout's own GroundNormal, so the shading matches the
// facets that Trace hits.
Vec3 GroundNormal(const scene::SceneLayout& layout, float x, float z) {
    const float e = 1.5f;
    const float dx = (layout.MeshHeight(x + e, z) - layout.MeshHeight(x - e, z)) / (2 * e);
    const float dz = (layout.MeshHeight(x, z + e) - layout.MeshHeight(x, z - e)) / (2 * e);
    return scene::Normalized({-dx, 1, -dz});
}

art::Rgb GroundColour(const scene::SceneLayout& layout, const Vec3& p) {
    const scene::GroundCover c = layout.CoverAt(p.x, p.z);
    const float grain = 0.85f + 0.3f * art::Fbm(p.x * 0.08f, p.z * 0.08f, 23, 3);
    const art::Rgb meadow = art::Mix(Hex(0x6f8a3a), Hex(0x8fa64a), art::ValueNoise(p.x * 0.02f, p.z * 0.02f, 5));
    const art::Rgb bank = art::Mix(Hex(0x5a4a38), Hex(0x8a8276), art::ValueNoise(p.x * 0.1f, p.z * 0.1f, 9));
    const art::Rgb mix = art::Add(art::Add(art::Scale(meadow, c.meadow), art::Scale(Hex(0x4b3d2a), c.forest)),
                                  art::Add(art::Scale(bank, c.bank), art::Scale(Hex(0x7d7a72), c.rock)));
    return art::Scale(mix, grain);
}

Hit Trace(const scene::SceneLayout& layout, const ModelIndex& index, const Vec3& eye, const Vec3& ray, float farT) {
    Hit hit;
    // Steps lengthen with distance, from 0.3 near the eye to 1.1 at 100 units, trading far detail
    // for speed. A hit can lie up to one step behind the true surface, and anything thinner than a
    // step may be missed.
    for (float t = 0.3f; t < farT; t += 0.3f + 0.008f * t) {
        const Vec3 p = eye + t * ray;
        // Water comes before the ground because one step can pass both surfaces, and the bed would
        // then show dry. Only descending rays count as meeting the surface from above.
        if (p.y <= scene::kWaterLevel && layout.MeshHeight(p.x, p.z) < scene::kWaterLevel && ray.y < 0) {
            const float depth = scene::kWaterLevel - layout.MeshHeight(p.x, p.z);
            hit = {true, art::Mix(Hex(0x6f8f8a), Hex(0x3d5a5e), scene::Clamp01(depth / 8)), {0, 1, 0}};
            return hit;
        }
        // Ground is tested before the solids, so the sunken part of a house or model takes the
        // ground's colour.
        if (p.y <= layout.MeshHeight(p.x, p.z))
            return {true, GroundColour(layout, p), GroundNormal(layout, p.x, p.z)};
        if (HouseSolid(layout.TheHouse(), p, &hit.colour, &hit.normal) ||
            BridgeSolid(layout.TheBridge(), p, &hit.colour, &hit.normal) || ModelSolid(index, p, &hit.colour, &hit.normal)) {
            hit.found = true;
            return hit;
        }
    }
    return hit;
}

art::Rgb Sky(const Vec3& ray) {
    // Negated to point towards the sun, so toSun is the cosine of the angle between the ray and
    // the sun.
    const Vec3 sun = -1.0f * scene::SunLightDirection();
    const float toSun = scene::Dot(ray, sun);
    // The gradient is complete at ray.y = 0.4, about 24 degrees up; rays below the horizon keep
    // the horizon's colour.
    const float up = scene::Clamp01(ray.y * 2.5f);
    art::Rgb c = art::Mix(Hex(0x9fb6cc), Hex(0x4a6f9c), up);
    // Three nested glows: a wide warm one from about 41 degrees off the sun, weaker higher up, a
    // tighter one from 10 degrees, and the disc, which starts at 2 degrees and is full by 1.6.
    c = art::Mix(c, Hex(0xe9d7b8), scene::Clamp01((toSun - 0.75f) * 3) * (1 - up * 0.5f));
    c = art::Mix(c, Hex(0xffc978), scene::Clamp01((toSun - 0.985f) * 40));
    return art::Mix(c, Hex(0xfff3d6), scene::Clamp01((toSun - 0.9994f) * 5000));
}

art::Rgb Shade(const Hit& hit, const Vec3& ray, float distance) {
    // Faces turned from the sun get only the bluish ambient part. No ray is sent towards the sun,
    // so nothing casts a shadow.
    const float light = std::max(0.0f, -scene::Dot(hit.normal, scene::SunLightDirection()));
    const art::Rgb ambient{0.40f, 0.44f, 0.52f}, sun{1.0f, 0.9f, 0.74f};
    const art::Rgb lit = art::Add(art::Rgb{hit.colour.r * ambient.r, hit.colour.g * ambient.g, hit.colour.b * ambient.b},
                                  art::Scale(art::Rgb{hit.colour.r * sun.r, hit.colour.g * sun.g, hit.colour.b * sun.b}, 0.95f * light));
    return art::Mix(lit, Sky(ray), 0.35f * scene::Clamp01(distance / kFar));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: sceneview OUT.jpg TRACK SECONDS [WIDTH HEIGHT]\n");
        return 2;
    }
    // Built before the arguments are checked, because the valid track numbers depend on it.
    const scene::SceneLayout layout;
    const int track = std::atoi(argv[2]);
    const float seconds = std::strtof(argv[3], nullptr);
    const int width = argc == 6 ? std::atoi(argv[4]) : 640, height = argc == 6 ? std::atoi(argv[5]) : 360;
    // The negated comparison also turns away a time that is not a number. An unreadable track
    // reads as 0 and selects the first track, while an unreadable size reads as 0 and is refused.
    if (track < 0 || track >= static_cast<int>(layout.Tracks().size()) || width < 1 || height < 1 || width > 4096 ||
        height > 4096 || !(seconds >= 0)) {
        std::fprintf(stderr, "sceneview: no such track or view\n");
        return 2;
    }
    const Pose pose = PoseAt(layout.Tracks()[track], seconds);
    const Vec3 right = scene::Normalized(Cross({0, 1, 0}, pose.forward));
    const Vec3 up = Cross(pose.forward, right);
    const ModelIndex index(layout);
    art::Image image(width, height);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            // Places the pixel's centre on a plane one unit ahead of the eye. The angles are
            // fixed, so width and height change the sampling, not what is in view.
            const float sx = (2 * (px + 0.5f) / width - 1) * std::tan(kHalfWidth);
            // The sign is reversed against sx because row 0 is the top of the picture.
            const float sy = (1 - 2 * (py + 0.5f) / height) * std::tan(kHalfHeight);
            const Vec3 ray = scene::Normalized(pose.forward + sx * right + sy * up);
            // Makes the limit a flat plane, not a sphere: a slanted ray must travel further to
            // reach the same depth, about 358 units in the corners.
            const float farT = kFar / scene::Dot(ray, pose.forward);
            const Hit hit = Trace(layout, index, pose.eye, ray, farT);
            image.At(px, py) = hit.found ? Shade(hit, ray, farT) : Sky(ray);
        }
    std::printf("eye %.1f %.1f %.1f, looking %.2f %.2f %.2f\n", pose.eye.x, pose.eye.y, pose.eye.z, pose.forward.x,
                pose.forward.y, pose.forward.z);
    if (!art::WriteJpeg(argv[1], image, 90)) {
        std::fprintf(stderr, "sceneview: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
