// The track set's editing operations: moving between, adding and deleting tracks, selecting
// and picking points, inserting, deleting and moving key points and handles (handles stay
// opposite through their key point, a loop's last point stays on its first), targets, pauses,
// speeds and the show flags, and the limits each operation keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "tests/show/RecordingPool.h"
#include "tests/show/TrackFixtures.h"

namespace {

// An open track through the key points along x, 30 apart, handles at the thirds.
CamTrack OpenTrack(int keys) {
    // Key point k lands at index 3k of the track, with its arriving handle at 3k - 1 and its
    // leaving one at 3k + 1; four keys make ten points. The speeds rise as 1, 2, 3 and so on, so a
    // value copied from the wrong key point shows.
    std::vector<KeyPoint> points;
    for (int k = 0; k < keys; ++k) points.push_back({{30.0f * k, 10, 0}, 1.0f + k});
    return StraightTrack(points);
}

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return Vec3Length(&d);
}

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The two handles of a key point lie on one line through it, on opposite sides.
void ExpectOpposite(const D3DXVECTOR3& before, const D3DXVECTOR3& key, const D3DXVECTOR3& after) {
    // Both vectors point in the direction of travel, into the key point and out of it, so a dot
    // product of 1 means that the handles are on opposite sides. A handle lying on its key point
    // has no direction and fails the assertion, which leaves this helper but not the calling test.
    D3DXVECTOR3 in = key - before, out = after - key;
    ASSERT_TRUE(NormalizeDirection(&in));
    ASSERT_TRUE(NormalizeDirection(&out));
    EXPECT_NEAR(Vec3Dot(&in, &out), 1.0f, 1e-5f);
}

// Tests call Use for a fresh set, select a point through it, run one editing operation and read
// the result back through Current and Point.
class CamTracksEditorTest : public RecordingPoolTest {
protected:
    // Replaces the set, so references taken earlier from Current or Point are dead afterwards. A
    // selection of -1 stands for no point, and an empty list has no track on which to store one.
    void Use(const std::vector<CamTrack>& list, int current = 0, int selected = 0) {
        set = MakeSet(list);
        set->currentTrack = current;
        if (set->trackCount > 0) set->tracks[current].selectedPoint = selected;
    }
    // Looked up anew on each call, so it follows an operation that changes the current track.
    CamTrack& Current() { return set->tracks[set->currentTrack]; }
    TrackPoint& Point(int i) { return Current().points[i]; }

    std::unique_ptr<CamTracks> set;
};

TEST_F(CamTracksEditorTest, NextAndPreviousTrackWrapAndRebuildTheCurve) {
    // Starting on the last of three tracks makes the first step forward wrap to 0 and the step
    // back wrap to 2.
    Use({OpenTrack(2), OpenTrack(3), OpenTrack(4)}, 2);
    set->NextTrack();
    EXPECT_EQ(set->currentTrack, 0);
    set->PreviousTrack();
    EXPECT_EQ(set->currentTrack, 2);
    set->PreviousTrack();
    EXPECT_EQ(set->currentTrack, 1);
    // Track 1 has three key points and therefore two segments.
    EXPECT_EQ(Current().segmentCount, 2);
    // With no tracks there is no index to wrap to, and it must stay 0 in both directions.
    Use({});
    set->PreviousTrack();
    set->NextTrack();
    EXPECT_EQ(set->currentTrack, 0) << "no track to move to";
}

