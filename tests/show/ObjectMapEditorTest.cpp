// The object map's editing operations: the selected instance resized, moved, turned, bound
// to a creature loop and moved along it; instances picked, added, duplicated and deleted;
// model slots stepped through and deleted; and the limits each operation keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "tests/show/MapFixtures.h"
#include "tests/show/RecordingPool.h"
#include "tests/show/TrackFixtures.h"

namespace {

// Drives an object map through its editing calls and compares the selected instance, the selection
// index, the current model and the counts with values worked out beforehand. The fixture builds a
// track set and a map for each test; UseMap then writes the map's tables directly, with no map
// file involved. Table-driven tests call it again where one case's edit would otherwise build on
// the last. Many edits act on the selected instance, so a test sets the selection first and reads
// the result back through Selected(). Rides refer to the track set held beside the map, which some
// tests change halfway through.
void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Two instances hold the same stored fields: they write the same map file.
bool SameStored(const ObjectInstance& a, const ObjectInstance& b) {
    // Comparing the written bytes covers the stored fields without naming them one by one. A field
    // that the map file does not hold can differ unnoticed.
    return MapBytes({}, {a}) == MapBytes({}, {b});
}

// The loops sit at the odd indices, so that looking for one means stepping over show shots. Two
// instances share slot 1, so that deleting one model takes more than one instance with it.
class ObjectMapEditorTest : public RecordingPoolTest {
protected:
    // Tracks 1 and 3 are creature loops (not in the show): a circle and a single segment.
    void SetUp() override {
        RecordingPoolTest::SetUp();
        CamTrack shot = StraightTrack({{{0, 0, 0}}, {{30, 0, 0}}});
        CamTrack circle = CircleLoop(100, 50, 1);
        circle.notInShow = 1;
        CamTrack segment = StraightTrack({{{0, 20, 0}}, {{0, 20, 30}}});
        segment.notInShow = 1;
        // The first loop is track 1, and the next one after it is track 3, not 2.
        tracks = MakeSet({shot, circle, shot, segment});
        map = std::make_unique<MapUnderTest>(tracks.get());
    }

    // Three slots (no meshes) and instances of slots 0, 1, 1, 2 along x; the second selected.
    void UseMap(std::int32_t selected = 1) {
        // Counts, mesh names, four whole instances and the selection are overwritten, so edits
        // made since an earlier call do not carry over. The slots' animation names and the track
        // set stay as they are.
        ObjectMap& m = **map;
        m.modelCount = 3;
        const char* names[] = {"A.EMD", "B.EMD", "C.EMD"};
        for (int j = 0; j < 3; ++j) std::strcpy(m.slots[j].meshFile, names[j]);
        const std::int32_t slotOf[] = {0, 1, 1, 2};
        m.instanceCount = 4;
        // Instance 2, for example, is of slot 1 at (20, 5, 0) with size 15. The differing x values
        // let the delete test tell the instances apart.
        for (int i = 0; i < 4; ++i) m.instances[i] = StandingAt(slotOf[i], {10.0f * i, 5, 0}, 15);
        m.selected = selected;
        // With a selection of -1 there is no entry of slotOf to read, so the current model falls
        // to 0.
        m.currentModel = selected >= 0 ? slotOf[selected] : 0;
    }
    // The index is looked up on each call, so after an add or a duplicate this is the new
    // instance. It must not be called while the selection is -1, which would index before the
    // table.
    ObjectInstance& Selected() { return (*map)->instances[(*map)->selected]; }

