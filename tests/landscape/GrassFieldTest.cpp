/*
 * Follows a grass field from its spot file to its draw calls on the recording device. Load turns
 * the file's bytes into spots, Build scatters tufts around them on the terrain, sorts the tufts
 * into a 4 by 4 grid of cells and fills a vertex buffer for each cell that has some, and Render
 * draws the cells in view. Spots and terrain have to be loaded before Build, and Build has to run
 * before Render can draw. The random generator, the shader clock and the view frustum are shared
 * by the whole program, so tests seed, set or restore them where the result depends on them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/Geometry.h"
#include "core/SceneFrame.h"
#include "landscape/GrassField.h"
#include "landscape/Terrain.h"
#include "platform/win32/Random.h"
#include "tests/landscape/TerrainFixtures.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// A spot file of these spots whose count field says `count`.
std::vector<std::uint8_t> SpotFile(const std::vector<GrassSpot>& spots, std::int32_t count) {
    std::vector<std::uint8_t> bytes = WriteGrassFile(spots.data(), static_cast<std::int32_t>(spots.size()));
    // The count is the first field of the file, so overwriting it lets the count disagree with the
    // spots that follow.
    std::memcpy(bytes.data(), &count, sizeof count);
    return bytes;
}

// The middle of the grid cell (i, j) of a 2560-unit terrain: 320 units from each border.
GrassSpot SpotInCell(int i, int j, std::int32_t tufts) {
    // The terrain runs from -1280 to 1280, so four cells of 640 have their middles at -960, -320,
    // 320 and 960. Here i counts along x and j along z, and the cell's index in the field is i * 4
    // + j.
    return {-960.0f + 640 * i, 7, -960.0f + 640 * j, tufts};
}

class GrassFieldTest : public RecordingFixture {
protected:
    // A 2560 x 2560 terrain of 41 x 41 vertices (cells of 64) on a gentle slope.
    void LoadTerrain() {
        // The height differs along both axes, so a tuft that took its height from the wrong place,
        // or from its spot, would show.
        const auto slope = [](float x, float z) { return 20 + 0.05f * x - 0.02f * z; };
        ASSERT_EQ(LoadGrid(terrain, device, MakeGrid(41, 41, 2560, 2560, 1, slope)), 0);
    }
    void LoadSpots(const std::vector<GrassSpot>& spots) {
        const std::vector<std::uint8_t> bytes = SpotFile(spots, static_cast<std::int32_t>(spots.size()));
        // A failed ASSERT leaves only this helper, not the test that called it, so a test goes on
        // with whatever spots the field then holds.
        ASSERT_EQ(grass.Load(device, "Data/grass.egr", MallocCopy(bytes), static_cast<std::uint32_t>(bytes.size())), 0);
    }
    void TearDown() override {
        grass.Release();
        RecordingFixture::TearDown();
    }
    std::size_t TuftCount() const {
        // The sum takes the type of its start value, hence size_t{0} rather than a plain 0, which
        // would add in int.
        return std::accumulate(grass.cells.begin(), grass.cells.end(), std::size_t{0},
                               [](std::size_t n, const GrassCell& c) { return n + c.tufts.size(); });
    }
    const GrassVertex* CellVertices(const GrassCell& cell) const {
        // Reads what Build wrote into the recording buffer. The cell must have a buffer, so
        // callers check for null first.
        return reinterpret_cast<const GrassVertex*>(static_cast<RecordingVertexBuffer*>(cell.buffer)->Bytes());
    }

    Terrain terrain;
    GrassField grass;
};

TEST_F(GrassFieldTest, LoadCopiesTheSpotsInFileOrder) {
    const std::vector<GrassSpot> spots = {{100, 0, -200, 20}, {-5.5f, 3, 7.25f, 14}, {1200, 0, 1100, 32}};
    LoadSpots(spots);
    ASSERT_EQ(grass.spotCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(&grass.spots[i], &spots[i], sizeof(GrassSpot)), 0) << i;
}

TEST_F(GrassFieldTest, AFileOfMoreSpotsThanTheTableKeepsTheFirstOnes) {
    std::vector<GrassSpot> spots;
    // Each spot's tuft count is its own index, so finding 149 at index 149 shows that the first
    // spots were kept, in order.
    for (int i = 0; i < 160; ++i)
        spots.push_back({static_cast<float>(i), 0, 0, i});
    LoadSpots(spots);
    EXPECT_EQ(grass.spotCount, GrassField::kMaxSpots);
    EXPECT_EQ(grass.spots[149].tuftCount, 149);
}

// Load has to compare the count with the bytes it was given before it touches the table, so that a
// refused file leaves the earlier spots in place.
TEST_F(GrassFieldTest, BytesShorterThanTheirCountFailAndKeepTheSpots) {
    LoadSpots({{1, 2, 3, 4}});
    const std::vector<std::uint8_t> good = SpotFile({{9, 9, 9, 9}, {8, 8, 8, 8}}, 2);
    std::vector<std::vector<std::uint8_t>> bad;
    // Each shorter prefix of a valid file is tried, from no bytes at all to one byte short.
    for (std::size_t length = 0; length < good.size(); ++length)
        bad.push_back({good.begin(), good.begin() + length});
    bad.push_back(SpotFile({{9, 9, 9, 9}}, -1));
    // So large a count, multiplied by the size of a spot, no longer fits in 32 bits. The length
    // check has to refuse it rather than compare a wrapped product, and the table's limit must not
    // turn it into a valid file.
    bad.push_back(SpotFile({{9, 9, 9, 9}}, 0x7FFFFFFF));
    for (const std::vector<std::uint8_t>& bytes : bad) {
        SCOPED_TRACE(bytes.size());
        EXPECT_EQ(grass.Load(device, "Data/grass.egr", MallocCopy(bytes), static_cast<std::uint32_t>(bytes.size())), E_FAIL);
        EXPECT_EQ(grass.spotCount, 1);
        EXPECT_EQ(grass.spots[0].tuftCount, 4);
    }
}

TEST_F(GrassFieldTest, ReadsADiskFileWhenGivenNoBlock) {
    const std::string path = testing::TempDir() + "grass-test.egr";
    const std::vector<std::uint8_t> bytes = SpotFile({{1, 2, 3, 4}, {5, 6, 7, 8}}, 2);
    ASSERT_TRUE(WriteDataFile(path.c_str(), bytes.data(), bytes.size()));
    // A null block sends Load to the path instead. A path that can't be read fails like short
    // bytes do and also keeps the spots.
    ASSERT_EQ(grass.Load(device, path.c_str(), nullptr, 0), 0);
    EXPECT_EQ(grass.spotCount, 2);
    EXPECT_EQ(grass.Load(device, (path + ".missing").c_str(), nullptr, 0), E_FAIL);
    EXPECT_EQ(grass.spotCount, 2);
    std::remove(path.c_str());
}

struct CountCase {
    std::int32_t tuftCount;
    bool moreGrass;
    std::size_t tufts;
};

class GrassCounts : public GrassFieldTest, public testing::WithParamInterface<CountCase> {};

// The count is multiplied by 1.1 with more grass and by a lower density without it, and the
// fraction is dropped: 20 gives 22 or 15, and a single tuft at the lower density gives none.
// Negative counts give none, and 500000 is held to 1100 tufts.
TEST_P(GrassCounts, AreTheSpotsCountTimesTheDensityRoundedDown) {
    LoadTerrain();
    LoadSpots({SpotInCell(1, 2, GetParam().tuftCount)});
    crt::srand(7);
    grass.Build(device, terrain, GetParam().moreGrass);
    EXPECT_EQ(TuftCount(), GetParam().tufts);
    // Tufts stand at most 48 units from their spot and the cell's border is 320 away, so the whole
    // count has to lie in cell 6.
    EXPECT_EQ(grass.cells[1 * 4 + 2].tufts.size(), GetParam().tufts);
}

INSTANTIATE_TEST_SUITE_P(Spots, GrassCounts,
                         testing::Values(CountCase{20, true, 22}, CountCase{20, false, 15}, CountCase{10, true, 11},
                                         CountCase{1, false, 0}, CountCase{1, true, 1}, CountCase{0, true, 0},
                                         CountCase{-40, true, 0}, CountCase{500000, true, 1100}));

// Repeats the random draws of Build outside it and expects the same places to the last bit. A
// change in the order of the draws, in their number per tuft or in the float arithmetic breaks
// this test.
TEST_F(GrassFieldTest, TuftsForASeedStandOnTheTerrainAroundTheirSpots) {
    LoadTerrain();
    const std::vector<GrassSpot> spots = {SpotInCell(0, 0, 20), SpotInCell(3, 1, 14), SpotInCell(2, 3, 32),
                                          {-636, 0, 636, 25}}; // by the corner of four cells
    LoadSpots(spots);
    crt::srand(20240);
    grass.Build(device, terrain, true);
    // The same draws again: radius, then direction, tuft after tuft in spot order.
    crt::srand(20240);
    std::vector<D3DXVECTOR3> expected;
    for (const GrassSpot& spot : spots)
        for (int t = 0; t < static_cast<int>(spot.tuftCount * 1.1f); ++t) {
            // The draw is scaled to a radius from 0 to 48, and the next one to a full turn in
            // radians. The radius has to be drawn first, since swapping the two would use each
            // number for the other purpose.
            const float radius = static_cast<float>(crt::rand()) / 32767 * 64 * 0.75f;
            const float angle = static_cast<float>(crt::rand()) / 32767 * 360 * 0.017453292f;
            expected.push_back({spot.x + std::cos(angle) * radius, 0, spot.z + std::sin(angle) * radius});
        }
    ASSERT_EQ(TuftCount(), expected.size());
    std::size_t found = 0;
    for (const GrassCell& cell : grass.cells) {
        // A cell's height range includes 0 even when its tufts all stand above or below that.
        EXPECT_LE(cell.minY, 0);
        EXPECT_GE(cell.maxY, 0);
        for (const D3DXVECTOR3& tuft : cell.tufts) {
            EXPECT_TRUE(cell.minX < tuft.x && tuft.x < cell.maxX && cell.minZ < tuft.z && tuft.z < cell.maxZ);
            float y = 0;
            terrain.GetHeight(tuft.x, &y, tuft.z, 0);
            EXPECT_EQ(tuft.y, y);
            EXPECT_LE(cell.minY, tuft.y);
            EXPECT_GE(cell.maxY, tuft.y);
            // The field groups tufts by cell, which loses the order of the draws, so each one is
            // looked up by its exact x and z.
            found += std::count_if(expected.begin(), expected.end(), [&](const D3DXVECTOR3& e) {
                return e.x == tuft.x && e.z == tuft.z;
            });
        }
    }
    EXPECT_EQ(found, expected.size());
    // The corner spot's tufts spread over the cells that meet there.
    int reached = 0;
    // The spot lies 4 units from the corner at (-640, 640), well within the 48 its tufts can
    // reach. Three cells are enough, because the draws need not land in all four.
    for (int cell : {0 * 4 + 2, 0 * 4 + 3, 1 * 4 + 2, 1 * 4 + 3})
        reached += grass.cells[cell].tufts.empty() ? 0 : 1;
    EXPECT_GE(reached, 3);
}

// Blades are stored at four times world size, and Render's matrix scales them back by a quarter.
TEST_F(GrassFieldTest, EachTuftIsTwoCrossedQuadsOfItsOwnSizeAtFourTimesItsPlace) {
    LoadTerrain();
    LoadSpots({SpotInCell(2, 2, 3)});
    crt::srand(99);
    grass.Build(device, terrain, true);
    const GrassCell& cell = grass.cells[2 * 4 + 2];
    ASSERT_EQ(cell.tufts.size(), 3u);
    ASSERT_NE(cell.buffer, nullptr);
    const GrassVertex* v = CellVertices(cell);
    for (std::size_t t = 0; t < cell.tufts.size(); ++t) {
        SCOPED_TRACE(t);
        const D3DXVECTOR3 base = {cell.tufts[t].x * 4, cell.tufts[t].y * 4, cell.tufts[t].z * 4};
        // A tuft takes 12 vertices, two quads of two triangles each, in the order of the cell's
        // tufts.
        const GrassVertex* q0 = v + 12 * t;
        const GrassVertex* q1 = q0 + 6;
        // Quad 0 faces z: corner 1 (x +30, root) and corner 2 (x +30, tip) give s and 2.25 s.
        const float s = (q0[1].x - base.x) / 30;
        EXPECT_GE(s, 1.75f);
        EXPECT_LE(s, 2.25f);
        EXPECT_NEAR(q0[2].y - base.y, 30 * 2.25f * s, 1e-2);
        EXPECT_NEAR(q0[1].z, base.z, 1e-2);
        // Quad 1 turned a quarter about y: its +30 corner lies along -z.
        EXPECT_NEAR(q1[1].x, base.x, 1e-2);
        EXPECT_NEAR(q1[1].z - base.z, -30 * s, 1e-2);
        EXPECT_NEAR(q1[5].z - base.z, 30 * s, 1e-2);
        // v is 1 at the root and 0.01 at the tip. The shader bends a blade by this value, so a
        // wrong v would move the roots.
        const float u[6] = {1, 0.01f, 0.01f, 1, 0.01f, 1}, vv[6] = {1, 1, 0.01f, 1, 0.01f, 0.01f};
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(q0[k].u, u[k]);
            EXPECT_EQ(q0[k].v, vv[k]);
            EXPECT_EQ(q1[k].v, vv[k]);
        }
        for (int k : {0, 1, 3})
            EXPECT_NEAR(q0[k].y, base.y, 1e-2) << "roots on the ground";
    }
}

// No terrain is loaded here, so the spot finds no ground to stand on.
TEST_F(GrassFieldTest, AnEmptyTerrainGetsSixteenCellsWithoutTuftsAndTheShader) {
    LoadSpots({SpotInCell(1, 1, 20)});
    grass.Build(device, terrain, true);
    ASSERT_EQ(grass.cells.size(), 16u);
    EXPECT_EQ(TuftCount(), 0u);
    for (const GrassCell& cell : grass.cells)
        EXPECT_EQ(cell.buffer, nullptr);
    // Direct3D 8 sets the low bit in the handle of a created vertex shader, which tells it from a
    // vertex format code.
    EXPECT_EQ(grass.shader & 1, 1u);
}

TEST_F(GrassFieldTest, TuftsOffTheTerrainAreDropped) {
    LoadTerrain();
    // The spot stands one unit inside the border at 1280, so of the 110 tufts drawn those that
    // land beyond it are lost.
    LoadSpots({{1279, 0, 0, 100}});
    crt::srand(3);
    grass.Build(device, terrain, true);
    EXPECT_GT(TuftCount(), 0u);
    EXPECT_LT(TuftCount(), 110u);
    for (const GrassCell& cell : grass.cells)
        for (const D3DXVECTOR3& tuft : cell.tufts)
            EXPECT_LT(tuft.x, 1280);
}

TEST_F(GrassFieldTest, ACellWhoseBufferFailsHasNoneAndIsNotDrawn) {
    LoadTerrain();
    LoadSpots({SpotInCell(0, 0, 10), SpotInCell(1, 0, 10), SpotInCell(2, 0, 10)});
    // Cells are built in index order: cell 0 fails to create its buffer, cell 4 creates one but
    // can't lock it, and cell 8 succeeds. A buffer that was never filled must not be kept, or
    // Render would draw it.
    d3d.FailCall("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY, 0, 1);
    d3d.FailCall("Lock", D3DERR_INVALIDCALL, 0, 1);
    grass.Build(device, terrain, true);
    EXPECT_EQ(grass.cells[0].buffer, nullptr);
    EXPECT_EQ(grass.cells[4].buffer, nullptr);
    ASSERT_NE(grass.cells[8].buffer, nullptr);
    d3d.ClearCalls();
    grass.Render(device);
    const std::vector<RecordedCall> draws = d3d.CallsOf("DrawPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    // Ten spots at 1.1 make 11 tufts of four triangles each, 44 in all.
    EXPECT_EQ(draws[0].text, "DrawPrimitive(4, 0, 44)");
}

TEST_F(GrassFieldTest, RenderSetsTheWindConstantsAndTheBladeStates) {
    LoadTerrain();
    LoadSpots({SpotInCell(0, 0, 10), SpotInCell(3, 3, 20)});
    grass.Build(device, terrain, false);
    D3DXMATRIX view, projection;
    D3DXMatrixIdentity(&view);
    // The view moves z by 5 and the projection doubles x, so the order of the product shows: the
    // scale comes first, x becomes 0.25 * 2 and the 5 stays whole.
    view._43 = 5;
    D3DXMatrixIdentity(&projection);
    projection._11 = 2;
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    d3d.ClearCalls();
    ShaderClock = 12.5f;
    grass.Render(device);
    const auto& c = device->State().constants;
    EXPECT_THAT(c[0], ElementsAre(0, 0.5f, 1, 2));
    EXPECT_THAT(c[1], ElementsAre(12.5f, 0, 0, 0));
    // The transposed product of the quarter scale, the view and the projection.
    EXPECT_THAT(c[4], ElementsAre(0.5f, 0, 0, 0));
    EXPECT_THAT(c[5], ElementsAre(0, 0.25f, 0, 0));
    EXPECT_THAT(c[6], ElementsAre(0, 0, 0.25f, 5));
    EXPECT_THAT(c[7], ElementsAre(0, 0, 0, 1));
    EXPECT_THAT(c[8], ElementsAre(-0.16161616f, 0.0083333f, -0.00019841f, 0.0000027557f));
    const float wind[10][4] = {{1.07f, 0, 0, 0},
                               {4, 4, 0, 2.5f},
                               {-2, -1.33f, -2.33f, -1},
                               {1, 2, 3, 3},
                               {-0.006f, -0.012f, 0.024f, 0.048f},
                               {-0.003f, -0.006f, -0.012f, -0.048f},
                               {0.105f, 0.21f, 0.245f, 0.35f},
                               {4, 1.5707964f, 3.1415927f, 6.2831855f},
                               {0.35f, 0.1f, 0.1f, 0.03f},
                               {0.6f, 0.7f, 0.2f, 0}};
    for (int r = 0; r < 10; ++r)
        EXPECT_THAT(c[10 + r], ElementsAreArray(wind[r])) << "c" << 10 + r;
    std::vector<std::string> calls;
    // The bracket after SetVertexShader keeps the calls that set shader constants out of the list.
    for (const std::string& text : d3d.CallTexts())
        if (text.rfind("SetRenderState", 0) == 0 || text.rfind("SetTextureStageState", 0) == 0 ||
            text.rfind("DrawPrimitive", 0) == 0 || text.rfind("SetVertexShader(", 0) == 0)
            calls.push_back(text);
    // Culling is off so that blades show from both sides. The last three calls put back
    // counter-clockwise culling, no alpha test and a destination blend of ONE for what is drawn
    // next. At the lower density 10 and 20 become 7 and 15 tufts, or 28 and 60 triangles.
    EXPECT_THAT(calls, ElementsAre("SetRenderState(22, 1)", "SetRenderState(24, 100)", "SetTextureStageState(0, 5, 2)",
                                   "SetTextureStageState(0, 6, 0)", "SetTextureStageState(0, 4, 4)",
                                   "SetRenderState(19, 5)", "SetRenderState(20, 6)", "SetTextureStageState(0, 2, 2)",
                                   "SetTextureStageState(0, 3, 0)", "SetTextureStageState(0, 1, 4)",
                                   "SetRenderState(137, 0)", "SetRenderState(27, 1)", "SetRenderState(15, 1)",
                                   "SetVertexShader(" + std::to_string(grass.shader) + ")", "DrawPrimitive(4, 0, 28)",
                                   "DrawPrimitive(4, 0, 60)", "SetRenderState(22, 3)", "SetRenderState(15, 0)",
                                   "SetRenderState(20, 2)"));
}

TEST_F(GrassFieldTest, CellsOutsideTheViewAndAFieldWithoutShaderDrawNothing) {
    LoadTerrain();
    LoadSpots({SpotInCell(0, 0, 10), SpotInCell(3, 3, 20)});
    grass.Build(device, terrain, false);
    // Everything with x below 0 is out of view: the first cell only is culled.
    const Plane saved[kFrustumPlanes] = {ViewFrustum[0], ViewFrustum[1], ViewFrustum[2],
                                         ViewFrustum[3], ViewFrustum[4], ViewFrustum[5]};
    for (Plane& plane : ViewFrustum)
        plane = {1, 0, 0, 0};
    d3d.ClearCalls();
    grass.Render(device);
    const std::vector<RecordedCall> draws = d3d.CallsOf("DrawPrimitive");
    // The frustum is put back before the first assertion, because a failed ASSERT ends the test
    // and would leave the changed planes to later tests.
    std::copy(saved, saved + kFrustumPlanes, ViewFrustum);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].text, "DrawPrimitive(4, 0, 60)");
    grass.shader = 0;
    d3d.ClearCalls();
    grass.Render(device);
    EXPECT_TRUE(d3d.CallsOf("DrawPrimitive").empty());
    // Even when nothing is drawn, the cull mode must not stay switched off.
    EXPECT_EQ(device->State().RenderState(D3DRS_CULLMODE), D3DCULL_CCW);
}

TEST_F(GrassFieldTest, ReleaseLetsGoOfEveryCellBuffer) {
    LoadTerrain();
    LoadSpots({SpotInCell(0, 0, 10), SpotInCell(3, 3, 20)});
    grass.Build(device, terrain, true);
    const size_t live = d3d.LiveObjects();
    grass.Release();
    // Only the two cells with tufts own a buffer. TearDown releases the field once more, so
    // Release also has to cope with cells that hold none.
    EXPECT_EQ(d3d.LiveObjects(), live - 2);
    for (const GrassCell& cell : grass.cells)
        EXPECT_EQ(cell.buffer, nullptr);
}

} // namespace
