// The terrain's mesh on the recording device: which batch each triangle goes to and with
// which corner weights, the texture coordinates and normals of its vertices, buffers that
// grow when a layout needs more room, and the calls of Terrain::Render.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <tuple>

#include "core/TextureManager.h"
#include "platform/d3d8/RecordingDevice.h"
#include "tests/landscape/TerrainFixtures.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Alphas = std::array<int, 3>;

// Copies the first 3 * triangles vertices out of a buffer's recorded bytes. A null buffer or a
// count of zero or less gives an empty vector, so batches that hold nothing can be looped over.
// The buffer must come from the recording device, since the dynamic_cast gives null for another
// type.
std::vector<LitVertex> Contents(IDirect3DVertexBuffer8* buffer, std::int32_t triangles) {
    if (!buffer || triangles <= 0) return {};
    const auto* vertices =
        reinterpret_cast<const LitVertex*>(dynamic_cast<RecordingVertexBuffer*>(buffer)->Bytes());
    return std::vector<LitVertex>(vertices, vertices + 3 * triangles);
}

// The corner weights travel in the top byte of each vertex's colour. Three consecutive vertices
// must follow the pointer, so &v[3] addresses the second triangle of a list.
Alphas AlphasOf(const LitVertex* triangle) {
    return {static_cast<int>(triangle[0].diffuse >> 24), static_cast<int>(triangle[1].diffuse >> 24),
            static_cast<int>(triangle[2].diffuse >> 24)};
}

class TerrainMeshTest : public TerrainFixture {
protected:
    // The flag has to be set before LoadGrid, because loading also builds the mesh and the flag
    // decides how its cells are split. A failed ASSERT_EQ leaves only this helper; the calling
    // test goes on.
    void Load(const TerrainFile& file, bool diagonal = false) {
        terrain.diagonalFlag = diagonal;
        ASSERT_EQ(LoadGrid(terrain, device, file), S_OK);
    }
    std::vector<LitVertex> Base(int entry) const {
        return Contents(terrain.batches[entry].baseBuffer, terrain.batches[entry].baseCount);
    }
    std::vector<LitVertex> Blend(int entry) const {
        return Contents(terrain.batches[entry].blendBuffer, terrain.batches[entry].blendCount);
    }
    // The grid vertex a mesh vertex stands on (the test grids lie on their nominal points).
    std::pair<int, int> GridVertex(const LitVertex& v) const {
        // Undoes the grid's placement: it is centred on the origin, columns grow with x and rows
        // grow as z falls. In a 2 x 2 grid over 100 x 100 units, x = 50 and z = 50 give (50 + 50)
        // / 100 = 1 and (50 - 50) / 100 = 0, so vertex (1, 0). Rounding absorbs float error.
        return {static_cast<int>(std::lround((v.x + terrain.extentX / 2) / terrain.cellSizeX)),
                static_cast<int>(std::lround((terrain.extentZ / 2 - v.z) / terrain.cellSizeZ))};
    }

    Terrain terrain;
};

// Corner (c + 1, r) of a 2 x 2 grid carries texture 2, the rest texture 1.
std::int32_t OddCorner(int c, int r) {
    return c == 1 && r == 0 ? 2 : 1;
}

TEST_F(TerrainMeshTest, AOneTextureCellIsTwoOpaqueTriangles) {
    Load(MakeGrid(2, 2, 100, 100, 2));
    EXPECT_EQ(terrain.batches[1].baseCount, 2);
    // Entry 0 is the black underlay and entry 2 a texture no corner carries, so neither may
    // receive triangles.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(terrain.batches[i].blendCount, 0);
        if (i != 1) {
            EXPECT_EQ(terrain.batches[i].baseCount, 0);
        }
    }
    for (const LitVertex& v : Base(1))
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
}

