// A shot that follows a creature: the show holds the bird the camera may follow, the camera
// watches it from the target of the key point it flies from, the bird stays inside the
// frame for its whole lap, and the shot is cut and starts afresh when its ride wraps.
#include <cmath>
#include <cstring>

#include "core/Geometry.h"

#include "tests/shell/SceneFixture.h"
#include "tests/show/MapFixtures.h"

namespace {

// The bird's loop: a circle of 100 at height 50, flown at a unit a tenth of a second, with a
// target outside the loop and above it at every key point.
CamTrack BirdLoop() {
    CamTrack loop = CircleLoop(100, 50, 1);
    loop.notInShow = 1;
    for (int k = 0; k < loop.pointCount; k += 3) {
        TrackPoint& key = loop.points[k];
        key.hasTarget = 1;
        key.target = D3DXVECTOR3(1.4f * key.position.x, 60.0f, 1.4f * key.position.z);
    }
    return loop;
}

// Where the point lands on the screen, in -1..1 each way, with its depth; false behind the eye.
bool Projected(const DeviceState& state, const D3DXVECTOR3& p, float* x, float* y) {
    D3DXMATRIX view, projection, viewProjection;
    std::memcpy(&view, &state.view, sizeof view);
    std::memcpy(&projection, &state.projection, sizeof projection);
    MatrixMultiply(&viewProjection, &view, &projection);
    D3DXVECTOR4 clip;
    D3DXVec3Transform(&clip, &p, &viewProjection);
    if (!(clip.w > 0.0f)) return false;
    *x = clip.x / clip.w;
    *y = clip.y / clip.w;
    return true;
}

TEST_F(SceneTest, AFollowedBirdStaysInTheFrameForItsLapAndItsShotStartsAfreshWhenItWraps) {
    ObjectInstance bird = RidingOn(0, 0, 0);
    bird.cameraFollows = 1;
    UseArchive({{"Data\\Cam_Tracks.evd", TrackFile({BirdLoop()})},
                {"Data\\Map.emp", MapBytes({ModelEntry("Tri.EMD", "none", 50)}, {bird})},
                {"Models\\Tri.EMD", WriteMeshFile(TriangleFile())}});
    ASSERT_EQ(app->LoadScene(device), 0);
    ASSERT_EQ(app->show.count, 1);
    ASSERT_EQ(app->show.entries[0].kind, ShowEntryKind::FollowObject);
    const ObjectInstance& followed = app->objects.instances[0];
    ASSERT_TRUE(followed.active);
    const D3DXVECTOR3 start(100, 50, 0);
    int restarts = 0;
    for (int frame = 1; frame <= 700; ++frame) {
        Step(100);
        ASSERT_TRUE(followed.active) << frame;
        float x = 0, y = 0;
        ASSERT_TRUE(Projected(device->State(), followed.trackPosition, &x, &y)) << frame;
        EXPECT_LT(std::fabs(x), 0.9f) << frame;
        EXPECT_LT(std::fabs(y), 0.9f) << frame;
        const D3DXVECTOR3 fromStart = followed.trackPosition - start;
        if (frame > 1 && Vec3Length(&fromStart) < 1e-3f) ++restarts;
        const TrackPoint& key = app->tracks.tracks[0].points[3 * followed.currentKeyPoint];
        if (Vec3Length(&fromStart) >= 1e-3f) {
            EXPECT_EQ(app->eye.x, key.target.x) << frame;
            EXPECT_EQ(app->eye.z, key.target.z) << frame;
        }
    }
    EXPECT_EQ(restarts, 1) << "a lap of about 628 units at a unit a frame";
}

} // namespace
