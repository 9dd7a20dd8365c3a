// The object map on the recording device: its file read and written back byte for byte,
// refused whole when it is cut short or lies, the rides along the creature loops, and the
// drawing of the instances (placement, culling, own fog, the followed creature).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "platform/win32/Files.h"
#include "tests/show/MapFixtures.h"
#include "tests/show/RecordingPool.h"
#include "tests/show/TrackFixtures.h"

namespace {

// Builds map files in memory, loads them into an object map and judges the outcome by the map's
// tables and by the device calls that one Render leaves in the recording. map->Load goes through
// the fixture's helper and takes bytes; (*map)->Load reaches the map itself and takes a path.
// DrawnWorlds and StatesSet turn the recording into comparable values, and both clear it first
// because it is shared. Ride tests call StartRides and switch rideTracks on, then let Update move
// the riders and read their places from a fresh Render.
constexpr DWORD kWorld = 256; // D3DTS_WORLD
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A map with a model in the archive and one that is not, and instances whose every field
// holds a value of its own, the first riding the set's loop.
std::vector<MapModel> TwoModels() {
    return {ModelEntry("Tri.EMD", "none", 150), ModelEntry("Gone.EMD", "Gone.ESA", 50)};
}

std::vector<ObjectInstance> ThreeInstances() {
    std::vector<ObjectInstance> list;
    for (int n = 0; n < 3; ++n) {
        const float f = static_cast<float>(n + 1);
        // Slots run 0, 1, 0, so they stay within the two models; an instance of another slot would
        // be dropped at loading and the bytes would not come back the same.
        ObjectInstance i = StandingAt(n % 2, {10 * f, 20 * f, -30 * f}, 5 * f);
        D3DXMatrixRotationY(&i.orientation, 0.3f * f);
        i.fogStart = f;
        i.fogEnd = 40 * f;
        i.cullDistance = 300 * f;
        i.animationTime = 7 * f;
        // The reserved fields get values too (0, 11, 22 here and 0, -5, -10 below), since saving
        // must return them as they were read.
        i.reserved1 = 11 * n;
        i.keepOwnHeight = n == 2 ? 1 : 0;
        i.animationSpeed = 0.5f * f;
        i.trackOffset = D3DXVECTOR3(f, -f, 2 * f);
        // The ride has to be one that the track set holds. Loading turns an unknown ride into -1,
        // and the file written back would then differ.
        i.trackIndex = n == 0 ? 0 : -1;
        i.trackStartPoint = n == 0 ? 2 : 0;
        i.cameraFollows = n == 1 ? 1 : 0;
        i.reserved2 = -5 * n;
        list.push_back(i);
    }
    return list;
}

class ObjectMapTest : public RecordingPoolTest {
protected:
    void SetUp() override {
        RecordingPoolTest::SetUp();
        // Riders below use track 0, the circle of radius 100 at height 50. Its key points 0 to 3
        // start at (100, 50, 0), and key point 2 is at (-100, 50, 0).
        tracks = MakeSet({CircleLoop(100, 50, 1), StraightTrack({{{0, 0, 0}}, {{30, 0, 0}}})});
        map = std::make_unique<MapUnderTest>(tracks.get());
    }

    // Every draw of one Render, as the world transform in force at that draw.
    std::vector<D3DXMATRIX> DrawnWorlds() {
        // Earlier loads and draws are in the recording as well, so it is emptied before the one
        // Render to be examined.
        d3d->ClearCalls();
        (*map)->Render(device);
        std::vector<D3DXMATRIX> worlds;
        // The matrix has no value until the first SetTransform, so Render must set a world
        // transform before it draws. From then on a draw is paired with the latest one, as on a
        // real device.
        D3DXMATRIX world;
        for (const RecordedCall& call : d3d->Calls()) {
            if (call.method == "SetTransform" && call.args[0] == kWorld) world = call.DataAs<D3DXMATRIX>();
            if (call.method == "DrawIndexedPrimitive") worlds.push_back(world);
        }
        return worlds;
    }

