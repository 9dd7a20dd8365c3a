// The frame update on a fake clock: the camera flies the first shot, cuts at its end to the
// next entry and builds a new cycle after the last; fixed viewpoints, the camera's own
// pauses, the shader clock, the random effects' timer and the view and frustum planes.
#include <cmath>
#include <cstring>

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

// At the cut the old view is rendered into the fade's target (depth cleared, the sky covers
// the rest), the fade starts at full strength and falls from the next frame on.
TEST_F(SceneTest, TheCutSnapshotsTheOldViewAndStartsTheFade) {
    UseArchive({{"Data\\Cam_Tracks.evd", TrackFile({Shot(0), Shot(100)})}});
    ASSERT_EQ(app->LoadScene(device), 0);
    ASSERT_TRUE(app->fade.active);
    EXPECT_EQ(app->fade.alpha, 0.0f);
    EXPECT_EQ(app->fade.direction, 0);
    EXPECT_EQ(app->fade.speed, 30.0f);
    for (int frame = 0; frame < 28; ++frame) Step(100);
    const D3DMATRIX before = device->State().view;
    d3d->ClearCalls();
    ASSERT_EQ(app->UpdateFrame(device, 300), 0);
    EXPECT_EQ(app->show.currentEntry, 1);
    EXPECT_EQ(app->fade.alpha, 255.0f);
    const std::vector<RecordedCall> calls = d3d->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[1].method, "BeginScene");
    const std::vector<RecordedCall> targets = d3d->CallsOf("SetRenderTarget");
    ASSERT_GE(targets.size(), 2u);
    IDirect3DSurface8* snapshot = nullptr;
    app->fade.target->GetSurfaceLevel(0, &snapshot);
    EXPECT_EQ(targets[0].args[0], static_cast<double>(reinterpret_cast<std::uintptr_t>(snapshot)));
    snapshot->Release();
    const std::vector<RecordedCall> clears = d3d->CallsOf("Clear");
    ASSERT_FALSE(clears.empty());
    EXPECT_EQ(clears[0].args[2], static_cast<double>(D3DCLEAR_ZBUFFER));
    // The snapshot's scene was seen with the view before the cut: its water constants
    // hold that view.
    D3DXMATRIX product, transposed;
    D3DXMatrixMultiply(&product, static_cast<const D3DXMATRIX*>(&before),
                       static_cast<const D3DXMATRIX*>(&device->State().projection));
    D3DXMatrixTranspose(&transposed, &product);
    const std::vector<RecordedCall> constants = d3d->CallsOf("SetVertexShaderConstant");
    ASSERT_GE(constants.size(), 3u);
    ASSERT_EQ(constants[2].args[0], 4.0);
    ASSERT_EQ(constants[2].data.size(), sizeof transposed);
    EXPECT_EQ(std::memcmp(constants[2].data.data(), &transposed, sizeof transposed), 0);
    EXPECT_EQ(d3d->CallsOf("EndScene").size(), 1u);

    // The fade holds while the effect timer is below 2 tenths, then falls at 30 a tenth.
    app->ambientTimer = 0.0f;
    app->ambientInterval = 1000.0f;
    Step(100);
    EXPECT_EQ(app->fade.alpha, 255.0f);
    Step(200);
    EXPECT_EQ(app->fade.alpha, 255.0f - 60.0f);
}

TEST_F(SceneTest, WithoutTheFadesTargetEveryCutIsHard) {
    UseArchive({{"Data\\Cam_Tracks.evd", TrackFile({Shot(0), Shot(100)})}});
    ASSERT_EQ(app->LoadScene(device), 0);
    app->fade.Release();
    for (int frame = 0; frame < 28; ++frame) Step(100);
    d3d->ClearCalls();
    ASSERT_EQ(app->UpdateFrame(device, 300), 0);
    EXPECT_EQ(app->show.currentEntry, 1);
    EXPECT_TRUE(d3d->CallsOf("BeginScene").empty());
    EXPECT_TRUE(d3d->CallsOf("SetRenderTarget").empty());
}

int LiveSmoke(const LandscapeApp& app) {
    int live = 0;
    for (const SmokeParticle& particle : app.smoke.particles) live += particle.alive;
    return live;
}

// One puff once more than 1.25 tenths have passed: every 8th frame of 16 ms, and a long
// frame still makes one; each puff rises from the chimney.
TEST_F(SceneTest, SmokeRisesFromTheChimneyEveryEighthFrame) {
    UseArchive({});
    ASSERT_EQ(app->LoadScene(device), 0);
    for (int frame = 1; frame <= 24; ++frame) {
        Step(16);
        EXPECT_EQ(LiveSmoke(*app), frame / 8) << frame;
    }
    Step(500);
    EXPECT_EQ(LiveSmoke(*app), 4);
    const SmokeParticle& first = app->smoke.particles[0];
    EXPECT_FLOAT_EQ(first.dy, 1.0f);
    EXPECT_NEAR(first.x, -357.0f, 60.0f);
    EXPECT_GT(first.y, 199.0f);
}

} // namespace
