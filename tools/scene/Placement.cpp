// Where every model stands: the house and the bridge, the creatures on their loops, a few
// hand-placed things that frame the places the shots look at, and seeded scatters of trees,
// ferns, bushes and rocks over the forest, its edge and the meadow. Every candidate keeps out
// of the river, the house and the bridge, away from its neighbours and clear of the camera's
// paths and the creatures' flights; a model's base sits on the drawn ground.
#include "tools/scene/SceneLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace scene {

namespace {

// A small fixed-seed generator (xorshift32), so the scatter is the same on every build.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed ? seed : 1) {}
    float Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_ >> 8) / 16777216.0f;
    }
    float Range(float a, float b) { return Lerp(a, b, Next()); }

private:
    std::uint32_t state_;
};

// Radius on the ground that a model of this kind and size keeps to itself.
float Footprint(Kind kind, float size) {
    const ModelKind& k = KindOf(kind);
    return std::max(k.crown * size, 2.0f);
}

bool IsTree(Kind kind) { return KindOf(kind).trunk > 0; }
bool IsRock(Kind kind) { return kind == Kind::Rock || kind == Kind::RockFlat || kind == Kind::Boulder; }

// Points the models keep clear of, each with its margin, filed in square buckets so a
// candidate looks only at the points near it.
class KeepClear {
public:
    static constexpr float kBucket = 64.0f;
    static constexpr int kBuckets = static_cast<int>(kTerrainSize / kBucket) + 1;
    static constexpr float kTall = 20.0f;

    KeepClear() : buckets_(static_cast<std::size_t>(kBuckets) * kBuckets) {}
    // `tallOnly`: the point keeps trees, bushes and boulders away but lets low things stand.
    void Add(Vec3 p, float margin, bool tallOnly = false) {
        if (std::fabs(p.x) < kTerrainHalf && std::fabs(p.z) < kTerrainHalf)
            buckets_[Bucket(Cell(p.x), Cell(p.z))].push_back({p, margin, tallOnly});
    }
    bool Clashes(Kind kind, Vec3 foot, float size) const {
        const float reach = std::max(KindOf(kind).crown, KindOf(kind).trunk) * size + 8;
        for (int bz = Cell(foot.z - reach); bz <= Cell(foot.z + reach); ++bz)
            for (int bx = Cell(foot.x - reach); bx <= Cell(foot.x + reach); ++bx)
                for (const Point& q : buckets_[Bucket(bx, bz)])
                    if ((!q.tallOnly || size >= kTall) && TouchesModel(kind, foot, size, q.p, q.margin))
                        return true;
        return false;
    }

private:
    struct Point {
        Vec3 p;
        float margin;
        bool tallOnly;
    };
    static int Cell(float v) { return std::clamp(static_cast<int>((v + kTerrainHalf) / kBucket), 0, kBuckets - 1); }
    static std::size_t Bucket(int bx, int bz) { return static_cast<std::size_t>(bz) * kBuckets + bx; }

    std::vector<std::vector<Point>> buckets_;
};

// Clearances: the camera keeps a few units from trunks, foliage and rocks; a creature's
// flight keeps a little less.
constexpr float kCameraMargin = 5.0f;
constexpr float kFlightMargin = 2.5f;
constexpr float kSampleSpacing = 3.0f;
// Sight lines: subjects nearer than this, seen from this many points of each segment, with the
// last units before the subject left to the subject itself.
constexpr float kNearSubject = 260.0f;
constexpr int kSightCameras = 6;
constexpr float kSubjectRoom = 45.0f;
constexpr float kSightMargin = 0.5f;

struct Rider {
    const char* loop;
    Kind kind;
    int startKey;
    Vec3 offset;
    bool cameraFollows;
};

