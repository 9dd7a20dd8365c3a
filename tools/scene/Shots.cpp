// The camera's shots and the creatures' loops. Shots move slowly and low (eyes 15 to 40 units
// over the ground, a few higher over the valley) past the places of the valley; each looks at
// something: the bridge, the house and its smoke, the river's bend, the forest edge, the sun
// through the firs. Loops are closed: birds over the meadow and between the crowns,
// dragonflies over the water, moths by the ferns.
#include "tools/scene/SceneLayout.h"

#include <algorithm>
#include <cmath>

namespace scene {

namespace {

class ShotBuilder {
public:
    explicit ShotBuilder(const SceneLayout& layout) : layout_(layout) {}

    // What the camera keeps its height over: the drawn ground, the height function and the water.
    float Surface(float x, float z) const {
        return std::max({layout_.GroundHeight(x, z), layout_.MeshHeight(x, z), kWaterLevel});
    }
    Vec3 Above(float x, float z, float height) const { return {x, Surface(x, z) + height, z}; }
    // A point `across` units east of the river's centre line at z.
    Vec3 ByRiver(float z, float across, float height) const {
        return Above(layout_.River().CentreX(z) + across, z, height);
    }
    TrackKey Key(Vec3 point, float speed, float pause = 0) const { return {point, speed, pause, false, {}}; }
    TrackKey Look(Vec3 point, float speed, Vec3 target, float pause = 0) const {
        return {point, speed, pause, true, target};
    }
    Vec3 HouseDoor() const {
        const House& h = layout_.TheHouse();
        return {h.centre.x, h.centre.y + 24, h.centre.z};
    }
    Vec3 BridgeDeck() const {
        const Bridge& b = layout_.TheBridge();
        return {b.centre.x, b.deckHeight + 2, b.centre.z};
    }
    // A point on a circle of `radius` about (cx, cz), at `degrees` from +x towards +z.
    Vec3 Around(float cx, float cz, float radius, float degrees, float height) const {
        const float a = degrees * 0.017453292f;
        return Above(cx + radius * std::cos(a), cz + radius * std::sin(a), height);
    }
    const SceneLayout& Layout() const { return layout_; }

private:
    const SceneLayout& layout_;
};

Track Shot(const char* name, std::vector<TrackKey> keys, bool fixedViewpoints = false) {
    Track t;
    t.name = name;
    t.fixedViewpoints = fixedViewpoints;
    t.keys = std::move(keys);
    return t;
}

Track Loop(const char* name, std::vector<TrackKey> keys) {
    Track t;
    t.name = name;
    t.closed = true;
    t.notInShow = true;
    t.keys = std::move(keys);
    return t;
}

// Downstream along the west bank towards the bridge, the house beyond it: the first shot.
Track RiverApproach(const ShotBuilder& b) {
    return Shot("river approach", {b.Key(b.ByRiver(120, -40, 24), 9), b.Key(b.ByRiver(-20, -42, 22), 9),
                                   b.Key(b.ByRiver(-150, -44, 24), 9),
                                   b.Look(b.ByRiver(-270, -42, 24), 8, b.BridgeDeck()),
                                   b.Look(b.ByRiver(-340, -40, 22), 7, b.BridgeDeck())});
}

// Out of the forest edge on the east bank, over the bridge at eye height and on to the house.
Track OverTheBridge(const ShotBuilder& b) {
    const Bridge& bridge = b.Layout().TheBridge();
    const auto along = [&](float t, float height) {
        const Vec2 p = Turned(bridge.turn, t, 0);
        return Vec3{bridge.centre.x + p.x, height, bridge.centre.z + p.z};
    };
    const Vec3 east = b.Above(along(150, 0).x, along(150, 0).z, 24);
    const Vec3 west = b.Above(along(-160, 0).x, along(-160, 0).z, 22);
    return Shot("over the bridge", {b.Look(east, 8, b.BridgeDeck()), b.Key(along(72, bridge.deckHeight + 16), 7),
                                    b.Look(along(0, bridge.deckHeight + 16), 7, b.HouseDoor()),
                                    b.Look(along(-74, bridge.deckHeight + 16), 7, b.HouseDoor()),
                                    b.Look(west, 8, b.HouseDoor())});
}

// A slow arc round the house's river side, looking at it, with a rest half way.
Track PastTheHouse(const ShotBuilder& b) {
    const House& h = b.Layout().TheHouse();
    std::vector<TrackKey> keys;
    for (float a : {70.0f, 35.0f, 0.0f, -35.0f, -70.0f})
        keys.push_back(b.Look(b.Around(h.centre.x, h.centre.z, 140, a, 28), 7, b.HouseDoor(), a == 0 ? 2.0f : 0.0f));
    return Shot("past the house", keys);
}

// Low across the meadow from the river to the forest edge.
Track AcrossTheMeadow(const ShotBuilder& b) {
    return Shot("across the meadow", {b.Key(b.ByRiver(-150, -62, 18), 10), b.Key(b.Above(-260, -175, 17), 10),
                                      b.Key(b.Above(-400, -205, 17), 10),
                                      b.Look(b.Above(-510, -240, 18), 8, b.Above(-600, -330, 14))});
}

// Southwards along the forest edge behind the house, past the fern bank, turning to the house.
Track ForestEdge(const ShotBuilder& b) {
    return Shot("forest edge", {b.Key(b.Above(-535, -120, 20), 10), b.Key(b.Above(-515, -260, 20), 10),
                                b.Look(b.Above(-540, -400, 20), 7, b.HouseDoor()),
                                b.Key(b.Above(-515, -560, 22), 10), b.Key(b.Above(-470, -680, 22), 10)});
}

// High on the ridge, drifting downhill towards the low sun through the firs below the crest.
Track RidgeIntoTheSun(const ShotBuilder& b) {
    const Vec3 sun = SunLightDirection();
    const auto towardsSun = [&](Vec3 eye) {
        const float flat = std::hypot(sun.x, sun.z);
        const float up = std::tan(8 * 0.017453292f);
        return eye + 300.0f * Normalized({-sun.x / flat, up, -sun.z / flat});
    };
    std::vector<TrackKey> keys;
    for (const Vec3 eye : {b.Above(480, -190, 32), b.Above(430, -245, 30), b.Above(380, -300, 30)})
        keys.push_back(b.Look(eye, 5, towardsSun(eye)));
    return Shot("ridge into the sun", keys);
}

// Across the east meadow towards the house, its smoke against the sun.
Track HouseIntoTheSun(const ShotBuilder& b) {
    const Vec3 chimney = kChimneyTop;
    return Shot("house into the sun", {b.Look(b.Above(-200, -330, 22), 5, chimney),
                                       b.Look(b.Above(-232, -362, 22), 5, chimney, 3),
                                       b.Look(b.Above(-262, -392, 22), 5, chimney)});
}

// High over the valley, down the river to the bridge and the house.
Track ValleyHigh(const ShotBuilder& b) {
    return Shot("valley high", {b.Look(b.ByRiver(-230, 30, 140), 12, b.BridgeDeck()),
                                b.Look(b.Above(-140, -360, 125), 11, b.HouseDoor()),
                                b.Look(b.Above(-230, -430, 110), 10, b.HouseDoor())});
}

// Low along the east bank of the bend, looking across at the dead tree.
Track RiverBend(const ShotBuilder& b) {
    const float bendX = b.Layout().River().CentreX(-80) - 70;
    return Shot("river bend", {b.Key(b.ByRiver(60, 42, 16), 7),
                               b.Look(b.ByRiver(-60, 44, 14), 6, b.Above(bendX, -80, 50)),
                               b.Key(b.ByRiver(-180, 42, 16), 7)});
}

// Down the west bank from the house into the southern forest, towards the sun.
Track IntoTheForest(const ShotBuilder& b) {
    return Shot("into the forest", {b.Key(b.ByRiver(-560, -60, 22), 9), b.Key(b.ByRiver(-700, -55, 22), 9),
                                    b.Key(b.ByRiver(-850, -50, 22), 9), b.Key(b.ByRiver(-980, -45, 22), 9)});
}

// From the east end of the bridge up the wooded slope.
Track UpTheSlope(const ShotBuilder& b) {
    return Shot("up the slope", {b.Key(b.Above(-10, -380, 20), 8), b.Key(b.Above(80, -360, 24), 8),
                                 b.Key(b.Above(180, -330, 26), 8), b.Key(b.Above(280, -300, 28), 8)});
}

// One viewpoint on the west bank above the bridge, watching a point drift down the river.
Track WatchTheRiver(const ShotBuilder& b) {
    const Vec3 view = b.ByRiver(-360, -80, 20);
    std::vector<TrackKey> keys;
    for (float z : {-150.0f, -260.0f, -380.0f, -470.0f, -560.0f})
        keys.push_back(b.Look(b.ByRiver(z, 0, 18), 10, view));
    return Shot("watch the river", keys, true);
}

// Up to the birch by the house, a rest, then on to the chimney's smoke.
Track BirchByTheHouse(const ShotBuilder& b) {
    const House& h = b.Layout().TheHouse();
    const Vec3 birch = b.Above(h.centre.x + 12, h.centre.z + 87, 55);
    return Shot("birch by the house", {b.Key(b.Above(-228, -300, 15), 7), b.Look(b.Above(-255, -368, 15), 6, birch, 2),
                                       b.Look(b.Above(-300, -392, 20), 6, kChimneyTop)});
}

// A high half circle round the house, watching the chimney.
Track HighOverTheHouse(const ShotBuilder& b) {
    const House& h = b.Layout().TheHouse();
    std::vector<TrackKey> keys;
    for (float a : {90.0f, 45.0f, 0.0f, -45.0f, -90.0f})
        keys.push_back(b.Look(b.Around(h.centre.x, h.centre.z, 170, a, 90), 12, kChimneyTop));
    return Shot("high over the house", keys);
}

// Up the east bank from the bend into the northern meadows, lit from behind.
Track UpstreamMeadow(const ShotBuilder& b) {
    return Shot("upstream meadow", {b.Key(b.ByRiver(-40, -50, 20), 10), b.Key(b.ByRiver(120, -50, 20), 10),
                                    b.Key(b.ByRiver(300, -48, 20), 10)});
}

// From the south towards the house past the wood pile.
Track WoodPile(const ShotBuilder& b) {
    return Shot("wood pile", {b.Look(b.Above(-330, -690, 18), 7, b.HouseDoor()),
                              b.Look(b.Above(-334, -640, 20), 6, b.HouseDoor()),
                              b.Look(b.Above(-305, -610, 22), 6, b.HouseDoor())});
}

// Along the ridge's crest, looking down over the wooded slope to the valley.
Track RidgeCrest(const ShotBuilder& b) {
    return Shot("ridge crest", {b.Key(b.ByRiver(0, 600, 40), 8), b.Look(b.ByRiver(-200, 600, 40), 8, b.Above(100, -250, 40)),
                                b.Key(b.ByRiver(-400, 600, 40), 8)});
}

// Low over the water up to the bridge, rising over it and on upstream.
Track UnderTheDeck(const ShotBuilder& b) {
    const RiverCourse& river = b.Layout().River();
    const auto water = [&](float z, float height) { return Vec3{river.CentreX(z) - 8, kWaterLevel + height, z}; };
    const float top = b.Layout().TheBridge().deckHeight + 21;
    return Shot("to the bridge", {b.Look(water(-560, 12), 6, b.BridgeDeck()), b.Look(water(-500, 13), 6, b.BridgeDeck()),
                                  b.Key(water(-455, 18), 6), b.Key(water(-420, top - kWaterLevel), 5),
                                  b.Key(water(-380, 18), 6), b.Key(water(-310, 13), 6)});
}

// Low northwards over the meadow to the lone spruce and the birch.
Track NorthMeadow(const ShotBuilder& b) {
    return Shot("north meadow", {b.Key(b.Above(-350, -250, 18), 9), b.Look(b.Above(-352, -100, 18), 9, b.Above(-425, -30, 60)),
                                 b.Key(b.Above(-348, -20, 18), 9)});
}

// The bird the show follows circles the meadow between the house and the river, watched from
// one point in the meadow (every key point's target), near enough to make out the bird.
Track MeadowBirds(const ShotBuilder& b) {
    const Vec3 watch = b.Above(-200, -330, 24);
    std::vector<TrackKey> keys;
    const float heights[] = {40, 46, 50, 44, 36, 34};
    for (int i = 0; i < 6; ++i)
        keys.push_back(b.Look(b.Around(-200, -330, 50, i * 60.0f, heights[i]), 20, watch));
    return Loop("meadow birds", keys);
}

// Birds weaving between the crowns on the slope east of the bridge.
Track SlopeBirds(const ShotBuilder& b) {
    std::vector<TrackKey> keys;
    const float heights[] = {110, 125, 140, 130, 115, 105};
    for (int i = 0; i < 6; ++i)
        keys.push_back(b.Key(b.Around(130, -380, 110, i * 60.0f, heights[i]), 30));
    return Loop("slope birds", keys);
}

// Dragonflies over the water above the bridge.
Track BridgeDragonflies(const ShotBuilder& b) {
    const RiverCourse& river = b.Layout().River();
    const auto over = [&](float z, float across, float height) {
        return Vec3{river.CentreX(z) + across, kWaterLevel + height, z};
    };
    return Loop("bridge dragonflies", {b.Key(over(-330, 8, 8), 15), b.Key(over(-355, 20, 11), 15),
                                       b.Key(over(-385, 10, 7), 15), b.Key(over(-360, -6, 10), 15)});
}

// Dragonflies over the bend.
Track BendDragonflies(const ShotBuilder& b) {
    const RiverCourse& river = b.Layout().River();
    const auto over = [&](float z, float across, float height) {
        return Vec3{river.CentreX(z) + across, kWaterLevel + height, z};
    };
    return Loop("bend dragonflies", {b.Key(over(-60, -4, 7), 14), b.Key(over(-95, 14, 10), 14),
                                     b.Key(over(-135, 2, 8), 14), b.Key(over(-100, -16, 12), 14)});
}

// Moths round the fern bank at the forest edge behind the house.
Track FernMoths(const ShotBuilder& b) {
    std::vector<TrackKey> keys;
    const float heights[] = {6, 10, 8, 12, 7};
    for (int i = 0; i < 5; ++i)
        keys.push_back(b.Key(b.Around(-585, -425, 25, i * 72.0f, heights[i]), 6));
    return Loop("fern moths", keys);
}

} // namespace

std::vector<Track> BuildTracks(const SceneLayout& layout) {
    const ShotBuilder b(layout);
    return {RiverApproach(b),   OverTheBridge(b),    PastTheHouse(b),   AcrossTheMeadow(b), ForestEdge(b),
            RidgeIntoTheSun(b), HouseIntoTheSun(b),  ValleyHigh(b),     RiverBend(b),       IntoTheForest(b),
            UpTheSlope(b),      WatchTheRiver(b),    BirchByTheHouse(b), HighOverTheHouse(b), UpstreamMeadow(b),
            WoodPile(b),        RidgeCrest(b),       UnderTheDeck(b),   MeadowBirds(b),     SlopeBirds(b),
            BridgeDragonflies(b), BendDragonflies(b), FernMoths(b),     NorthMeadow(b)};
}

} // namespace scene
