// The sky objects in the running show, headless on the OpenGL device with the generated
// scene archive: towards the sun the frame has the glow and the shafts, away from it
// neither; across a cut the old view dissolves into the new one without a black or jumping
// frame; and after a device reset the cuts still fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <strings.h>
#include <vector>

#include "tools/snapshot/HeadlessShow.h"

namespace {

constexpr UINT kWidth = 320, kHeight = 240;

// The sun's direction from the show's own placing of it: azimuth 225, elevation 20.
const D3DXVECTOR3 kTowardsSun(-0.6645f, 0.3420f, -0.6645f);
const D3DXVECTOR3 kEye(0.0f, 180.0f, 0.0f);

float Channel(D3DCOLOR c, int shift) {
    return static_cast<float>((c >> shift) & 0xFF);
}

float Brightness(D3DCOLOR c) {
    return (Channel(c, 16) + Channel(c, 8) + Channel(c, 0)) / 3.0f;
}

float Mean(const std::vector<D3DCOLOR>& pixels) {
    float sum = 0;
    for (D3DCOLOR p : pixels)
        sum += Brightness(p);
    return pixels.empty() ? 0.0f : sum / static_cast<float>(pixels.size());
}

// The mean brightness of the square of side 2r around (x, y).
float MeanAround(const std::vector<D3DCOLOR>& pixels, int x, int y, int r) {
    float sum = 0;
    int n = 0;
    for (int j = std::max(0, y - r); j < std::min<int>(kHeight, y + r); ++j)
        for (int i = std::max(0, x - r); i < std::min<int>(kWidth, x + r); ++i, ++n)
            sum += Brightness(pixels[static_cast<std::size_t>(j) * kWidth + i]);
    return n ? sum / n : 0.0f;
}

float RootMeanSquare(const std::vector<D3DCOLOR>& a, const std::vector<D3DCOLOR>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift : {16, 8, 0}) {
            const double d = Channel(a[i], shift) - Channel(b[i], shift);
            sum += d * d;
        }
    return static_cast<float>(std::sqrt(sum / (3.0 * std::max<std::size_t>(a.size(), 1))));
}

class SkyShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(show.Open(kWidth, kHeight, 7));
        show.Update();
        show.Render();
    }

    // The scene pass alone: no shafts, no fade, no overlay.
    std::vector<D3DCOLOR> SceneOnly() {
        IDirect3DDevice8* device = show.Device();
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        show.App().RenderScene(device);
        device->EndScene();
        return show.Pixels();
    }

    // The whole frame as the saver draws it.
    std::vector<D3DCOLOR> Frame() {
        show.Render();
        return show.Pixels();
    }

    void Look(const D3DXVECTOR3& direction) { show.LookFrom(kEye, kEye + direction * 100.0f); }

    HeadlessShow show;
};

TEST_F(SkyShowTest, TowardsTheSunTheFrameHasTheGlowAndTheShafts) {
    Look(kTowardsSun);
    const std::vector<D3DCOLOR> scene = SceneOnly();
    ASSERT_TRUE(show.App().sun.visible);
    const std::vector<D3DCOLOR> frame = Frame();
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kWidth * kHeight));
    const int cx = kWidth / 2, cy = kHeight / 2;
    EXPECT_GT(MeanAround(scene, cx, cy, 4), 245.0f) << "the sun glows white where it stands";

    // Without its glow the same sky is darker there.
    Sun& sun = show.App().sun;
    const float visibility = sun.visibilityAngle;
    sun.visibilityAngle = -1.0f;
    const std::vector<D3DCOLOR> unlit = SceneOnly();
    sun.visibilityAngle = visibility;
    EXPECT_GT(MeanAround(scene, cx, cy, 12) - MeanAround(unlit, cx, cy, 12), 25.0f);

    // The shafts add light around the sun, more near it than at the frame's edges.
    const float nearSun = MeanAround(frame, cx, cy, 40) - MeanAround(scene, cx, cy, 40);
    const float corner = MeanAround(frame, 10, 10, 10) - MeanAround(scene, 10, 10, 10);
    EXPECT_GT(nearSun, 4.0f);
    EXPECT_GT(nearSun, corner + 3.0f);
    EXPECT_GT(Mean(frame), Mean(scene));
}