    // The render states of one Render, in order, as "state=value".
    std::vector<std::string> StatesSet(std::initializer_list<DWORD> states) {
        // Values come out as 32-bit patterns, so a float state such as a fog distance is compared
        // with its FloatBits. The order is that of the calls, which lets a test see a state being
        // set and then put back.
        d3d->ClearCalls();
        (*map)->Render(device);
        std::vector<std::string> out;
        for (const RecordedCall& call : d3d->Calls())
            for (DWORD state : states)
                if (call.method == "SetRenderState" && call.args[0] == state)
                    out.push_back(std::to_string(state) + "=" + std::to_string(static_cast<std::uint32_t>(call.args[1])));
        return out;
    }

    std::unique_ptr<CamTracks> tracks;
    std::unique_ptr<MapUnderTest> map;
};

// Where a world matrix puts the triangle's bounds centre, and where it turns the model's +x.
D3DXVECTOR3 CentreOf(const D3DXMATRIX& world) {
    // Instances are placed by the centre of the model's bounds and not by its origin, so for a
    // standing instance the result is its position.
    const D3DXVECTOR3 centre(0.5f, 0.5f, 0.0f);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &centre, &world);
    return out;
}

D3DXVECTOR3 NoseOf(const D3DXMATRIX& world) {
    const D3DXVECTOR3 x(1, 0, 0);
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &x, &world);
    // The world matrix also carries the instance's size as a scale, which has to be taken out
    // before directions are compared.
    NormalizeDirection(&out);
    return out;
}

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

std::vector<std::uint8_t> FileBytes(const char* path) {
    std::vector<std::uint8_t> bytes;
    // A failed read is recorded but does not end the calling test.
    EXPECT_TRUE(ReadWholeFile(path, &bytes)) << path;
    return bytes;
}

TEST_F(ObjectMapTest, SaveWritesBackTheBytesItLoadedAndTheDiskFileLoadsTheSame) {
    const std::vector<std::uint8_t> bytes = MapBytes(TwoModels(), ThreeInstances());
    ASSERT_EQ(map->Load(bytes), S_OK);
    // Two files, so that the second save cannot pass by leaving the first one's bytes in place.
    TemporaryFile first("map-first"), second("map-second");
    ASSERT_EQ((*map)->Save(first.c_str()), S_OK);
    EXPECT_EQ(FileBytes(first.c_str()), bytes);

    MapUnderTest fromDisk(tracks.get());
    // No second file or archive is handed over here, and the tables and names still come from the
    // map file alone.
    ASSERT_EQ(fromDisk->Load(first.c_str(), nullptr, 0, nullptr), S_OK);
    ASSERT_EQ(fromDisk->Save(second.c_str()), S_OK);
    EXPECT_EQ(FileBytes(second.c_str()), bytes);
    EXPECT_EQ(fromDisk->instanceCount, 3);
    // This model is not in the archive, but its names stay in the slot; saving would otherwise
    // lose them.
    EXPECT_STREQ(fromDisk->slots[1].animationFile, "Gone.ESA");
    EXPECT_STREQ(fromDisk->slots[1].meshFolder, "Models\\");
}

// The editor's own copy of the map lies in "Data/Map.emd" of the working folder.
TEST_F(ObjectMapTest, LoadFromDiskReadsTheMapOfTheWorkingFolder) {
    const std::vector<std::uint8_t> bytes = MapBytes(TwoModels(), ThreeInstances());
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fernmoor-map-folder-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "Data");
    ASSERT_TRUE(WriteWholeFile((folder / "Data" / "Map.emd").c_str(), bytes.data(), bytes.size()));
    const std::filesystem::path working = std::filesystem::current_path();
    // The working folder belongs to the whole process. It is put back before the folder is removed
    // and before the result is asserted, so a failed load does not leave later tests in a deleted
    // folder.
    std::filesystem::current_path(folder);
    const HRESULT loaded = (*map)->LoadFromDisk();
    std::filesystem::current_path(working);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(loaded, S_OK);
    EXPECT_EQ((*map)->modelCount, 2);
    EXPECT_EQ((*map)->instanceCount, 3);
    // The third instance has f = 3, so z is -30 * 3.
    EXPECT_EQ((*map)->instances[2].position.z, -90.0f);
}

