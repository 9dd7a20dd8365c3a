// The generated Data/Cam_Tracks.evd: it loads back through the track set's own reader, keeps
// the rules the show relies on (point counts, loops, targets, speeds, pauses), and every
// camera path and creature flight stays above the ground and clear of the trees, the house
// and the bridge along its whole curve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <string>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "show/CamTracks.h"
#include "tools/scene/SceneLayout.h"

namespace {

const char* const kTrackFile = FM_BINARY_DIR "/gen/media/453/Data/Cam_Tracks.evd";
// Samples per segment along the curve, twice the evaluator's own walk.
constexpr int kSamples = 300;

const scene::SceneLayout& Layout() {
    static const scene::SceneLayout layout;
    return layout;
}

class TrackFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        set = new CamTracks;
        loaded = set->Load(nullptr, kTrackFile, nullptr, 0);
    }
    static void TearDownTestSuite() {
        delete set;
        set = nullptr;
    }
    void SetUp() override { ASSERT_EQ(loaded, 0) << kTrackFile; }

    // Every point of a track's curve, kSamples to a segment.
    static std::vector<D3DXVECTOR3> Curve(const CamTrack& track) {
        std::vector<D3DXVECTOR3> points;
        for (int k = 0; k < track.segmentCount; ++k) {
            D3DXVECTOR3 controls[4];
            SegmentControls(track, k, controls);
            for (int j = 0; j <= kSamples; ++j)
                points.push_back(CurvePoint(controls, static_cast<float>(j) / kSamples));
        }
        return points;
    }
    // Where the camera stands while the track plays: along the curve, or at its targets when
    // the track is watched from fixed viewpoints.
    static std::vector<D3DXVECTOR3> CameraPoints(const CamTrack& track) {
        if (!track.fixedViewpoints)
            return Curve(track);
        std::vector<D3DXVECTOR3> points;
        for (int i = 0; i < track.pointCount; i += 3)
            points.push_back(track.points[i].target);
        return points;
    }

    static CamTracks* set;
    static HRESULT loaded;
};

CamTracks* TrackFile::set = nullptr;
HRESULT TrackFile::loaded = E_FAIL;

// The ground as the saver draws it and as its height query answers, the height function it
// was sampled from, and the water's surface: the camera keeps above all of them.
float Surface(float x, float z) {
    return std::max({Layout().GroundHeight(x, z), Layout().MeshHeight(x, z), Layout().QueryHeight(x, z),
                     scene::kWaterLevel});
}

scene::Vec3 Of(const D3DXVECTOR3& v) { return {v.x, v.y, v.z}; }

// How far p lies outside the solid shape of a placed model (negative inside): a tree is a
// vertical trunk under a cone of foliage, a small thing a cylinder of its width and height.
float DistanceToModel(const scene::Instance& i, const scene::Vec3& p) {
    const scene::ModelKind& k = scene::KindOf(i.kind);
    const float base = i.Base(), top = base + i.size;
    const float across = scene::GroundDistance(p.x, p.z, i.position.x, i.position.z);
    const float below = base - p.y, above = p.y - top;
    const float vertical = std::max(below, above);
    const auto outside = [&](float radius) { return std::max(vertical, across - radius); };
    if (k.trunk <= 0)
        return outside(k.crown * i.size);
    float d = outside(k.trunk * i.size);
    const float crownBottom = base + k.crownBase * i.size;
    if (p.y >= crownBottom && p.y <= top)
        d = std::min(d, across - k.crown * i.size * (top - p.y) / (top - crownBottom));
    return d;
}

bool InBox(const scene::Vec3& p, scene::Vec2 centre, float turn, float length, float width, float bottom,
           float height, float margin) {
    const scene::Vec2 local = scene::Turned(-turn, p.x - centre.x, p.z - centre.z);
    return std::fabs(local.x) < length / 2 + margin && std::fabs(local.z) < width / 2 + margin &&
           p.y > bottom - margin && p.y < bottom + height + margin;
}

