#include "tools/scene/SceneLayout.h"

#include "tools/art/Image.h"

#include <algorithm>
#include <cmath>

namespace scene {

namespace {

constexpr float kBedDepth = 8.0f;      // the river bed's deepest line below the water level
constexpr float kHouseGround = 130.5f; // the house's terrace; its base sinks half a unit into it
constexpr float kHouseTurn = 255.0f;   // ridge from south-south-east to north-north-west
constexpr float kBridgeZ = -420.0f;
constexpr float kBridgeDeck = 110.0f;

// Seeds of the noise layers; fixed, so the valley is the same every build.
constexpr int kCrestSeed = 1201;
constexpr int kRollSeed = 1307;
constexpr int kEdgeSeed = 1409;
constexpr int kRockSeed = 1511;

// Noise in [-1, 1].
float Noise(float x, float z, float scale, int seed, int octaves) {
    return 2 * art::Fbm(x / scale + 100, z / scale + 100, seed, octaves) - 1;
}

House PlaceHouse() {
    House house;
    house.turn = kHouseTurn;
    const Vec2 chimney = Turned(house.turn, house.chimney.x, house.chimney.z);
    house.centre = {kChimneyTop.x - chimney.x, kChimneyTop.y - house.height, kChimneyTop.z - chimney.z};
    return house;
}

// Square across the river: the model's x runs perpendicular to the centre line.
Bridge PlaceBridge(const RiverCourse& river) {
    Bridge bridge;
    bridge.centre = {river.CentreX(kBridgeZ), kBridgeZ};
    bridge.turn = std::atan(river.Slope(kBridgeZ)) / 0.017453292f;
    bridge.deckHeight = kBridgeDeck;
    return bridge;
}

// Whether (x, z) lies in a turned rectangle around `centre`, grown by `margin`.
bool InTurnedBox(Vec2 centre, float turn, float length, float width, float x, float z, float margin) {
    // Undo the turn: the rotation's inverse is the turn by the negative angle.
    const Vec2 local = Turned(-turn, x - centre.x, z - centre.z);
    return std::fabs(local.x) <= length / 2 + margin && std::fabs(local.z) <= width / 2 + margin;
}

} // namespace

Vec3 SunLightDirection() {
    const float a = kSunAzimuth * 0.017453292f, e = kSunElevation * 0.017453292f;
    return {-std::cos(e) * std::cos(a), -std::sin(e), -std::cos(e) * std::sin(a)};
}

SceneLayout::SceneLayout()
    : house_(PlaceHouse()), bridge_(PlaceBridge(river_)),
      grid_(river_, [this](float x, float z) { return GroundHeight(x, z); }) {
    tracks_ = BuildTracks(*this);
    instances_ = PlaceInstances(*this);
}

// Across the valley (u, the distance east of the river): a flat floodplain at the banks'
// height, the wooded slope rising east to the ridge and falling beyond it, the house's terrace
// and the hills behind the forest to the west; gentle rolls off the floodplain.
float SceneLayout::LandHeight(float x, float z) const {
    const float u = river_.Offset(x, z);
    const float floodplain = kWaterLevel + river_.BankHeight(z);
    const float crest = 300 + 40 * Noise(0, z, 520, kCrestSeed, 2);
    float h = floodplain;
    h += (crest - floodplain) * Smoothstep(90, 640, u) + 30 * Smoothstep(470, 700, u);
    h -= (crest - 230) * Smoothstep(760, 1200, u);
    h += 26 * Smoothstep(60, 300, -u) + 120 * Smoothstep(430, 1100, -u);
    h += 16 * Smoothstep(70, 220, std::fabs(u)) * Noise(x, z, 380, kRollSeed, 2);
    const float toHouse = GroundDistance(x, z, house_.centre.x, house_.centre.z);
    return Lerp(h, kHouseGround, 1 - Smoothstep(100, 220, toHouse));
}

// The channel: from the bed's deepest line it rises smoothly to the land's height at the
// channel's edge, where the bank vertices of the grid stand.
float SceneLayout::GroundHeight(float x, float z) const {
    const float land = LandHeight(x, z);
    const float t = std::fabs(river_.Offset(x, z)) / river_.ChannelHalfWidth(z);
    if (t >= 1)
        return land;
    const float q = (1 - t * t) * (1 - t * t);
    return Lerp(land, kWaterLevel - kBedDepth, q);
}

Vec3 SceneLayout::GroundNormal(float x, float z) const {
    const float e = 4;
    const float dx = (GroundHeight(x + e, z) - GroundHeight(x - e, z)) / (2 * e);
    const float dz = (GroundHeight(x, z + e) - GroundHeight(x, z - e)) / (2 * e);
    return Normalized({-dx, 1, -dz});
}

float SceneLayout::Slope(float x, float z) const {
    const Vec3 n = GroundNormal(x, z);
    return std::sqrt(std::max(0.0f, 1 - n.y * n.y)) / n.y;
}

// Forest on the slope east of the river, behind the house to the west and in the south of the
// valley, with a ragged edge; the house keeps a clearing.
float SceneLayout::ForestShare(float x, float z) const {
    const float u = river_.Offset(x, z);
    const float ragged = 45 * Noise(x, z, 140, kEdgeSeed, 2);
    const float east = Smoothstep(100, 160, u + ragged);
    const float west = Smoothstep(470, 540, -u + ragged);
    const float south = Smoothstep(-650, -730, z + ragged);
    const float clearing = Smoothstep(150, 230, GroundDistance(x, z, house_.centre.x, house_.centre.z));
    return std::max({east, west, south}) * clearing;
}

GroundCover SceneLayout::CoverAt(float x, float z) const {
    const float edge = river_.ChannelHalfWidth(z);
    const float bank = 1 - Smoothstep(edge + 6, edge + 26, std::fabs(river_.Offset(x, z)));
    const float rock = Smoothstep(0.5f, 0.7f, Slope(x, z) + 0.12f * Noise(x, z, 90, kRockSeed, 2)) * (1 - bank);
    const float forest = ForestShare(x, z) * (1 - bank - rock);
    return {1 - bank - rock - forest, forest, bank, rock};
}

Ground SceneLayout::GroundAt(float x, float z) const {
    const GroundCover c = CoverAt(x, z);
    const float best = std::max({c.meadow, c.forest, c.bank, c.rock});
    if (best == c.bank)
        return Ground::Bank;
    if (best == c.rock)
        return Ground::Rock;
    return best == c.forest ? Ground::Forest : Ground::Meadow;
}

float SceneLayout::GrassDensity(float x, float z) const {
    const bool misplaced = std::fabs(grid_.QueryHeight(x, z) - grid_.SurfaceHeight(x, z)) > 1.5f;
    if (misplaced || InHouse(x, z, 4) || OnBridge(x, z, 4))
        return 0;
    const GroundCover c = CoverAt(x, z);
    return Clamp01(c.meadow + 0.2f * c.forest);
}

std::vector<float> SceneLayout::RiverKeyWidths() const {
    std::vector<float> widths;
    for (const RiverKey& k : river_.Keys())
        widths.push_back(k.width);
    return widths;
}

int SceneLayout::TrackIndex(const char* name) const {
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        if (tracks_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

bool SceneLayout::InRiver(float x, float z, float margin) const {
    return std::fabs(river_.Offset(x, z)) <= river_.Width(z) / 2 + margin;
}

Vec3 SceneLayout::ChimneyTop() const {
    const Vec2 chimney = Turned(house_.turn, house_.chimney.x, house_.chimney.z);
    return {house_.centre.x + chimney.x, house_.centre.y + house_.height, house_.centre.z + chimney.z};
}

bool SceneLayout::InHouse(float x, float z, float margin) const {
    return InTurnedBox({house_.centre.x, house_.centre.z}, house_.turn, house_.length, house_.depth, x, z, margin);
}

bool SceneLayout::OnBridge(float x, float z, float margin) const {
    return InTurnedBox(bridge_.centre, bridge_.turn, bridge_.length, bridge_.width, x, z, margin);
}

} // namespace scene