TEST_F(ObjectMapTest, ResetAndClearEmptyTheTables) {
    ASSERT_EQ(map->Load(MapBytes(TwoModels(), ThreeInstances())), S_OK);
    (*map)->editorMode = true;
    (*map)->rideTracks = true;
    (*map)->currentModel = 1;
    (*map)->selected = 2;
    (*map)->Clear();
    EXPECT_EQ((*map)->modelCount, 0);
    EXPECT_EQ((*map)->instanceCount, 0);
    // The loaded slot had a model, so emptying the tables has to reach the slots' contents and not
    // just the two counts.
    EXPECT_EQ((*map)->slots[0].model.MaterialCount(), 0) << "each slot's model is cleared";
    EXPECT_TRUE((*map)->editorMode) << "Clear leaves the editor's state";
    (*map)->Reset();
    // Reset goes further than Clear and puts the editor's switches, current model and selection
    // back to their starting values.
    EXPECT_FALSE((*map)->editorMode);
    EXPECT_FALSE((*map)->rideTracks);
    EXPECT_EQ((*map)->currentModel, 0);
    EXPECT_EQ((*map)->selected, -1);
}

TEST_F(ObjectMapTest, TheModelsOfTheArchiveLoadAndMissingOnesStayEmpty) {
    ASSERT_EQ(map->Load(MapBytes(TwoModels(), ThreeInstances())), S_OK);
    EXPECT_EQ((*map)->modelCount, 2);
    EXPECT_EQ((*map)->slots[0].model.MeshCount(), 1);
    // A model missing from the archive does not make the load fail; its slot exists with its
    // settings and has no mesh.
    EXPECT_EQ((*map)->slots[1].model.MeshCount(), 0);
    EXPECT_EQ((*map)->slots[0].alphaReference, 150);
    EXPECT_EQ((*map)->slots[1].alphaReference, 50);
}

// Loading again empties every slot first: no mesh is held twice, and slots the new map does
// not name are empty.
TEST_F(ObjectMapTest, LoadingAgainReplacesTheModelsInsteadOfAddingToThem) {
    ASSERT_EQ(map->Load(MapBytes({ModelEntry("Tri.EMD", "none", 150), ModelEntry("Tri.EMD", "none", 100)}, {})),
              S_OK);
    // The second map is shorter on purpose: slot 0 must hold one mesh and not two, and slot 1 must
    // lose the model and name of the first load.
    ASSERT_EQ(map->Load(MapBytes({ModelEntry("Tri.EMD", "none", 150)}, {})), S_OK);
    EXPECT_EQ((*map)->modelCount, 1);
    EXPECT_EQ((*map)->slots[0].model.MeshCount(), 1);
    EXPECT_EQ((*map)->slots[1].model.MeshCount(), 0);
    EXPECT_STREQ((*map)->slots[1].meshFile, "");
}

TEST_F(ObjectMapTest, SavingWhereNoFileCanBeMadeFails) {
    ASSERT_EQ(map->Load(MapBytes(TwoModels(), ThreeInstances())), S_OK);
    const std::string nowhere = "/nonexistent-folder/map.emp";
    EXPECT_EQ((*map)->Save(nowhere.c_str()), E_FAIL);
    EXPECT_EQ((*map)->SaveText(nowhere.c_str()), E_FAIL);
    EXPECT_EQ((*map)->Load(nowhere.c_str(), nullptr, 0, nullptr), E_FAIL);
    // A path that cannot be opened is noticed before the tables are touched, so the loaded map
    // survives the failed load.
    EXPECT_EQ((*map)->instanceCount, 3);
}

