// Terrain::GetHeight: the plane of the cell's triangle under the point, always split along
// the cell's main diagonal, plus the lift of the layer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/landscape/TerrainFixtures.h"

namespace {

struct Query {
    float x, z;
    int layer;
    float expected;
};

void ExpectHeights(const Terrain& terrain, const std::vector<Query>& queries) {
    for (const Query& q : queries) {
        float y = -999;
        terrain.GetHeight(q.x, &y, q.z, q.layer);
        EXPECT_NEAR(y, q.expected, 0.01f) << "at (" << q.x << ", " << q.z << ") layer " << q.layer;
    }
}

float Tilted(float x, float z) {
    return 0.3f * x - 0.2f * z + 40;
}

TEST(TerrainHeightTest, ATiltedGridGivesItsPlaneAtVerticesCentresAndBeyondTheEdges) {
    Terrain terrain;
    ASSERT_EQ(LoadGrid(terrain, nullptr, MakeGrid(5, 5, 400, 400, 1, Tilted)), S_OK);
    std::vector<Query> queries;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            const float x = -200.0f + 100 * c, z = 200.0f - 100 * r;
            queries.push_back({x, z, 0, Tilted(x, z) + 0.075f});
            if (c < 4 && r < 4) queries.push_back({x + 50, z - 50, 0, Tilted(x + 50, z - 50) + 0.075f});
        }
    queries.push_back({-37.5f, 12.25f, 2, Tilted(-37.5f, 12.25f) + 3 * 0.075f});
    // Outside the grid the nearest border cell's plane is extended.
    queries.push_back({-300, 50, 0, Tilted(-300, 50) + 0.075f});
    queries.push_back({260, -320, 0, Tilted(260, -320) + 0.075f});
    ExpectHeights(terrain, queries);
}

TEST(TerrainHeightTest, BothHalvesOfACellUnderEitherDiagonalRule) {
    // 3 x 3 vertices over 200 x 200, all at height 0 but the centre (0, 100, 0). Cell (0, 0)
    // is drawn along its main diagonal, cell (1, 0) along its anti-diagonal; the query
    // splits both along the main diagonal.
    Terrain terrain;
    const auto peak = [](float x, float z) { return x == 0 && z == 0 ? 100.0f : 0.0f; };
    ASSERT_EQ(LoadGrid(terrain, nullptr, MakeGrid(3, 3, 200, 200, 1, peak)), S_OK);
    ASSERT_FALSE(terrain.IsAntiDiagonal(0, 0));
    ASSERT_TRUE(terrain.IsAntiDiagonal(1, 0));
    ExpectHeights(terrain, {
                               {-25, 75, 0, 25.075f}, // cell (0, 0), upper right: 100 - z
                               {-75, 25, 0, 25.075f}, // cell (0, 0), lower left: x + 100
                               {-50, 50, 0, 50.075f}, // on the diagonal both agree
                               // Cell (1, 0), upper right: a flat triangle through the origin.
                               {75, 75, 0, 0.085f},
                               {75, 75, 1, 0.17f},
                               // Lower left: 100 - x - z, where the drawn triangle gives 100 - x.
                               {25, 10, 0, 65.075f},
                           });
}

TEST(TerrainHeightTest, FlatGroundAtZeroTakesTheLargerLift) {
    Terrain terrain;
    ASSERT_EQ(LoadGrid(terrain, nullptr, MakeGrid(4, 4, 300, 300, 1)), S_OK);
    ExpectHeights(terrain, {{0, 0, 0, 0.085f}, {120, -140, 1, 0.17f}, {-10, 30, 2, 0.255f}});
    Terrain raised;
    ASSERT_EQ(LoadGrid(raised, nullptr, MakeGrid(4, 4, 300, 300, 1, [](float, float) { return 5.0f; })),
              S_OK);
    ExpectHeights(raised, {{0, 0, 0, 5.075f}, {120, -140, 1, 5.15f}});
}

TEST(TerrainHeightTest, CellsThatAreNotSquareAreSplitByTheirShape) {
    // Cells of 100 x 50 units; at (-50, 20) the point is half a cell right and 0.6 of a cell
    // down from the cell's corner, so it lies in the lower-left half.
    Terrain terrain;
    const auto peak = [](float x, float z) { return x == 0 && z == 0 ? 100.0f : 0.0f; };
    ASSERT_EQ(LoadGrid(terrain, nullptr, MakeGrid(3, 3, 200, 100, 1, peak)), S_OK);
    ExpectHeights(terrain, {{-50, 20, 0, 50.075f}, {-20, 40, 0, 20.075f}});
}

TEST(TerrainHeightTest, AnEmptyTerrainAnswersZero) {
    Terrain terrain;
    float y = -1;
    terrain.GetHeight(100, &y, 100, 0);
    EXPECT_EQ(y, 0.0f);
}

TEST(TerrainHeightTest, PointsFarOutsideTheGridUseTheCornerCells) {
    Terrain terrain;
    const auto peak = [](float x, float z) { return x == 0 && z == 0 ? 100.0f : 0.0f; };
    ASSERT_EQ(LoadGrid(terrain, nullptr, MakeGrid(3, 3, 200, 200, 1, peak)), S_OK);
    // Beyond the last column and row: cell (1, 1)'s upper-right triangle, 100 - x.
    ExpectHeights(terrain, {{1e4f, -1e4f, 0, 100 - 1e4f + 0.075f}, {-1e4f, 30, 0, -1e4f + 100 + 0.075f}});
    const float infinity = std::numeric_limits<float>::infinity();
    float y = 0;
    terrain.GetHeight(infinity, &y, -infinity, 0);
    EXPECT_FALSE(std::isfinite(y));
    terrain.GetHeight(std::numeric_limits<float>::quiet_NaN(), &y, 0, 0);
    EXPECT_TRUE(std::isnan(y));
}

} // namespace