// A new track starts from a clean entry, also where a deleted track once stood.
TEST_F(CamTracksEditorTest, AddTrackAppendsAnOpenOnePointTrackFromACleanEntry) {
    // This track stands at index 1, is deleted and its entry is taken again by the new track, so a
    // flag, segment or point value left behind would show in the checks below.
    CamTrack flagged = OpenTrack(3);
    flagged.notInShow = 1;
    flagged.fixedViewpoints = 1;
    Use({OpenTrack(2), flagged}, 1);
    set->DeleteTrack();
    set->AddTrack(1, 2, 3);
    EXPECT_EQ(set->trackCount, 2);
    EXPECT_EQ(set->currentTrack, 1);
    const CamTrack& added = Current();
    EXPECT_EQ(added.pointCount, 1);
    EXPECT_EQ(added.closed, 0);
    EXPECT_EQ(added.notInShow, 0);
    EXPECT_EQ(added.fixedViewpoints, 0);
    EXPECT_EQ(added.segmentCount, 0);
    EXPECT_EQ(added.points[0].speed, 0.75f);
    EXPECT_EQ(added.points[0].pause, 0.0f);
    EXPECT_EQ(added.points[0].hasTarget, 0);
    ExpectNear(added.points[0].position, {1, 2, 3});
    // Two tracks on one slot would overwrite each other's curve.
    EXPECT_NE(added.curveSlot.value, set->tracks[0].curveSlot.value);

    Use({});
    // One call more than there is room for: the last one must change neither the count nor the
    // current track.
    for (int t = 0; t < CamTracks::kMaxTracks + 1; ++t) set->AddTrack(0, 0, static_cast<float>(t));
    EXPECT_EQ(set->trackCount, CamTracks::kMaxTracks);
    EXPECT_EQ(set->currentTrack, CamTracks::kMaxTracks - 1);
}

TEST_F(CamTracksEditorTest, DeleteTrackMovesTheLaterTracksDownAndKeepsOneTrack) {
    struct Case {
        int tracks, current;
        int countAfter, currentAfter;
        std::vector<int> keysAfter; // key points of the tracks left, each made with its index + 2 keys
    };
    // Tracks start with 2, 3 and 4 keys. Deleting index 1 leaves 2 and 4, and the current index
    // stays 1, now naming the track that moved down. Deleting the last one steps the index back to
    // 1. The only track is not deleted.
    const Case cases[] = {
        {3, 0, 2, 0, {3, 4}},
        {3, 1, 2, 1, {2, 4}},
        {3, 2, 2, 1, {2, 3}},
        {1, 0, 1, 0, {2}},
    };
    for (const Case& c : cases) {
        std::vector<CamTrack> list;
        for (int t = 0; t < c.tracks; ++t) list.push_back(OpenTrack(t + 2));
        Use(list, c.current);
        set->DeleteTrack();
        ASSERT_EQ(set->trackCount, c.countAfter) << c.tracks << " " << c.current;
        EXPECT_EQ(set->currentTrack, c.currentAfter) << c.tracks << " " << c.current;
        for (int t = 0; t < c.countAfter; ++t) {
            // Each key point after the first brings three points, so k keys make 3(k - 1) + 1:
            // four keys give ten.
            EXPECT_EQ(set->tracks[t].pointCount, 3 * (c.keysAfter[t] - 1) + 1) << t;
            EXPECT_EQ(set->tracks[t].segmentCount, c.keysAfter[t] - 1) << t;
        }
        // When the deletion was refused there is no vacated entry to look at.
        if (c.countAfter < c.tracks) {
            EXPECT_EQ(set->tracks[c.countAfter].pointCount, 0) << "the vacated entry is clean";
            // The slot moved down with its track. A copy left here would make two entries own the
            // same buffer.
            EXPECT_EQ(set->tracks[c.countAfter].curveSlot.value, SlotHandle().value);
        }
    }
}

TEST_F(CamTracksEditorTest, SelectingPointsWrapsAndALoopsLastPointIsItsFirst) {
    struct Case {
        bool closed;
        int from;
        bool next;
        int to;
    };
    // Four keys give the points 0 to 9. On an open track 9 goes on to 0, and so does -1, nothing
    // selected. On a loop point 9 repeats point 0, so the round is 0 to 8: 8 goes to 0, and 0 back
    // to 8.
    const Case cases[] = {
        {false, 9, true, 0}, {false, 0, false, 9}, {false, -1, true, 0}, {false, 4, true, 5},
        {true, 8, true, 0},  {true, 0, false, 8},  {true, 5, false, 4},
    };
    for (const Case& c : cases) {
        CamTrack track = OpenTrack(4);
        track.closed = c.closed;
        Use({track}, 0, c.from);
        if (c.next) set->SelectNextPoint();
        else set->SelectPreviousPoint();
        EXPECT_EQ(Current().selectedPoint, c.to) << c.closed << " from " << c.from << (c.next ? " next" : " previous");
    }
}