TEST_F(ObjectMapTest, TheTextFormHoldsOneItemALineAndAnEmptyLineAfterEachInstance) {
    ObjectInstance one = StandingAt(0, {1.5f, 2, -3}, 12);
    // Track 1 exists in the set, so loading keeps the ride and the text can show it.
    one.trackIndex = 1;
    one.trackStartPoint = 0;
    one.trackOffset = D3DXVECTOR3(4, 5, 6);
    ASSERT_EQ(map->Load(MapBytes({ModelEntry("Tri.EMD", "none", 150)}, {one})), S_OK);
    TemporaryFile text("map-text");
    ASSERT_EQ((*map)->SaveText(text.c_str()), S_OK);
    std::ifstream in(text.path);
    std::stringstream read;
    read << in.rdbuf();
    // The first 1 is the model count, followed by the model's two names and its alpha reference of
    // 150; the next 1 is the instance count. The instance begins with its position, its size of 12
    // and the four rows of its orientation. Further down, "4 5 6" is the track offset and "1 0"
    // the track with its start point. Numbers carry no trailing zeros: 2, not 2.0.
    EXPECT_EQ(read.str(), "1\nTri.EMD\nnone\n150\n1\n"
                          "1.5 2 -3\n12\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n-1 0\n-1\n0\n0\n0\n1\n"
                          "4 5 6\n1 0\n0\n0\n0\n\n");
}

// Whatever the cut, a map that ends early is refused and the one loaded before stays.
TEST_F(ObjectMapTest, AMapCutShortAnywhereIsRefusedWithTheLoadedMapKept) {
    // The alpha reference of 100 and the position (7, 8, 9) occur nowhere in the map that is cut,
    // so whatever leaks over from a refused load shows.
    ASSERT_EQ(map->Load(MapBytes({ModelEntry("Tri.EMD", "none", 100)}, {StandingAt(0, {7, 8, 9})})), S_OK);
    const std::vector<std::uint8_t> bytes = MapBytes(TwoModels(), ThreeInstances());
    // The cuts run from no bytes at all to one byte short of the whole.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        // Asserted rather than expected, so that one wrong cut does not report a failure for the
        // many that follow.
        ASSERT_EQ(map->LoadPrefix(bytes, cut), E_FAIL) << cut;
        ASSERT_EQ((*map)->modelCount, 1) << cut;
        ASSERT_EQ((*map)->instanceCount, 1) << cut;
    }
    EXPECT_EQ((*map)->slots[0].alphaReference, 100);
    EXPECT_EQ((*map)->instances[0].position.x, 7.0f);
    // The slot still holds its mesh, so the models must not be emptied until the new map has been
    // read to its end.
    EXPECT_EQ((*map)->slots[0].model.MeshCount(), 1);
}