// What the glow adds to the sky along the row through the sun, from one frame to the next:
// it fades out into the sky without an edge, whatever the frame before left behind.
TEST_F(SkyShowTest, TheGlowFadesSoftlyIntoTheSky) {
    Look(kTowardsSun);
    Sun& sun = show.App().sun;
    const float visibility = sun.visibilityAngle;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Frame();
        const std::vector<D3DCOLOR> lit = SceneOnly();
        sun.visibilityAngle = -1.0f;
        const std::vector<D3DCOLOR> unlit = SceneOnly();
        sun.visibilityAngle = visibility;
        const std::size_t row = static_cast<std::size_t>(kHeight / 2) * kWidth;
        float previous = 0.0f, steepest = 0.0f;
        for (UINT x = 0; x < kWidth; ++x) {
            const float added = Brightness(lit[row + x]) - Brightness(unlit[row + x]);
            if (x > 0) steepest = std::max(steepest, std::fabs(added - previous));
            previous = added;
        }
        EXPECT_LT(steepest, 8.0f) << "no hard rim round the glow";
        EXPECT_LT(Brightness(lit[row]) - Brightness(unlit[row]), 2.0f) << "the glow has faded out at the frame's edge";
    }
}

TEST_F(SkyShowTest, AwayFromTheSunThereIsNeitherGlowNorShafts) {
    Look(-kTowardsSun);
    const std::vector<D3DCOLOR> scene = SceneOnly();
    EXPECT_FALSE(show.App().sun.visible);
    const std::vector<D3DCOLOR> frame = Frame();
    EXPECT_LT(RootMeanSquare(frame, scene), 0.5f) << "nothing is added over the scene";
    Sun& sun = show.App().sun;
    sun.visibilityAngle = -1.0f;
    EXPECT_LT(RootMeanSquare(SceneOnly(), scene), 0.5f) << "and no glow was drawn in it";
    for (D3DCOLOR p : scene)
        ASSERT_LT(Brightness(p), 245.0f) << "no sun in this sky";
}

// The elevation, in degrees, of the middle of pixel row y in a level view with the
// scene's vertical field of 44 degrees (column x only matters away from the centre).
float RowElevation(UINT x, UINT y) {
    const float tanHalfX = std::tan(0.9424778f / 2.0f), tanHalfY = std::tan(0.7679449f / 2.0f);
    const float ndcX = 2.0f * (x + 0.5f) / kWidth - 1.0f, ndcY = 1.0f - 2.0f * (y + 0.5f) / kHeight;
    return std::atan2(ndcY * tanHalfY, std::sqrt(1.0f + ndcX * ndcX * tanHalfX * tanHalfX)) * 57.29578f;
}

// Mean colour of rows from..to (inclusive) of column x.
std::array<float, 3> ColumnMean(const std::vector<D3DCOLOR>& pixels, UINT x, int from, int to) {
    std::array<float, 3> sum = {};
    for (int y = from; y <= to; ++y)
        for (int k = 0; k < 3; ++k)
            sum[k] += Channel(pixels[static_cast<std::size_t>(y) * kWidth + x], 16 - 8 * k);
    for (float& c : sum)
        c /= static_cast<float>(to - from + 1);
    return sum;
}