TEST_F(TerrainMeshTest, ABorderOnAMainDiagonalCell) {
    Load(MakeGrid(2, 2, 100, 100, 2, FlatGround, OddCorner));
    // Triangle 1 (corners (0,0), (1,0), (1,1)) borders; triangle 2 is all texture 1.
    ASSERT_EQ(terrain.batches[1].blendCount, 1);
    // Texture 1 sits at the first and third corner, texture 2 at the second. Their blend copies
    // get 255, 0, 255 and 0, 255, 0, which add up to full weight at each corner over the black
    // triangle in batch 0.
    EXPECT_EQ(AlphasOf(&Blend(1)[0]), (Alphas{255, 0, 255}));
    ASSERT_EQ(terrain.batches[0].baseCount, 1);
    EXPECT_EQ(AlphasOf(&Base(0)[0]), (Alphas{255, 0, 255}));
    ASSERT_EQ(terrain.batches[2].blendCount, 1);
    EXPECT_EQ(AlphasOf(&Blend(2)[0]), (Alphas{0, 255, 0}));
    EXPECT_EQ(GridVertex(Blend(2)[1]), std::make_pair(1, 0));
    ASSERT_EQ(terrain.batches[1].baseCount, 1);
    const std::vector<LitVertex> opaque = Base(1);
    EXPECT_EQ(GridVertex(opaque[0]), std::make_pair(0, 1));
    EXPECT_EQ(GridVertex(opaque[1]), std::make_pair(0, 0));
    EXPECT_EQ(GridVertex(opaque[2]), std::make_pair(1, 1));
    EXPECT_EQ(terrain.batches[2].baseCount, 0);
}

TEST_F(TerrainMeshTest, TheSameBorderOnAnAntiDiagonalCell) {
    const auto layout = [](int c, int r) { return c == 2 && r == 0 ? 2 : 1; };
    // Without the flag the split alternates from cell to cell: an even c + r gives the main
    // diagonal, an odd one the other. The third column is there to provide a cell with an odd sum.
    Load(MakeGrid(3, 2, 200, 100, 2, FlatGround, layout));
    // Cell (0, 0) is opaque; cell (1, 0) is split by triangles 3 and 4, both bordering.
    ASSERT_EQ(terrain.batches[1].baseCount, 2);
    ASSERT_EQ(terrain.batches[1].blendCount, 2);
    EXPECT_EQ(AlphasOf(&Blend(1)[0]), (Alphas{255, 255, 0}));
    // Index 3 starts the second triangle of the list. Corner (2, 0) lies on the dividing diagonal,
    // so texture 2 reaches into both triangles, as third corner of triangle 3 and second corner of
    // triangle 4.
    EXPECT_EQ(AlphasOf(&Blend(1)[3]), (Alphas{255, 0, 255}));
    ASSERT_EQ(terrain.batches[0].baseCount, 2);
    EXPECT_EQ(AlphasOf(&Base(0)[0]), (Alphas{255, 255, 0}));
    EXPECT_EQ(AlphasOf(&Base(0)[3]), (Alphas{255, 0, 255}));
    ASSERT_EQ(terrain.batches[2].blendCount, 2);
    EXPECT_EQ(AlphasOf(&Blend(2)[0]), (Alphas{0, 0, 255}));
    EXPECT_EQ(AlphasOf(&Blend(2)[3]), (Alphas{0, 255, 0}));
    const std::vector<LitVertex> third = Blend(1);
    EXPECT_EQ(GridVertex(third[0]), std::make_pair(1, 1));
    EXPECT_EQ(GridVertex(third[1]), std::make_pair(1, 0));
    EXPECT_EQ(GridVertex(third[2]), std::make_pair(2, 0));
    EXPECT_EQ(GridVertex(third[5]), std::make_pair(2, 1));
}

TEST_F(TerrainMeshTest, TheDiagonalFlagSplitsEveryCellAlongTheAntiDiagonal) {
    Load(MakeGrid(2, 2, 100, 100, 2, FlatGround, OddCorner), true);
    // The layout is that of the main-diagonal test, yet nothing stays opaque: the odd corner (1,
    // 0) now lies on the split and belongs to both triangles instead of one.
    EXPECT_EQ(terrain.batches[1].baseCount, 0);
    ASSERT_EQ(terrain.batches[1].blendCount, 2);
    EXPECT_EQ(AlphasOf(&Blend(1)[0]), (Alphas{255, 255, 0}));
    EXPECT_EQ(AlphasOf(&Blend(1)[3]), (Alphas{255, 0, 255}));
    EXPECT_EQ(terrain.batches[0].baseCount, 2);
    EXPECT_EQ(terrain.batches[2].blendCount, 2);
}