    // The map works through this raw pointer, and tests change the tracks behind it. Declared
    // before map, the set is destroyed after it.
    std::unique_ptr<CamTracks> tracks;
    std::unique_ptr<MapUnderTest> map;
};

TEST_F(ObjectMapEditorTest, SizeAndAnimationSpeedStayInTheirRanges) {
    struct Case {
        const char* what;
        std::function<void(ObjectMap&)> edit;
        float size, speed;
    };
    // Each case starts at size 15 and speed 1. 15 - 20 = -5 and 15 - 15 = 0 both end at the floor
    // of 0.05. Speed 1 + 20 = 21 stops at 15, and 1 - 5 = -4 at 0.05. The two small steps stay in
    // range and come through as 20 and 1.5.
    const Case cases[] = {
        {"size -20", [](ObjectMap& m) { m.ChangeSize(-20); }, 0.05f, 1},
        {"size -15", [](ObjectMap& m) { m.ChangeSize(-15); }, 0.05f, 1},
        {"size +5", [](ObjectMap& m) { m.ChangeSize(5); }, 20, 1},
        {"speed +20", [](ObjectMap& m) { m.ChangeAnimationSpeed(20); }, 15, 15},
        {"speed -5", [](ObjectMap& m) { m.ChangeAnimationSpeed(-5); }, 15, 0.05f},
        {"speed +0.5", [](ObjectMap& m) { m.ChangeAnimationSpeed(0.5f); }, 15, 1.5f},
    };
    for (const Case& c : cases) {
        UseMap();
        c.edit(**map);
        // Exact comparison works here: a clamped result is the limit itself, and the other sums
        // have exact float values.
        EXPECT_EQ(Selected().size, c.size) << c.what;
        EXPECT_EQ(Selected().animationSpeed, c.speed) << c.what;
    }
}

// Screen y runs down: a move by dy lowers the instance. A rider's offset follows, so it still
// passes through its own position at its start key point.
TEST_F(ObjectMapEditorTest, MovingAndPlacingKeepARidersOffsetThroughItsStart) {
    UseMap();
    (*map)->MoveSelected(1, 2, 3);
    // The start is (10, 5, 0), so y becomes 5 - 2 = 3. Without a track the offset stays zero.
    ExpectNear(Selected().position, {11, 3, 3});
    ExpectNear(Selected().trackOffset, {0, 0, 0});
    // Writing the track fields directly leaves the offset at its old zero; it is the next move
    // that computes it.
    Selected().trackIndex = 1;
    Selected().trackStartPoint = 1;
    (*map)->MoveSelected(0, 0, 1);
    // The instance is now at (11, 3, 4) and key point 1 of the circle at (0, 50, 100), so the
    // offset is (-11, 47, 96).
    ExpectNear(Selected().trackOffset, D3DXVECTOR3(0, 50, 100) - Selected().position);
    (*map)->PlaceInFront(0, 0, 0, 90, 90);
    // Angles of 90 and 90 point along +x, and the instance goes 7 units that way from the given
    // point. The offset is computed afresh from there: 0 - 7, 50 - 0, 100 - 0.
    ExpectNear(Selected().position, {7, 0, 0});
    ExpectNear(Selected().trackOffset, {-7, 50, 100});
    (*map)->FoldTrackOffset();
    // Folding adds the offset to the position and clears it: (7, 0, 0) + (-7, 50, 100). The
    // instance then stands on its start key point itself.
    ExpectNear(Selected().position, {0, 50, 100});
    ExpectNear(Selected().trackOffset, {0, 0, 0});
}

// Each turn comes after the orientation (row vectors): x, then y, then z.
TEST_F(ObjectMapEditorTest, RotateSelectedTurnsAboutXThenYThenZ) {
    struct Case {
        float ax, ay, az;
        D3DXVECTOR3 from, to;
    };
    // The last two cases settle the order. With 90 about x and y, (0, 1, 0) goes to (0, 0, 1) and
    // then to (1, 0, 0); turning about y first would leave it at (0, 0, 1). With 90 about x and z,
    // (0, 0, 1) goes to (0, -1, 0) and then to (1, 0, 0); z first would end at (0, -1, 0).
    const Case cases[] = {
        {90, 0, 0, {0, 1, 0}, {0, 0, 1}},
        {0, 90, 0, {1, 0, 0}, {0, 0, -1}},
        {0, 0, 90, {1, 0, 0}, {0, 1, 0}},
        {90, 90, 0, {0, 1, 0}, {1, 0, 0}},
        {90, 0, 90, {0, 0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        // Turns add up in the orientation, so each case needs an unturned instance.
        UseMap();
        (*map)->RotateSelected(c.ax, c.ay, c.az);
        D3DXVECTOR3 turned;
        D3DXVec3TransformNormal(&turned, &c.from, &Selected().orientation);
        ExpectNear(turned, c.to, 1e-5f);
    }
}

TEST_F(ObjectMapEditorTest, SelectNextAndPreviousWrapAndTakeTheSelectionsModel) {
    struct Case {
        std::int32_t from;
        bool next;
        std::int32_t to, model;
    };
    // The instances are of slots 0, 1, 1, 2, which gives the expected model. With nothing
    // selected, next starts at the first instance and previous at the last, where plain arithmetic
    // on -1 would give -2 for previous.
    const Case cases[] = {{3, true, 0, 0}, {0, false, 3, 2}, {-1, true, 0, 0}, {-1, false, 3, 2}, {0, true, 1, 1}};
    for (const Case& c : cases) {
        UseMap(c.from);
        if (c.next) (*map)->SelectNext();
        else (*map)->SelectPrevious();
        EXPECT_EQ((*map)->selected, c.to) << c.from;
        EXPECT_EQ((*map)->currentModel, c.model) << c.from;
    }
    (*map)->instanceCount = 0;
    (*map)->selected = -1;
    (*map)->SelectNext();
    // An empty table has nothing to wrap to, so the selection stays at none.
    EXPECT_EQ((*map)->selected, -1);
}

// Looking along +z from the origin with 10 in w: an instance at (0, 0, z) with radius 1
// covers 288..352 by 216..264 on the 640 x 480 screen, one behind the camera none.
TEST_F(ObjectMapEditorTest, PickAtSelectsTheLastInstanceWhoseSquareHoldsTheCursor) {
    // With w fixed at 10, depth does not shrink anything: screen x is 320 + 32x and screen y is
    // 240 - 24y.
    const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const D3DXMATRIX wTen(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 10);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &wTen);
    UseMap(-1);
    // The squares cover x from 288 to 352, 304 to 368 and, for the last, 384 to 448. The third
    // would cover 192 to 256, but it lies behind the camera.
    const D3DXVECTOR3 at[] = {{0, 0, 10}, {0.5f, 0, 20}, {-3, 0, -10}, {3, 0, 10}};
    for (int i = 0; i < 4; ++i) {
        (*map)->instances[i].position = at[i];
        (*map)->instances[i].boundingRadius = 1.0f;
    }
    struct Case {
        float x, y;
        std::int32_t selected, model;
    };
    // At x = 320 the first two squares overlap and the later instance wins, although it is the
    // farther one. 295 is inside the first alone. 220 would hit the instance behind the camera,
    // and y = 300 is below the squares, so both of those clear the selection.
    const Case cases[] = {{320, 240, 1, 1}, {295, 240, 0, 0}, {420, 240, 3, 2}, {220, 240, -1, 2}, {320, 300, -1, 2}};
    (*map)->currentModel = 1;
    // The map is not refilled between cases: a miss clears the selection but keeps the current
    // model, so the last two still show the 2 taken by the third.
    for (const Case& c : cases) {
        (*map)->PickAt(device, c.x, c.y);
        EXPECT_EQ((*map)->selected, c.selected) << c.x << ", " << c.y;
        EXPECT_EQ((*map)->currentModel, c.model) << c.x << ", " << c.y;
    }
}

TEST_F(ObjectMapEditorTest, AddInstancePutsANewInstanceOfTheCurrentModelSevenUnitsAway) {
    struct Case {
        float a, b;
        D3DXVECTOR3 at;
    };
    // The second angle is measured from +y and the first runs from +z towards +x. So (90, 90) adds
    // 7 to x, giving (8, 2, 3), and (0, 0) adds 7 to y, giving (1, 9, 3).
    const Case cases[] = {{0, 90, {1, 2, 10}}, {90, 90, {8, 2, 3}}, {0, 0, {1, 9, 3}}, {180, 90, {1, 2, -4}}};
    for (const Case& c : cases) {
        // Nothing is selected beforehand, so the selection of 4 checked below comes from the add
        // itself.
        UseMap(-1);
        (*map)->currentModel = 2;
        (*map)->AddInstance(1, 2, 3, c.a, c.b);
        ASSERT_EQ((*map)->instanceCount, 5);
        EXPECT_EQ((*map)->selected, 4);
        const ObjectInstance& added = Selected();
        ExpectNear(added.position, c.at);
        EXPECT_EQ(added.size, 15.0f);
        EXPECT_EQ(added.modelSlot, 2);
        EXPECT_EQ(added.trackIndex, -1);
        // A cull distance of -1 means the instance is drawn at whatever depth.
        EXPECT_EQ(added.cullDistance, -1.0f);
        EXPECT_EQ(added.animationSpeed, 1.0f);
        EXPECT_EQ(added.fogStart, 0.0f);
        EXPECT_EQ(added.orientation._11, 1.0f);
        EXPECT_EQ(added.orientation._44, 1.0f);
    }
}

// A full table takes no more instances, and a model that is not loaded none at all.
TEST_F(ObjectMapEditorTest, AddingAndDuplicatingStopAtAFullTableOrWithoutAModel) {
    UseMap();
    (*map)->currentModel = 3;
    (*map)->AddInstance(0, 0, 0, 0, 0);
    // Slots 0 to 2 are loaded, so model 3 is one past the last and the add does nothing.
    EXPECT_EQ((*map)->instanceCount, 4);
    (*map)->currentModel = 0;
    while ((*map)->instanceCount < ObjectMap::kMaxInstances) (*map)->DuplicateSelected();
    // Each copy becomes the selection and so the source of the next. The loop above ends because
    // each duplicate raises the count.
    EXPECT_EQ((*map)->selected, ObjectMap::kMaxInstances - 1);
    (*map)->DuplicateSelected();
    (*map)->AddInstance(0, 0, 0, 0, 0);
    EXPECT_EQ((*map)->instanceCount, ObjectMap::kMaxInstances);
    EXPECT_EQ((*map)->selected, ObjectMap::kMaxInstances - 1);
}

TEST_F(ObjectMapEditorTest, DuplicateCopiesTheSelectionWithItsAnimationTimeReset) {
    UseMap();
    Selected().animationTime = 300;
    Selected().trackOffset = D3DXVECTOR3(1, 2, 3);
    // This has to be a copy, not a reference: after the duplicate, Selected() names another table
    // entry.
    const ObjectInstance original = Selected();
    (*map)->DuplicateSelected();
    ASSERT_EQ((*map)->instanceCount, 5);
    EXPECT_EQ((*map)->selected, 4);
    ObjectInstance copy = Selected();
    EXPECT_EQ(copy.animationTime, 0.0f);
    // With the one intended difference put back, the byte comparison covers the remaining stored
    // fields, the track offset among them.
    copy.animationTime = original.animationTime;
    EXPECT_TRUE(SameStored(copy, original));
}

TEST_F(ObjectMapEditorTest, DeleteSelectedMovesTheLaterInstancesDown) {
    struct Case {
        std::int32_t selected;
        std::int32_t selectedAfter;
        std::vector<float> xs;
    };
    // The index stays put when a later instance moves into the gap, so deleting 1 selects the
    // instance that was at x = 20. Deleting the last one steps back from 3 to 2. With -1 nothing
    // is removed.
    const Case cases[] = {{1, 1, {0, 20, 30}}, {3, 2, {0, 10, 20}}, {0, 0, {10, 20, 30}}, {-1, -1, {0, 10, 20, 30}}};
    for (const Case& c : cases) {
        UseMap(c.selected);
        (*map)->DeleteSelected();
        ASSERT_EQ((*map)->instanceCount, static_cast<std::int32_t>(c.xs.size())) << c.selected;
        EXPECT_EQ((*map)->selected, c.selectedAfter) << c.selected;
        for (std::size_t i = 0; i < c.xs.size(); ++i) EXPECT_EQ((*map)->instances[i].position.x, c.xs[i]);
    }
    UseMap(0);
    (*map)->instanceCount = 1;
    (*map)->DeleteSelected();
    EXPECT_EQ((*map)->instanceCount, 0);
    // Once the table is empty, index 0 names nothing, so the selection has to become -1.
    EXPECT_EQ((*map)->selected, -1);
}

// Binding takes the first creature loop, with the offset from its first point; unbinding
// and binding clear the start and the follow flag.
TEST_F(ObjectMapEditorTest, ToggleTrackBindsTheFirstLoopOrUnbinds) {
    UseMap();
    // Set beforehand so that binding has a flag to clear.
    Selected().cameraFollows = 1;
    (*map)->ToggleTrack();
    EXPECT_EQ(Selected().trackIndex, 1);
    EXPECT_EQ(Selected().trackStartPoint, 0);
    EXPECT_EQ(Selected().cameraFollows, 0);
    // The first key point is (100, 50, 0) and the instance is at (10, 5, 0), which makes (90, 45,
    // 0).
    ExpectNear(Selected().trackOffset, D3DXVECTOR3(100, 50, 0) - Selected().position);
    (*map)->ToggleTrack();
    EXPECT_EQ(Selected().trackIndex, -1);
    tracks->tracks[1].notInShow = 0;
    tracks->tracks[3].notInShow = 0;
    (*map)->ToggleTrack();
    EXPECT_EQ(Selected().trackIndex, -1) << "no loop to bind";
}

TEST_F(ObjectMapEditorTest, ChooseTrackStepsThroughTheLoopsOnly) {
    struct Case {
        std::int32_t from;
        float steps;
        std::int32_t to;
    };
    // The loops are 1 and 3, so two steps from 1 come back to 1 and five end at 3. Half a step
    // counts as none. From show shot 0, one step leads to the first loop.
    const Case cases[] = {{1, 1, 3}, {3, 1, 1}, {1, -1, 3}, {3, -1, 1}, {1, 2, 1}, {1, 5, 3}, {1, 0.5f, 1}, {0, 1, 1}};
    for (const Case& c : cases) {
        UseMap();
        Selected().trackIndex = c.from;
        // A start left over from the old track may not exist on the new one: the segment has 0
        // alone. So the start returns to 0, even where half a step leaves the track unchanged.
        Selected().trackStartPoint = 2;
        (*map)->ChooseTrack(c.steps);
        EXPECT_EQ(Selected().trackIndex, c.to) << c.from << " by " << c.steps;
        EXPECT_EQ(Selected().trackStartPoint, 0) << c.from << " by " << c.steps;
    }
    // With no loop to choose the track stays; so it does without a track.
    tracks->tracks[1].notInShow = 0;
    tracks->tracks[3].notInShow = 0;
    UseMap();
    Selected().trackIndex = 1;
    (*map)->ChooseTrack(3);
    EXPECT_EQ(Selected().trackIndex, 1);
    Selected().trackIndex = -1;
    (*map)->ChooseTrack(1);
    EXPECT_EQ(Selected().trackIndex, -1);
}

// The circle's last segment begins at key point 3; the single segment's only one at 0.
TEST_F(ObjectMapEditorTest, MoveAlongTrackWrapsAtTheLastSegmentAndRecomputesTheOffset) {
    struct Case {
        std::int32_t track, from;
        float steps;
        std::int32_t to;
    };
    // Fractions are dropped towards zero: 1.9 moves one key point on, and -0.5 moves none, where
    // rounding down would have gone back to 0. On the single segment a step either way wraps to 0
    // again.
    const Case cases[] = {{1, 3, 1, 0}, {1, 0, -1, 3}, {1, 1, 1.9f, 2}, {1, 1, -0.5f, 1}, {3, 0, 1, 0}, {3, 0, -1, 0}};
    for (const Case& c : cases) {
        UseMap();
        Selected().trackIndex = c.track;
        Selected().trackStartPoint = c.from;
        (*map)->MoveAlongTrack(c.steps);
        EXPECT_EQ(Selected().trackStartPoint, c.to) << c.track << " from " << c.from << " by " << c.steps;
        // Key points lie three entries apart in the point array, so key point k is points[3 * k].
        // The first case expects (100, 50, 0) - (10, 5, 0) = (90, 45, 0).
        ExpectNear(Selected().trackOffset, tracks->tracks[c.track].points[3 * c.to].position - Selected().position);
    }
    // A track without a segment has nowhere to move the start to.
    tracks->tracks[3].pointCount = 1;
    UseMap();
    Selected().trackIndex = 3;
    (*map)->MoveAlongTrack(1);
    EXPECT_EQ(Selected().trackStartPoint, 0);
    // The call returns before it touches the offset; computed from the remaining point it would
    // have been (-10, 15, 0).
    ExpectNear(Selected().trackOffset, {0, 0, 0});
}

TEST_F(ObjectMapEditorTest, WithNothingSelectedTheSelectionOperationsChangeNothing) {
    const std::vector<std::function<void(ObjectMap&)>> edits = {
        [](ObjectMap& m) { m.ChangeSize(1); },           [](ObjectMap& m) { m.ChangeAnimationSpeed(1); },
        [](ObjectMap& m) { m.MoveSelected(1, 1, 1); },   [](ObjectMap& m) { m.RotateSelected(10, 0, 0); },
        [](ObjectMap& m) { m.DuplicateSelected(); },     [](ObjectMap& m) { m.DeleteSelected(); },
        [](ObjectMap& m) { m.PlaceInFront(1, 1, 1, 0, 0); }, [](ObjectMap& m) { m.ToggleTrack(); },
        [](ObjectMap& m) { m.ChooseTrack(1); },          [](ObjectMap& m) { m.MoveAlongTrack(1); },
        [](ObjectMap& m) { m.FoldTrackOffset(); },       [](ObjectMap& m) { m.ToggleCameraFollows(); },
    };
    UseMap(-1);
    // Taken once: the edits run one after another on the same map, so a change made by an earlier
    // one would still show later.
    const std::vector<ObjectInstance> before((*map)->instances, (*map)->instances + 4);
    for (std::size_t e = 0; e < edits.size(); ++e) {
        edits[e](**map);
        ASSERT_EQ((*map)->instanceCount, 4) << e;
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameStored((*map)->instances[i], before[i])) << e << " " << i;
    }
    // Five different starting values, so that a write to one of the references or a swap between
    // them shows.
    float x = 1, y = 2, z = 3, yaw = 4, pitch = 5;
    (*map)->FrameSelected(x, y, z, yaw, pitch);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 2.0f);
    EXPECT_EQ(z, 3.0f);
    EXPECT_EQ(yaw, 4.0f);
    EXPECT_EQ(pitch, 5.0f);
}

