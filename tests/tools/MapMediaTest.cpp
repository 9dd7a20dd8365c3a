// The generated Data/Map.emp: one slot per model kind with the kind's files and alpha
// reference, every standing model upright with its base on the ground and clear of the
// river, the bridge's deck and the house, the creatures on the closed loops, and a bird the
// show can follow. It loads through the object map with every model of archive 453.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "landscape/Terrain.h"
#include "show/CamTracks.h"
#include "show/MapFile.h"
#include "show/ObjectMap.h"
#include "tests/show/RecordingPool.h"
#include "tests/tools/GeneratedMedia.h"
#include "tools/scene/SceneLayout.h"

namespace {

// Checks the generated object map against three sources: the scene layout's table of kinds, the
// terrain loaded from the generated grid, and the camera tracks. The suite parses map and tracks
// once into static members, and the tests then walk the instances, which split into riders with a
// track index and standing models without one. Kind, slot number and model index are the same
// number throughout, so a slot can be looked up directly in the layout. The last fixture loads the
// same map through ObjectMap with the scene archive and compares the result with the parsed copy.
const scene::SceneLayout& Layout() {
    static const scene::SceneLayout layout;
    return layout;
}

// A plain cast with no range check: the map must keep its slots in the order of the Kind enum,
// which the first test confirms by comparing each slot's files with the table.
scene::Kind KindOfSlot(std::int32_t slot) {
    return static_cast<scene::Kind>(slot);
}

// The ground as the saver's terrain answers it from the generated grid.
const Terrain& Land() {
    // Loaded on first use and kept until the process ends, so later height queries reuse one grid.
    // EXPECT is used because a fatal ASSERT needs a function returning void, and this lambda
    // returns a pointer.
    static const Terrain* terrain = [] {
        auto* loaded = new Terrain;
        EXPECT_EQ(loaded->Load(nullptr, (kMedia + "Data/Land.eld").c_str(), nullptr, 0), S_OK);
        return loaded;
    }();
    return *terrain;
}

// The height comes back through the second argument; y starts at 0, so that is the answer if the
// call leaves it unwritten.
float Ground(float x, float z) {
    float y = 0.0f;
    Land().GetHeight(x, &y, z, 0);
    return y;
}

// A track index of -1 marks an instance that stands still; other values are indexes into the
// camera tracks.
bool Rides(const ObjectInstance& i) {
    return i.trackIndex != -1;
}

class MapMedia : public RecordingPoolTest {
protected:
    // Runs once per suite, and again for the derived suite, which shares these static members. The
    // outcomes are only stored here and asserted in SetUp, so each test reports a bad load for
    // itself.
    static void SetUpTestSuite() {
        RecordingPoolTest::SetUpTestSuite();
        const std::vector<std::uint8_t> bytes = ReadFile(kMedia + "Data/Map.emp");
        parsed = ParseMapFile(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &map);
        tracks = new CamTracks;
        tracksLoaded = tracks->Load(nullptr, (kMedia + "Data/Cam_Tracks.evd").c_str(), nullptr, 0);
    }
    static void TearDownTestSuite() {
        // Cleared after the delete because the next suite to inherit this fixture assigns the same
        // static pointer again.
        delete tracks;
        tracks = nullptr;
        RecordingPoolTest::TearDownTestSuite();
    }
    void SetUp() override {
        RecordingPoolTest::SetUp();
        ASSERT_TRUE(parsed);
        ASSERT_EQ(tracksLoaded, S_OK);
    }

    // Copies of the instances without a track, minus the bridge: it spans the river, so the ground
    // and river rules below cannot apply to it.
    static std::vector<ObjectInstance> Standing() {
        std::vector<ObjectInstance> out;
        for (const ObjectInstance& i : map.instances)
            if (!Rides(i) && KindOfSlot(i.modelSlot) != scene::Kind::Bridge) out.push_back(i);
        return out;
    }