// Whether p passes within `margin` of a placed model other than the creatures, the house or
// the bridge, or within `treeMargin` of a tree; names what it hit.
bool HitsScene(const scene::Vec3& p, float margin, float treeMargin, std::string* what) {
    const scene::House& house = Layout().TheHouse();
    if (InBox(p, {house.centre.x, house.centre.z}, house.turn, house.length, house.depth, house.centre.y,
              house.height, margin)) {
        *what = "the house";
        return true;
    }
    const scene::Bridge& bridge = Layout().TheBridge();
    if (InBox(p, bridge.centre, bridge.turn, bridge.length, bridge.width, bridge.Base(), bridge.height, margin)) {
        *what = "the bridge";
        return true;
    }
    for (const scene::Instance& i : Layout().Instances()) {
        const scene::ModelKind& k = scene::KindOf(i.kind);
        if (k.flies || i.kind == scene::Kind::House || i.kind == scene::Kind::Bridge)
            continue;
        if (DistanceToModel(i, p) < (k.trunk > 0 ? treeMargin : margin)) {
            *what = k.name;
            return true;
        }
    }
    return false;
}

TEST_F(TrackFile, HoldsTheLayoutsTracks) {
    const std::vector<scene::Track>& tracks = Layout().Tracks();
    ASSERT_EQ(set->trackCount, static_cast<int>(tracks.size()));
    EXPECT_LE(set->trackCount, CamTracks::kMaxTracks);
    for (int t = 0; t < set->trackCount; ++t) {
        const CamTrack& track = set->tracks[t];
        const std::vector<scene::Vec3> points = scene::ControlPoints(tracks[t]);
        ASSERT_EQ(track.pointCount, points.size()) << tracks[t].name;
        for (int i = 0; i < track.pointCount; ++i) {
            EXPECT_EQ(track.points[i].position.x, points[i].x) << tracks[t].name << " point " << i;
            EXPECT_EQ(track.points[i].position.y, points[i].y) << tracks[t].name << " point " << i;
            EXPECT_EQ(track.points[i].position.z, points[i].z) << tracks[t].name << " point " << i;
        }
        EXPECT_EQ(track.closed, tracks[t].closed);
        EXPECT_EQ(track.notInShow, tracks[t].notInShow);
        EXPECT_EQ(track.fixedViewpoints, tracks[t].fixedViewpoints);
    }
}