// Fourteen creatures: the meadow bird the show follows (no offset) and its mate, three birds
// between the crowns, five dragonflies over the water and four moths by the ferns.
constexpr Rider kRiders[] = {
    {"meadow birds", Kind::Bird, 0, {0, 0, 0}, true},
    {"meadow birds", Kind::Bird, 3, {8, -6, 12}, false},
    {"slope birds", Kind::Bird, 0, {0, 0, 0}, false},
    {"slope birds", Kind::Bird, 2, {10, 8, -6}, false},
    {"slope birds", Kind::Bird, 4, {-8, -5, 9}, false},
    {"bridge dragonflies", Kind::Dragonfly, 0, {0, 0, 0}, false},
    {"bridge dragonflies", Kind::Dragonfly, 1, {2, 1, -3}, false},
    {"bridge dragonflies", Kind::Dragonfly, 2, {-3, 2, 2}, false},
    {"bend dragonflies", Kind::Dragonfly, 0, {0, 0, 0}, false},
    {"bend dragonflies", Kind::Dragonfly, 2, {3, -1, 4}, false},
    {"fern moths", Kind::Moth, 0, {0, 0, 0}, false},
    {"fern moths", Kind::Moth, 1, {3, 1, -2}, false},
    {"fern moths", Kind::Moth, 2, {-2, 2, 3}, false},
    {"fern moths", Kind::Moth, 4, {2, -1, 2}, false},
};

struct Scatter {
    Kind kind;
    int count;
    std::uint32_t seed;
    float minX, maxX, minZ, maxZ;
    std::function<bool(float x, float z)> area;
};

class Placer {
public:
    explicit Placer(const SceneLayout& layout) : layout_(layout) {}

    void AddHouseAndBridge();
    void AddRiders();
    // The camera's paths and viewpoints, its sight lines, and every rider's flight.
    void KeepTracksClear();
    // A model at (x, z) with its base on the ground, kept only where it fits.
    bool Place(Kind kind, float x, float z, float turn, float scale);
    void Spread(const Scatter& scatter);
    std::vector<Instance> Take() { return std::move(instances_); }

private:
    void KeepSightLines(const Track& track);
    bool Fits(Kind kind, float x, float z, float size) const;
    float BaseHeight(Kind kind, float x, float z, float size) const;

    const SceneLayout& layout_;
    std::vector<Instance> instances_;
    KeepClear clear_;
};

void Placer::AddHouseAndBridge() {
    const House& house = layout_.TheHouse();
    Instance h;
    h.kind = Kind::House;
    h.size = house.height;
    h.turn = house.turn;
    h.position = {house.centre.x, house.centre.y + house.height / 2, house.centre.z};
    instances_.push_back(h);
    const Bridge& bridge = layout_.TheBridge();
    Instance b;
    b.kind = Kind::Bridge;
    b.size = bridge.height;
    b.turn = bridge.turn;
    b.position = {bridge.centre.x, bridge.Base() + bridge.height / 2, bridge.centre.z};
    instances_.push_back(b);
}

void Placer::AddRiders() {
    for (const Rider& r : kRiders) {
        const int track = layout_.TrackIndex(r.loop);
        const std::vector<Vec3> points = ControlPoints(layout_.Tracks()[track]);
        Instance i;
        i.kind = r.kind;
        i.size = KindOf(r.kind).size;
        i.track = track;
        i.startKey = r.startKey;
        i.offset = r.offset;
        i.cameraFollows = r.cameraFollows;
        i.position = points[static_cast<std::size_t>(r.startKey) * 3] - r.offset;
        instances_.push_back(i);
    }
}

// The line from a camera to what it looks at stays free of tall things up to a little before
// the subject (ferns, rocks and stumps may stand in front and frame it). Only near subjects
// count: a far target (the sun) only gives a direction, and trees in front of it are welcome.
void Placer::KeepSightLines(const Track& track) {
    const std::vector<Vec3> points = ControlPoints(track);
    for (int k = 0; k < SegmentCount(points); ++k) {
        const TrackKey& key = track.keys[static_cast<std::size_t>(k) % track.keys.size()];
        if (!key.hasTarget || Length(key.target - key.point) > kNearSubject)
            continue;
        for (int c = 0; c <= kSightCameras; ++c) {
            const Vec3 eye = CurvePoint(points, k, static_cast<float>(c) / kSightCameras);
            const Vec3 toTarget = key.target - eye;
            const float open = Length(toTarget) - kSubjectRoom;
            for (float d = 0; d < open; d += kSampleSpacing)
                clear_.Add(eye + (d / Length(toTarget)) * toTarget, kSightMargin, true);
        }
    }
}