    static inline MapFile map;
    static inline bool parsed = false;
    static inline CamTracks* tracks = nullptr;
    static inline HRESULT tracksLoaded = E_FAIL;
};

TEST_F(MapMedia, EveryKindIsASlotWithItsFilesAndTheAlphaReferenceOfItsSort) {
    using scene::Kind;
    // Written out by hand rather than read from the layout, so the expected values are independent
    // of it. A kind missing here makes alpha.at throw, which fails the test.
    const std::map<Kind, std::int32_t> alpha = {
        {Kind::House, 100},     {Kind::Bridge, 150},   {Kind::FirTall, 150},   {Kind::Fir, 150},
        {Kind::FirYoung, 150},  {Kind::Spruce, 150},   {Kind::Pine, 150},      {Kind::Birch, 150},
        {Kind::DeadTree, 150},  {Kind::Stump, 50},     {Kind::FallenLog, 50},  {Kind::Fern, 150},
        {Kind::FernSmall, 150}, {Kind::Bush, 150},     {Kind::Juniper, 150},   {Kind::Rock, 50},
        {Kind::RockFlat, 50},   {Kind::Boulder, 50},   {Kind::Bird, 50},       {Kind::Moth, 150},
        {Kind::Dragonfly, 50}};
    // Fatal, because the loop below indexes map.models up to kKindCount without checking again.
    ASSERT_EQ(map.models.size(), static_cast<std::size_t>(scene::kKindCount));
    for (int k = 0; k < scene::kKindCount; ++k) {
        const scene::ModelKind& kind = scene::KindOf(KindOfSlot(k));
        EXPECT_STREQ(map.models[k].meshFile, kind.mesh) << kind.name;
        EXPECT_STREQ(map.models[k].animationFile, kind.animation) << kind.name;
        EXPECT_EQ(map.models[k].alphaReference, alpha.at(kind.kind)) << kind.name;
    }
}

TEST_F(MapMedia, InstancesCarryNoFogCullingOrHeightOfTheirOwnAndPlayAtNormalSpeed) {
    // The count covers riders and the bridge as well as the standing models.
    EXPECT_GE(map.instances.size(), 100u);
    EXPECT_LE(map.instances.size(), 130u);
    for (const ObjectInstance& i : map.instances) {
        EXPECT_EQ(i.fogStart, 0.0f);
        EXPECT_EQ(i.fogEnd, 0.0f);
        EXPECT_EQ(i.cullDistance, -1.0f);
        EXPECT_EQ(i.keepOwnHeight, 0);
        EXPECT_EQ(i.animationSpeed, 1.0f);
        EXPECT_EQ(i.reserved1, 0);
        EXPECT_EQ(i.reserved2, 0);
    }
}

TEST_F(MapMedia, StandingModelsAreUprightWithTheirBaseOnTheGround) {
    for (const ObjectInstance& i : Standing()) {
        const D3DXMATRIX& m = i.orientation;
        const char* name = scene::KindOf(KindOfSlot(i.modelSlot)).name;
        // The second row is the model's up axis and must be exactly (0, 1, 0). The near checks
        // after it hold the x and z axes to a turn about y without scale: a unit first row, equal
        // _11 and _33, opposite _13 and _31.
        EXPECT_EQ(m._21, 0.0f) << name;
        EXPECT_EQ(m._22, 1.0f) << name;
        EXPECT_EQ(m._23, 0.0f) << name;
        EXPECT_NEAR(m._11 * m._11 + m._13 * m._13, 1.0f, 1e-5f) << name;
        EXPECT_NEAR(m._11, m._33, 1e-6f) << name;
        EXPECT_NEAR(m._13, -m._31, 1e-6f) << name;
        // position.y is the middle of the model's height, so half the size leads down to its base.
        // With y = 25 and size 40 the base is at 5, which passes for ground from 4.99 to 6.01: a
        // base may sink about one unit into a slope but hardly float.
        const float base = i.position.y - i.size / 2;
        const float ground = Ground(i.position.x, i.position.z);
        EXPECT_LE(base, ground + 0.01f) << name << " floats at " << i.position.x << ", " << i.position.z;
        EXPECT_GE(base, ground - 1.01f) << name << " sinks at " << i.position.x << ", " << i.position.z;
    }
}

TEST_F(MapMedia, NothingStandsInTheRiverOnTheBridgesDeckOrInTheHouse) {
    for (const ObjectInstance& i : Standing()) {
        const scene::Kind kind = KindOfSlot(i.modelSlot);
        const char* name = scene::KindOf(kind).name;
        const float x = i.position.x, z = i.position.z;
        // Standing() selects by track, not by kind, so a flying kind that was given no track would
        // turn up here and fail.
        EXPECT_FALSE(scene::KindOf(kind).flies) << name;
        EXPECT_FALSE(Layout().InRiver(x, z)) << name << " at " << x << ", " << z;
        EXPECT_FALSE(Layout().OnBridge(x, z, 0)) << name << " at " << x << ", " << z;
        // The house is exempt because its own position lies in its footprint.
        if (kind != scene::Kind::House) {
            EXPECT_FALSE(Layout().InHouse(x, z, 0)) << name << " at " << x << ", " << z;
        }
    }
}

// Trees of one kind differ in turn and in size, around the kind's own height.
TEST_F(MapMedia, TreesAreTurnedAndSizedWithVariety) {
    std::map<std::int32_t, std::set<float>> turns, sizes;
    for (const ObjectInstance& i : Standing()) {
        const scene::ModelKind& kind = scene::KindOf(KindOfSlot(i.modelSlot));
        // The size range holds for each standing model, not just trees: a kind of nominal size 50
        // may measure from 40 to 60.
        EXPECT_GE(i.size, 0.8f * kind.size) << kind.name;
        EXPECT_LE(i.size, 1.2f * kind.size) << kind.name;
        // The turn about y is recovered from the first row of the matrix. Sets keep distinct
        // values only, so their sizes count how many different turns and heights a kind shows.
        turns[i.modelSlot].insert(std::atan2(i.orientation._13, i.orientation._11));
        sizes[i.modelSlot].insert(i.size);
    }
    // A tree kind with no instances gets an empty set from operator[] and fails the count of
    // three.
    for (scene::Kind tree : {scene::Kind::FirTall, scene::Kind::Fir, scene::Kind::Spruce}) {
        const auto slot = static_cast<std::int32_t>(tree);
        EXPECT_GE(turns[slot].size(), 3u) << scene::KindOf(tree).name;
        EXPECT_GE(sizes[slot].size(), 3u) << scene::KindOf(tree).name;
    }
}

// Birds, moths and dragonflies ride closed loops that the show does not fly; one bird is
// followed, drawn on its loop itself, with a target to watch it from at every key point.
TEST_F(MapMedia, CreaturesRideTheClosedLoopsAndOneBirdIsFollowedFromItsTargets) {
    int riders = 0, followed = 0;
    for (const ObjectInstance& i : map.instances) {
        const scene::Kind kind = KindOfSlot(i.modelSlot);
        // Works both ways: a flying kind must have a track, and a kind that does not fly must have
        // none.
        EXPECT_EQ(Rides(i), scene::KindOf(kind).flies) << scene::KindOf(kind).name;
        if (!Rides(i)) continue;
        ++riders;
        // These two are fatal because the index is used on the track array right after.
        ASSERT_GE(i.trackIndex, 0);
        ASSERT_LT(i.trackIndex, tracks->trackCount);
        const CamTrack& loop = tracks->tracks[i.trackIndex];
        EXPECT_TRUE(loop.closed) << i.trackIndex;
        EXPECT_TRUE(loop.notInShow) << i.trackIndex;
        EXPECT_GE(i.trackStartPoint, 0);
        EXPECT_LT(i.trackStartPoint, loop.segmentCount);
        // The start point counts segments, and a segment's key point is every third entry, so
        // start point 2 reads points[6]. The offset is subtracted from that key to give the
        // instance's position.
        const D3DXVECTOR3 start = loop.points[3 * i.trackStartPoint].position - i.trackOffset;
        EXPECT_NEAR(i.position.x, start.x, 1e-3f);
        EXPECT_NEAR(i.position.y, start.y, 1e-3f);
        EXPECT_NEAR(i.position.z, start.z, 1e-3f);
        if (i.cameraFollows == 0) continue;
        ++followed;
        EXPECT_EQ(kind, scene::Kind::Bird);
        EXPECT_EQ(i.trackOffset.x, 0.0f);
        EXPECT_EQ(i.trackOffset.y, 0.0f);
        EXPECT_EQ(i.trackOffset.z, 0.0f);
        // Steps over the key points 0, 3, 6 and so on, reported as keys 0, 1, 2; the points
        // between them are not checked for a target.
        for (int k = 0; k < loop.pointCount; k += 3) EXPECT_TRUE(loop.points[k].hasTarget) << "key " << k / 3;
    }
    EXPECT_GE(riders, 12);
    EXPECT_LE(riders, 16);
    EXPECT_GE(followed, 1);
}

// The scene archive's models, for a map loaded with them.
class MapMediaModels : public MapMedia {
protected:
    void SetUp() override {
        MapMedia::SetUp();
        archive = ReadFile(std::string(FM_BINARY_DIR) + "/gen/MediaData453.rar");
        ASSERT_FALSE(archive.empty());
        MemoryFile file{archive.data(), static_cast<std::uint32_t>(archive.size()), 0};
        // Handed over before Load, so the tracks are already there when the map's instances are
        // read.
        objects->tracks = tracks;
        ASSERT_EQ(objects->Load((kMedia + "Data/Map.emp").c_str(), nullptr, 0, &file), S_OK);
    }