// The projection keeps x, y and z and puts 10 in w, so screen x = 320 + 32 x and every pick
// box reaches 64 pixels each side; depth is the point's z.
TEST_F(CamTracksEditorTest, PickPointSelectsTheNearestPointUnderTheCursorInFrontOfTheCamera) {
    const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const D3DXMATRIX wTen(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 10);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &wTen);
    CamTrack track = OpenTrack(3);
    // On screen these lie at x = 384, 320, 224 and 480, all at y = 240. The third is behind the
    // camera, and the track's remaining points stay far outside the cursor positions used.
    const D3DXVECTOR3 at[] = {{2, 0, 20}, {0, 0, 10}, {-3, 0, -10}, {5, 0, 10}};
    for (int i = 0; i < 4; ++i) track.points[i].position = at[i];
    struct Case {
        float x, y;
        int selected;
    };
    // At 400 only point 0's box, 320 to 448, holds the cursor. At 330 the boxes of points 0 and 1
    // overlap, and point 1 wins with depth 10 against 20. At 200 only the point behind the camera
    // would match, 600 is past the last box, which ends at 544, and y = 320 is 80 pixels off the
    // row.
    const Case cases[] = {{400, 240, 0}, {330, 240, 1}, {480, 240, 3}, {200, 240, -1}, {600, 240, -1}, {400, 320, -1}};
    for (const Case& c : cases) {
        // Starts with point 5 selected, so an expected -1 proves that a miss clears the old
        // selection.
        Use({track}, 0, 5);
        set->PickPoint(device, c.x, c.y);
        EXPECT_EQ(Current().selectedPoint, c.selected) << c.x << ", " << c.y;
    }
    CamTrack loop = OpenTrack(2);
    loop.points[0].position = at[0];
    // On the same screen spot as point 0 but nearer, so it would win the pick if it took part.
    loop.points[3].position = D3DXVECTOR3(2, 0, 5);
    loop.closed = 1;
    Use({loop});
    set->PickPoint(device, 400, 240);
    EXPECT_EQ(Current().selectedPoint, 0) << "a loop's last point is never picked";
}

TEST_F(CamTracksEditorTest, InsertingAfterTheLastKeyPointContinuesTheCurve) {
    // The track ends at (30, 10, 0), arriving along +x. The insertion adds points 4 to 6: the old
    // end's leaving handle, the new arriving handle and the new key point.
    Use({OpenTrack(2)}, 0, 3);
    set->InsertPoint(60, 10, 30);
    ASSERT_EQ(Current().pointCount, 7);
    EXPECT_EQ(Current().selectedPoint, 6);
    EXPECT_EQ(Current().segmentCount, 2);
    ExpectNear(Point(6).position, {60, 10, 30});
    EXPECT_EQ(Point(6).speed, 0.75f);
    EXPECT_EQ(Point(6).pause, 0.0f);
    // The new handle is 7 units long. The two partial distances add up to the whole, 35.43 + 7 =
    // 42.43, only if the handle lies on the straight line between the key points.
    EXPECT_NEAR(Distance(Point(5).position, Point(6).position), 7.0f, 1e-4f);
    EXPECT_NEAR(Distance(Point(5).position, Point(3).position) + 7.0f, Distance(Point(6).position, Point(3).position),
                1e-3f) << "on the way back to the old end";
    // The old end's handle goes on from its arriving handle.
    ExpectNear(Point(4).position, {37, 10, 0});
}

TEST_F(CamTracksEditorTest, InsertingBetweenKeyPointsPutsHandlesAlongTheirLine) {
    Use({OpenTrack(3)}, 0, 3);
    // A copy, because the insertion shifts this point from index 6 to 9 and a reference would then
    // name the new key point.
    const TrackPoint last = Point(6);
    set->InsertPoint(45, 20, 5);
    ASSERT_EQ(Current().pointCount, 10);
    EXPECT_EQ(Current().selectedPoint, 6);
    // The direction is taken from the neighbouring key points at x = 30 and 60, not from the way
    // to the new point. It runs along +x, so the handles are at 45 - 7 and 45 + 7 with the new
    // point's own y and z.
    ExpectNear(Point(5).position, {38, 20, 5});
    ExpectNear(Point(6).position, {45, 20, 5});
    ExpectNear(Point(7).position, {52, 20, 5});
    ExpectNear(Point(9).position, last.position);
    EXPECT_EQ(Point(9).speed, last.speed);
}

