// The shadow overlay on the recording device: its tiles, texture coordinates and boxes,
// triangles that repeat the terrain mesh's corners, and its culled, multiplying draw.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/Geometry.h"
#include "core/GeometryBufferPool.h"
#include "core/TextureManager.h"
#include "landscape/ShadowLayer.h"
#include "platform/d3d8/RecordingDevice.h"
#include "tests/landscape/TerrainFixtures.h"

namespace {

using ::testing::ElementsAre;

// Half a texel of a texture 1024 texels wide, about 0.00049. Column and row 0 are stored at this
// value instead of 0, and the clamped far edge at 1 minus it, about 0.99951.
constexpr float kHalfTexel = 1.0f / 2048.0f;

class ShadowLayerTest : public TerrainFixture {
protected:
    // The frustum planes are global, so they are zeroed both before and after a test. A zero plane
    // gives every point the distance 0, which culls nothing, so a test meets just the plane it
    // sets itself.
    void SetUp() override {
        TerrainFixture::SetUp();
        for (Plane& plane : ViewFrustum)
            plane = {};
        layer.terrain = &terrain;
    }
    void TearDown() override {
        for (Plane& plane : ViewFrustum)
            plane = {};
        TerrainFixture::TearDown();
    }

    // The grid has to be loaded before layer.Build, which makes its tiles from the terrain
    // attached in SetUp. The return type must stay void, because ASSERT_EQ leaves the function
    // with a plain return.
    void Build(const TerrainFile& file, bool diagonal = false) {
        terrain.diagonalFlag = diagonal;
        ASSERT_EQ(LoadGrid(terrain, device, file), S_OK);
        layer.Build(device);
    }
    // The tile's vertices as written.
    std::vector<LitVertex> Vertices(const ShadowTile& tile) const {
        // A tile holds a pool handle, not a pointer, so its slot is looked up first; the cast then
        // gives access to the recorded bytes. The triangles share no vertices, hence three for
        // each in the copy.
        const auto* buffer =
            dynamic_cast<const RecordingVertexBuffer*>(BufferPool.VertexSlot(tile.buffer.value).buffer);
        const auto* v = reinterpret_cast<const LitVertex*>(buffer->Bytes());
        return std::vector<LitVertex>(v, v + 3 * tile.triangleCount);
    }