void Placer::KeepTracksClear() {
    for (const Track& track : layout_.Tracks()) {
        const std::vector<Vec3> samples = SampleCurve(ControlPoints(track), kSampleSpacing);
        if (!track.notInShow && !track.fixedViewpoints) {
            for (const Vec3& p : samples)
                clear_.Add(p, kCameraMargin);
            KeepSightLines(track);
        }
        if (track.fixedViewpoints)
            for (const TrackKey& key : track.keys)
                clear_.Add(key.target, kCameraMargin);
    }
    for (const Instance& rider : instances_) {
        if (rider.track < 0)
            continue;
        const Track& loop = layout_.Tracks()[rider.track];
        for (const Vec3& p : SampleCurve(ControlPoints(loop), kSampleSpacing))
            clear_.Add(p - rider.offset, kFlightMargin);
        if (rider.cameraFollows)
            for (const TrackKey& key : loop.keys)
                clear_.Add(key.target, kCameraMargin);
    }
}

bool Placer::Fits(Kind kind, float x, float z, float size) const {
    const float r = Footprint(kind, size);
    const float stem = IsTree(kind) ? std::max(KindOf(kind).trunk * size, 1.0f) : r;
    // Trees keep their trunks a few units from the water; rocks may stand at its very edge.
    const float fromWater = IsTree(kind) ? stem + 6 : (IsRock(kind) ? 0.0f : 0.5f * r);
    if (std::fabs(x) > kTerrainHalf - 60 || std::fabs(z) > kTerrainHalf - 60)
        return false;
    if (layout_.InRiver(x, z, fromWater) || layout_.OnBridge(x, z, stem + 4))
        return false;
    if (layout_.InHouse(x, z, r + 4))
        return false;
    if (IsTree(kind) && (layout_.Slope(x, z) > 0.65f || layout_.GroundAt(x, z) == Ground::Bank))
        return false;
    if (clear_.Clashes(kind, {x, BaseHeight(kind, x, z, size), z}, size))
        return false;
    for (const Instance& other : instances_) {
        if (other.kind == Kind::House || other.kind == Kind::Bridge || other.track >= 0)
            continue;
        const float gap = GroundDistance(x, z, other.position.x, other.position.z);
        const float rOther = Footprint(other.kind, other.size);
        // Trees may interleave their crowns a little, as a forest does; small things keep apart.
        const float need = IsTree(kind) && IsTree(other.kind) ? 0.75f * (r + rOther) : std::max(r, rOther) + 1;
        if (gap < need)
            return false;
    }
    return true;
}

// The lowest drawn ground under the model's stem or body, so no side floats on a slope;
// rocks sink by a fifth of their height.
float Placer::BaseHeight(Kind kind, float x, float z, float size) const {
    const ModelKind& k = KindOf(kind);
    const float r = IsTree(kind) ? std::max(k.trunk * size, 1.0f) + 1 : 0.5f * k.crown * size;
    float ground = layout_.MeshHeight(x, z);
    for (int i = 0; i < 8; ++i) {
        const float a = i * 0.785398f;
        ground = std::min(ground, layout_.MeshHeight(x + r * std::cos(a), z + r * std::sin(a)));
    }
    return ground - (IsRock(kind) ? 0.2f * size : 0.5f);
}

bool Placer::Place(Kind kind, float x, float z, float turn, float scale) {
    const float size = KindOf(kind).size * scale;
    if (!Fits(kind, x, z, size))
        return false;
    Instance i;
    i.kind = kind;
    i.size = size;
    i.turn = turn;
    i.position = {x, BaseHeight(kind, x, z, size) + size / 2, z};
    instances_.push_back(i);
    return true;
}

void Placer::Spread(const Scatter& s) {
    Random random(s.seed);
    int placed = 0;
    for (int attempt = 0; attempt < 600 && placed < s.count; ++attempt) {
        const float x = random.Range(s.minX, s.maxX), z = random.Range(s.minZ, s.maxZ);
        const float turn = random.Range(0, 360), scale = random.Range(0.85f, 1.15f);
        if (s.area(x, z) && Place(s.kind, x, z, turn, scale))
            ++placed;
    }
}

} // namespace