// Appending to a single point, or between two key points on one spot, has no handle to go
// on from: the new handles point from the old key point to the new one, or along +x.
TEST_F(CamTracksEditorTest, InsertingWithoutADirectionToContinueUsesTheWayToTheNewPoint) {
    CamTrack single;
    single.pointCount = 1;
    single.points[0] = MakeKey(KeyPoint{{0, 0, 0}});
    Use({single});
    // The way to the new point runs along +z for 20 units, so the handles stand 7 from either end,
    // at 7 and 13.
    set->InsertPoint(0, 0, 20);
    ASSERT_EQ(Current().pointCount, 4);
    ExpectNear(Point(1).position, {0, 0, 7});
    ExpectNear(Point(2).position, {0, 0, 13});

    CamTrack together = OpenTrack(2);
    // Both key points now lie at (0, 10, 0), so the line between them has no length. The way from
    // there to (5, 10, 0) gives +x instead, and the new handles land at 5 - 7 = -2 and 5 + 7 = 12.
    together.points[3].position = together.points[0].position;
    Use({together});
    set->InsertPoint(5, 10, 0);
    ASSERT_EQ(Current().pointCount, 7);
    ExpectNear(Point(2).position, {-2, 10, 0});
    ExpectNear(Point(4).position, {12, 10, 0});
    // Dividing by a length of zero would leave values here that are not finite.
    for (int i = 0; i < Current().pointCount; ++i) EXPECT_TRUE(std::isfinite(Point(i).position.x)) << i;
}

TEST_F(CamTracksEditorTest, InsertingIsRefusedOnAHandleAndWhereTheTrackIsFull) {
    Use({OpenTrack(2)}, 0, 1);
    set->InsertPoint(1, 1, 1);
    EXPECT_EQ(Current().pointCount, 4);
    // Fifty keys take 148 points, and the selected 147 is the last key point. One more key would
    // need 151.
    Use({OpenTrack(50)}, 0, 147);
    ASSERT_EQ(Current().pointCount, 148);
    set->InsertPoint(1, 1, 1);
    EXPECT_EQ(Current().pointCount, 148);
}

TEST_F(CamTracksEditorTest, DeletePointRemovesAKeyPointWithItsHandles) {
    struct Case {
        int keys;
        bool closed;
        int selected;
        int countAfter;
        float firstKeyX, secondKeyX;
    };
    // With four keys at x = 0, 30, 60 and 90, deleting index 3 brings 60 into second place, and
    // deleting index 0 makes 30 the first. In the loop the first key point goes too, so the last
    // point has to move onto the new first one. A single point, a loop of only seven points and a
    // selected handle are left alone.
    const Case cases[] = {
        {4, false, 3, 7, 0, 60},   {4, false, 0, 7, 30, 60}, {4, false, 9, 7, 0, 30},
        {4, true, 0, 7, 30, 60},   {1, false, 0, 1, 0, 0},   {3, true, 0, 7, 0, 30},
        {4, false, 4, 10, 0, 30},
    };
    for (const Case& c : cases) {
        CamTrack track = OpenTrack(c.keys);
        if (c.closed) {
            track.points[track.pointCount - 1].position = track.points[0].position;
            track.closed = 1;
        }
        Use({track}, 0, c.selected);
        set->DeletePoint();
        ASSERT_EQ(Current().pointCount, c.countAfter) << c.keys << " " << c.closed << " " << c.selected;
        EXPECT_EQ(Point(0).position.x, c.firstKeyX) << c.keys << " " << c.closed << " " << c.selected;
        // The single-point track has no second key point to read.
        if (c.countAfter > 3) {
            EXPECT_EQ(Point(3).position.x, c.secondKeyX);
        }
        // Deleting the last key point removes the selected index 9 along with it, so the selection
        // has to come back inside the shorter track.
        EXPECT_LT(Current().selectedPoint, Current().pointCount);
        if (Current().closed) {
            ExpectNear(Point(Current().pointCount - 1).position, Point(0).position);
        }
    }
}