TEST_F(ObjectMapEditorTest, ToggleCameraFollowsFlipsTheFlag) {
    UseMap();
    (*map)->ToggleCameraFollows();
    // The flag flips although this instance rides no track.
    EXPECT_EQ(Selected().cameraFollows, 1);
    (*map)->ToggleCameraFollows();
    EXPECT_EQ(Selected().cameraFollows, 0);
}

// The camera on the -z side, 1.5 x size / tan 33 degrees away, looking along +z.
TEST_F(ObjectMapEditorTest, FrameSelectedStandsTheCameraInFrontOfTheSelection) {
    UseMap();
    // Pitch starts at 7 so that the zero expected below has to be written by the call.
    float x = 0, y = 0, z = 0, yaw = 0, pitch = 7;
    (*map)->FrameSelected(x, y, z, yaw, pitch);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, 5.0f);
    // For size 15 the distance is 22.5 / 0.6494, so z is about -34.65.
    EXPECT_NEAR(z, -15 * 1.5f / std::tan(33.0f * 3.14159265f / 180), 1e-4f);
    EXPECT_EQ(yaw, 90.0f);
    EXPECT_EQ(pitch, 0.0f);
}

TEST_F(ObjectMapEditorTest, NextAndPreviousModelWrapWithoutASelection) {
    UseMap(-1);
    (*map)->currentModel = 2;
    (*map)->NextModel();
    EXPECT_EQ((*map)->currentModel, 0);
    (*map)->PreviousModel();
    EXPECT_EQ((*map)->currentModel, 2);
    (*map)->PreviousModel();
    EXPECT_EQ((*map)->currentModel, 1);
    (*map)->modelCount = 0;
    (*map)->NextModel();
    // Without models there is no range to wrap in, and the index stays where it was.
    EXPECT_EQ((*map)->currentModel, 1);
}