    Terrain terrain;
    ShadowLayer layer;
};

TEST_F(ShadowLayerTest, TheWholeGridIsOneTile) {
    d3d.ClearCalls();
    Build(MakeGrid(40, 40, 2500, 2500, 1));
    ASSERT_EQ(layer.tiles.size(), 1u);
    const ShadowTile& tile = layer.tiles[0];
    EXPECT_EQ(layer.tileWidth, 40);
    EXPECT_EQ(layer.tileHeight, 40);
    EXPECT_EQ(tile.firstColumn, 0);
    EXPECT_EQ(tile.firstRow, 0);
    EXPECT_EQ(tile.cellsWide, 39);
    EXPECT_EQ(tile.cellsHigh, 39);
    // The half extents multiply the cell size by the 40 grid points, not by the 39 cells between
    // them.
    EXPECT_FLOAT_EQ(tile.halfWidth, 40 * terrain.cellSizeX / 2);
    EXPECT_FLOAT_EQ(tile.halfDepth, 40 * terrain.cellSizeZ / 2);
    EXPECT_EQ(tile.x0, -1250.0f);
    EXPECT_EQ(tile.z0, 1250.0f);
    // 39 * 39 = 1521 cells of two triangles each.
    EXPECT_EQ(tile.triangleCount, 3042);
    // Build also loads the terrain, which may create buffers of its own first, so the overlay's
    // buffer is the last one recorded.
    const auto created = d3d.CallsOf("CreateVertexBuffer");
    ASSERT_FALSE(created.empty());
    // 3 * 3042 = 9126 vertices of 36 bytes make 328536 bytes.
    EXPECT_THAT(created.back().args, ElementsAre(328536, 0, 338, 1, testing::_)); // 9126 vertices
}

TEST_F(ShadowLayerTest, TextureCoordinatesFollowTheNominalGridAwayFromTheEdges) {
    Build(MakeGrid(40, 40, 2500, 2500, 1));
    const std::vector<LitVertex> v = Vertices(layer.tiles[0]);
    // Columns outermost, rows inside: cell (k, l) starts at triangle 2 (39 k + l).
    const auto cell = [&](int k, int l) { return &v[6 * (39 * k + l)]; };
    // Cell (0, 0), triangle 1: corners (0, 0), (1, 0), (1, 1).
    EXPECT_EQ(cell(0, 0)[0].u, kHalfTexel);
    EXPECT_EQ(cell(0, 0)[0].v, kHalfTexel);
    EXPECT_NEAR(cell(0, 0)[1].u, 0.025f, 1e-7f);
    EXPECT_NEAR(cell(0, 0)[2].v, 0.025f, 1e-7f);
    // Cell (1, 0) is split the other way: triangle 3, corners (0, 1), (0, 0), (1, 0).
    EXPECT_NEAR(cell(1, 0)[1].u, 0.025f, 1e-7f);
    EXPECT_NEAR(cell(1, 0)[2].u, 0.05f, 1e-7f);
    EXPECT_NEAR(cell(1, 0)[0].v, 0.025f, 1e-7f);
    float highest = 0;
    for (const LitVertex& vertex : v) {
        highest = std::max({highest, vertex.u, vertex.v});
        EXPECT_EQ(vertex.diffuse, 0xFFFFFFFFu);
    }
    // Coordinates divide by the number of points, so the last column lies at 39 / 40 = 0.975 and
    // not at 1. The high clamp leaves that value alone.
    EXPECT_NEAR(highest, 39.0f / 40.0f, 1e-6f);
    // The third vertex lies on the cell's far column in triangle 1 and in triangle 3 alike, so
    // this holds whichever way the cell is split.
    EXPECT_NEAR(cell(38, 38)[2].u, 0.975f, 1e-6f);
}

TEST_F(ShadowLayerTest, OnAWiderGridTheHighClampReachesTheLastCell) {
    Build(MakeGrid(51, 3, 5000, 200, 1));
    const std::vector<LitVertex> v = Vertices(layer.tiles[0]);
    // Cell (49, 0), triangle 3 or 4 by the diagonal rule: its far column at 50 / 51.
    const LitVertex* last = &v[6 * (2 * 49)];
    float farU = 0;
    for (int i = 0; i < 6; ++i)
        farU = std::max(farU, last[i].u);
    // The nominal 50 / 51 = 0.98039 is below this limit, so the clamp moves the far column
    // outwards to it rather than just capping values beyond it. Column 48, at 0.941, keeps its
    // nominal value.
    EXPECT_EQ(farU, 1 - kHalfTexel);
    EXPECT_FLOAT_EQ(v[6 * (2 * 48)].u, 48.0f / 51.0f);
}

TEST_F(ShadowLayerTest, OverlayTrianglesRepeatTheTerrainMeshCorners) {
    for (bool diagonal : {false, true}) {
        Terrain grid;
        grid.diagonalFlag = diagonal;
        // The height varies with both x and z, so a vertex taken from the wrong corner of a cell
        // shows in y as well: the first cell's corners at z = 100 have heights 85 and 95, those at
        // z = 0 have -15 and -5.
        ASSERT_EQ(
            LoadGrid(grid, device,
                     MakeGrid(4, 3, 300, 200, 1, [](float x, float z) { return x * 0.1f + z * z * 0.01f; })),
            S_OK);
        ShadowLayer overlay;
        overlay.terrain = &grid;
        overlay.Build(device);
        const std::vector<LitVertex> v = Vertices(overlay.tiles[0]);
        int t = 0;
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 2; ++l) {
                LitVertex mesh[6];
                // The terrain itself decides the split, and the expected pair of triangles follows
                // it: 3 and 4 across the one diagonal, 1 and 2 across the other.
                if (grid.IsAntiDiagonal(k, l)) {
                    grid.WriteMeshTriangle3(mesh, k, l, 255, 255, 255, 0);
                    grid.WriteMeshTriangle4(mesh + 3, k, l, 255, 255, 255, 0);
                } else {
                    grid.WriteMeshTriangle1(mesh, k, l, 255, 255, 255, 0);
                    grid.WriteMeshTriangle2(mesh + 3, k, l, 255, 255, 255, 0);
                }
                for (int i = 0; i < 6; ++i, ++t) {
                    // Compared exactly, not within a tolerance: the overlay lies on the terrain,
                    // and differing positions would give the two surfaces differing depths.
                    EXPECT_EQ(v[t].x, mesh[i].x);
                    EXPECT_EQ(v[t].y, mesh[i].y);
                    EXPECT_EQ(v[t].z, mesh[i].z);
                    EXPECT_EQ(v[t].ny, mesh[i].ny);
                }
            }
        grid.InvalidateDeviceObjects();
    }
}

