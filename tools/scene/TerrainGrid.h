// The 40 x 40 vertex grid the terrain is drawn from, and the surface as the saver draws it:
// two triangles per cell, split along alternating diagonals like a chessboard. Every vertex
// sits at its nominal grid point, except that each row moves three vertices along x onto the
// river: one onto the centre line (the bed) and its two neighbours onto the channel's edges,
// so a river narrower than a cell still runs as one unbroken channel through the mesh. The
// moves reach about a cell where the river steps sideways.
#pragma once

#include "tools/scene/Vec.h"

#include <array>
#include <vector>

namespace scene {

class RiverCourse;

inline constexpr float kTerrainSize = 2500.0f;
inline constexpr float kTerrainHalf = kTerrainSize / 2;
inline constexpr int kTerrainVertices = 40;
inline constexpr float kTerrainCell = kTerrainSize / (kTerrainVertices - 1);

// Nominal position of column c (along x) and row r (along z; row 0 at the largest z).
inline float GridX(int column) { return -kTerrainHalf + column * kTerrainCell; }
inline float GridZ(int row) { return kTerrainHalf - row * kTerrainCell; }

class TerrainGrid {
public:
    TerrainGrid() = default;
    // The grid over `river` with heights from `height` (any callable float(float x, float z)).
    template <class Height>
    TerrainGrid(const RiverCourse& river, const Height& height);

    Vec3 Vertex(int column, int row) const { return vertices_[Index(column, row)]; }
    // Column of row `row` that lies on the river's centre line.
    int RiverColumn(int row) const { return riverColumns_[row]; }
    // Height of the drawn mesh at (x, z); outside the grid, the nearest border cell's plane.
    float SurfaceHeight(float x, float z) const;
    // Height as the saver's terrain query gives it: the cell is looked up on the nominal grid
    // and split along its main diagonal there, and the plane through that triangle's stored
    // corners is evaluated at (x, z). Beside moved vertices it can miss the drawn mesh.
    float QueryHeight(float x, float z) const;

private:
    static std::size_t Index(int column, int row) {
        return static_cast<std::size_t>(row) * kTerrainVertices + column;
    }
    struct GridCorner {
        int column, row;
    };
    static std::array<std::array<GridCorner, 3>, 2> CellTriangles(int c, int r);
    static std::vector<int> ChooseRiverColumns(const RiverCourse& river);
    void PullInBedNeighbours();
    void PlaceVertices(const RiverCourse& river);
    int CellColumn(int row, float t, float x) const;

    std::vector<Vec3> vertices_;
    std::vector<int> riverColumns_;
};

template <class Height>
TerrainGrid::TerrainGrid(const RiverCourse& river, const Height& height) {
    PlaceVertices(river);
    for (Vec3& v : vertices_)
        v.y = height(v.x, v.z);
}

} // namespace scene
