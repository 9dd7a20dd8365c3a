// The terrain editor's operations: brushes, selecting by rectangle and by picking, moving
// and painting the selection, the texture table, the ground clearance of a segment and the
// selection display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/Geometry.h"
#include "platform/d3d8/RecordingDevice.h"
#include "tests/landscape/TerrainFixtures.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Vertex = std::pair<int, int>;

// Copies only the entries that count, in their stored order, so a test can check the order of a
// selection as well as its members.
std::vector<Vertex> Selected(const Terrain& terrain) {
    std::vector<Vertex> vertices;
    for (std::int32_t i = 0; i < terrain.selectionCount; ++i)
        vertices.emplace_back(terrain.selection[i].column, terrain.selection[i].row);
    return vertices;
}

D3DMATRIX Identity() {
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

// A left-handed perspective of 90 degrees each way, near 1 and far 1000: w is the depth.
D3DMATRIX Perspective() {
    D3DMATRIX m = {};
    m._11 = m._22 = 1;
    // Together with w equal to the depth, this maps depth 1 to 0 and depth 1000 to 1. A field of
    // 90 degrees needs no further scale, as the tangent of 45 degrees is 1.
    m._33 = 1000.0f / 999.0f;
    m._34 = 1;
    m._43 = -1000.0f / 999.0f;
    return m;
}

class TerrainEditorTest : public TerrainFixture {
protected:
    // Vertex (c, r) lies at x = -200 + 100 c and z = 200 - 100 r, so rows run towards -z. The
    // textures across a row are 1, 2, 3, 4, 1. Entry 0 of the texture table is the black one,
    // which makes five entries in all.
    void SetUp() override {
        TerrainFixture::SetUp();
        // 5 x 5 vertices, 100 units apart, x and z from -200 to 200; textures 1 to 4 in
        // columns.
        ASSERT_EQ(LoadGrid(terrain, device,
                           MakeGrid(5, 5, 400, 400, 4, FlatGround, [](int c, int) { return c % 4 + 1; })),
                  S_OK);
        // The process id keeps test programs running at the same time out of each other's folders.
        folder = std::filesystem::temp_directory_path() / ("fm-brushes-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        TerrainFixture::TearDown();
    }

    std::string BrushFile(const std::string& text) {
        const std::string path = (folder / "brushes.txt").string();
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the path is returned. Each call overwrites the same file.
        std::ofstream(path) << text;
        return path;
    }
    // Writes the selection directly, with full weight and painting on, so that a test does not
    // depend on the picking code.
    void Select(std::initializer_list<Vertex> vertices) {
        terrain.selectionCount = 0;
        for (const Vertex& v : vertices)
            terrain.selection[terrain.selectionCount++] = {v.first, v.second, 1, 1.0f};
    }
    // Sets all three matrices, since picking reads them from the device. The caller supplies the
    // up vector because a camera looking straight down cannot use +y.
    void Look(const D3DXVECTOR3& eye, const D3DXVECTOR3& target, const D3DXVECTOR3& up) {
        D3DXMATRIX view;
        ASSERT_EQ(BuildViewMatrix(&view, &eye, &target, &up), S_OK);
        const D3DMATRIX world = Identity(), projection = Perspective();
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }

    Terrain terrain;
    std::filesystem::path folder;
};

// A single vertex, and a 3 x 3 plus whose corners do not paint.
constexpr const char* kTwoBrushes =
    "2\n1\n1.0 1\n3\n0.5 0  1.0 1  0.5 0\n1.0 1  1.0 1  1.0 1\n0.5 0  1.0 1  0.5 0\n";

TEST_F(TerrainEditorTest, BrushesLoadFromTheirTextFile) {
    // A brush number left over from an earlier set must go back to 0, as the new file may hold
    // fewer brushes.
    terrain.currentBrush = 1;
    ASSERT_EQ(terrain.LoadBrushes(BrushFile(kTwoBrushes).c_str()), S_OK);
    EXPECT_EQ(terrain.currentBrush, 0);
    ASSERT_EQ(terrain.brushes.size(), 2u);
    EXPECT_EQ(terrain.brushes[0].size, 1);
    // The half size is the size divided by two and cut: 1 gives 0 and 3 gives 1, the distance from
    // the middle cell to the edge.
    EXPECT_EQ(terrain.brushes[0].halfSize, 0);
    const TerrainBrush& plus = terrain.brushes[1];
    EXPECT_EQ(plus.size, 3);
    EXPECT_EQ(plus.halfSize, 1);
    // Nine cells for 3 x 3. In the file each cell is a weight followed by its paint flag. Cells 0
    // and 8 are opposite corners, and cell 3 is the middle of one side.
    ASSERT_EQ(plus.cells.size(), 9u);
    EXPECT_EQ(plus.cells[0].paintFlag, 0);
    EXPECT_FLOAT_EQ(plus.cells[0].weight, 0.5f);
    EXPECT_EQ(plus.cells[3].paintFlag, 1);
    EXPECT_EQ(plus.cells[8].paintFlag, 0);
}

TEST_F(TerrainEditorTest, ABadBrushFileKeepsTheBrushesLoaded) {
    ASSERT_EQ(terrain.LoadBrushes(BrushFile(kTwoBrushes).c_str()), S_OK);
    // Some texts break at the count or size. Others stop or turn unreadable only after valid
    // values, one of them after a whole brush. The loaded set may therefore be replaced only once
    // the entire file has been read.
    const char* bad[] = {"",
                         "-1\n",
                         "1001\n",
                         "1\n0\n",
                         "1\n257\n",
                         "1\n2\n1 1 1",
                         "2\n1\n1.0 1\n",
                         "1\n1\nheavy 1\n",
                         "1\n2\n1 1 1 1 1 1 x 1"};
    for (const char* text : bad) {
        // Set again each time round, because even a failed load resets the current brush to 0.
        terrain.currentBrush = 1;
        EXPECT_EQ(terrain.LoadBrushes(BrushFile(text).c_str()), E_FAIL) << text;
        EXPECT_EQ(terrain.currentBrush, 0) << text;
        EXPECT_EQ(terrain.brushes.size(), 2u) << text;
    }
    EXPECT_EQ(terrain.LoadBrushes((folder / "absent.txt").c_str()), E_FAIL);
    EXPECT_EQ(terrain.brushes.size(), 2u);
    // A count of zero is valid, unlike an empty file, and empties the list.
    ASSERT_EQ(terrain.LoadBrushes(BrushFile("0").c_str()), S_OK);
    EXPECT_TRUE(terrain.brushes.empty());
}

TEST_F(TerrainEditorTest, ApplyBrushStampsTheCurrentBrushAtTheFirstSelectedVertex) {
    ASSERT_EQ(terrain.LoadBrushes(BrushFile(kTwoBrushes).c_str()), S_OK);
    terrain.currentBrush = 1;
    // Only the first vertex positions the stamp; the second is there to show that the old
    // selection is replaced and not added to.
    Select({{2, 3}, {0, 0}});
    terrain.ApplyBrush();
    // The stamp runs column by column. With a half size of 1, brush cell (i, j) lands on vertex (2
    // - 1 + i, 3 - 1 + j).
    EXPECT_THAT(Selected(terrain),
                ElementsAre(Vertex{1, 2}, Vertex{1, 3}, Vertex{1, 4}, Vertex{2, 2}, Vertex{2, 3},
                            Vertex{2, 4}, Vertex{3, 2}, Vertex{3, 3}, Vertex{3, 4}));
    EXPECT_EQ(terrain.selection[0].paintFlag, 0); // brush cell (0, 0)
    EXPECT_EQ(terrain.selection[1].paintFlag, 1); // brush cell (0, 1)
    EXPECT_FLOAT_EQ(terrain.selection[0].weight, 0.5f);

    // At the corner only the four stamp cells inside the grid remain.
    Select({{0, 0}});
    terrain.ApplyBrush();
    // Stamp cells at column or row -1 are dropped, so the selection begins with the middle cell of
    // the brush.
    EXPECT_THAT(Selected(terrain), ElementsAre(Vertex{0, 0}, Vertex{0, 1}, Vertex{1, 0}, Vertex{1, 1}));
    EXPECT_EQ(terrain.selection[0].paintFlag, 1); // brush cell (1, 1)
    EXPECT_EQ(terrain.selection[3].paintFlag, 0); // brush cell (2, 2)
}

TEST_F(TerrainEditorTest, ApplyBrushWithoutABrushOrASelectionChangesNothing) {
    Select({{2, 2}});
    terrain.ApplyBrush(); // no brushes loaded
    EXPECT_THAT(Selected(terrain), ElementsAre(Vertex{2, 2}));
    ASSERT_EQ(terrain.LoadBrushes(BrushFile(kTwoBrushes).c_str()), S_OK);
    // Two brushes are loaded, so 2 is the first index past the end.
    terrain.currentBrush = 2;
    terrain.ApplyBrush();
    EXPECT_THAT(Selected(terrain), ElementsAre(Vertex{2, 2}));
    terrain.currentBrush = 1;
    terrain.selectionCount = 0;
    terrain.ApplyBrush();
    EXPECT_EQ(terrain.selectionCount, 0);
}

TEST_F(TerrainEditorTest, PaintTextureSetsTheCurrentTextureWhereTheBrushPaints) {
    ASSERT_EQ(terrain.LoadBrushes(BrushFile(kTwoBrushes).c_str()), S_OK);
    terrain.currentBrush = 1;
    Select({{2, 2}});
    terrain.ApplyBrush();
    terrain.currentTexture = 4;
    terrain.PaintTexture();
    // Indexed by row, then column. The plus reaches (2, 1), (1, 2), (2, 2), (3, 2) and (2, 3). The
    // stamp's left corners keep their 2, which shows that a selected vertex with its paint flag
    // off is passed over.
    const int expected[5][5] = {
        {1, 2, 3, 4, 1}, {1, 2, 4, 4, 1}, {1, 4, 4, 4, 1}, {1, 2, 4, 4, 1}, {1, 2, 3, 4, 1}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(terrain.Cell(c, r).texture, expected[r][c]) << c << "," << r;

    // No selection, or a current texture outside the table: nothing painted.
    terrain.currentTexture = 9;
    // The selection is still in place here, so only the texture number can stop the painting.
    terrain.PaintTexture();
    EXPECT_EQ(terrain.Cell(2, 2).texture, 4);
    terrain.currentTexture = 1;
    // Now the texture is valid and the selection is empty, the other way round.
    terrain.selectionCount = 0;
    terrain.PaintTexture();
    EXPECT_EQ(terrain.Cell(2, 2).texture, 4);
}

TEST_F(TerrainEditorTest, NextAndPreviousTextureWrapWithinTheGroundTextures) {
    std::vector<int> next, previous;
    for (int i = 0; i < 5; ++i) {
        // The value is noted before the step, so five entries show four steps and include the
        // wrap.
        next.push_back(terrain.currentTexture);
        terrain.NextTexture();
    }
    terrain.currentTexture = 1;
    for (int i = 0; i < 5; ++i) {
        previous.push_back(terrain.currentTexture);
        terrain.PreviousTexture();
    }
    // Both directions skip entry 0: after 4 comes 1, and before 1 comes 4.
    EXPECT_THAT(next, ElementsAre(1, 2, 3, 4, 1));
    EXPECT_THAT(previous, ElementsAre(1, 4, 3, 2, 1));

    Terrain bare;
    // A table with nothing but entry 0 has no range to step through, and the current texture has
    // to stay at 1.
    ASSERT_EQ(LoadGrid(bare, nullptr, MakeGrid(2, 2, 10, 10, 0, FlatGround, [](int, int) { return 0; })),
              S_OK);
    bare.NextTexture();
    bare.PreviousTexture();
    EXPECT_EQ(bare.currentTexture, 1);
}

TEST_F(TerrainEditorTest, DeleteTextureMovesTheTableAndTheVerticesDown) {
    // One vertex on entry 0, to see what happens to a number that is already below the first
    // ground texture.
    terrain.Cell(0, 0).texture = 0;
    terrain.currentTexture = 2;
    // Both pointers are taken before the deletion, because afterwards the same indices name other
    // batches.
    IDirect3DVertexBuffer8* deleted = terrain.batches[2].baseBuffer;
    IDirect3DVertexBuffer8* third = terrain.batches[3].blendBuffer;
    terrain.DeleteTexture();
    EXPECT_EQ(terrain.textureCount, 4);
    EXPECT_STREQ(terrain.textures[2].name, "tex3.jpg");
    EXPECT_STREQ(terrain.textures[3].name, "tex4.jpg");
    EXPECT_STREQ(terrain.textures[4].name, "");
    // The batches move down with their textures: the buffer of entry 3 is now found at 2, and the
    // vacated last place is null.
    EXPECT_EQ(terrain.batches[2].blendBuffer, third);
    EXPECT_EQ(terrain.batches[4].baseBuffer, nullptr);
    EXPECT_TRUE(dynamic_cast<RecordingVertexBuffer*>(deleted)->Released());
    // Texture 2 was deleted, and the current number steps down by one with it.
    EXPECT_EQ(terrain.currentTexture, 1);
    // Columns carried 1, 2, 3, 4, 1; texture 0 below 1 becomes 1 as well.
    const int expected[5] = {1, 1, 2, 3, 1};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(terrain.Cell(c, 2).texture, expected[c]) << c;
    EXPECT_EQ(terrain.Cell(0, 0).texture, 1);

    // Down to the black entry alone: every vertex takes it.
    for (int i = 0; i < 3; ++i)
        terrain.DeleteTexture();
    EXPECT_EQ(terrain.textureCount, 1);
    // The current texture stays at 1 although only entry 0 is left, so code using it has to check
    // it against the count.
    EXPECT_EQ(terrain.currentTexture, 1);
    for (const TerrainCell& cell : terrain.cells)
        EXPECT_EQ(cell.texture, 0);
    // Entry 0 cannot be deleted; this call changes nothing.
    terrain.DeleteTexture();
    EXPECT_EQ(terrain.textureCount, 1);
    EXPECT_EQ(terrain.BuildMesh(), S_OK);
    // All 16 cells, at two triangles each, are now in the batch of entry 0.
    EXPECT_EQ(terrain.batches[0].baseCount, 32);
}

TEST_F(TerrainEditorTest, MoveSelectionShiftsTheSelectedVertices) {
    Select({{1, 1}, {4, 0}});
    // The offsets are added to the vertex's own coordinates: x goes from -100 to -97, and z in row
    // 0 from 200 to 198. The vertex at (2, 2) is not selected and stays where it was.
    terrain.MoveSelection(3, 10, -2);
    EXPECT_EQ(terrain.Cell(1, 1).x, -97.0f);
    EXPECT_EQ(terrain.Cell(1, 1).y, 10.0f);
    EXPECT_EQ(terrain.Cell(4, 0).z, 198.0f);
    EXPECT_EQ(terrain.Cell(2, 2).y, 0.0f);
}

// One segment from end 1 to end 2, with the heights its two ends should have afterwards.
struct Segment {
    const char* what;
    float x1, y1, z1, x2, y2, z2;
    float expectedY1, expectedY2;
};

TEST_F(TerrainEditorTest, ClearSegmentLiftsASegmentClearOfTheGroundAtTheColumnsItCrosses) {
    // A ridge 50 high along the column x = 0, sloping down to z = -200 after row 2.
    for (int r = 0; r < 5; ++r)
        terrain.Cell(2, r).y = r <= 2 ? 50.0f : 50.0f - 25.0f * (r - 2);
    // The first segment is 15 high at x = 0 where the ridge is 50, so both ends rise by 35 and the
    // slope is kept. Columns count only when crossed from lower to higher x and strictly past the
    // start, which leaves the backwards, straight and ridge-start rows alone. Between rows the
    // ground is interpolated: z = -150 lies halfway between 25 and 0, giving 12.5.
    const std::vector<Segment> segments = {
        {"across the ridge", -150, 0, 0, 150, 30, 0, 35, 65},
        {"above the ridge", -150, 60, 0, 150, 60, 0, 60, 60},
        {"backwards", 150, 0, 0, -150, 30, 0, 0, 30},
        {"straight along z", 0, 0, 100, 0, 0, -100, 0, 0},
        {"starting on the ridge's column", 0, 0, 0, 150, 0, 0, 0, 0},
        {"between rows", -150, 0, -150, 150, 0, -150, 12.5f, 12.5f},
        {"beyond the grid", -900, 0, 0, 900, 0, 0, 50, 50},
    };
    for (const Segment& s : segments) {
        float y1 = s.y1, y2 = s.y2;
        // The heights go in and come back through the pointers, so copies are passed and the table
        // stays as written.
        terrain.ClearSegment(s.x1, &y1, s.z1, s.x2, &y2, s.z2);
        EXPECT_FLOAT_EQ(y1, s.expectedY1) << s.what;
        EXPECT_FLOAT_EQ(y2, s.expectedY2) << s.what;
    }
    Terrain empty;
    float y1 = 1, y2 = 2;
    // A terrain without vertices has no columns to cross; the sum of 3 shows that neither height
    // moved.
    empty.ClearSegment(-1, &y1, 0, 1, &y2, 0);
    EXPECT_EQ(y1 + y2, 3.0f);
}

// A camera 100 units in front of the grid's plane looking along -z at its x-y picture:
// the grid is turned to stand upright so every vertex lands on a known pixel.
class RectangleTest : public TerrainEditorTest {
protected:
    // The base set-up loads the grid; only the matrices are replaced here.
    void SetUp() override {
        TerrainEditorTest::SetUp();
        // (x, y, z) -> clip (0.4 x, 0.4 z, 0.05 y + 50, 100): vertex (c, r) lands on pixel
        // (64 + 128 c, 48 + 96 r) of the 640 x 480 viewport, with margins of 6.4 and 4.8 pixels.
        D3DMATRIX clip = {};
        // Vertex (1, 1) at x = -100, z = 100 gives -40 and 40, divided by 100 that is -0.4 and
        // 0.4, and so pixel (192, 144). As w is constant and y enters depth alone, raising a
        // vertex does not move it on the screen.
        clip._11 = 0.4f;
        clip._23 = 0.05f;
        clip._32 = 0.4f;
        clip._43 = 50;
        clip._44 = 100;
        const D3DMATRIX identity = Identity();
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &clip);
    }
};

TEST_F(RectangleTest, SelectInRectangleTakesTheVerticesSeenInsideOnce) {
    // The second argument is the number of entries to keep from the present selection. Columns 1
    // and 2 fall on pixels 192 and 320 and rows 1 and 2 on 144 and 240; their neighbours at 64,
    // 448, 48 and 336 lie outside.
    terrain.SelectInRectangle(device, 0, 100, 100, 400, 300);
    EXPECT_THAT(Selected(terrain), ElementsAre(Vertex{1, 1}, Vertex{2, 1}, Vertex{1, 2}, Vertex{2, 2}));
    EXPECT_EQ(terrain.selection[0].paintFlag, 1);

    // Keeping all four and finding the same four again must not store any of them twice.
    terrain.SelectInRectangle(device, 4, 100, 100, 400, 300);
    EXPECT_EQ(terrain.selectionCount, 4);
    // With two entries kept, (4, 4) stays although it is outside the rectangle, (0, 0) is dropped,
    // and (2, 1) keeps its place without being added again.
    Select({{4, 4}, {2, 1}, {0, 0}});
    terrain.SelectInRectangle(device, 2, 100, 100, 400, 300);
    EXPECT_THAT(Selected(terrain),
                ElementsAre(Vertex{4, 4}, Vertex{2, 1}, Vertex{1, 1}, Vertex{1, 2}, Vertex{2, 2}));
    // Only entries that exist can be kept.
    terrain.SelectInRectangle(device, 1000000, 100, 100, 400, 300);
    // The number to keep is limited to the five present, so no stale entries beyond the count are
    // taken in.
    EXPECT_EQ(terrain.selectionCount, 5);
}

TEST_F(RectangleTest, AVertexBehindTheCameraIsNeverTaken) {
    // The vertex still projects to the middle of the screen, so only the depth check can leave it
    // out.
    terrain.Cell(2, 2).y = -1500; // clip z -25
    terrain.SelectInRectangle(device, 0, 0, 0, 640, 480);
    EXPECT_EQ(terrain.selectionCount, 24);
    for (const Vertex& v : Selected(terrain))
        EXPECT_NE(v, (Vertex{2, 2}));
}

TEST_F(TerrainEditorTest, PickVertexTakesTheCornerOfTheCellUnderTheMouse) {
    // Looking straight down on (50, -50), inside the cell between columns 2 and 3 and rows 2 and
    // 3. The vertex taken is the one with the lower column and row. The mouse is given as
    // fractions of the viewport.
    Look({50, 500, -50}, {50, 0, -50}, {0, 0, 1});
    terrain.PickVertex(device, 0.5f, 0.5f);
    EXPECT_THAT(Selected(terrain), ElementsAre(Vertex{2, 2})); // without brushes: the vertex alone

    ASSERT_EQ(terrain.LoadBrushes(BrushFile(kTwoBrushes).c_str()), S_OK);
    terrain.currentBrush = 1;
    Look({-150, 250, 150}, {-150, 0, 150}, {0, 0, 1}); // over cell (0, 0)
    terrain.PickVertex(device, 0.5f, 0.5f);
    // The picked vertex (0, 0) is stamped with the current brush straight away, and the grid's
    // corner clips the stamp to four vertices.
    EXPECT_THAT(Selected(terrain), ElementsAre(Vertex{0, 0}, Vertex{0, 1}, Vertex{1, 0}, Vertex{1, 1}));
}

TEST_F(TerrainEditorTest, PickVertexIgnoresTheGroundBehindTheCamera) {
    // The camera looks up from above the grid. Extended backwards, the ray would meet the ground
    // at the same spot as in the test before, so the sign of the distance has to be checked.
    Look({50, 500, -50}, {50, 1000, -50}, {0, 0, 1});
    terrain.PickVertex(device, 0.5f, 0.5f);
    EXPECT_EQ(terrain.selectionCount, 0);
}

TEST_F(TerrainEditorTest, PickVertexWithoutAHitTakesTheFarEdgeVerticesNearTheMouse) {
    // In the ground's plane, outside the grid, looking back along -x: the ray runs along the
    // ground without meeting it, and vertex (4, 2) lies in the middle of the view.
    Look({300, 0, 0}, {-1000, 0, 0}, {0, 1, 0});
    terrain.PickVertex(device, 0.5f, 0.5f);
    EXPECT_THAT(Selected(terrain), ElementsAre(Vertex{4, 2}));
    // The edge vertices all lie at half height in this view, so a tenth of the screen higher none
    // is near enough. The vertex from the previous pick is cleared, too.
    terrain.PickVertex(device, 0.5f, 0.4f);
    EXPECT_EQ(terrain.selectionCount, 0);
}

TEST_F(TerrainEditorTest, TheEditorDisplayMarksTheSelectionAndLeavesTheLastColour) {
    // The first and the last vertex of the grid, so that both ends of the marking loop are
    // covered.
    Select({{0, 0}, {4, 4}});
    terrain.editorFlag = true;
    d3d.ClearCalls();
    terrain.Render(device);
    const std::vector<RecordedCall> calls = d3d.Calls();
    // Switching the light off is where the editor display begins; the calls before it belong to
    // drawing the ground itself.
    const auto off = std::find_if(calls.begin(), calls.end(),
                                  [](const RecordedCall& c) { return c.text == "LightEnable(0, 0)"; });
    ASSERT_NE(off, calls.end());
    EXPECT_EQ(calls.back().text, "LightEnable(0, 1)");
    // One ambient colour per vertex, magenta at the selected ones, where the marker is drawn
    // (its world transform set and restored) at the vertex.
    std::vector<std::string> ambient;
    std::vector<float> markerX;
    for (auto call = off; call != calls.end(); ++call) {
        // Calls without arguments are read as 0, which matches neither the ambient state nor the
        // world transform.
        const auto first = static_cast<DWORD>(call->args.empty() ? 0 : call->args[0]);
        if (call->method == "SetRenderState" && first == D3DRS_AMBIENT) ambient.push_back(call->text);
        if (call->method == "SetTransform" && first == D3DTS_WORLD)
            markerX.push_back(call->DataAs<D3DMATRIX>()._41);
    }
    std::vector<std::string> expected;
    // Vertices are drawn row by row, so (0, 0) is number 0 and (4, 4) is number 24.
    for (int i = 0; i < 25; ++i)
        expected.push_back(i == 0 || i == 24 ? "SetRenderState(139, 0xFFFF00FF)"
                                             : "SetRenderState(139, 0xFFFFFFFF)");
    EXPECT_THAT(ambient, ElementsAreArray(expected));
    // Two transforms a marker: out to the vertex at x = -200 or 200, then back to 0. Without the
    // second one, what is drawn next would be shifted.
    EXPECT_THAT(markerX, ElementsAre(-200, 0, 200, 0));
    // The colour also stays in the cell after drawing, magenta for selected vertices and white for
    // others.
    EXPECT_EQ(terrain.Cell(4, 4).markerColour, 0xFFFF00FFu);
    EXPECT_EQ(terrain.Cell(3, 4).markerColour, 0xFFFFFFFFu);

    terrain.editorFlag = false;
    d3d.ClearCalls();
    terrain.Render(device);
    // With the flag off the ground is rendered without touching the light, so the whole display
    // hangs on that flag.
    EXPECT_TRUE(d3d.CallsOf("LightEnable").empty());
}

} // namespace