    // Declared before objects and therefore destroyed after it, so the archive's bytes outlive the
    // object map loaded from them.
    std::vector<std::uint8_t> archive;
    std::unique_ptr<ObjectMap> objects = std::make_unique<ObjectMap>();
};

TEST_F(MapMediaModels, TheMapLoadsEveryModelOfTheSceneArchive) {
    ASSERT_EQ(objects->modelCount, scene::kKindCount);
    EXPECT_EQ(objects->instanceCount, static_cast<std::int32_t>(map.instances.size()));
    for (int k = 0; k < objects->modelCount; ++k) {
        const scene::ModelKind& kind = scene::KindOf(KindOfSlot(k));
        EXPECT_GT(objects->slots[k].model.MeshCount(), 0) << kind.name;
        // Compares two truths: a model has a positive animation length exactly when its kind names
        // an animation file other than "none".
        EXPECT_EQ(objects->slots[k].model.animationLength > 0, std::string(kind.animation) != "none")
            << kind.name;
    }
    for (int i = 0; i < objects->instanceCount; ++i)
        EXPECT_EQ(objects->instances[i].trackIndex, map.instances[i].trackIndex) << "every ride fits its loop";
}

// A frame poses each animated model once, however many instances it has: its clock moves by
// the frame's time in milliseconds.
TEST_F(MapMediaModels, AFrameAdvancesEveryAnimatedModelOnce) {
    std::vector<float> before;
    // The clocks are noted before the frame, so the check does not assume that they start at zero.
    for (int k = 0; k < objects->modelCount; ++k) before.push_back(objects->slots[k].model.animationTime);
    objects->StartRides();
    objects->rideTracks = true;
    objects->Update(0.25f);
    for (int k = 0; k < objects->modelCount; ++k) {
        const Model& model = objects->slots[k].model;
        const float expected = model.animationLength > 0 ? std::fmod(before[k] + 25.0f, model.animationLength)
                                                         : before[k];
        EXPECT_FLOAT_EQ(model.animationTime, expected) << scene::KindOf(KindOfSlot(k)).name;
    }
}

} // namespace