TEST_F(ObjectMapTest, AMapThatLiesAboutItsCountsNamesOrNumbersIsRefusedWhole) {
    const std::vector<std::uint8_t> good = MapBytes(TwoModels(), ThreeInstances());
    // The instance records have a fixed size and end the file, so counting back from the end finds
    // them whatever the lengths of the names before them. The instance count is the four bytes in
    // front.
    const std::size_t instances = good.size() - 3 * MapFile::kInstanceBytes;
    const std::size_t count = instances - 4;
    // One model whose mesh name runs to 100 characters before its NUL.
    std::vector<std::uint8_t> longName = MapBytes({ModelEntry("n", "none", 1)}, {});
    // The name begins after the four bytes of the model count. 99 characters put before the "n"
    // make 100, with the NUL still in place, so the length alone is wrong.
    longName.insert(longName.begin() + 4, 99, 'n');
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Changes one number in a copy of the good map, so a refusal can come from that number alone.
    auto with = [&good](std::size_t at, std::int32_t value) {
        std::vector<std::uint8_t> b = good;
        PutI32(b, at, value);
        return b;
    };
    auto withFloat = [&good](std::size_t at, float value) {
        std::vector<std::uint8_t> b = good;
        std::memcpy(b.data() + at, &value, sizeof value);
        return b;
    };
    // Float positions count from the start of an instance's record: 4 is inside the position, 12
    // is the size and 112 is inside the track offset. The orientation case spoils the third
    // record, which shows that checking does not stop at the first.
    const Case cases[] = {
        {"51 models", with(0, 51)},
        {"a negative model count", with(0, -1)},
        {"201 instances", with(count, 201)},
        {"a negative instance count", with(count, -1)},
        {"one instance more than the bytes hold", with(count, 4)},
        {"a name of 100 characters", longName},
        {"a position that is not a number", withFloat(instances + 4, kNaN)},
        {"an infinite size", withFloat(instances + 12, std::numeric_limits<float>::infinity())},
        {"an orientation that is not a number", withFloat(instances + 2 * MapFile::kInstanceBytes + 40, kNaN)},
        {"a track offset that is not a number", withFloat(instances + 112, kNaN)},
    };
    ASSERT_EQ(map->Load(MapBytes({ModelEntry("Tri.EMD", "none", 100)}, {StandingAt(0, {7, 8, 9})})), S_OK);
    for (const Case& c : cases) {
        EXPECT_EQ(map->Load(c.bytes), E_FAIL) << c.what;
        // A bad value in the last record must undo nothing that was loaded before, so the checks
        // have to come ahead of the replacement.
        EXPECT_EQ((*map)->modelCount, 1) << c.what;
        EXPECT_EQ((*map)->instanceCount, 1) << c.what;
        EXPECT_EQ((*map)->instances[0].position.y, 8.0f) << c.what;
    }
}