// One grid to check: names counts the textures besides entry 0, and texture gives the entry at a
// grid vertex, with 0 for black.
struct Layout {
    const char* what;
    int columns, rows, names;
    bool diagonal;
    TextureFunction texture;
};

// Every triangle of the grid is either one opaque triangle of its corners' texture, or a
// black underlay with additive copies whose weights add up to 255 at every corner, each
// texture weighted 255 exactly at the corners that carry it.
TEST_F(TerrainMeshTest, TheWeightsOfEveryTriangleAddUpToOne) {
    // The last layout yields values from 0 to 4, which makes entry 0 take part as a texture of its
    // own and not just as the underlay.
    const std::vector<Layout> layouts = {
        {"uniform", 4, 4, 2, false, FirstTexture},
        {"checkerboard", 6, 5, 2, false, [](int c, int r) { return (c + r) % 2 + 1; }},
        {"checkerboard split one way", 5, 5, 2, true, [](int c, int r) { return (c + r) % 2 + 1; }},
        {"stripes", 5, 4, 3, false, [](int c, int) { return c % 3 + 1; }},
        {"scattered, black included", 7, 6, 4, false,
         [](int c, int r) { return static_cast<std::int32_t>((c * 7 + r * 13 + c * r) % 5); }},
    };
    for (const Layout& layout : layouts) {
        Terrain grid;
        grid.diagonalFlag = layout.diagonal;
        const TerrainFile file =
            MakeGrid(layout.columns, layout.rows, 64.0f * (layout.columns - 1), 64.0f * (layout.rows - 1),
                     layout.names, FlatGround, layout.texture);
        ASSERT_EQ(LoadGrid(grid, device, file), S_OK) << layout.what;
        struct Piece {
            int entry;
            bool blend;
            Alphas alpha;
            std::array<std::pair<int, int>, 3> corners;
        };
        // Groups the triangles by the x and z of their three vertices in order. An underlay and
        // its additive copies must therefore write identical positions in the same vertex order,
        // or they land in separate groups. Height is left out of the key, so a lift between them
        // does not split a group.
        std::map<std::array<float, 6>, std::vector<Piece>> pieces;
        for (int entry = 0; entry < grid.textureCount; ++entry)
            for (bool blend : {false, true}) {
                const TerrainBatch& b = grid.batches[entry];
                const std::vector<LitVertex> v =
                    blend ? Contents(b.blendBuffer, b.blendCount) : Contents(b.baseBuffer, b.baseCount);
                for (std::size_t t = 0; t < v.size(); t += 3) {
                    Piece piece{entry, blend, AlphasOf(&v[t]), {}};
                    for (int k = 0; k < 3; ++k)
                        piece.corners[k] = {
                            static_cast<int>(std::lround((v[t + k].x + grid.extentX / 2) / 64)),
                            static_cast<int>(std::lround((grid.extentZ / 2 - v[t + k].z) / 64))};
                    pieces[{v[t].x, v[t].z, v[t + 1].x, v[t + 1].z, v[t + 2].x, v[t + 2].z}].push_back(piece);
                }
            }
        // Two triangles per cell, for example 2 * 5 * 4 = 40 groups for the 6 x 5 checkerboard. A
        // gap gives fewer groups, and a copy with another vertex order gives more.
        EXPECT_EQ(pieces.size(), static_cast<std::size_t>(2 * (layout.columns - 1) * (layout.rows - 1)))
            << layout.what;
        for (const auto& [key, list] : pieces) {
            const Piece& first = list.front();
            std::array<int, 3> texture;
            for (int k = 0; k < 3; ++k)
                texture[k] = layout.texture(first.corners[k].first, first.corners[k].second);
            // Nothing is added on top of a lone triangle, so it must carry the full weight itself
            // and all three corners must have its texture.
            if (list.size() == 1) {
                EXPECT_FALSE(first.blend) << layout.what;
                EXPECT_EQ(first.alpha, (Alphas{255, 255, 255})) << layout.what;
                EXPECT_TRUE(texture[0] == first.entry && texture[1] == first.entry &&
                            texture[2] == first.entry)
                    << layout.what;
                continue;
            }
            Alphas sum = {0, 0, 0};
            int underlays = 0;
            for (const Piece& piece : list) {
                if (!piece.blend) {
                    // Only entry 0 may lie under additive copies, because a coloured underlay
                    // would add its own colour to theirs.
                    EXPECT_EQ(piece.entry, 0) << layout.what;
                    ++underlays;
                    continue;
                }
                for (int k = 0; k < 3; ++k) {
                    sum[k] += piece.alpha[k];
                    // The sum alone would also hold if two textures swapped corners. With corner
                    // textures 1, 2, 1, entry 1 may have 255 at the first and third corner only,
                    // and entry 2 at the second only.
                    if (piece.alpha[k] == 255) {
                        EXPECT_EQ(texture[k], piece.entry) << layout.what;
                    }
                }
            }
            EXPECT_EQ(underlays, 1) << layout.what;
            EXPECT_EQ(sum, (Alphas{255, 255, 255})) << layout.what;
        }
        grid.InvalidateDeviceObjects();
    }
}

