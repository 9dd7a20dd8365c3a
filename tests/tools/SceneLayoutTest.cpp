// The scene layout's ground, river, house and bridge: the fixed points the show relies on hold,
// the terrain grid carves the river as one channel and otherwise follows the height function.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/scene/SceneLayout.h"

namespace {

using scene::kTerrainCell;
using scene::kTerrainVertices;
using scene::kWaterLevel;

const scene::SceneLayout& Layout() {
    static const scene::SceneLayout layout;
    return layout;
}

TEST(SceneLayout, ChimneyTopIsTheSmokeEmitter) {
    const scene::Vec3 top = Layout().ChimneyTop();
    EXPECT_NEAR(top.x, -357.0f, 0.01f);
    EXPECT_NEAR(top.y, 199.0f, 0.01f);
    EXPECT_NEAR(top.z, -468.0f, 0.01f);
}

TEST(SceneLayout, SunLightTravelsAlongItsFixedDirection) {
    const scene::Vec3 light = scene::SunLightDirection();
    EXPECT_NEAR(light.x, 0.6645f, 1e-4f);
    EXPECT_NEAR(light.y, -0.3420f, 1e-4f);
    EXPECT_NEAR(light.z, 0.6645f, 1e-4f);
}

// The house's whole footprint stands on flat drawn ground just above its base, so no wall
// floats and none is buried by more than the sill.
TEST(SceneLayout, HouseStandsOnFlatGround) {
    const scene::House& house = Layout().TheHouse();
    for (float a = -0.5f; a <= 0.5f; a += 0.05f)
        for (float b = -0.5f; b <= 0.5f; b += 0.05f) {
            const scene::Vec2 p = scene::Turned(house.turn, a * house.length, b * house.depth);
            const float x = house.centre.x + p.x, z = house.centre.z + p.z;
            const float ground = Layout().MeshHeight(x, z);
            EXPECT_LE(ground, house.centre.y) << x << " " << z;
            EXPECT_GE(ground, house.centre.y - 1.0f) << x << " " << z;
            EXPECT_NEAR(Layout().GroundHeight(x, z), ground, 0.5f) << x << " " << z;
        }
}

// Along its whole centre line the drawn mesh lies under water, so the river never breaks;
// a little past the water's edge it lies above the water, so the flat water shows no flaps or
// pools beside the river.
TEST(SceneLayout, MeshCarvesTheRiverAsOneChannel) {
    const scene::RiverCourse& river = Layout().River();
    for (float z = -1249.0f; z <= 1249.0f; z += 3.0f) {
        const float x = river.CentreX(z);
        EXPECT_LT(Layout().MeshHeight(x, z), kWaterLevel - 2.0f) << "centre at z " << z;
    }
    for (float z = -1249.0f; z <= 1249.0f; z += 2.0f)
        for (float x = -1249.0f; x <= 1249.0f; x += 2.0f) {
            if (std::fabs(river.Offset(x, z)) < river.Width(z) / 2 + 10)
                continue;
            ASSERT_GT(Layout().MeshHeight(x, z), kWaterLevel + 0.1f) << "beside the river at " << x << " " << z;
        }
}

TEST(SceneLayout, RiverWidthStaysWithinItsRange) {
    for (float z = -1250.0f; z <= 1250.0f; z += 10.0f) {
        EXPECT_GE(Layout().River().Width(z), 30.0f) << z;
        EXPECT_LE(Layout().River().Width(z), 80.0f) << z;
    }
}

// The river's Bezier chain is its centre line exactly: key points on it, and every point of
// every segment on the same x(z).
TEST(SceneLayout, RiverBezierChainIsTheCentreLine) {
    const std::vector<scene::Vec3> points = Layout().RiverPoints();
    ASSERT_EQ(points.size() % 3, 1u);
    EXPECT_EQ(Layout().RiverKeyWidths().size(), points.size() / 3 + 1);
    EXPECT_GT(points.front().z, scene::kTerrainHalf);
    EXPECT_LT(points.back().z, -scene::kTerrainHalf);
    for (int k = 0; k < scene::SegmentCount(points); ++k)
        for (float s = 0; s <= 1.0f; s += 0.125f) {
            const scene::Vec3 p = scene::CurvePoint(points, k, s);
            EXPECT_NEAR(p.x, Layout().River().CentreX(p.z), 0.02f) << k << " " << s;
            EXPECT_EQ(p.y, kWaterLevel);
        }
}

// Rows keep their z; vertices keep their order along x with room between them and move by
// less than a cell and a half; each carries the height function's value at its position.
TEST(SceneLayout, GridVerticesStayOrderedNearTheirGridPoints) {
    for (int r = 0; r < kTerrainVertices; ++r)
        for (int c = 0; c < kTerrainVertices; ++c) {
            const scene::Vec3 v = Layout().TerrainVertex(c, r);
            EXPECT_EQ(v.z, scene::GridZ(r));
            EXPECT_LT(std::fabs(v.x - scene::GridX(c)), 1.5f * kTerrainCell) << c << " " << r;
            EXPECT_EQ(v.y, Layout().GroundHeight(v.x, v.z));
            if (c > 0) {
                EXPECT_GE(v.x - Layout().TerrainVertex(c - 1, r).x, 12.0f) << c << " " << r;
            }
        }
    EXPECT_EQ(Layout().TerrainVertex(0, 0).x, -scene::kTerrainHalf);
    EXPECT_EQ(Layout().TerrainVertex(kTerrainVertices - 1, kTerrainVertices - 1).z, -scene::kTerrainHalf);
}

// The terrain's own height query meets every vertex that stayed on its grid point, and grass
// grows nowhere that query would set a tuft off the drawn ground.
TEST(SceneLayout, QueryHeightMeetsTheGridAndGrassAvoidsItsMisses) {
    for (int r = 0; r < kTerrainVertices - 1; ++r)
        for (int c = 0; c < kTerrainVertices - 1; ++c) {
            const scene::Vec3 v = Layout().TerrainVertex(c, r);
            if (v.x == scene::GridX(c)) {
                EXPECT_NEAR(Layout().QueryHeight(v.x, v.z), v.y, 0.01f) << c << " " << r;
            }
        }
    int misses = 0;
    for (float z = -1240.0f; z <= 1240.0f; z += 7.0f)
        for (float x = -1240.0f; x <= 1240.0f; x += 7.0f)
            if (std::fabs(Layout().QueryHeight(x, z) - Layout().MeshHeight(x, z)) > 1.5f) {
                ++misses;
                EXPECT_EQ(Layout().GrassDensity(x, z), 0.0f) << x << " " << z;
            }
    EXPECT_GT(misses, 0);
}

// Away from the river (and the cells its vertices stretch) the 64-unit mesh follows the height
// function closely.
TEST(SceneLayout, MeshFollowsTheHeightFunction) {
    const scene::RiverCourse& river = Layout().River();
    for (float z = -1240.0f; z <= 1240.0f; z += 17.0f)
        for (float x = -1240.0f; x <= 1240.0f; x += 17.0f) {
            if (std::fabs(river.Offset(x, z)) < river.ChannelHalfWidth(z) + 2.5f * kTerrainCell)
                continue;
            EXPECT_NEAR(Layout().MeshHeight(x, z), Layout().GroundHeight(x, z), 5.0f) << x << " " << z;
        }
}

TEST(SceneLayout, CoverSharesAddUpAndNameTheGround) {
    for (float z = -1200.0f; z <= 1200.0f; z += 61.0f)
        for (float x = -1200.0f; x <= 1200.0f; x += 61.0f) {
            const scene::GroundCover c = Layout().CoverAt(x, z);
            for (float share : {c.meadow, c.forest, c.bank, c.rock}) {
                EXPECT_GE(share, -1e-5f);
                EXPECT_LE(share, 1 + 1e-5f);
            }
            EXPECT_NEAR(c.meadow + c.forest + c.bank + c.rock, 1.0f, 1e-4f);
        }
    const scene::RiverCourse& river = Layout().River();
    EXPECT_EQ(Layout().GroundAt(river.CentreX(0), 0), scene::Ground::Bank);
    const scene::House& house = Layout().TheHouse();
    EXPECT_EQ(Layout().GroundAt(house.centre.x + 90, house.centre.z), scene::Ground::Meadow);
    EXPECT_EQ(Layout().GrassDensity(house.centre.x, house.centre.z), 0.0f);
    EXPECT_GT(Layout().GrassDensity(house.centre.x + 90, house.centre.z), 0.9f);
    EXPECT_EQ(Layout().GrassDensity(river.CentreX(0), 0), 0.0f);
}

// The bridge spans the river square to it, its deck above the water and its ends on the banks.
TEST(SceneLayout, BridgeSpansTheRiverOnItsBanks) {
    const scene::Bridge& bridge = Layout().TheBridge();
    EXPECT_TRUE(Layout().InRiver(bridge.centre.x, bridge.centre.z));
    EXPECT_GT(bridge.Base(), kWaterLevel - 4.0f);
    EXPECT_GT(bridge.deckHeight, kWaterLevel + 6.0f);
    for (float side : {-0.5f, 0.5f}) {
        const scene::Vec2 end = scene::Turned(bridge.turn, side * bridge.length, 0);
        const float x = bridge.centre.x + end.x, z = bridge.centre.z + end.z;
        EXPECT_FALSE(Layout().InRiver(x, z, 8.0f)) << side;
        const float ground = Layout().MeshHeight(x, z);
        EXPECT_GT(ground, bridge.Base() + 4.0f) << side;
        EXPECT_LT(ground, bridge.deckHeight) << side;
    }
}

} // namespace