// An instance of a slot the file does not hold is left out; a ride on a track the set does
// not have, or from a key point past its last segment, is left off.
TEST_F(ObjectMapTest, InstancesAndRidesThatReferToNothingAreLeftOut) {
    // Slots 2 and -1 do not exist, so those two instances go. Track 7 does not exist, and start 4
    // is past the circle's last segment, which begins at 3; those two instances stay without a
    // ride. The last two rides are valid.
    std::vector<ObjectInstance> list = {StandingAt(0, {1, 0, 0}), StandingAt(2, {2, 0, 0}), StandingAt(-1, {3, 0, 0}),
                                        RidingOn(0, 7, 0), RidingOn(0, 0, 4), RidingOn(0, 0, 3), RidingOn(1, 1, 0)};
    ASSERT_EQ(map->Load(MapBytes(TwoModels(), list)), S_OK);
    ASSERT_EQ((*map)->instanceCount, 5);
    EXPECT_EQ((*map)->instances[0].position.x, 1.0f);
    // In the order after the drop: the standing instance, the two whose rides were left off, then
    // the rides on tracks 0 and 1.
    const std::int32_t tracksAfter[] = {-1, -1, -1, 0, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ((*map)->instances[i].trackIndex, tracksAfter[i]) << i;
}

TEST_F(ObjectMapTest, AnEmptyMapDrawsNothing) {
    // Starting the rides, updating and rendering all have to cope with empty tables.
    ASSERT_EQ(map->Load(MapBytes({}, {})), S_OK);
    (*map)->StartRides();
    (*map)->rideTracks = true;
    (*map)->Update(1.0f);
    EXPECT_TRUE(DrawnWorlds().empty());
}

TEST_F(ObjectMapTest, AStandingInstanceIsDrawnAtItsPositionInItsOrientationAndSize) {
    ObjectInstance tree = StandingAt(0, {100, 20, -40}, 30);
    D3DXMatrixRotationY(&tree.orientation, 0.5f);
    // The loop starts at (100, 50, 0), far from this position, so the drawing shows whether the
    // ride or the home position was used.
    ObjectInstance idle = RidingOn(0, 0, 0);
    idle.position = D3DXVECTOR3(-5, 6, 7);
    ASSERT_EQ(map->Load(MapBytes(TwoModels(), {tree, idle, StandingAt(1, {0, 0, 0})})), S_OK);
    const std::vector<D3DXMATRIX> worlds = DrawnWorlds();
    ASSERT_EQ(worlds.size(), 2u) << "the instance of the empty slot draws nothing";
    ExpectNear(CentreOf(worlds[0]), tree.position, 1e-3f);
    // A turn by 0.5 about y takes +x to (cos 0.5, 0, -sin 0.5) with row vectors.
    ExpectNear(NoseOf(worlds[0]), D3DXVECTOR3(std::cos(0.5f), 0, -std::sin(0.5f)), 1e-5f);
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXVECTOR3 scaledUp;
    D3DXVec3TransformNormal(&scaledUp, &up, &worlds[0]);
    EXPECT_NEAR(scaledUp.y, 30.0f, 1e-3f) << "the triangle is one unit high";
    // A rider stands at home while riding is off.
    ExpectNear(CentreOf(worlds[1]), idle.position, 1e-3f);
    // Three quarters of the diagonal of the bounds at size 30: 0.75 * 42.43 is about 31.8.
    EXPECT_NEAR((*map)->instances[0].boundingRadius, 0.75f * std::sqrt(30.0f * 30 * 2), 1e-2f);
}

// View depth along the camera's axis: drawn within the cull distance either way, never
// culled at -1.
TEST_F(ObjectMapTest, AnInstanceBeyondItsCullDistanceInViewDepthIsNotDrawn) {
    struct Case {
        float cull, z;
        bool drawn;
    };
    // The x of 40 tells depth from distance: at z = 299 the instance is about 301.7 away, beyond
    // its limit of 300, and is still drawn. At -299 it is drawn too, because the limit applies to
    // the size of the depth and not to its sign.
    const Case cases[] = {{-1, 5000, true}, {300, 299, true}, {300, 301, false}, {300, -301, false},
                          {300, -299, true}};
    for (const Case& c : cases) {
        ObjectInstance i = StandingAt(0, {40, 0, c.z});
        i.cullDistance = c.cull;
        ASSERT_EQ(map->Load(MapBytes(TwoModels(), {i})), S_OK);
        EXPECT_EQ(DrawnWorlds().size(), c.drawn ? 1u : 0u) << c.cull << " at " << c.z;
    }
}

TEST_F(ObjectMapTest, AnInstancesOwnFogFollowsItsViewDepthAndTheScenesFogIsPutBack) {
    struct Case {
        float start, end, depth;
        std::vector<std::string> states;
    };
    auto bits = [](float f) { return std::to_string(FloatBits(f)); };
    // States 36, 37 and 34 are the fog's start, end and colour. The scene's own fog runs from 20
    // to 150.
    const std::string sceneFog[] = {"36=" + bits(20), "37=" + bits(150), "34=" + std::to_string(0xFF0F88C8u)};
    // A start of -1 means no fog of its own, and no fog state is touched. With 0 and 0 the range
    // follows the depth and ends at the instance, here at 75. Other values are used as given, with
    // a colour that still changes. At depth 150, where the scene's fog ends, no fog of its own is
    // set.
    const Case cases[] = {
        {-1, 0, 75, {}},
        {0, 0, 75, {"36=" + bits(-27.5f), "37=" + bits(75), "34=" + std::to_string(0xFF0C699Bu)}},
        {5, 100, 75, {"36=" + bits(5), "37=" + bits(100), "34=" + std::to_string(0xFF094A6Fu)}},
        {0, 0, 150, {}},
    };
    for (const Case& c : cases) {
        ObjectInstance i = StandingAt(0, {0, 0, c.depth});
        i.fogStart = c.start;
        i.fogEnd = c.end;
        ASSERT_EQ(map->Load(MapBytes(TwoModels(), {i})), S_OK);
        std::vector<std::string> expected = c.states;
        // An instance with its own fog setting is followed by the scene's three values, even when
        // it set none itself; otherwise the next thing drawn would inherit its fog.
        if (c.start != -1) expected.insert(expected.end(), std::begin(sceneFog), std::end(sceneFog));
        EXPECT_EQ(StatesSet({36, 37, 34}), expected) << c.start << " " << c.end << " at " << c.depth;
    }
}

// Both riders fly round the loop, each from its own key point, drawn at the curve less their
// offset with the nose along the way they go.
TEST_F(ObjectMapTest, RidersFlyTheirLoopFacingTheirWayOfTravel) {
    const D3DXVECTOR3 offset(5, -3, 2);
    ASSERT_EQ(map->Load(MapBytes(TwoModels(), {RidingOn(0, 0, 0), RidingOn(0, 0, 2, offset)})), S_OK);
    (*map)->StartRides();
    (*map)->rideTracks = true;
    std::vector<D3DXMATRIX> before = DrawnWorlds();
    ASSERT_EQ(before.size(), 2u);
    // Both riders begin at their own key points: 0 at (100, 50, 0), and 2 at (-100, 50, 0) less
    // the offset.
    ExpectNear(CentreOf(before[0]), D3DXVECTOR3(100, 50, 0), 1e-3f);
    ExpectNear(CentreOf(before[1]), D3DXVECTOR3(-100, 50, 0) - offset, 1e-3f);
    const D3DXVECTOR3 offsets[] = {{0, 0, 0}, offset};
    float flown = 0.0f;
    // A lap is about 628 units long, so 700 steps of one unit take both riders past the point
    // where the ride wraps.
    for (int frame = 0; frame < 700; ++frame) {
        (*map)->Update(1.0f);
        const std::vector<D3DXMATRIX> after = DrawnWorlds();
        ASSERT_EQ(after.size(), 2u);
        for (int r = 0; r < 2; ++r) {
            // Adding the offset back puts both riders on the same circle, so one check serves for
            // both.
            const D3DXVECTOR3 onCurve = CentreOf(after[r]) + offsets[r];
            EXPECT_NEAR(std::hypot(onCurve.x, onCurve.z), 100.0f, 0.5f) << frame;
            EXPECT_NEAR(onCurve.y, 50.0f, 1e-3f) << frame;
            D3DXVECTOR3 way = CentreOf(after[r]) - CentreOf(before[r]);
            // Two equal positions give no direction to compare the nose with, so the test stops
            // here.
            ASSERT_TRUE(NormalizeDirection(&way)) << "rider " << r << " stands still at frame " << frame;
            const D3DXVECTOR3 nose = NoseOf(after[r]);
            // A dot product above 0.99 allows about 8 degrees between the nose and the step just
            // taken.
            EXPECT_GT(Vec3Dot(&way, &nose), 0.99f) << "rider " << r << " at frame " << frame;
        }
        const D3DXVECTOR3 step = CentreOf(after[0]) - CentreOf(before[0]);
        flown += Vec3Length(&step);
        before = after;
    }
    // The steps add up to about 700 if the speed holds, also across the wrap.
    EXPECT_GT(flown, 2 * 3.14159f * 100) << "more than a lap at one unit a tenth";
}

// A pause at a key point holds only the rider that reached it.
TEST_F(ObjectMapTest, EachRiderWaitsOutItsOwnPause) {
    // Entry 3 of the point array is key point 1, where the first rider starts. The second starts
    // at key point 2 and does not meet this pause while the test runs.
    tracks->tracks[0].points[3].pause = 5.0f;
    ASSERT_EQ(map->Load(MapBytes(TwoModels(), {RidingOn(0, 0, 1), RidingOn(0, 0, 2)})), S_OK);
    (*map)->StartRides();
    (*map)->rideTracks = true;
    const std::vector<D3DXMATRIX> start = DrawnWorlds();
    for (int frame = 0; frame < 4; ++frame) (*map)->Update(1.0f);
    const std::vector<D3DXMATRIX> paused = DrawnWorlds();
    ExpectNear(CentreOf(paused[0]), CentreOf(start[0]), 1e-4f);
    const D3DXVECTOR3 moved = CentreOf(paused[1]) - CentreOf(start[1]);
    // Both ride the same track, so the pause has to be counted per rider: after four steps this
    // one is four units on while the other has not moved.
    EXPECT_NEAR(Vec3Length(&moved), 4.0f, 0.05f);
    for (int frame = 0; frame < 3; ++frame) (*map)->Update(1.0f);
    const D3DXVECTOR3 away = CentreOf(DrawnWorlds()[0]) - CentreOf(start[0]);
    // Seven steps less the pause of 5 leave two units.
    EXPECT_NEAR(Vec3Length(&away), 2.0f, 0.05f) << "two tenths on after its pause";
}

TEST_F(ObjectMapTest, ARiderThatKeepsItsOwnHeightFollowsTheTrackInXAndZOnly) {
    ObjectInstance rider = RidingOn(0, 0, 0, D3DXVECTOR3(1, 2, 3));
    rider.position.y = 12.0f;
    rider.keepOwnHeight = 1;
    ASSERT_EQ(map->Load(MapBytes(TwoModels(), {rider})), S_OK);
    (*map)->StartRides();
    (*map)->rideTracks = true;
    // The curve's start (100, 50, 0) less the offset (1, 2, 3) is (99, 48, -3); the y of 48 gives
    // way to the rider's own 12.
    ExpectNear(CentreOf(DrawnWorlds()[0]), D3DXVECTOR3(99, 12, -3), 1e-3f);
}

// A creature the camera may follow shows only while the show follows it, until its ride
// comes round to its start; the editor shows it always.
TEST_F(ObjectMapTest, AFollowedCreatureShowsFromItsActivationUntilItsRideWraps) {
    ObjectInstance bird = RidingOn(0, 0, 0);
    bird.cameraFollows = 1;
    ASSERT_EQ(map->Load(MapBytes(TwoModels(), {bird})), S_OK);
    (*map)->StartRides();
    (*map)->rideTracks = true;
    // Riding alone does not show it: the creature is not active yet.
    EXPECT_TRUE(DrawnWorlds().empty());
    (*map)->editorMode = true;
    EXPECT_EQ(DrawnWorlds().size(), 1u);
    (*map)->editorMode = false;
    // StartRide sets this one ride to its start, so the frames counted below make a whole lap.
    // Activating the creature is a separate step.
    ASSERT_TRUE((*map)->StartRide(0));
    (*map)->instances[0].active = true;
    int frames = 0;
    // Update clears active when the ride wraps. The limit of 1000 ends the loop if that does not
    // happen.
    while ((*map)->instances[0].active && frames < 1000) {
        // Drawn before the update, so the check is made while the creature is still active,
        // including its first frame.
        EXPECT_EQ(DrawnWorlds().size(), 1u) << frames;
        (*map)->Update(1.0f);
        ++frames;
    }
    EXPECT_NEAR(frames, 2 * 3.14159f * 100, 3) << "one lap at one unit a tenth";
    EXPECT_TRUE(DrawnWorlds().empty());
}

TEST_F(ObjectMapTest, TheSelectedInstanceIsHighlightedInTheEditorOnly) {
    ASSERT_EQ(map->Load(MapBytes(TwoModels(), {StandingAt(0, {0, 0, 10})})), S_OK);
    (*map)->selected = 0;
    // State 139 is the ambient light. Outside the editor a selection sets no ambient at all.
    EXPECT_THAT(StatesSet({139}), ::testing::IsEmpty());
    (*map)->editorMode = true;
    // The highlight colour is set for the selected instance and the normal ambient follows, so
    // that later drawing is not tinted.
    EXPECT_THAT(StatesSet({139}), ::testing::ElementsAre("139=" + std::to_string(0xFFFF00FFu),
                                                         "139=" + std::to_string(0xFF191919u)));
    // The model belongs to the slot and is shared by its instances, so its axes must not stay
    // switched on after the selected one is drawn.
    EXPECT_FALSE((*map)->slots[0].model.showAxes);
}

} // namespace
