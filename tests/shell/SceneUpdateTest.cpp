// The frame update on a fake clock: the camera flies the first shot, cuts at its end to the
// next entry and builds a new cycle after the last; fixed viewpoints, the camera's own
// pauses, the shader clock, the random effects' timer and the view and frustum planes.
#include <cmath>

#include "core/Geometry.h"
#include "core/SceneFrame.h"
#include "platform/win32/Random.h"
#include "tests/shell/SceneFixture.h"

namespace {

// Straight shots of 30 units at 1 unit a tenth of a second: 3 seconds each.
CamTrack Shot(float x, float pause = 0) {
    return StraightTrack({{{x, 20, 0}, 1.0f, pause}, {{x + 30, 20, 0}, 1.0f}});
}

D3DMATRIX ViewOf(const D3DXVECTOR3& eye, float yaw, float pitch) {
    const float y = yaw * 0.017453292f, p = pitch * 0.017453292f;
    const D3DXVECTOR3 look(eye.x + std::cos(y) * std::cos(p), eye.y + std::sin(p), eye.z + std::sin(y) * std::cos(p));
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXMATRIX view;
    BuildViewMatrix(&view, &eye, &look, &up);
    return view;
}

void ExpectMatrixNear(const D3DMATRIX& a, const D3DMATRIX& b) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR((&a._11)[i], (&b._11)[i], 1e-4f) << "element " << i;
}

TEST_F(SceneTest, TheCameraFliesTheFirstShotAndCutsToTheNext) {
    UseArchive({{"Data\\Cam_Tracks.evd", TrackFile({Shot(0), Shot(100)})}});
    ASSERT_EQ(app->LoadScene(device), 0);
    ASSERT_EQ(app->show.count, 2);
    const int first = app->show.entries[0].index;
    const int second = app->show.entries[1].index;
    const float start = 100.0f * first;

    // A tenth of a second per frame: the camera moves a unit a frame along the first shot.
    for (int frame = 1; frame <= 29; ++frame) {
        Step(100);
        ASSERT_EQ(app->show.currentEntry, 0) << frame;
        ASSERT_NEAR(app->eye.x, start + frame, 1e-3f) << frame;
        ASSERT_FLOAT_EQ(app->eye.y, 20.0f);
    }
    ExpectMatrixNear(device->State().view, ViewOf(app->eye, app->viewYaw, app->viewPitch));

    // The frame that passes the shot's end shows the start of the next one.
    Step(200);
    EXPECT_EQ(app->show.currentEntry, 1);
    EXPECT_EQ(app->tracks.currentTrack, second);
    EXPECT_FLOAT_EQ(app->eye.x, 100.0f * second);
    EXPECT_EQ(app->cameraProgress, 0.0f);
    EXPECT_EQ(app->cameraKeyPoint, 0);
    Step(100);
    EXPECT_NEAR(app->eye.x, 100.0f * second + 1.0f, 1e-3f);

    // After the last entry a new cycle, which does not start with the shot just shown.
    for (int frame = 0; frame < 30; ++frame) Step(100);
    EXPECT_EQ(app->show.currentEntry, 0);
    EXPECT_EQ(app->show.entries[0].index, first);
    EXPECT_EQ(app->tracks.currentTrack, first);
}

TEST_F(SceneTest, TheCameraHoldsItsOwnPause) {
    UseArchive({{"Data\\Cam_Tracks.evd", TrackFile({Shot(0, 10)})}});
    ASSERT_EQ(app->LoadScene(device), 0);
    EXPECT_FLOAT_EQ(app->cameraPauseCountdown, 10.0f);
    for (int frame = 0; frame < 9; ++frame) Step(100);
    EXPECT_FLOAT_EQ(app->eye.x, 0.0f);
    EXPECT_NEAR(app->cameraPauseCountdown, 1.0f, 1e-4f);
    // Another ride on the evaluator between two camera frames does not touch the pause.
    app->tracks.Start(0, 0);
    app->tracks.pauseCountdown = 0;
    Step(300);
    EXPECT_NEAR(app->eye.x, 2.0f, 1e-3f);
}

TEST_F(SceneTest, AFixedViewpointTrackIsWatchedFromItsKeyPointsTarget) {
    CamTrack watched = StraightTrack({{{0, 0, 0}, 1.0f, 0, true, {0, 0, -10}}, {{30, 0, 0}, 1.0f, 0, true, {0, 0, 0}}});
    watched.fixedViewpoints = 1;
    UseArchive({{"Data\\Cam_Tracks.evd", TrackFile({watched})}});
    ASSERT_EQ(app->LoadScene(device), 0);
    Step(100 * 10); // one frame of a second: the point is 10 units along, at (10, 0, 0)
    EXPECT_FLOAT_EQ(app->eye.x, 0.0f);
    EXPECT_FLOAT_EQ(app->eye.z, -10.0f);
    EXPECT_NEAR(app->cameraTrackPosition.x, 10.0f, 1e-3f);
    EXPECT_NEAR(app->viewYaw, 45.0f, 1e-2f); // from the target towards the point
    EXPECT_NEAR(app->viewPitch, 0.0f, 1e-2f);
}

