/*
 * Edits a river path through the editor's calls and checks which points, widths and selection
 * change. Each test goes through Select, which loads one path, runs an update, clears the rebuild
 * countdown and keeps a copy; the test then makes one editor call and compares the live path with
 * that copy. Points 0, 3, 6 and so on are key points, and those between them are handles. In a
 * closed path the last point lies on the first, so an edit at that seam has to reach both ends.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "tests/landscape/RiverFixture.h"

namespace {

// A winding path of n points; a closed one ends on its first point.
std::vector<RiverPoint> Winding(int n, bool closed) {
    // Heights repeat after four points and the z offsets after three, so the path bends in all
    // directions. Point 3 is (24, 1.5, -6) with width 1.75, the width the input cases start from.
    std::vector<RiverPoint> points;
    for (int i = 0; i < n; ++i)
        points.push_back({8.0f * i, 0.5f * (i % 4), 3.0f * (i % 3) - 2.0f * i, 1.0f + 0.25f * i});
    // Copies the width too. The path must have at least one point, as front and back need one.
    if (closed) points.back() = points.front();
    return points;
}

class RiverEditorTest : public RiverTest {
protected:
    void Select(std::vector<RiverPoint> points, bool closed, std::int32_t point) {
        ASSERT_EQ(LoadPaths({Path(points, closed)}), 0);
        river->Update(0);
        // Loading and updating may leave a countdown running; from zero, a later 2 can only come
        // from the call under test.
        river->rebuildCountdown = 0;
        river->paths[0].selectedPoint = point;
        // Copied last, so it holds the built points and the selection as they stand before the
        // edit. P reads the live path and Before reads this copy.
        before = river->paths[0];
    }
    const RiverPoint& P(int i) const { return river->paths[0].points[i]; }
    const RiverPoint& Before(int i) const { return before.points[i]; }

    RiverPath before;
};

struct MoveCase {
    const char* what;
    int points;
    bool closed;
    std::int32_t selected;
    // Indices expected to shift by the full step; every other index must stay where it was.
    std::set<int> moved;
};

class RiverMoves : public RiverEditorTest, public testing::WithParamInterface<MoveCase> {};

TEST_P(RiverMoves, CarryExactlyTheDependentPointsOnce) {
    const MoveCase& c = GetParam();
    Select(Winding(c.points, c.closed), c.closed, c.selected);
    river->MovePoint(1.5f, -0.25f, 2.0f);
    EXPECT_EQ(river->rebuildCountdown, 2);
    // Runs to the array's capacity rather than the path's length, so a write past the last used
    // point is caught as well.
    for (int i = 0; i < RiverPath::kMaxPoints; ++i) {
        SCOPED_TRACE(i);
        // A point carried twice would be off by one more step and fail the exact comparison.
        const bool moved = c.moved.count(i) != 0;
        EXPECT_EQ(P(i).x, Before(i).x + (moved ? 1.5f : 0.0f));
        EXPECT_EQ(P(i).y, Before(i).y + (moved ? -0.25f : 0.0f));
        EXPECT_EQ(P(i).z, Before(i).z + (moved ? 2.0f : 0.0f));
        EXPECT_EQ(P(i).width, Before(i).width);
        // Moving edits the control points only; the points of the last build wait for the rebuild.
        EXPECT_EQ(river->paths[0].builtPoints[i].x, before.builtPoints[i].x);
    }
}

// Point 0 of the closed ten takes its handle 1, its twin 9 and the twin's handle 8. With two
// points, index 1 is both neighbour and twin, yet moves once. Handles 149 and 5 would belong to
// key points 150 and 6, past the end of their paths, so they move alone.
INSTANTIATE_TEST_SUITE_P(
    Points, RiverMoves,
    testing::Values(MoveCase{"inner key point with both handles", 7, false, 3, {2, 3, 4}},
                    MoveCase{"first key point of an open path", 7, false, 0, {0, 1}},
                    MoveCase{"last key point", 7, false, 6, {5, 6}},
                    MoveCase{"first point of a closed path with its end", 10, true, 0, {0, 1, 8, 9}},
                    MoveCase{"closed path of two points moves each once", 2, true, 0, {0, 1}},
                    MoveCase{"handle after the first key point", 7, false, 1, {1}},
                    MoveCase{"trailing handle of a full path", 150, false, 149, {149}},
                    MoveCase{"trailing handle of a short path", 6, false, 5, {5}}));

struct TurnCase {
    const char* what;
    int points;
    bool closed;
    std::int32_t selected;
    int target, pivot, towards; // target ends on pivot + unit(P[towards] - P[selected]) x its old reach
};

class RiverHandleTurns : public RiverEditorTest, public testing::WithParamInterface<TurnCase> {};

TEST_P(RiverHandleTurns, KeepTheOppositeHandleOnTheLineAtItsDistance) {
    const TurnCase& c = GetParam();
    Select(Winding(c.points, c.closed), c.closed, c.selected);
    // The opposite handle's distance from its key point, measured before the move because the turn
    // must keep it.
    const float reach = std::hypot(Before(c.target).x - Before(c.pivot).x, Before(c.target).y - Before(c.pivot).y,
                                   Before(c.target).z - Before(c.pivot).z);
    river->MovePoint(-3.0f, 1.0f, 4.0f);
    // The line runs from the moved handle through the key point and on to the other side. For
    // handle 2, now at (13, 2, 6), it is (11, -0.5, -12), 16.29 long; with a reach of 8.20, handle
    // 4 lands near (29.54, 1.25, -12.04).
    const float dx = P(c.towards).x - P(c.selected).x, dy = P(c.towards).y - P(c.selected).y,
                dz = P(c.towards).z - P(c.selected).z;
    const float length = std::hypot(dx, dy, dz);
    EXPECT_NEAR(P(c.target).x, P(c.pivot).x + dx / length * reach, 1e-4);
    EXPECT_NEAR(P(c.target).y, P(c.pivot).y + dy / length * reach, 1e-4);
    EXPECT_NEAR(P(c.target).z, P(c.pivot).z + dz / length * reach, 1e-4);
    for (int i = 0; i < c.points; ++i) {
        if (i != c.selected && i != c.target) {
            EXPECT_EQ(P(i).x, Before(i).x) << i;
        }
    }
}

// In the closed path, points 0 and 9 share one place, so handles 8 and 1 are opposite each other
// across the seam.
INSTANTIATE_TEST_SUITE_P(Handles, RiverHandleTurns,
                         testing::Values(TurnCase{"handle 2 turns handle 4", 7, false, 2, 4, 3, 3},
                                         TurnCase{"handle 4 turns handle 2", 7, false, 4, 2, 3, 3},
                                         TurnCase{"closing handle turns handle 1", 10, true, 8, 1, 0, 9},
                                         TurnCase{"handle 1 turns the closing handle", 10, true, 1, 8, 9, 0}));

TEST_F(RiverEditorTest, AHandleDraggedOntoItsKeyPointLeavesTheOppositeOneAlone) {
    Select(Winding(7, false), false, 2);
    // Puts handle 2 exactly on key point 3. The line between them then has length zero and gives
    // no direction, so handle 4 must stay and no coordinate may turn into NaN or infinity.
    river->MovePoint(P(3).x - P(2).x, P(3).y - P(2).y, P(3).z - P(2).z);
    EXPECT_EQ(P(4).x, Before(4).x);
    EXPECT_EQ(P(4).y, Before(4).y);
    EXPECT_EQ(P(4).z, Before(4).z);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(std::isfinite(P(i).x) && std::isfinite(P(i).y) && std::isfinite(P(i).z)) << i;
}

TEST_F(RiverEditorTest, MovingWithoutASelectedPointOnlyAsksForRebuilds) {
    Select(Winding(7, false), false, -1);
    river->MovePoint(1, 1, 1);
    // The countdown starts even though no point moved.
    EXPECT_EQ(river->rebuildCountdown, 2);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(P(i).x, Before(i).x);
}

struct WidthCase {
    std::int32_t selected;
    float delta;
    float expected; // width of point 3 (or of the selected handle) after the change
};

class RiverWidths : public RiverEditorTest, public testing::WithParamInterface<WidthCase> {};

TEST_P(RiverWidths, ChangeOnKeyPointsOnlyAndNeverBelowATenth) {
    const WidthCase& c = GetParam();
    std::vector<RiverPoint> points = Winding(7, false);
    // Equal widths let key points and handles start from the same 0.5.
    for (RiverPoint& point : points)
        point.width = 0.5f;
    Select(points, false, c.selected);
    river->ChangeWidth(c.delta);
    EXPECT_EQ(river->rebuildCountdown, 2);
    EXPECT_FLOAT_EQ(P(c.selected < 0 ? 3 : c.selected).width, c.expected);
}

// Point 3 less 1 stops at 0.1, while point 0 less 0.35 gives 0.15, above the limit. Point 4 is a
// handle and -1 selects nothing, so both keep 0.5.
INSTANTIATE_TEST_SUITE_P(Widths, RiverWidths,
                         testing::Values(WidthCase{3, -1.0f, 0.1f}, WidthCase{3, 0.25f, 0.75f},
                                         WidthCase{0, -0.35f, 0.15f}, WidthCase{4, -1.0f, 0.5f},
                                         WidthCase{-1, 1.0f, 0.5f}));

struct InputCase {
    const char* what;
    // A true entry lets the mouse change that axis or the width.
    bool locks[4]; // x, y, z, width
    std::int32_t dx, dy, wheel;
    float moveX, moveY, moveZ, width; // of key point 3 afterwards: its shift and width
};

class RiverInput : public RiverEditorTest, public testing::WithParamInterface<InputCase> {};

TEST_P(RiverInput, DragsAlongTheUnlockedAxesAndWidensWithTheWheel) {
    const InputCase& c = GetParam();
    Select(Winding(7, false), false, 3);
    river->editorMode = true;
    std::copy(c.locks, c.locks + 4, river->editorLocks);
    // The false argument means no click, so the selection stays on point 3.
    river->EditorInput(device, c.dx, c.dy, c.wheel, false, 0, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(P(3).x - Before(3).x, c.moveX);
    EXPECT_FLOAT_EQ(P(3).y - Before(3).y, c.moveY);
    EXPECT_FLOAT_EQ(P(3).z - Before(3).z, c.moveZ);
    EXPECT_FLOAT_EQ(P(3).width, c.width);
    EXPECT_EQ(river->paths[0].selectedPoint, 3);
}

// Four mouse steps move the point by 1, and sideways movement feeds both x and z. Forty wheel
// steps add 0.2, from 1.75 to 1.95.
INSTANTIATE_TEST_SUITE_P(
    Mouse, RiverInput,
    testing::Values(InputCase{"x", {true, false, false, false}, 4, 8, 0, 1, 0, 0, 1.75f},
                    InputCase{"z from the same sideways move", {false, false, true, false}, 4, 8, 0, 0, 0, 1, 1.75f},
                    InputCase{"x and z", {true, false, true, false}, -8, 0, 0, -2, 0, -2, 1.75f},
                    InputCase{"y", {false, true, false, false}, 4, 2, 0, 0, 0.5f, 0, 1.75f},
                    InputCase{"nothing unlocked", {false, false, false, false}, 4, 2, 3, 0, 0, 0, 1.75f},
                    InputCase{"wheel", {false, false, false, true}, 0, 0, 40, 0, 0, 0, 1.95f}));

TEST_F(RiverEditorTest, OutsideEditorModeInputChangesNothing) {
    Select(Winding(7, false), false, 3);
    // With every axis enabled and a click passed in, only the editor mode being off holds the
    // changes back.
    std::fill(river->editorLocks, river->editorLocks + 4, true);
    river->EditorInput(device, 4, 4, 4, true, 0, 0.5f, 0.5f);
    EXPECT_EQ(P(3).x, Before(3).x);
    EXPECT_EQ(P(3).width, Before(3).width);
    EXPECT_EQ(river->paths[0].selectedPoint, 3);
    EXPECT_EQ(river->rebuildCountdown, 0);
}

struct PickCase {
    const char* what;
    bool closed;
    float mouseX, mouseY;
    float depth; // z of every point
    std::int32_t picked;
};

class RiverPicks : public RiverEditorTest, public testing::WithParamInterface<PickCase> {};

// Points 4 units apart along x, seen through a projection with w = 20: on screen they lie
// 0.1 apart around the centre, each with a pick box of 0.05 either side.
TEST_P(RiverPicks, FindTheLastBuiltPointUnderTheMouse) {
    const PickCase& c = GetParam();
    std::vector<RiverPoint> points;
    for (int i = 0; i < 7; ++i)
        points.push_back({4.0f * (i - 3), 0, c.depth, 1});
    // Puts two points in one place, to show which of them a click takes.
    points[6] = points[0];
    // Starts with point 2 selected, which no case expects, so each result must come from the
    // click.
    Select(points, c.closed, 2);
    river->paths[0].points[5].x = 1000; // picking sees the points of the last build
    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    projection = identity;
    // With w fixed at 20, point 5 at x 8 gives 8 / 20 = 0.4, or 0.7 across the screen, so a click
    // at 0.71 is inside its box.
    projection._44 = 20;
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    river->editorMode = true;
    river->EditorInput(device, 0, 0, 0, true, 0, c.mouseX, c.mouseY);
    EXPECT_EQ(river->paths[0].selectedPoint, c.picked);
}

// Points 0 and 6 both lie at 0.2 across. The open path gives the later one, 6; the closed path
// skips its closing point and gives 0.
INSTANTIATE_TEST_SUITE_P(Clicks, RiverPicks,
                         testing::Values(PickCase{"the centre point", false, 0.52f, 0.5f, 5, 3},
                                         PickCase{"a point right of it", false, 0.71f, 0.52f, 5, 5},
                                         PickCase{"above every point", false, 0.5f, 0.6f, 5, -1},
                                         PickCase{"behind the camera", false, 0.52f, 0.5f, -5, -1},
                                         PickCase{"the later of two points in one place", false, 0.21f, 0.5f, 5, 6},
                                         PickCase{"never the closing point", true, 0.21f, 0.5f, 5, 0}));

} // namespace