namespace {

bool IsStructure(scene::Kind kind) { return kind == scene::Kind::House || kind == scene::Kind::Bridge; }

// Nothing but the bridge stands in the river, nothing in the house or on the bridge's deck,
// everything inside the terrain; every standing model's base is on the drawn ground at its
// centre: never above it, and on a slope sunk by no more than 3 units and 40 % of its height.
TEST(SceneLayout, ModelsStandClearOfRiverHouseAndBridge) {
    const scene::SceneLayout& layout = Layout();
    for (const scene::Instance& i : layout.Instances()) {
        const scene::ModelKind& kind = scene::KindOf(i.kind);
        const float x = i.position.x, z = i.position.z;
        EXPECT_LT(std::fabs(x), scene::kTerrainHalf - 20) << kind.name;
        EXPECT_LT(std::fabs(z), scene::kTerrainHalf - 20) << kind.name;
        EXPECT_GT(i.size, 0.0f) << kind.name;
        if (IsStructure(i.kind) || kind.flies)
            continue;
        EXPECT_FALSE(layout.InRiver(x, z)) << kind.name << " at " << x << " " << z;
        EXPECT_FALSE(layout.InHouse(x, z, 2)) << kind.name << " at " << x << " " << z;
        EXPECT_FALSE(layout.OnBridge(x, z, 2)) << kind.name << " at " << x << " " << z;
        const float ground = layout.MeshHeight(x, z);
        EXPECT_LE(i.Base(), ground) << kind.name << " at " << x << " " << z;
        EXPECT_GT(i.Base(), ground - 3.0f - 0.4f * i.size) << kind.name << " at " << x << " " << z;
    }
}

TEST(SceneLayout, HouseAndBridgeAreEachPlacedOnceWhereTheLayoutSays) {
    int houses = 0, bridges = 0;
    for (const scene::Instance& i : Layout().Instances()) {
        if (i.kind == scene::Kind::House) {
            ++houses;
            EXPECT_NEAR(i.position.y + i.size / 2, 199.0f, 0.01f);
            EXPECT_EQ(i.turn, Layout().TheHouse().turn);
        }
        if (i.kind == scene::Kind::Bridge) {
            ++bridges;
            EXPECT_NEAR(i.Base() + Layout().TheBridge().deckAboveBase, Layout().TheBridge().deckHeight, 0.01f);
        }
    }
    EXPECT_EQ(houses, 1);
    EXPECT_EQ(bridges, 1);
}

} // namespace

