// Two pictures of the running show a fraction of a second apart, from one fixed place on a
// river bank looking over the water at a patch of grass with the sun behind: the water and
// the grass move between them, the bare ground in front does not.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "landscape/GrassField.h"
#include "tools/scene/SceneLayout.h"
#include "tools/snapshot/HeadlessShow.h"

namespace {

constexpr UINT kWidth = 640, kHeight = 480;
constexpr int kFramesApart = 45; // three quarters of a second

struct View {
    D3DXVECTOR3 eye, target;
    D3DXVECTOR3 water, grass, ground; // world points to look at in the two pictures
};

float Distance2(const D3DXVECTOR3& a, float x, float z) {
    return std::hypot(a.x - x, a.z - z);
}

bool NoTuftNear(float x, float z, float reach) {
    for (const GrassCell& cell : Grass.cells)
        for (const D3DXVECTOR3& tuft : cell.tufts)
            if (Distance2(tuft, x, z) < reach) return false;
    return true;
}

// The middle of the tufts around a tuft: where the patch's blades stand closest.
D3DXVECTOR3 PatchMiddle(const D3DXVECTOR3& at) {
    D3DXVECTOR3 sum(0, 0, 0);
    int n = 0;
    for (const GrassCell& cell : Grass.cells)
        for (const D3DXVECTOR3& tuft : cell.tufts)
            if (Distance2(tuft, at.x, at.z) < 50) {
                sum += tuft;
                ++n;
            }
    return sum / static_cast<float>(n);
}

// A patch of tufts 90 to 200 units from the river, seen from across the water with the sun
// behind the eye, and a piece of bare ground between the eye and the water.
std::optional<View> FindView(const scene::SceneLayout& layout, const Terrain& terrain) {
    for (const GrassCell& cell : Grass.cells)
        for (const D3DXVECTOR3& tuft : cell.tufts) {
            const scene::RiverCourse& river = layout.River();
            const float across = river.Offset(tuft.x, tuft.z);
            if (std::fabs(across) < 90 || std::fabs(across) > 200 || std::fabs(tuft.z) > 1000) continue;
            const D3DXVECTOR3 water(river.CentreX(tuft.z), scene::kWaterLevel, tuft.z);
            const float dx = water.x - tuft.x, length = std::fabs(dx);
            // The eye stands low on the far bank, further from the water than the tuft, and
            // looks over bare ground on that bank, past the river's strips.
            const float ex = water.x + dx / length * 1.6f * std::fabs(across), ez = tuft.z;
            const float gx = water.x + dx / length * std::fabs(across), gz = ez;
            if (std::fabs(river.Offset(gx, gz)) < 2 * river.ChannelHalfWidth(gz) + 10) continue;
            // The sun lies towards -x and -z: a view towards -x would face it.
            if (dx > 0) continue;
            if (!NoTuftNear(gx, gz, 55) || !NoTuftNear(ex, ez, 45)) continue;
            float eyeGround = 0, groundY = 0;
            terrain.GetHeight(ex, &eyeGround, ez, 0);
            terrain.GetHeight(gx, &groundY, gz, 0);
            View view;
            view.eye = {ex, eyeGround + 15, ez};
            const D3DXVECTOR3 patch = PatchMiddle(tuft);
            view.target = {patch.x, patch.y + 8, patch.z};
            view.water = water;
            view.grass = {patch.x, patch.y + 16, patch.z};
            view.ground = {gx, layout.MeshHeight(gx, gz), gz};
            return view;
        }
    return std::nullopt;
}

// Where a world point falls in the picture, in pixels.
bool Project(IDirect3DDevice8* device, const D3DXVECTOR3& p, int* x, int* y) {
    D3DXMATRIX view, projection, both;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&both, &view, &projection);
    D3DXVECTOR4 c;
    D3DXVec3Transform(&c, &p, &both);
    if (c.w <= 0) return false;
    *x = static_cast<int>((c.x / c.w + 1) / 2 * kWidth);
    *y = static_cast<int>((1 - c.y / c.w) / 2 * kHeight);
    return *x >= 4 && *y >= 4 && *x < static_cast<int>(kWidth) - 4 && *y < static_cast<int>(kHeight) - 4;
}

// The mean difference of the channels over the 9 x 9 pixels around (x, y), 0..255.
double Change(const std::vector<D3DCOLOR>& a, const std::vector<D3DCOLOR>& b, int x, int y) {
    double sum = 0;
    for (int j = y - 4; j <= y + 4; ++j)
        for (int i = x - 4; i <= x + 4; ++i)
            for (int shift : {16, 8, 0}) {
                const int pa = (a[j * kWidth + i] >> shift) & 0xFF, pb = (b[j * kWidth + i] >> shift) & 0xFF;
                sum += std::abs(pa - pb);
            }
    return sum / (81 * 3);
}

// Steps the show at least `frames` frames and on while a cross-fade lies over the picture;
// false when a cut came in between.
bool StepWithoutCut(HeadlessShow& show, int frames) {
    bool cut = false;
    for (int frame = 0; frame < frames || show.App().fade.alpha > 0; ++frame) {
        show.Update();
        cut = cut || show.App().fade.alpha > 0;
    }
    return !cut;
}

std::vector<D3DCOLOR> Picture(HeadlessShow& show, const View& view) {
    show.LookFrom(view.eye, view.target);
    show.Render();
    return show.Pixels();
}

TEST(WaterSnapshot, TheWaterAndTheGrassMoveAndTheBareGroundStaysStill) {
    HeadlessShow show;
    ASSERT_TRUE(show.Open(kWidth, kHeight, 5));
    const scene::SceneLayout layout;
    const std::optional<View> view = FindView(layout, show.App().terrain);
    ASSERT_TRUE(view.has_value()) << "no tuft across the river from a bare bank";
    // Both pictures within one shot, with no cross-fade over them.
    std::vector<D3DCOLOR> pictures[2];
    bool sameShot = false;
    for (int attempt = 0; attempt < 20 && !sameShot; ++attempt) {
        StepWithoutCut(show, kFramesApart);
        pictures[0] = Picture(show, *view);
        sameShot = StepWithoutCut(show, kFramesApart);
    }
    ASSERT_TRUE(sameShot);
    pictures[1] = Picture(show, *view);
    ASSERT_EQ(pictures[0].size(), kWidth * kHeight);
    ASSERT_EQ(pictures[1].size(), kWidth * kHeight);
    int x = 0, y = 0;
    ASSERT_TRUE(Project(show.Device(), view->water, &x, &y));
    EXPECT_GT(Change(pictures[0], pictures[1], x, y), 2.0) << "the water at " << x << ", " << y;
    ASSERT_TRUE(Project(show.Device(), view->grass, &x, &y));
    EXPECT_GT(Change(pictures[0], pictures[1], x, y), 1.0) << "the grass at " << x << ", " << y;
    ASSERT_TRUE(Project(show.Device(), view->ground, &x, &y));
    EXPECT_EQ(Change(pictures[0], pictures[1], x, y), 0.0) << "the bare ground at " << x << ", " << y;
}

} // namespace