TEST_F(TerrainMeshTest, ABlendBatchBeyondTheGridsRoomGetsABufferOfItsSize) {
    // On a checkerboard one texture needs four blend triangles in every anti-diagonal cell.
    Load(MakeGrid(6, 5, 320, 256, 2, FlatGround, [](int c, int r) { return (c + r) % 2 + 1; }));
    // Two triangles for each of the 5 * 4 cells, 40 in all. Blend copies can pass that, since one
    // triangle may be written to the same batch more than once.
    const std::int32_t gridRoom = 2 * 5 * 4;
    EXPECT_GT(terrain.batches[1].blendCount, gridRoom);
    EXPECT_EQ(terrain.batches[1].blendRoom, terrain.batches[1].blendCount);
    D3DVERTEXBUFFER_DESC desc;
    terrain.batches[1].blendBuffer->GetDesc(&desc);
    // 108 bytes are three vertices of 36 bytes, the stride that Render passes to SetStreamSource.
    EXPECT_EQ(desc.Size, static_cast<UINT>(terrain.batches[1].blendCount) * 108);
    // Four blend triangles in each of the ten main-diagonal cells, six in each other one.
    EXPECT_EQ(terrain.batches[1].blendCount + terrain.batches[2].blendCount, 10 * 4 + 10 * 6);
}

TEST_F(TerrainMeshTest, TextureCoordinatesRepeatEveryThreeCellsTurnedOnTheMap) {
    Load(MakeGrid(4, 4, 300, 300, 2));
    terrain.diagonalFlag = false;
    LitVertex t[3];
    // The writers fill a plain array and take the cell, one alpha per corner and a lift, so no
    // buffer has to be read back. At grid vertex (c, r) the expected values follow u = 1 - r / 3
    // and v = c / 3: rows run against u and columns along v.
    terrain.WriteMeshTriangle1(t, 0, 0, 255, 255, 255, 0);
    EXPECT_FLOAT_EQ(t[0].u, 1.0f); // corner (0, 0)
    EXPECT_FLOAT_EQ(t[0].v, 0.0f);
    EXPECT_FLOAT_EQ(t[2].u, 2.0f / 3.0f); // corner (1, 1)
    EXPECT_FLOAT_EQ(t[2].v, 1.0f / 3.0f);
    terrain.WriteMeshTriangle4(t, 2, 2, 255, 255, 255, 0);
    // The far corner of the third cell ends the repeat at u = 0 and v = 1. Wrapping it to the
    // start of the next repeat would make the texture run backwards across the cell.
    EXPECT_FLOAT_EQ(t[2].u, 0.0f); // cell (2, 2), corner (1, 1)
    EXPECT_FLOAT_EQ(t[2].v, 1.0f);
    terrain.WriteMeshTriangle2(t, 1, 0, 10, 20, 30, 2.5f);
    EXPECT_FLOAT_EQ(t[0].u, 2.0f / 3.0f); // corner (0, 1)
    EXPECT_FLOAT_EQ(t[0].v, 1.0f / 3.0f);
    // Alphas 10 and 30 become the top bytes 0x0A and 0x1E, while the colour bytes stay white.
    EXPECT_EQ(t[0].diffuse, 0x0AFFFFFFu);
    EXPECT_EQ(t[2].diffuse, 0x1EFFFFFFu);
    EXPECT_FLOAT_EQ(t[1].y, 2.5f);
    // This is the vertex in column 0, row 1, the first corner of triangle 3 in cell (0, 0). Its
    // shade fills red, green and blue alike and leaves the alpha to the caller.
    terrain.Cell(0, 1).shade = 0x40;
    terrain.WriteMeshTriangle3(t, 0, 0, 255, 0, 0, 0);
    EXPECT_EQ(t[0].diffuse, 0xFF404040u); // corner (0, 1)
}