TEST_F(CamTracksEditorTest, MovingAKeyPointTakesItsHandlesAlong) {
    Use({OpenTrack(3)}, 0, 3);
    // The key point moves by (0, 10, 5), and its two handles by the same offset. Point 1 belongs
    // to the first key point and stays.
    set->MovePointTo(30, 20, 5);
    ExpectNear(Point(2).position, {20, 20, 5});
    ExpectNear(Point(4).position, {40, 20, 5});
    ExpectNear(Point(1).position, {10, 10, 0});
    set->MovePointBy(1, 1, 1);
    ExpectNear(Point(3).position, {31, 21, 6});
    ExpectNear(Point(4).position, {41, 21, 6});

    CamTrack loop = OpenTrack(3);
    loop.points[6].position = loop.points[0].position;
    loop.closed = 1;
    Use({loop}, 0, 0);
    set->MovePointBy(0, 5, 0);
    ExpectNear(Point(6).position, Point(0).position);
    ExpectNear(Point(1).position, {10, 15, 0});
    // Points 4 and 5 start at the same height, but only 5 belongs to the loop's joint, as the
    // arriving handle of the last point. Moving the first point must lift it by 5 and leave 4
    // where it was.
    EXPECT_NEAR(Point(5).position.y, Point(4).position.y + 5, 1e-4f);
}

// A moved handle turns its partner to the far side of their key point, keeping its length.
TEST_F(CamTracksEditorTest, MovingAHandleTurnsItsPartnerOppositeKeepingItsLength) {
    struct Case {
        bool closed;
        int moved, key, partner;
    };
    // Inside a track the partner is two indices away across the key point. In the loop points 0
    // and 9 are one spot, so the handles 8 and 1 are partners across the joint.
    const Case cases[] = {{false, 2, 3, 4}, {false, 4, 3, 2}, {true, 8, 9, 1}, {true, 1, 0, 8}};
    for (const Case& c : cases) {
        CamTrack track = OpenTrack(4);
        if (c.closed) {
            track.points[9].position = track.points[0].position;
            // Puts the arriving handle opposite point 1, which is at x = 10, so the loop starts
            // with a straight joint.
            track.points[8].position = D3DXVECTOR3(-10, 10, 0);
            track.closed = 1;
        }
        Use({track}, 0, c.moved);
        // Measured before the move, as the partner may turn but not stretch.
        const float length = Distance(Point(c.partner).position, Point(c.key).position);
        // Keeps x and changes y and z, which takes the handle off the track's line, so the partner
        // has to turn to stay opposite.
        set->MovePointTo(Point(c.moved).position.x, 20, 10);
        ExpectOpposite(Point(c.moved).position, Point(c.key).position, Point(c.partner).position);
        EXPECT_NEAR(Distance(Point(c.partner).position, Point(c.key).position), length, 1e-4f);
    }
    // The last key point's arriving handle has no partner; a handle moved onto its key point
    // gives no side, and the partner stays.
    Use({OpenTrack(2)}, 0, 2);
    set->MovePointTo(25, 0, 0);
    // Point 1 belongs to the other key point and must not be taken for the partner.
    ExpectNear(Point(1).position, {10, 10, 0});
    Use({OpenTrack(3)}, 0, 2);
    set->MovePointTo(30, 10, 0);
    ExpectNear(Point(4).position, {40, 10, 0});
}

TEST_F(CamTracksEditorTest, ClosingPutsTheLastPointOnTheFirstWithItsSpeedAndPause) {
    Use({OpenTrack(2)});
    // Four points are a single segment, and the request to close it is refused.
    set->ToggleClosed();
    EXPECT_EQ(Current().closed, 0) << "four points make no loop";
    CamTrack track = OpenTrack(3);
    // The ends now differ in pause, 4 against 0, and in speed, 1 against 3, so the checks show
    // which end's values win.
    track.points[0].pause = 4;
    Use({track});
    // The last point jumps from x = 60 to the start, and its arriving handle must follow with its
    // length of 10, turned to the far side of point 1.
    const float handle = Distance(Point(5).position, Point(6).position);
    set->ToggleClosed();
    ASSERT_EQ(Current().closed, 1);
    ExpectNear(Point(6).position, Point(0).position);
    EXPECT_EQ(Point(6).speed, Point(0).speed);
    EXPECT_EQ(Point(6).pause, 4.0f);
    EXPECT_NEAR(Distance(Point(5).position, Point(6).position), handle, 1e-4f);
    ExpectOpposite(Point(5).position, Point(6).position, Point(1).position);
    set->ToggleClosed();
    EXPECT_EQ(Current().closed, 0);
    // Opening changes nothing else.
    ExpectNear(Point(6).position, Point(0).position);
}