namespace {

// Every agreed model kind stands somewhere, within the object map's 200 places and 50 slots.
TEST(SceneLayout, EveryKindIsPlacedWithinTheMapsCapacity) {
    std::vector<int> count(scene::kKindCount, 0);
    for (const scene::Instance& i : Layout().Instances())
        ++count[static_cast<int>(i.kind)];
    for (int k = 0; k < scene::kKindCount; ++k)
        EXPECT_GT(count[k], 0) << scene::KindOf(static_cast<scene::Kind>(k)).name;
    EXPECT_LE(Layout().Instances().size(), 200u);
    EXPECT_LE(scene::kKindCount, 50);
}

// Creatures, and only they, ride tracks: closed loops out of the show, from a key point the
// loop has; exactly the followed ones have the camera follow them.
TEST(SceneLayout, CreaturesRideTheirLoops) {
    int riders = 0, followed = 0;
    for (const scene::Instance& i : Layout().Instances()) {
        const bool flies = scene::KindOf(i.kind).flies;
        EXPECT_EQ(flies, i.track >= 0) << scene::KindOf(i.kind).name;
        if (!flies)
            continue;
        ++riders;
        followed += i.cameraFollows;
        ASSERT_LT(i.track, static_cast<int>(Layout().Tracks().size()));
        const scene::Track& loop = Layout().Tracks()[i.track];
        EXPECT_TRUE(loop.closed && loop.notInShow) << loop.name;
        EXPECT_GE(i.startKey, 0);
        EXPECT_LT(i.startKey, static_cast<int>(loop.keys.size()));
        // Placed where its ride starts: the offset rule of the map editor gives back its offset.
        const scene::Vec3 start = scene::ControlPoints(loop)[static_cast<std::size_t>(i.startKey) * 3];
        EXPECT_NEAR(scene::Length(start - i.position - i.offset), 0.0f, 1e-3f);
    }
    EXPECT_GE(riders, 10);
    EXPECT_GE(followed, 1);
}

// The same layout comes out of every construction: nothing depends on the clock or on order.
TEST(SceneLayout, IsTheSameEveryTime) {
    const scene::SceneLayout again;
    ASSERT_EQ(again.Instances().size(), Layout().Instances().size());
    for (std::size_t i = 0; i < again.Instances().size(); ++i) {
        const scene::Instance& a = again.Instances()[i];
        const scene::Instance& b = Layout().Instances()[i];
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.position.x, b.position.x);
        EXPECT_EQ(a.position.y, b.position.y);
        EXPECT_EQ(a.position.z, b.position.z);
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.turn, b.turn);
    }
    ASSERT_EQ(again.Tracks().size(), Layout().Tracks().size());
    for (std::size_t t = 0; t < again.Tracks().size(); ++t) {
        const std::vector<scene::Vec3> a = scene::ControlPoints(again.Tracks()[t]);
        const std::vector<scene::Vec3> b = scene::ControlPoints(Layout().Tracks()[t]);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(scene::Length(a[i] - b[i]), 0.0f);
    }
}

} // namespace