TEST_F(TerrainMeshTest, OverlayTrianglesTakeTheCallersCoordinatesAndNoLift) {
    Load(MakeGrid(3, 3, 200, 200, 1, [](float x, float z) { return x + z; }));
    LitVertex t[3];
    // The four numbers are left u, top v, right u and bottom v. Corner (0, 1), at the left and
    // bottom, so gets (0.1, 0.4), without the turn and repeat of the ground's own coordinates.
    terrain.WriteOverlayTriangle4(t, 1, 0, 0.1f, 0.2f, 0.3f, 0.4f);
    // Corners (0, 1), (1, 0), (1, 1) of cell (1, 0).
    EXPECT_EQ(std::make_pair(t[0].u, t[0].v), std::make_pair(0.1f, 0.4f));
    EXPECT_EQ(std::make_pair(t[1].u, t[1].v), std::make_pair(0.3f, 0.2f));
    EXPECT_EQ(std::make_pair(t[2].u, t[2].v), std::make_pair(0.3f, 0.4f));
    EXPECT_EQ(t[1].y, terrain.Cell(2, 0).y);
    for (const LitVertex& v : t)
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
}

TEST_F(TerrainMeshTest, NormalsOfAPlaneAtCornersEdgesAndInside) {
    // y = 0.5 x - 0.25 z has the normal (-0.5, 1, 0.25), normalised.
    Load(MakeGrid(4, 3, 300, 200, 1, [](float x, float z) { return 0.5f * x - 0.25f * z; }));
    const float length = std::sqrt(0.25f + 1.0f + 0.0625f);
    // Three corners, two edges and two inner vertices. On a plane the triangles around a vertex
    // share one normal, so the result must not depend on how many cells meet there or how they are
    // split.
    const std::pair<int, int> vertices[] = {{0, 0}, {3, 2}, {3, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}};
    for (const auto& [c, r] : vertices) {
        float nx, ny, nz;
        terrain.ComputeVertexNormal(c, r, &nx, &ny, &nz);
        EXPECT_NEAR(nx, -0.5f / length, 1e-5f) << c << "," << r;
        EXPECT_NEAR(ny, 1.0f / length, 1e-5f) << c << "," << r;
        EXPECT_NEAR(nz, 0.25f / length, 1e-5f) << c << "," << r;
    }
    // A ridge along column 1: the corner sees one slope, the ridge vertex both.
    Terrain ridge;
    // Columns stand at x = -100, 0 and 100, so the ground climbs one unit per unit of x on the
    // left and falls likewise on the right. The corner's normal is (-1, 1, 0) / sqrt(2); at the
    // ridge the two x parts cancel and normalising leaves (0, 1, 0).
    ASSERT_EQ(LoadGrid(ridge, device,
                       MakeGrid(3, 3, 200, 200, 1, [](float x, float) { return 100 - std::fabs(x); })),
              S_OK);
    float nx, ny, nz;
    ridge.ComputeVertexNormal(0, 0, &nx, &ny, &nz);
    EXPECT_NEAR(nx, -std::sqrt(0.5f), 1e-5f);
    ridge.ComputeVertexNormal(1, 1, &nx, &ny, &nz);
    EXPECT_NEAR(nx, 0.0f, 1e-5f);
    EXPECT_NEAR(ny, 1.0f, 1e-5f);
    ridge.InvalidateDeviceObjects();
}