TEST_F(ObjectMapEditorTest, ClearModelAnimationStopsTheCurrentSlotsAnimation) {
    UseMap(-1);
    std::strcpy((*map)->slots[1].animationFile, "B.ESA");
    (*map)->slots[1].model.animated = true;
    (*map)->currentModel = 1;
    (*map)->ClearModelAnimation();
    // The stored name and the model's flag are separate, and both have to change: "none" is the
    // name of a slot without an animation.
    EXPECT_STREQ((*map)->slots[1].animationFile, "none");
    EXPECT_FALSE((*map)->slots[1].model.animated);
}

// The slot goes with all its instances; later slots move down and their instances with
// them, each still showing its model; the current model stays a loaded slot.
TEST_F(ObjectMapEditorTest, DeleteModelRemovesTheSlotWithItsInstances) {
    struct Case {
        std::int32_t deleted;
        std::vector<std::string> meshesAfter;
        std::vector<std::string> instancesAfter; // each instance's slot's mesh
        std::int32_t currentAfter;
    };
    // Instances use slots 0, 1, 1, 2. Deleting slot 1 removes two of them and turns the last one's
    // slot 2 into 1, which keeps it on C.EMD. The current model keeps its number where a later
    // slot moves into it, and steps from 2 to 1 when the last slot goes.
    const Case cases[] = {
        {1, {"A.EMD", "C.EMD"}, {"A.EMD", "C.EMD"}, 1},
        {0, {"B.EMD", "C.EMD"}, {"B.EMD", "B.EMD", "C.EMD"}, 0},
        {2, {"A.EMD", "B.EMD"}, {"A.EMD", "B.EMD", "B.EMD"}, 1},
    };
    for (const Case& c : cases) {
        UseMap();
        (*map)->currentModel = c.deleted;
        (*map)->DeleteModel();
        ASSERT_EQ((*map)->modelCount, static_cast<std::int32_t>(c.meshesAfter.size())) << c.deleted;
        for (std::size_t j = 0; j < c.meshesAfter.size(); ++j)
            EXPECT_EQ((*map)->slots[j].meshFile, c.meshesAfter[j]) << c.deleted;
        ASSERT_EQ((*map)->instanceCount, static_cast<std::int32_t>(c.instancesAfter.size())) << c.deleted;
        // Looked up through the instance's own slot number: if the slots moved down without the
        // instances being renumbered, the wrong mesh name would appear here.
        for (std::size_t i = 0; i < c.instancesAfter.size(); ++i)
            EXPECT_EQ((*map)->slots[(*map)->instances[i].modelSlot].meshFile, c.instancesAfter[i]) << c.deleted;
        // The selected index could now name a removed or a different instance, so it is dropped.
        EXPECT_EQ((*map)->selected, -1);
        EXPECT_EQ((*map)->currentModel, c.currentAfter) << c.deleted;
    }
    // The last slot deleted leaves no model to place new instances of.
    UseMap(-1);
    (*map)->currentModel = 2;
    // The current model steps down 2, 1, 0 as the last slot goes each time.
    for (int j = 0; j < 3; ++j) (*map)->DeleteModel();
    EXPECT_EQ((*map)->modelCount, 0);
    EXPECT_EQ((*map)->instanceCount, 0);
    (*map)->AddInstance(0, 0, 0, 0, 0);
    EXPECT_EQ((*map)->instanceCount, 0);
}

} // namespace
