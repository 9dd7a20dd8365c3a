// The track evaluator: starting on a key point, speeds and the 0.01 floor, pauses, passing
// key points and the wrap, turning, aiming at targets, and the guards for tracks that
// have no length or no segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Geometry.h"
#include "tests/show/TrackFixtures.h"

namespace {

// Three key points along +x, 30 units apart, with the given speeds and pauses.
CamTrack ThreeKeyTrack(float s0, float s1, float s2, float p0 = 0, float p1 = 0, float p2 = 0) {
    // Keys at x = 0, 30 and 60 bound two segments, so a ride can be on key point 0 or 1. The third
    // key point starts no segment: its speed is what the second segment runs towards.
    return StraightTrack({{{0, 0, 0}, s0, p0}, {{30, 0, 0}, s1, p1}, {{60, 0, 0}, s2, p2}});
}

// One row of the table below: the ride before the call, the elapsed time, and the ride expected
// after it. Rows are filled by position, so a field added or moved here shifts the values of each
// row.
struct AdvanceCase {
    const char* name;
    CamTrack track;
    int keyPoint;
    float progress;
    float countdown;
    float dt;
    // after the call
    int wantKeyPoint;
    float wantProgress;
    float wantCountdown;
    int wantEnded;
};

// Elapsed time first uses up the pause, and what is left over moves the point. With 5 to wait and
// 7 elapsed, 2 remain and move it by 2 at speed 1. Speed is blended by distance done: halfway
// along a segment from speed 1 to 3 it is 2, so 15 becomes 17. From 29, a step of 32 reaches 61,
// which passes both segments of 30 and leaves 1 on key point 0.
TEST(CamTracksAdvance, MovesByElapsedTimeSpeedsAndPauses) {
    const AdvanceCase cases[] = {
        {"speed of the key point", ThreeKeyTrack(1, 1, 1), 0, 0, 0, 2, 0, 2, 0, 0},
        {"zero elapsed moves as 0.0001", ThreeKeyTrack(1, 1, 1), 0, 0, 0, 0, 0, 0.0001f, 0, 0},
        {"speed floor of 0.01", ThreeKeyTrack(0, 0, 0), 0, 0, 0, 5, 0, 0.05f, 0, 0},
        {"negative speed floors too", ThreeKeyTrack(-3, -3, 0), 0, 0, 0, 5, 0, 0.05f, 0, 0},
        {"speed by distance done", ThreeKeyTrack(1, 3, 3), 0, 15, 0, 1, 0, 17, 0, 0},
        {"a pause holds", ThreeKeyTrack(1, 1, 1), 0, 0, 5, 3, 0, 0, 2, 0},
        {"a pause's overshoot moves", ThreeKeyTrack(1, 1, 1), 0, 0, 5, 7, 0, 2, 0, 0},
        {"a pause ending exactly does not move", ThreeKeyTrack(1, 1, 1), 0, 0, 5, 5, 0, 0, 0, 0},
        {"a negative countdown never moves", ThreeKeyTrack(1, 1, 1), 0, 3, -1, 2, 0, 3, -1, 0},
        {"passing a key point takes its pause", ThreeKeyTrack(1, 1, 1, 0, 4, 0), 0, 29, 0, 2, 1, 1, 4, 0},
        {"passing the last key point wraps", ThreeKeyTrack(1, 1, 1, 6, 0, 0), 1, 29, 0, 2, 0, 1, 6, 1},
        {"two key points in one call", ThreeKeyTrack(1, 1, 1), 0, 29, 0, 32, 0, 1, 0, 1},
        {"a key point past the track is clamped", ThreeKeyTrack(1, 1, 1), 7, 10, 0, 1, 1, 11, 0, 0},
    };
    // Each row gets a fresh set, so no state carries over from the row before.
    for (const AdvanceCase& c : cases) {
        auto set = MakeSet({c.track});
        set->currentTrack = 0;
        set->currentKeyPoint = c.keyPoint;
        set->progress = c.progress;
        set->pauseCountdown = c.countdown;
        // Set beforehand so that the rows expecting 0 show that Advance clears the flag itself.
        set->ended = 1;
        EXPECT_EQ(set->Advance(c.dt), 0);
        EXPECT_EQ(set->currentKeyPoint, c.wantKeyPoint) << c.name;
        EXPECT_NEAR(set->progress, c.wantProgress, 2e-4f) << c.name;
        EXPECT_FLOAT_EQ(set->pauseCountdown, c.wantCountdown) << c.name;
        EXPECT_EQ(set->ended, c.wantEnded) << c.name;
        // On these straight tracks the distance done is the position.
        EXPECT_NEAR(set->position.x, 30.0f * set->currentKeyPoint + set->progress, 2e-3f) << c.name;
    }
}

TEST(CamTracksAdvance, EndedLastsOneCall) {
    auto set = MakeSet({ThreeKeyTrack(1, 1, 1)});
    set->Start(0, 1);
    set->progress = 29.5f;
    set->Advance(1);
    EXPECT_EQ(set->ended, 1);
    EXPECT_EQ(set->currentKeyPoint, 0);
    set->Advance(1);
    EXPECT_EQ(set->ended, 0);
    EXPECT_NEAR(set->progress, 1.5f, 1e-3f);
}

// The heading is set after Start, because Start writes its own. 123 and -7 are far from the
// track's direction of 0 and 0, so even a small turn towards it would show.
TEST(CamTracksAdvance, WhilePausedAtAKeyPointNothingTurns) {
    auto set = MakeSet({ThreeKeyTrack(1, 1, 1, 10)});
    set->Start(0, 0);
    set->yaw = 123;
    set->pitch = -7;
    set->Advance(3);
    EXPECT_FLOAT_EQ(set->pauseCountdown, 7);
    EXPECT_FLOAT_EQ(set->position.x, 0);
    EXPECT_FLOAT_EQ(set->yaw, 123);
    EXPECT_FLOAT_EQ(set->pitch, -7);
}

// Advance places the point from progress even while a pause holds it: Start left it at x = 0, and
// the held call must bring it to 30. Progress just short of the stored length has to land on the
// segment's end, or the point would jump when it passes the key point.
TEST(CamTracksAdvance, AWholeSegmentEndsOnItsStoredLength) {
    auto set = MakeSet({ThreeKeyTrack(1, 1, 1)});
    set->Start(0, 0);
    set->progress = set->tracks[0].segmentLengths[0] - 0.0001f;
    // The countdown is so large that an elapsed time of 1 cannot use it up.
    set->pauseCountdown = 1e9f; // hold: only the walk runs
    set->Advance(1);
    EXPECT_NEAR(set->position.x, 30.0f, 1e-3f);
}

// Start turns to the new heading at once, without the gradual turn of Advance. The target lies 10
// up and 10 along z, hence pitch 45. With aiming off, the same key point faces along the track,
// which gives 0 for both angles.
TEST(CamTracksStart, FacesTheTargetOnlyWhileAimingAtTargets) {
    const CamTrack track =
        StraightTrack({{{0, 0, 0}, 1, 2, true, {0, 10, 10}}, {{30, 0, 0}}, {{60, 0, 0}}});
    auto set = MakeSet({track});
    set->Start(0, 0);
    EXPECT_FLOAT_EQ(set->pauseCountdown, 2);
    EXPECT_NEAR(set->pitch, 45.0f, 1e-4f);
    EXPECT_NEAR(set->yaw, 0.0f, 1e-4f); // (0, 0.7, 0.7): d.x = 0 gives yaw 0
    set->aimAtTargets = 0;
    set->Start(0, 0);
    EXPECT_NEAR(set->pitch, 0.0f, 1e-4f);
    EXPECT_NEAR(set->yaw, 0.0f, 1e-4f);
    // Starting at a later key point places the view there with no distance done.
    set->Start(0, 1);
    EXPECT_FLOAT_EQ(set->position.x, 30.0f);
    EXPECT_EQ(set->currentKeyPoint, 1);
    EXPECT_EQ(set->progress, 0.0f);
    EXPECT_EQ(set->ended, 0);
}

// Two segments allow key points 0 and 1, so 9 becomes 1 and -4 becomes 0.
TEST(CamTracksStart, KeyPointsBeyondTheTrackAreClamped) {
    auto set = MakeSet({ThreeKeyTrack(1, 1, 1)});
    set->Start(0, 9);
    EXPECT_EQ(set->currentKeyPoint, 1);
    EXPECT_FLOAT_EQ(set->position.x, 30.0f);
    set->Start(0, -4);
    EXPECT_EQ(set->currentKeyPoint, 0);
}

// The track heads 10 degrees from +x towards +z while the view stands at 350. The short way is 20
// degrees up through 360, and an eighth of that is 2.5, giving 352.5. Plain subtraction would turn
// 340 degrees the other way.
TEST(CamTracksTurning, YawTakesTheShortWayThrough360) {
    const float a = 10.0f * 0.017453292f;
    const D3DXVECTOR3 dir(std::cos(a), 0, std::sin(a));
    auto set = MakeSet({StraightTrack({{{0, 0, 0}}, {Offset({0, 0, 0}, dir, 100)}})});
    set->aimAtTargets = 0;
    set->Start(0, 0);
    set->yaw = 350;
    set->pitch = 0;
    set->progress = 10;
    set->Advance(1); // a tenth of a second: 12.5 % of the 20 degrees
    EXPECT_NEAR(set->yaw, 352.5f, 0.02f);
    set->turnRate = 10.5f;
    set->Advance(1); // dt x rate >= 1: the new direction at once
    EXPECT_NEAR(set->yaw, 10.0f, 0.02f);
    EXPECT_NEAR(set->pitch, 0.0f, 0.02f);
}

// The share closed by one call is dt times the turn rate, 0.125 here unless set. An elapsed time
// of 2 closes a quarter of the 45 degrees, and 8 makes the share 1, which takes the new pitch
// whole.
TEST(CamTracksTurning, PitchClosesItsShareAndSnapsAtAWholeStep) {
    auto set = MakeSet({StraightTrack({{{0, 0, 0}}, {{100, 100, 0}}})});
    set->Start(0, 0);
    set->pitch = 0;
    set->progress = 5;
    set->Advance(2); // 25 % of 45 degrees
    EXPECT_NEAR(set->pitch, 11.25f, 0.02f);
    set->Advance(8); // dt x rate = 1
    EXPECT_NEAR(set->pitch, 45.0f, 0.02f);
}

// The point moves before the aim is taken: from 10 it goes to x = 11, so the target is 100 ahead
// and 100 towards -z, which is 315 degrees. Aiming from the old position would miss that by more
// than the tolerance.
TEST(CamTracksTurning, AimsAtTheSegmentsTargetWhileAimIsOn) {
    const CamTrack track = StraightTrack({{{0, 0, 0}, 1, 0, true, {111, 0, -100}}, {{30, 0, 0}}});
    auto set = MakeSet({track});
    // A rate this high makes the share at least 1, so the heading arrives within one call.
    set->turnRate = 10.5f;
    set->Start(0, 0);
    set->progress = 10;
    set->Advance(1);
    EXPECT_NEAR(set->yaw, 315.0f, 1e-3f); // straight at the target from x = 11
    set->aimAtTargets = 0;
    set->Advance(1);
    // The remainder lets a heading of 360 count as 0.
    EXPECT_NEAR(std::fmod(set->yaw, 360.0f), 0.0f, 0.02f);
}

// Around a closed loop, across its start, a 16 ms frame moves the point by its speed's
// share and turns the heading by a little: no jump in either.
TEST(CamTracksLoop, PassesItsStartWithoutAJump) {
    auto set = MakeSet({CircleLoop(50, 10, 1.0f)});
    set->Start(0, 0);
    D3DXVECTOR3 last = set->position;
    float lastYaw = set->yaw;
    int wraps = 0;
    for (int frame = 0; frame < 3000; ++frame) {
        set->Advance(0.16f);
        // The flag lasts a single call, so adding it up counts the laps.
        wraps += set->ended;
        const D3DXVECTOR3 step(set->position.x - last.x, set->position.y - last.y, set->position.z - last.z);
        // The step may be 5 percent longer than speed times time, to leave room for the
        // approximated curve.
        ASSERT_LT(Vec3Length(&step), 0.16f * 1.0f * 1.05f) << "frame " << frame;
        float turn = std::fabs(set->yaw - lastYaw);
        // Going from 359.9 to 0.1 is a turn of 0.2 degrees, not 359.8.
        turn = std::min(turn, 360.0f - turn);
        ASSERT_LT(turn, 1.0f) << "frame " << frame;
        ASSERT_NEAR(set->position.y, 10.0f, 1e-4f);
        last = set->position;
        lastYaw = set->yaw;
    }
    EXPECT_EQ(wraps, 1); // 480 units travelled on a loop of about 314
}

// A track whose segments have no length: Advance passes them, one lap per call at most,
// and nothing becomes a NaN.
TEST(CamTracksGuards, SegmentsWithoutLengthArePassed) {
    // All key points share one place, so there is no length to divide by and no direction to face.
    // A loop that went on until some distance was left would not finish either.
    auto set = MakeSet({StraightTrack({{{5, 5, 5}}, {{5, 5, 5}}, {{5, 5, 5}}})});
    set->Start(0, 0);
    for (int i = 0; i < 3; ++i) {
        set->Advance(1);
        EXPECT_EQ(set->ended, 1);
        EXPECT_FALSE(std::isnan(set->position.x) || std::isnan(set->yaw) || std::isnan(set->pitch));
        EXPECT_FLOAT_EQ(set->position.x, 5.0f);
    }
}

// A segment takes four points, so one or three points give none. The other two rows keep a good
// track but ask for an index outside the set. In all four, Start and Advance must leave the view
// alone, and Advance still returns 0 and reports the end, so a caller waiting for it is not stuck.
TEST(CamTracksGuards, ATrackWithoutSegmentsKeepsTheViewAndEnds) {
    struct Case {
        const char* name;
        int points;
        int track;
    } cases[] = {{"one point", 1, 0}, {"three points", 3, 0}, {"a track past the count", 4, 3},
                 {"a negative track", 4, -1}};
    for (const Case& c : cases) {
        CamTrack track = StraightTrack({{{0, 0, 0}}, {{30, 0, 0}}});
        // Lowered after the track is built, so the points beyond the count are still in the array.
        track.pointCount = static_cast<std::uint16_t>(c.points);
        auto set = MakeSet({track});
        // A view unlike the track's own start, so that a write by Start or Advance shows.
        set->position = D3DXVECTOR3(1, 2, 3);
        set->yaw = 40;
        set->pitch = 5;
        set->Start(c.track, 0);
        EXPECT_FLOAT_EQ(set->position.y, 2.0f) << c.name;
        EXPECT_FLOAT_EQ(set->yaw, 40.0f) << c.name;
        EXPECT_EQ(set->Advance(1), 0);
        EXPECT_EQ(set->ended, 1) << c.name;
        EXPECT_FLOAT_EQ(set->position.x, 1.0f) << c.name;
        EXPECT_FLOAT_EQ(set->pitch, 5.0f) << c.name;
    }
}

// A NaN equals nothing, itself included, so these exact comparisons catch one.
TEST(CamTracksGuards, AnEmptySetStartsWithoutANaN) {
    auto set = std::make_unique<CamTracks>();
    set->Start(0, 0);
    EXPECT_EQ(set->yaw, 0.0f);
    EXPECT_EQ(set->pitch, 0.0f);
}

// The set holds one ride at a time, and several riders share it by swapping theirs in, advancing,
// and swapping it out again. Leaving out the last step would lose that frame's progress.
TEST(CamTracksRide, EachRiderKeepsItsOwnPause) {
    auto set = MakeSet({ThreeKeyTrack(1, 1, 1, 10), ThreeKeyTrack(1, 1, 1)});
    set->Start(0, 0);
    TrackRide camera = set->SwapOut();
    set->Start(1, 0);
    TrackRide rider = set->SwapOut();
    for (int frame = 0; frame < 5; ++frame) {
        set->SwapIn(rider);
        set->Advance(1);
        rider = set->SwapOut();
        set->SwapIn(camera);
        set->Advance(1);
        camera = set->SwapOut();
    }
    EXPECT_FLOAT_EQ(camera.pauseCountdown, 5.0f); // counted down by its own frames only
    EXPECT_FLOAT_EQ(camera.progress, 0.0f);
    EXPECT_NEAR(rider.progress, 5.0f, 1e-4f); // the camera's pause does not hold the rider
}

// A direction and the angles expected for it, in degrees.
struct HeadingCase {
    D3DXVECTOR3 d;
    float yaw, pitch;
};

// Yaw runs from +x towards +z, from 0 up to 360, so (-h, 0, -h) is 225. A direction with x = 0
// gives yaw 0, even straight along z. The last row is slightly longer than 1, as rounding can
// leave it: an arc sine of that is a NaN, so the pitch has to stop at 90.
TEST(Heading, AnglesOfADirection) {
    const float h = std::sqrt(0.5f);
    const HeadingCase cases[] = {
        {{1, 0, 0}, 0, 0},          {{h, 0, h}, 45, 0},     {{0, 0, 1}, 0, 0},     {{0, 0, -1}, 0, 0},
        {{-h, 0, h}, 135, 0},       {{-1, 0, 0}, 180, 0},   {{-h, 0, -h}, 225, 0}, {{h, 0, -h}, 315, 0},
        {{0, 1, 0}, 0, 90},         {{h, -h, 0}, 0, -45},   {{0, 1.0000001f, 0}, 0, 90},
    };
    for (const HeadingCase& c : cases) {
        EXPECT_NEAR(YawOf(c.d), c.yaw, 1e-3f) << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_NEAR(PitchOf(c.d), c.pitch, 1e-3f) << c.d.x << " " << c.d.y << " " << c.d.z;
    }
}

// The result tells the caller whether there is a direction to use. The second vector has length 5,
// so 3 and 4 become 0.6 and 0.8.
TEST(Heading, NormalizeRefusesADirectionWithoutLength) {
    D3DXVECTOR3 zero(0, 0, 0);
    EXPECT_FALSE(NormalizeDirection(&zero));
    D3DXVECTOR3 d(0, 3, 4);
    ASSERT_TRUE(NormalizeDirection(&d));
    EXPECT_FLOAT_EQ(d.y, 0.6f);
    EXPECT_FLOAT_EQ(d.z, 0.8f);
}

} // namespace