TEST_F(TerrainMeshTest, AFileWithoutTexturesCoversTheWholeGridUntextured) {
    Load(MakeGrid(5, 5, 256, 256, 0, FlatGround, [](int, int) { return 0; }));
    // Entry 0 exists even when the file names no texture, and all 16 cells go to it as opaque
    // triangles.
    EXPECT_EQ(terrain.textureCount, 1);
    EXPECT_EQ(terrain.batches[0].baseCount, 2 * 4 * 4);
    for (const LitVertex& v : Base(0))
        EXPECT_EQ(v.diffuse >> 24, 255u);
    d3d.ClearCalls();
    terrain.Render(device);
    // States 27, 7 and 14 are alpha blending, depth test and depth writing; 19 and 20 are the
    // blend factors, left at source alpha and one. Blending is off while the base batch is drawn
    // and on again afterwards. No texture was loaded, so stage 0 is set to NULL.
    EXPECT_THAT(d3d.CallTextsOn(device),
                ElementsAre("SetRenderState(27, 1)", "SetRenderState(7, 1)", "SetRenderState(14, 1)",
                            "SetVertexShader(338)", "SetRenderState(27, 0)", "SetStreamSource(0, vb#1, 36)",
                            "SetTexture(0, NULL)", "DrawPrimitive(4, 0, 32)", "SetRenderState(27, 1)",
                            "SetRenderState(14, 1)", "SetRenderState(27, 1)", "SetRenderState(19, 5)",
                            "SetRenderState(20, 2)"));
}

TEST_F(TerrainMeshTest, RenderDrawsTheOpaqueBatchesThenTheAdditiveOnesWithTheirTextures) {
    Load(MakeGrid(2, 2, 100, 100, 2, FlatGround, OddCorner));
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::uint8_t> image = FlatBmp(4, 4, 0x102030u * static_cast<std::uint32_t>(i + 1));
        terrain.textures[i].texture =
            Textures.LoadFromMemory(image.data(), static_cast<std::uint32_t>(image.size()),
                                    terrain.textures[i].name, Terrain::kTextureFolder, false);
        ASSERT_TRUE(Textures.IsLoaded(terrain.textures[i].texture));
    }
    const std::string black = d3d.NameOf(Textures.GetTexture(terrain.textures[0].texture));
    const std::string one = d3d.NameOf(Textures.GetTexture(terrain.textures[1].texture));
    const std::string two = d3d.NameOf(Textures.GetTexture(terrain.textures[2].texture));
    const std::string base0 = d3d.NameOf(terrain.batches[0].baseBuffer);
    const std::string base1 = d3d.NameOf(terrain.batches[1].baseBuffer);
    const std::string blend1 = d3d.NameOf(terrain.batches[1].blendBuffer);
    const std::string blend2 = d3d.NameOf(terrain.batches[2].blendBuffer);
    d3d.ClearCalls();
    terrain.Render(device);
    // The black and opaque triangles go first with blending off, and the additive copies follow
    // with it on. In the other order the opaque draw would replace what the copies had added.
    // Batch 2 has no opaque triangle, so the first pass skips it.
    EXPECT_THAT(d3d.CallTextsOn(device),
                ElementsAreArray(std::vector<std::string>{"SetRenderState(27, 1)",
                                                          "SetRenderState(7, 1)",
                                                          "SetRenderState(14, 1)",
                                                          "SetVertexShader(338)",
                                                          "SetRenderState(27, 0)",
                                                          "SetStreamSource(0, " + base0 + ", 36)",
                                                          "SetTexture(0, " + black + ")",
                                                          "DrawPrimitive(4, 0, 1)",
                                                          "SetStreamSource(0, " + base1 + ", 36)",
                                                          "SetTexture(0, " + one + ")",
                                                          "DrawPrimitive(4, 0, 1)",
                                                          "SetRenderState(27, 1)",
                                                          "SetStreamSource(0, " + blend1 + ", 36)",
                                                          "SetTexture(0, " + one + ")",
                                                          "DrawPrimitive(4, 0, 1)",
                                                          "SetStreamSource(0, " + blend2 + ", 36)",
                                                          "SetTexture(0, " + two + ")",
                                                          "DrawPrimitive(4, 0, 1)",
                                                          "SetRenderState(14, 1)",
                                                          "SetRenderState(27, 1)",
                                                          "SetRenderState(19, 5)",
                                                          "SetRenderState(20, 2)"}));
}