// Pause in 0..100, speed in 0..35, on key points only; on a loop's first point the last
// point takes the value too.
TEST_F(CamTracksEditorTest, PausesAndSpeedsStayInTheirRangesOnKeyPointsOnly) {
    struct Case {
        const char* what;
        std::function<void(CamTracks&)> edit;
        int selected;
        float pause, speed;
    };
    // Point 3 starts with pause 0 and speed 2. Values outside the range are clamped, not refused:
    // 0 + 150 becomes 100, and 2 - 5 becomes 0. The last two rows select a handle and nothing at
    // all, and the key point must keep its values.
    const Case cases[] = {
        {"pause +150", [](CamTracks& s) { s.AdjustPause(150); }, 3, 100, 2},
        {"pause -5", [](CamTracks& s) { s.AdjustPause(-5); }, 3, 0, 2},
        {"pause +2.5", [](CamTracks& s) { s.AdjustPause(2.5f); }, 3, 2.5f, 2},
        {"speed -5", [](CamTracks& s) { s.AdjustSpeed(-5); }, 3, 0, 0},
        {"speed +1", [](CamTracks& s) { s.AdjustSpeed(1); }, 3, 0, 3},
        {"speed = 40", [](CamTracks& s) { s.SetSpeed(40); }, 3, 0, 35},
        {"speed = -1", [](CamTracks& s) { s.SetSpeed(-1); }, 3, 0, 0},
        {"on a handle", [](CamTracks& s) { s.SetSpeed(9); }, 4, 0, 2},
        {"with nothing selected", [](CamTracks& s) { s.AdjustPause(9); }, -1, 0, 2},
    };
    for (const Case& c : cases) {
        Use({OpenTrack(3)}, 0, c.selected);
        c.edit(*set);
        EXPECT_EQ(Point(3).pause, c.pause) << c.what;
        EXPECT_EQ(Point(3).speed, c.speed) << c.what;
    }
    CamTrack loop = OpenTrack(3);
    loop.points[6].position = loop.points[0].position;
    loop.closed = 1;
    Use({loop}, 0, 0);
    // The loop's last point starts with speed 3, so reading 7 there shows that the edit reached
    // both ends.
    set->SetSpeed(7);
    set->AdjustPause(3);
    EXPECT_EQ(Point(6).speed, 7.0f);
    EXPECT_EQ(Point(6).pause, 3.0f);
}

TEST_F(CamTracksEditorTest, TargetsAreToggledAndSetOnKeyPoints) {
    Use({OpenTrack(2)}, 0, 3);
    // A target can be set only while the key point has its target switched on, so this first call
    // must change nothing.
    set->SetTarget(1, 2, 3);
    ExpectNear(Point(3).target, {0, 0, 0});
    set->ToggleTarget();
    EXPECT_EQ(Point(3).hasTarget, 1);
    set->SetTarget(1, 2, 3);
    ExpectNear(Point(3).target, {1, 2, 3});
    set->ToggleTarget();
    EXPECT_EQ(Point(3).hasTarget, 0);
    // The target stays for the next toggle.
    ExpectNear(Point(3).target, {1, 2, 3});
    // Point 2 is a handle, and handles take no target.
    Current().selectedPoint = 2;
    set->ToggleTarget();
    EXPECT_EQ(Point(2).hasTarget, 0);
}

TEST_F(CamTracksEditorTest, TheShowFlagsFlipAndSetStateFillsTheEvaluator) {
    Use({OpenTrack(2), OpenTrack(3)}, 1);
    set->ToggleNotInShow();
    set->ToggleFixedViewpoints();
    EXPECT_EQ(Current().notInShow, 1);
    EXPECT_EQ(Current().fixedViewpoints, 1);
    // The flags belong to the current track, so its neighbour stays untouched.
    EXPECT_EQ(set->tracks[0].notInShow, 0);
    set->ToggleNotInShow();
    EXPECT_EQ(Current().notInShow, 0);
    // The arguments are track, key point, progress, yaw and pitch. Track 1 was current, so the
    // call must also switch tracks.
    set->SetState(0, 1, 2.5f, 30, -10);
    EXPECT_EQ(set->currentTrack, 0);
    EXPECT_EQ(set->currentKeyPoint, 1);
    EXPECT_EQ(set->progress, 2.5f);
    EXPECT_EQ(set->yaw, 30.0f);
    EXPECT_EQ(set->pitch, -10.0f);
}

} // namespace