// The point-count fields hold the count alone, and the file has exactly the bytes its tracks
// take: 7 a track, 21 a point and 12 more for each target.
TEST_F(TrackFile, BytesAreExactlyTheTracks) {
    std::ifstream in(kTrackFile, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t expected = 4, at = 4;
    for (int t = 0; t < set->trackCount; ++t) {
        const CamTrack& track = set->tracks[t];
        ASSERT_LE(at + 4, bytes.size());
        std::uint32_t field;
        std::memcpy(&field, &bytes[at], 4);
        EXPECT_EQ(field, track.pointCount) << "track " << t;
        std::size_t size = 7;
        for (int i = 0; i < track.pointCount; ++i)
            size += track.points[i].hasTarget ? 33 : 21;
        at += size;
        expected += size;
    }
    EXPECT_EQ(bytes.size(), expected);
}

TEST_F(TrackFile, KeepsTheRulesOfATrackSet) {
    bool anyShot = false;
    for (int t = 0; t < set->trackCount; ++t) {
        const CamTrack& track = set->tracks[t];
        const int n = track.pointCount;
        EXPECT_EQ(n % 3, 1) << t;
        EXPECT_GE(n, 4) << t;
        EXPECT_LE(n, 148) << t;
        for (int k = 0; k < track.segmentCount; ++k) {
            D3DXVECTOR3 controls[4];
            SegmentControls(track, k, controls);
            EXPECT_GT(SegmentLength(controls), 10.0f) << t << " segment " << k;
        }
        for (int i = 0; i < n; ++i) {
            const TrackPoint& p = track.points[i];
            EXPECT_GE(p.pause, 0.0f) << t << " point " << i;
            if (i % 3 != 0) {
                EXPECT_EQ(p.speed, 0.0f) << t << " handle " << i;
                EXPECT_EQ(p.pause, 0.0f) << t << " handle " << i;
                EXPECT_FALSE(p.hasTarget) << t << " handle " << i;
            } else {
                EXPECT_GE(p.speed, 0.3f) << t << " key " << i;
                if (track.fixedViewpoints) {
                    EXPECT_TRUE(p.hasTarget) << t << " key " << i;
                }
            }
        }
        if (track.closed) {
            const TrackPoint& first = track.points[0];
            const TrackPoint& last = track.points[n - 1];
            EXPECT_GE(n, 7) << t;
            EXPECT_EQ(last.position.x, first.position.x) << t;
            EXPECT_EQ(last.position.y, first.position.y) << t;
            EXPECT_EQ(last.position.z, first.position.z) << t;
            EXPECT_EQ(last.speed, first.speed) << t;
            EXPECT_EQ(last.pause, first.pause) << t;
            // The loop's end and start leave the first key point along one line.
            const scene::Vec3 in = scene::Normalized(Of(first.position) - Of(track.points[n - 2].position));
            const scene::Vec3 out = scene::Normalized(Of(track.points[1].position) - Of(first.position));
            EXPECT_GT(scene::Dot(in, out), 0.9999f) << t;
        }
        EXPECT_EQ(track.closed, track.notInShow) << "creature loops are closed and out of the show: " << t;
        anyShot = anyShot || !track.notInShow;
    }
    EXPECT_TRUE(anyShot);
    EXPECT_FALSE(set->tracks[0].notInShow);
    EXPECT_FALSE(set->tracks[0].fixedViewpoints);
    EXPECT_GE(set->tracks[0].segmentCount, 1);
}

// Shots move at a walk, 5 to 15 units a second.
TEST_F(TrackFile, ShotsMoveCalmly) {
    for (int t = 0; t < set->trackCount; ++t) {
        const CamTrack& track = set->tracks[t];
        if (track.notInShow)
            continue;
        for (int i = 0; i < track.pointCount; i += 3) {
            EXPECT_GE(track.points[i].speed, 0.5f) << t << " key " << i;
            EXPECT_LE(track.points[i].speed, 1.5f) << t << " key " << i;
        }
    }
}

// The camera stays at least 5 units over the ground and the water wherever it stands.
TEST_F(TrackFile, CameraStaysAboveTheGround) {
    for (int t = 0; t < set->trackCount; ++t) {
        const CamTrack& track = set->tracks[t];
        std::vector<D3DXVECTOR3> points = track.notInShow ? Curve(track) : CameraPoints(track);
        if (track.fixedViewpoints) {
            const std::vector<D3DXVECTOR3> watched = Curve(track);
            points.insert(points.end(), watched.begin(), watched.end());
        }
        float lowest = 1e9f;
        for (const D3DXVECTOR3& p : points)
            lowest = std::min(lowest, p.y - Surface(p.x, p.z));
        EXPECT_GE(lowest, 5.0f) << Layout().Tracks()[t].name;
    }
}

// No camera passes within 4 units of a rock, a bush, the house or the bridge, nor within 15 of
// a tree: the solid shapes are rough, and a crown nearer than that fills the picture.
TEST_F(TrackFile, CameraPassesClearOfTheModels) {
    for (int t = 0; t < set->trackCount; ++t) {
        if (set->tracks[t].notInShow)
            continue;
        for (const D3DXVECTOR3& p : CameraPoints(set->tracks[t])) {
            std::string what;
            ASSERT_FALSE(HitsScene(Of(p), 4.0f, 15.0f, &what))
                << Layout().Tracks()[t].name << " hits " << what << " at " << p.x << " " << p.y << " " << p.z;
        }
    }
}

// Every creature flies its loop (drawn at the track minus its offset) at least 2 units from
// the models and 3 over the ground, and a loop the show follows is watched from a target on
// every key point, itself clear of the models, close enough to see the bird.
TEST_F(TrackFile, CreaturesFlyClearAndTheFollowedOneIsWatched) {
    int followed = 0;
    for (const scene::Instance& rider : Layout().Instances()) {
        if (rider.track < 0)
            continue;
        ASSERT_LT(rider.track, set->trackCount);
        const CamTrack& loop = set->tracks[rider.track];
        EXPECT_TRUE(loop.closed && loop.notInShow);
        EXPECT_LT(rider.startKey, loop.segmentCount);
        const std::vector<D3DXVECTOR3> curve = Curve(loop);
        for (const D3DXVECTOR3& q : curve) {
            const scene::Vec3 p = Of(q) - rider.offset;
            std::string what;
            ASSERT_FALSE(HitsScene(p, 2.0f, 2.0f, &what)) << scene::KindOf(rider.kind).name << " hits " << what;
            ASSERT_GE(p.y - Surface(p.x, p.z), 3.0f) << scene::KindOf(rider.kind).name;
        }
        if (!rider.cameraFollows)
            continue;
        ++followed;
        EXPECT_EQ(scene::Length(rider.offset), 0.0f);
        for (int i = 0; i < loop.pointCount; i += 3) {
            ASSERT_TRUE(loop.points[i].hasTarget) << "key " << i;
            const scene::Vec3 eye = Of(loop.points[i].target);
            std::string what;
            EXPECT_FALSE(HitsScene(eye, 4.0f, 15.0f, &what)) << what;
            EXPECT_GE(eye.y - Surface(eye.x, eye.z), 10.0f);
            for (const D3DXVECTOR3& q : curve)
                EXPECT_LT(scene::Length(Of(q) - eye), 150.0f);
        }
    }
    EXPECT_GE(followed, 1);
}

// Flown by the show's own evaluator at 60 frames a second, every shot lasts long enough to
// look at and ends before it tires, and every creature's lap takes a few seconds to half a
// minute.
TEST_F(TrackFile, ShotsAndLapsTakeAWatchableTime) {
    constexpr float kFrame = 100.0f / 60.0f / 10.0f; // tenths of a second
    for (int t = 0; t < set->trackCount; ++t) {
        const CamTrack& track = set->tracks[t];
        set->Start(t, 0);
        float seconds = 0;
        do {
            set->Advance(kFrame);
            seconds += kFrame / 10;
        } while (!set->ended && seconds < 300);
        if (track.notInShow) {
            EXPECT_GE(seconds, 5.0f) << Layout().Tracks()[t].name;
            EXPECT_LE(seconds, 40.0f) << Layout().Tracks()[t].name;
        } else {
            EXPECT_GE(seconds, 15.0f) << Layout().Tracks()[t].name;
            EXPECT_LE(seconds, 80.0f) << Layout().Tracks()[t].name;
        }
    }
}

// Most shots keep the eye 15 to 40 units over the ground; a few fly high over the valley;
// one looks into the low sun.
TEST_F(TrackFile, ShotsFlyLowWithAFewHighAndOneIntoTheSun) {
    int low = 0, high = 0, shots = 0;
    bool intoTheSun = false;
    for (int t = 0; t < set->trackCount; ++t) {
        const CamTrack& track = set->tracks[t];
        if (track.notInShow)
            continue;
        ++shots;
        std::vector<float> heights;
        for (const D3DXVECTOR3& p : CameraPoints(track))
            heights.push_back(p.y - Surface(p.x, p.z));
        std::sort(heights.begin(), heights.end());
        const float median = heights[heights.size() / 2];
        low += median >= 12 && median <= 42;
        high += median >= 80 && median <= 200;
        for (int i = 0; i < track.pointCount; i += 3) {
            const TrackPoint& p = track.points[i];
            if (!p.hasTarget || track.fixedViewpoints)
                continue;
            D3DXVECTOR3 d(p.target.x - p.position.x, p.target.y - p.position.y, p.target.z - p.position.z);
            ASSERT_TRUE(NormalizeDirection(&d));
            const bool facing = std::fabs(YawOf(d) - scene::kSunAzimuth) < 12;
            const bool sunInFrame = std::fabs(scene::kSunElevation - PitchOf(d)) < 20;
            intoTheSun = intoTheSun || (facing && sunInFrame);
        }
    }
    EXPECT_EQ(low + high, shots);
    EXPECT_GE(high, 2);
    EXPECT_LE(high, 4);
    EXPECT_TRUE(intoTheSun);
}

} // namespace