TEST_F(SceneTest, TheShaderClockCountsSecondsAndWraps) {
    UseArchive({});
    ASSERT_EQ(app->LoadScene(device), 0);
    ShaderClock = 0.0f;
    Step(16);
    EXPECT_NEAR(ShaderClock, 0.016f, 1e-6f);
    ShaderClock = 3141.5f;
    Step(1000);
    EXPECT_NEAR(ShaderClock, 3142.5f - 3141.5928f, 1e-3f);
}

// The first effect fires once the timer passes 2 tenths; each effect draws its interval,
// its index, its pan and its volume, and sets an interval of 3 to 4 seconds.
TEST_F(SceneTest, RandomEffectsFireEveryThreeToFourSeconds) {
    UseArchive({});
    ASSERT_EQ(app->LoadScene(device), 0);
    crt::srand(77);
    int fired = 0, sinceLast = 0;
    float interval = app->ambientInterval;
    for (int frame = 1; frame <= 1500; ++frame) {
        const float before = app->ambientTimer;
        Step(16);
        ++sinceLast;
        if (!(app->ambientTimer < before)) continue;
        ++fired;
        EXPECT_GT(sinceLast * 0.16f, interval - 1e-3f) << "effect " << fired;
        EXPECT_LE((sinceLast - 1) * 0.16f, interval + 1e-3f) << "effect " << fired;
        if (fired == 1) {
            EXPECT_EQ(frame, 13); // 13 x 0.16 = 2.08 > 2
        }
        interval = app->ambientInterval;
        EXPECT_GE(interval, 30.0f);
        EXPECT_LE(interval, 40.0f);
        sinceLast = 0;
    }
    EXPECT_GE(fired, 6); // 240 tenths of a second: the first at 2.08, then every 30 to 40
    EXPECT_LE(fired, 9);

    // The draws of one effect: exactly four, the first giving the interval.
    crt::srand(5);
    const int r = crt::rand();
    for (int i = 0; i < 3; ++i) crt::rand();
    const int next = crt::rand();
    crt::srand(5);
    app->ambientTimer = app->ambientInterval;
    Step(1);
    EXPECT_FLOAT_EQ(app->ambientInterval, static_cast<float>(r) / 32767.0f * 10.0f + 30.0f);
    EXPECT_EQ(crt::rand(), next);
}

TEST_F(SceneTest, EveryFrameSetsTheFrustumFromTheView) {
    UseArchive({{"Data\\Cam_Tracks.evd", TrackFile({Shot(0)})}});
    ASSERT_EQ(app->LoadScene(device), 0);
    Step(100);
    Plane planes[kFrustumPlanes];
    ExtractFrustumPlanes(device, planes);
    for (int i = 0; i < kFrustumPlanes; ++i) {
        EXPECT_FLOAT_EQ(ViewFrustum[i].a, planes[i].a) << i;
        EXPECT_FLOAT_EQ(ViewFrustum[i].d, planes[i].d) << i;
    }
    // A point ahead of the camera along its shot is inside; one behind it is not.
    const D3DXVECTOR3 ahead[8] = {{20, 20, 0}, {20, 20, 0}, {20, 20, 0}, {20, 20, 0},
                                  {20, 20, 0}, {20, 20, 0}, {20, 20, 0}, {20, 20, 0}};
    const D3DXVECTOR3 behind[8] = {{-20, 20, 0}, {-20, 20, 0}, {-20, 20, 0}, {-20, 20, 0},
                                   {-20, 20, 0}, {-20, 20, 0}, {-20, 20, 0}, {-20, 20, 0}};
    EXPECT_TRUE(BoxInFrustum(ahead, ViewFrustum));
    EXPECT_FALSE(BoxInFrustum(behind, ViewFrustum));
}

TEST_F(SceneTest, ALostDeviceSkipsTheUpdate) {
    UseArchive({{"Data\\Cam_Tracks.evd", TrackFile({Shot(0)})}});
    ASSERT_EQ(app->LoadScene(device), 0);
    const struct {
        HRESULT result;
        int want;
    } cases[] = {{D3DERR_DEVICELOST, 0}, {D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET}, {E_FAIL, E_FAIL}};
    for (const auto& c : cases) {
        fakeNow = 5000;
        app->lastFrameTime = 0;
        d3d->FailCall("TestCooperativeLevel", c.result);
        EXPECT_EQ(app->UpdateFrame(device, 100), c.want);
        EXPECT_EQ(app->eye.x, 0.0f);
        EXPECT_EQ(app->lastFrameTime, c.result == D3DERR_DEVICENOTRESET ? 5000.0 : 0.0);
    }
}

} // namespace