TEST_F(ShadowLayerTest, TheBoxHoldsEveryStoredPositionTheFarEdgeIncluded) {
    TerrainFile file = MakeGrid(3, 3, 200, 200, 1, [](float x, float) { return x * 0.5f; });
    file.cells[4].y = 70;   // the centre vertex raised above the rest
    file.cells[8].z = -130; // the far corner moved out
    file.cells[6].y = -80;
    Build(file);
    // The order is largest then smallest, for x, y and z in turn. The slope alone would give y
    // from -50 to 50 and z down to -100; the three edited points widen that to 70, -80 and -130.
    const float* b = layer.tiles[0].bounds;
    EXPECT_THAT(std::vector<float>(b, b + 6), ElementsAre(100, -100, 70, -80, 100, -130));
}

TEST_F(ShadowLayerTest, AnEmptyTerrainHasNoTilesAndOnlySetsItsBlend) {
    layer.Build(device);
    EXPECT_TRUE(layer.tiles.empty());
    layer.terrain = nullptr;
    layer.Build(device);
    EXPECT_TRUE(layer.tiles.empty());
    d3d.ClearCalls();
    layer.Render(device);
    // Source factor zero and destination factor source colour multiply the picture by the texture:
    // a shade of 0.5 over 0.8 leaves 0.4. Afterwards blending is off and the factors are source
    // alpha and one.
    EXPECT_THAT(d3d.CallTextsOn(device),
                ElementsAre("SetRenderState(19, 1)", "SetRenderState(20, 3)", "SetRenderState(27, 1)",
                            "SetTexture(0, NULL)", "SetRenderState(27, 0)", "SetRenderState(19, 5)",
                            "SetRenderState(20, 2)"));
}

struct Culling {
    const char* what;
    Plane plane; // set as the near plane, the others left open
    bool drawn;
};

TEST_F(ShadowLayerTest, ATileIsDrawnWholeUnlessItsBoxLiesBehindAPlane) {
    Build(MakeGrid(5, 5, 400, 400, 1, [](float x, float) { return x * 0.25f; })); // y from -50 to 50
    const std::string buffer = d3d.NameOf(BufferPool.VertexSlot(layer.tiles[0].buffer.value).buffer);
    // A box is culled when even its corner farthest along the normal has a negative distance. At z
    // = 200 the plane (0, 0, 1, -201) gives -1, which is culled; at y = 50 the plane (0, 1, 0,
    // -50) gives 0, which still counts as inside.
    const std::vector<Culling> cases = {
        {"all planes zero", {0, 0, 0, 0}, true},    {"in front of the plane", {0, 0, 1, 500}, true},
        {"straddling it", {1, 0, 0, 0}, true},      {"behind it", {0, 0, 1, -201}, false},
        {"below a ceiling", {0, 1, 0, -51}, false}, {"touching it with the top", {0, 1, 0, -50}, true},
    };
    for (const Culling& c : cases) {
        ViewFrustum[kPlaneNear] = c.plane;
        d3d.ClearCalls();
        layer.Render(device);
        const std::vector<std::string> calls = d3d.CallTextsOn(device);
        const bool drawn = std::find(calls.begin(), calls.end(), "DrawPrimitive(4, 0, 32)") != calls.end();
        EXPECT_EQ(drawn, c.drawn) << c.what;
        if (c.drawn) {
            EXPECT_NE(std::find(calls.begin(), calls.end(), "SetStreamSource(0, " + buffer + ", 36)"),
                      calls.end());
        }
    }
}

TEST_F(ShadowLayerTest, ATileWhoseBufferFailedDrawsNothing) {
    ASSERT_EQ(LoadGrid(terrain, device, MakeGrid(3, 3, 200, 200, 1)), S_OK);
    // Set after the terrain has loaded, so that the failure meets the overlay's buffer and not one
    // of the terrain's. The first Build uses it up, and the second one succeeds.
    d3d.FailCall("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    layer.Build(device);
    ASSERT_EQ(layer.tiles.size(), 1u);
    // The tile stays in the list with a count of zero, which is what keeps Render from drawing it.
    EXPECT_EQ(layer.tiles[0].triangleCount, 0);
    d3d.ClearCalls();
    layer.Render(device);
    EXPECT_TRUE(d3d.CallsOf("DrawPrimitive").empty());

    // Built again, the tile keeps its slot and gets its triangles.
    const SlotHandle slot = layer.tiles[0].buffer;
    layer.Build(device);
    EXPECT_EQ(layer.tiles[0].buffer, slot);
    EXPECT_EQ(layer.tiles[0].triangleCount, 8);
}

} // namespace