// From high above the valley the terrain's far edge lies below the horizon, where the sky
// box shows what lies beyond it: the two meet without a seam, all the way round.
TEST_F(SkyShowTest, BeyondTheTerrainsEdgeTheSkyCarriesTheGroundOn) {
    const D3DXVECTOR3 high(0.0f, 400.0f, 0.0f);
    std::vector<float> differences;
    for (float azimuth = 0.0f; azimuth < 360.0f; azimuth += 45.0f) {
        const float a = azimuth * 0.017453292f;
        show.LookFrom(high, high + D3DXVECTOR3(std::cos(a), 0.0f, std::sin(a)) * 100.0f);
        const std::vector<D3DCOLOR> scene = SceneOnly();
        // The same view without the sky box: what is left of the clear colour is not ground.
        SkyBox sky = show.App().sky;
        show.App().sky = SkyBox();
        const std::vector<D3DCOLOR> ground = SceneOnly();
        show.App().sky = sky;
        for (UINT x = 0; x < kWidth; ++x) {
            int edge = -1;
            for (UINT y = 0; y + 8 < kHeight && edge < 0; ++y) {
                bool covered = true;
                for (UINT k = 0; k < 8; ++k)
                    covered = covered && ground[(y + k) * kWidth + x] != 0xFF0000FF;
                if (covered) edge = static_cast<int>(y);
            }
            // Only where the sky box shows its ground above the edge, below the tree line.
            if (edge < 8 || RowElevation(x, static_cast<UINT>(edge)) > -5.0f) continue;
            const std::array<float, 3> beyond = ColumnMean(scene, x, edge - 6, edge - 3);
            const std::array<float, 3> near = ColumnMean(scene, x, edge + 3, edge + 6);
            float difference = 0.0f;
            for (int k = 0; k < 3; ++k)
                difference = std::max(difference, std::fabs(beyond[k] - near[k]));
            differences.push_back(difference);
        }
    }
    ASSERT_GT(differences.size(), kWidth) << "the edge is seen below the horizon in several views";
    // The terrain's cover changes along its edge, the ground beyond it only slowly: most of
    // the edge matches closely, and on average it does.
    std::sort(differences.begin(), differences.end());
    float total = 0.0f;
    for (float d : differences)
        total += d;
    EXPECT_LT(total / static_cast<float>(differences.size()), 22.0f) << "beyond the edge the ground goes on in the terrain's colour";
    EXPECT_LT(differences[differences.size() / 2], 18.0f);
    EXPECT_LT(differences[differences.size() * 9 / 10], 36.0f);
}

// The top of the drawn house's chimney in the world: the centre of the mesh's highest
// vertices, placed as the object map placed the house for the last frame.
bool ChimneyTop(ObjectMap& objects, D3DXVECTOR3* top) {
    for (std::int32_t s = 0; s < objects.modelCount; ++s) {
        Model& model = objects.slots[s].model;
        if (strcasecmp(objects.slots[s].meshFile, "House.EMD") != 0 || model.meshes.empty()) continue;
        D3DXVECTOR3 sum(0, 0, 0);
        int count = 0;
        for (const ModelMesh& mesh : model.meshes)
            for (const MeshVertex& v : mesh.vertices)
                if (v.position.y >= model.boundsMaximum.y - 1e-3f) {
                    sum += v.position;
                    ++count;
                }
        if (count == 0) return false;
        const D3DXVECTOR3 local = sum / static_cast<float>(count);
        D3DXVECTOR4 world;
        D3DXVec3Transform(&world, &local, &model.world);
        *top = D3DXVECTOR3(world.x, world.y, world.z);
        return true;
    }
    return false;
}

// The smoke rises from the chimney of the house the show draws: where each puff started
// (its position less the way it has come) is the chimney's top.
TEST_F(SkyShowTest, TheSmokeRisesFromTheDrawnHousesChimney) {
    LandscapeApp& app = show.App();
    for (int frame = 0; frame < 30; ++frame) {
        show.Update();
        show.Render();
    }
    D3DXVECTOR3 top;
    ASSERT_TRUE(ChimneyTop(app.objects, &top)) << "the house is in the map";
    int puffs = 0;
    for (const SmokeParticle& p : app.smoke.particles) {
        if (!p.alive) continue;
        const D3DXVECTOR3 start(p.x - p.age * p.dx * p.speed, p.y - p.age * p.dy * p.speed,
                                p.z - p.age * p.dz * p.speed);
        EXPECT_NEAR(start.x, top.x, 1.5f);
        EXPECT_NEAR(start.z, top.z, 1.5f);
        EXPECT_NEAR(start.y, top.y, 1.5f);
        ++puffs;
    }
    EXPECT_GT(puffs, 0);
}