namespace {

scene::Track MakeTrack(bool closed, std::vector<scene::Vec3> points) {
    scene::Track t;
    t.closed = closed;
    for (const scene::Vec3& p : points)
        t.keys.push_back({p, 10, 0, false, {}});
    return t;
}

// Key points at every third point; on a straight line the handles sit at the thirds; a loop
// ends on its first key point and each key point's handles lie on one line through it.
TEST(TrackPath, ControlPointsRunThroughTheKeysSmoothly) {
    const std::vector<scene::Vec3> line = scene::ControlPoints(MakeTrack(false, {{0, 0, 0}, {30, 0, 0}, {90, 0, 0}}));
    ASSERT_EQ(line.size(), 7u);
    const float xs[] = {0, 10, 20, 30, 50, 70, 90};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(line[i].x, xs[i], 1e-4f) << i;

    const std::vector<scene::Vec3> square =
        scene::ControlPoints(MakeTrack(true, {{0, 5, 0}, {40, 5, 0}, {40, 5, 40}, {0, 5, 40}}));
    ASSERT_EQ(square.size(), 13u);
    EXPECT_EQ(scene::Length(square.back() - square.front()), 0.0f);
    for (int k = 0; k < 4; ++k) {
        const scene::Vec3 key = square[3 * k];
        const scene::Vec3 in = scene::Normalized(key - square[(3 * k + 11) % 12]);
        const scene::Vec3 out = scene::Normalized(square[3 * k + 1] - key);
        EXPECT_NEAR(scene::Dot(in, out), 1.0f, 1e-5f) << k;
        EXPECT_EQ(scene::Length(scene::CurvePoint(square, k, 0) - key), 0.0f);
        EXPECT_EQ(scene::Length(scene::CurvePoint(square, k, 1) - square[3 * k + 3]), 0.0f);
    }
    const std::vector<scene::Vec3> samples = scene::SampleCurve(square, 2);
    EXPECT_EQ(scene::Length(samples.front() - square.front()), 0.0f);
    EXPECT_EQ(scene::Length(samples.back() - square.back()), 0.0f);
    for (std::size_t j = 1; j < samples.size(); ++j)
        EXPECT_LT(scene::Length(samples[j] - samples[j - 1]), 2.5f);
}

} // namespace