TEST_F(TerrainMeshTest, LoadTexturesTakesEveryEntryFromTheSceneArchive) {
    TerrainFile file = MakeGrid(2, 2, 100, 100, 2);
    // File names fill the entries from 1 up, behind Black.bmp at entry 0, so meadow.tga becomes
    // entry 1 and absent.jpg entry 2.
    file.names = {"meadow.tga", "absent.jpg"};
    Load(file);
    terrain.LoadTextures();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Textures.IsLoaded(terrain.textures[i].texture)) << i;
        const TextureEntry& entry = Textures.Entry(terrain.textures[i].texture.index);
        EXPECT_STREQ(entry.name, i == 0 ? "Black.bmp" : "meadow.tga");
        EXPECT_STREQ(entry.folder, "Texture/Terra/");
    }
    // A name the archive lacks leaves its entry untextured.
    EXPECT_EQ(terrain.textures[2].texture.index, -1);
}

TEST_F(TerrainMeshTest, FailedBuffersLeaveTheirBatchesEmptyAndTheGridLoaded) {
    // The first entry's base buffer fails at load and again when the mesh is built.
    d3d.FailCall("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY, 0, 1);
    d3d.FailCall("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY, 5, 1);
    // The error is reported, yet loading carries on: the batches that got their buffers are still
    // filled, and the grid stays usable for the rebuild below.
    EXPECT_EQ(LoadGrid(terrain, device, MakeGrid(2, 2, 100, 100, 2, FlatGround, OddCorner)),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(terrain.batches[0].baseBuffer, nullptr);
    EXPECT_EQ(terrain.batches[0].baseCount, 0);
    EXPECT_EQ(terrain.batches[1].blendCount, 1);
    EXPECT_TRUE(terrain.HasGrid());

    // The failing lock hits batches that were filled a moment ago. BuildMesh must bring their
    // counts to zero, or Render would draw triangles from the earlier mesh.
    d3d.FailCall("Lock", D3DERR_INVALIDCALL, 0, -1);
    EXPECT_EQ(terrain.BuildMesh(), D3DERR_INVALIDCALL);
    for (const TerrainBatch& batch : terrain.batches)
        EXPECT_EQ(batch.baseCount + batch.blendCount, 0);
    d3d.ClearCalls();
    terrain.Render(device);
    EXPECT_TRUE(d3d.CallsOf("DrawPrimitive").empty());
}

TEST_F(TerrainMeshTest, TheDeviceHooksReleaseAndRecreateTheBuffers) {
    Load(MakeGrid(3, 3, 200, 200, 1));
    // The pointer is kept to look at after the release, which works because a recording buffer can
    // still be asked whether it was released.
    IDirect3DVertexBuffer8* old = terrain.batches[1].baseBuffer;
    terrain.InvalidateDeviceObjects();
    EXPECT_TRUE(dynamic_cast<RecordingVertexBuffer*>(old)->Released());
    EXPECT_EQ(terrain.batches[1].baseBuffer, nullptr);
    EXPECT_EQ(terrain.batches[1].baseCount, 0);
    terrain.RestoreDeviceObjects(device);
    EXPECT_NE(terrain.batches[1].baseBuffer, nullptr);
    // The mesh comes back from the grid kept in memory, without the file: 2 x 2 cells give 8
    // triangles.
    EXPECT_EQ(terrain.batches[1].baseCount, 8);
}

} // namespace