// Cuts from the current view and follows the fade to its end: every frame's mean
// brightness, and the frames before and after.
struct Cut {
    std::vector<D3DCOLOR> before, first, last;
    std::vector<float> means;
};

Cut FollowCut(HeadlessShow& show) {
    Cut cut;
    show.Render();
    cut.before = show.Pixels();
    cut.means.push_back(Mean(cut.before));
    LandscapeApp& app = show.App();
    app.CutToNextShot(show.Device());
    for (int frame = 0; frame < 200 && (frame == 0 || app.fade.alpha > 0.0f); ++frame) {
        show.Update();
        show.Render();
        const std::vector<D3DCOLOR> pixels = show.Pixels();
        if (frame == 0) cut.first = pixels;
        cut.last = pixels;
        cut.means.push_back(Mean(pixels));
    }
    return cut;
}

void ExpectSmoothCut(const Cut& cut, float fadeAlpha) {
    EXPECT_EQ(fadeAlpha, 0.0f) << "the fade ran to its end";
    EXPECT_GT(cut.means.size(), 40u) << "a fade of most of a second";
    // The old view comes back through the fade's square target, resampled: fine detail such
    // as grass blades against the sky differs by some levels, far less than a new view does.
    EXPECT_LT(RootMeanSquare(cut.first, cut.before), 20.0f)
        << "the first frame after the cut still shows the old view";
    for (std::size_t i = 0; i < cut.means.size(); ++i) {
        EXPECT_GT(cut.means[i], 40.0f) << "frame " << i << " is not black";
        if (i > 0) {
            EXPECT_LT(std::fabs(cut.means[i] - cut.means[i - 1]), 6.0f) << "frame " << i;
        }
    }
}

TEST_F(SkyShowTest, ACutDissolvesTheOldViewIntoTheNewWithoutABlackFrame) {
    ASSERT_TRUE(show.App().fade.active);
    const Cut cut = FollowCut(show);
    ExpectSmoothCut(cut, show.App().fade.alpha);
    // At its end the fade has handed over to the live picture of the new shot.
    show.Render();
    EXPECT_LT(RootMeanSquare(show.Pixels(), cut.last), 0.5f);
}

// Every frame of the fade is the live view with the old one laid over it by the fade's
// weight, down to the smallest weights of its last frames.
TEST_F(SkyShowTest, TheFadeWeighsTheOldViewInUntilItsLastFrame) {
    const std::vector<D3DCOLOR> before = Frame();
    LandscapeApp& app = show.App();
    app.CutToNextShot(show.Device());
    int weighed = 0;
    for (int frame = 0; frame < 200 && (frame == 0 || app.fade.alpha > 0.0f); ++frame) {
        show.Update();
        // The same frame without the fade.
        const float alpha = app.fade.alpha, weight = std::trunc(alpha) / 255.0f;
        app.fade.alpha = 0.0f;
        const std::vector<D3DCOLOR> live = Frame();
        app.fade.alpha = alpha;
        const std::vector<D3DCOLOR> faded = Frame();
        const float expected = weight * RootMeanSquare(before, live);
        if (expected < 2.0f) continue;
        const float seen = RootMeanSquare(faded, live);
        EXPECT_GT(seen, 0.5f * expected) << "frame " << frame << " at weight " << weight;
        EXPECT_LT(seen, 1.5f * expected + 3.0f) << "frame " << frame << " at weight " << weight;
        ++weighed;
    }
    EXPECT_GT(weighed, 30) << "most of the fade was weighed";
}

TEST_F(SkyShowTest, AfterADeviceResetTheCutsStillFade) {
    ASSERT_EQ(show.App().ResetDevice(), D3D_OK);
    ASSERT_TRUE(show.App().fade.active);
    // The first frame after a reset lights its sky before the scene sets the ambient light
    // again, as the first frame of all does; the cut is taken from the frame after it.
    show.Render();
    const Cut cut = FollowCut(show);
    ExpectSmoothCut(cut, show.App().fade.alpha);
}

} // namespace