std::vector<Instance> PlaceInstances(const SceneLayout& layout) {
    Placer placer(layout);
    placer.AddHouseAndBridge();
    placer.AddRiders();
    placer.KeepTracksClear();
    const RiverCourse& river = layout.River();
    const House& house = layout.TheHouse();
    const Vec2 bridge = layout.TheBridge().centre;

    // Around the house: a birch by its north gable, junipers by the door, the wood pile
    // (stumps and a log) to the south, a bush and a rock by the path down to the bridge.
    placer.Place(Kind::Birch, house.centre.x + 12, house.centre.z + 87, 40, 1.05f);
    placer.Place(Kind::Birch, house.centre.x - 70, house.centre.z + 80, 200, 0.9f);
    placer.Place(Kind::Juniper, house.centre.x + 30, house.centre.z - 55, 0, 0.9f);
    placer.Place(Kind::Juniper, house.centre.x - 58, house.centre.z - 30, 120, 1.1f);
    placer.Place(Kind::Stump, house.centre.x + 20, house.centre.z - 78, 10, 1.0f);
    placer.Place(Kind::Stump, house.centre.x + 40, house.centre.z - 90, 70, 0.8f);
    placer.Place(Kind::FallenLog, house.centre.x - 12, house.centre.z - 96, 80, 1.0f);
    placer.Place(Kind::Bush, house.centre.x + 120, house.centre.z + 20, 0, 1.0f);
    placer.Place(Kind::Rock, house.centre.x + 162, house.centre.z + 17, 30, 1.2f);

    // The bridge: rocks on both banks at the water's edge, ferns and a pine at its east end.
    placer.Place(Kind::RockFlat, bridge.x - 40, bridge.z - 22, 15, 1.0f);
    placer.Place(Kind::Rock, bridge.x + 42, bridge.z + 26, 80, 1.0f);
    placer.Place(Kind::RockFlat, bridge.x + 38, bridge.z - 30, 140, 0.9f);
    placer.Place(Kind::Fern, bridge.x + 70, bridge.z + 16, 0, 1.1f);
    placer.Place(Kind::Fern, bridge.x + 76, bridge.z - 14, 60, 1.0f);
    placer.Place(Kind::FernSmall, bridge.x + 62, bridge.z - 24, 120, 1.0f);
    placer.Place(Kind::Pine, bridge.x + 110, bridge.z + 50, 0, 1.0f);
    placer.Place(Kind::Bush, bridge.x - 70, bridge.z + 30, 0, 0.9f);

    // Things to pass on the meadows: a spruce, a juniper and rocks on the way to the forest
    // edge, a spruce and a birch on the meadow north of the house, firs and a birch on the east
    // bank up the river.
    placer.Place(Kind::Spruce, -330, -135, 20, 1.0f);
    placer.Place(Kind::Rock, -300, -228, 60, 1.1f);
    placer.Place(Kind::Juniper, -450, -178, 0, 1.0f);
    placer.Place(Kind::Spruce, -425, -30, 100, 0.9f);
    placer.Place(Kind::Birch, -318, 25, 250, 1.0f);
    placer.Place(Kind::Rock, -398, -150, 170, 0.9f);
    placer.Place(Kind::FirTall, river.CentreX(0) + 122, 0, 0, 1.0f);
    placer.Place(Kind::Birch, river.CentreX(80) + 95, 80, 120, 0.95f);
    placer.Place(Kind::Spruce, river.CentreX(190) + 110, 190, 300, 1.05f);

    // Firs below the ridge's crest, between the camera and the low sun.
    placer.Place(Kind::FirTall, 330, -345, 0, 1.0f);
    placer.Place(Kind::Fir, 378, -402, 80, 0.95f);
    placer.Place(Kind::FirYoung, 290, -335, 160, 1.0f);
    placer.Place(Kind::Fir, 400, -350, 240, 0.9f);

    // The fern bank at the forest edge behind the house, where the moths circle.
    placer.Place(Kind::Fern, -585, -425, 0, 1.1f);
    placer.Place(Kind::Fern, -624, -440, 90, 1.0f);
    placer.Place(Kind::FernSmall, -560, -460, 30, 1.0f);
    placer.Place(Kind::Fern, -598, -384, 200, 0.95f);
    placer.Place(Kind::FernSmall, -548, -410, 300, 1.0f);

    // The bend: a dead tree leaning over the west bank, a boulder beside it.
    placer.Place(Kind::DeadTree, river.CentreX(-80) - 70, -80, 30, 1.0f);
    placer.Place(Kind::Boulder, river.CentreX(-60) - 64, -50, 200, 0.8f);

    const auto offset = [&river](float x, float z) { return river.Offset(x, z); };
    const auto eastSlope = [offset](float x, float z) {
        const float u = offset(x, z);
        return u > 130 && u < 430;
    };
    const auto westEdge = [&layout](float x, float z) { return layout.CoverAt(x, z).forest > 0.5f; };
    const auto forestEdge = [&layout](float x, float z) {
        const float f = layout.CoverAt(x, z).forest;
        return f > 0.2f && f < 0.8f;
    };
    const auto southForest = [&layout](float x, float z) { return z < -680 && layout.CoverAt(x, z).forest > 0.5f; };
    const auto meadow = [&layout](float x, float z) { return layout.CoverAt(x, z).meadow > 0.8f; };
    const auto crest = [offset](float x, float z) {
        const float u = offset(x, z);
        return u > 430 && u < 700;
    };
    const Scatter scatters[] = {
        // The wooded slope east of the river, from the bend down past the bridge.
        {Kind::FirTall, 4, 11, -100, 400, -760, 150, eastSlope},
        {Kind::Fir, 5, 12, -100, 400, -760, 150, eastSlope},
        {Kind::Spruce, 3, 13, -100, 400, -760, 150, eastSlope},
        {Kind::FirYoung, 2, 14, -100, 400, -760, 150, eastSlope},
        {Kind::Fern, 3, 15, -100, 400, -760, 150, forestEdge},
        {Kind::Rock, 3, 16, -100, 400, -760, 150, eastSlope},
        // The forest behind the house and its edge, with the fern bank.
        {Kind::Fir, 3, 21, -760, -480, -720, -150, westEdge},
        {Kind::Spruce, 2, 22, -760, -480, -720, -150, westEdge},
        {Kind::FirTall, 2, 23, -760, -480, -720, -150, westEdge},
        {Kind::FirYoung, 2, 24, -760, -480, -720, -150, forestEdge},
        {Kind::Birch, 1, 25, -760, -480, -720, -150, forestEdge},
        {Kind::Fern, 5, 26, -700, -450, -650, -250, forestEdge},
        {Kind::FernSmall, 4, 27, -700, -450, -650, -250, forestEdge},
        {Kind::Bush, 3, 28, -700, -450, -650, -250, forestEdge},
        // The forest the river runs into in the south.
        {Kind::Fir, 2, 31, -560, 100, -980, -680, southForest},
        {Kind::Spruce, 2, 32, -560, 100, -980, -680, southForest},
        {Kind::Pine, 1, 33, -560, 100, -980, -680, southForest},
        {Kind::FirTall, 1, 34, -560, 100, -980, -680, southForest},
        {Kind::DeadTree, 1, 35, -560, 100, -980, -680, southForest},
        {Kind::Stump, 1, 36, -560, 100, -980, -680, southForest},
        {Kind::FernSmall, 3, 37, -560, 100, -980, -680, southForest},
        // The meadow north of the house: a lone spruce, a birch, a juniper, bushes and rocks.
        {Kind::Spruce, 1, 41, -520, -200, -300, 200, meadow},
        {Kind::Birch, 1, 42, -520, -200, -300, 200, meadow},
        {Kind::Juniper, 1, 43, -520, -200, -300, 200, meadow},
        {Kind::Bush, 2, 44, -520, -200, -300, 200, meadow},
        {Kind::Rock, 2, 45, -520, -200, -300, 200, meadow},
        // Boulders and young firs on the ridge's rocky crest.
        {Kind::Boulder, 2, 51, 200, 700, -500, 100, crest},
        {Kind::Rock, 2, 52, 200, 700, -500, 100, crest},
        {Kind::FirYoung, 2, 53, 200, 700, -500, 100, crest},
    };
    for (const Scatter& s : scatters)
        placer.Spread(s);
    return placer.Take();
}

} // namespace scene
