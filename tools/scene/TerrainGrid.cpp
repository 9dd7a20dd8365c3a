#include "tools/scene/TerrainGrid.h"

#include "tools/scene/RiverCourse.h"

#include <algorithm>
#include <cmath>

namespace scene {

namespace {

// The least gap kept between a moved vertex and the next unmoved one in its row.
constexpr float kMinGap = 12.0f;

int NearestColumn(float x) {
    return std::clamp(static_cast<int>(std::lround((x + kTerrainHalf) / kTerrainCell)), 1, kTerrainVertices - 2);
}

} // namespace

// The river's column may change between row r and row r + 1 only where the cell between them
// is split along the diagonal that joins the two bed vertices: that holds when column + r is
// even, for a step either way. Elsewhere the column waits a row.
void TerrainGrid::PlaceVertices(const RiverCourse& river) {
    vertices_.resize(static_cast<std::size_t>(kTerrainVertices) * kTerrainVertices);
    riverColumns_.resize(kTerrainVertices);
    for (int r = 0; r < kTerrainVertices; ++r) {
        for (int c = 0; c < kTerrainVertices; ++c)
            vertices_[Index(c, r)] = {GridX(c), 0, GridZ(r)};
        const float z = GridZ(r);
        const float centre = river.CentreX(z);
        int column = NearestColumn(centre);
        if (r > 0) {
            const int previous = riverColumns_[r - 1];
            const bool mayStep = (previous + r - 1) % 2 == 0;
            column = mayStep ? std::clamp(column, previous - 1, previous + 1) : previous;
        }
        riverColumns_[r] = column;
        const float m = river.Slope(z);
        const float edge = river.ChannelHalfWidth(z) * std::sqrt(1 + m * m);
        vertices_[Index(column, r)].x = centre;
        vertices_[Index(column - 1, r)].x = std::min(centre - edge, centre - kMinGap);
        vertices_[Index(column + 1, r)].x = std::max(centre + edge, centre + kMinGap);
        if (column >= 2)
            vertices_[Index(column - 1, r)].x = std::max(vertices_[Index(column - 1, r)].x, GridX(column - 2) + kMinGap);
        if (column + 2 < kTerrainVertices)
            vertices_[Index(column + 1, r)].x = std::min(vertices_[Index(column + 1, r)].x, GridX(column + 2) - kMinGap);
    }
}

// Rows keep their z, so the band of rows is exact; within it a cell's left edge runs straight
// from its vertex on row r to its vertex on row r + 1.
int TerrainGrid::CellColumn(int row, float t, float x) const {
    int column = 0;
    for (int c = 1; c < kTerrainVertices - 1; ++c) {
        const float left = Lerp(Vertex(c, row).x, Vertex(c, row + 1).x, t);
        if (x >= left)
            column = c;
    }
    return column;
}

float TerrainGrid::SurfaceHeight(float x, float z) const {
    const int row = std::clamp(static_cast<int>(std::floor((kTerrainHalf - z) / kTerrainCell)), 0, kTerrainVertices - 2);
    const float t = (GridZ(row) - z) / kTerrainCell;
    const int c = CellColumn(row, t, x);
    const Vec3 a = Vertex(c, row), b = Vertex(c + 1, row), cc = Vertex(c, row + 1), d = Vertex(c + 1, row + 1);
    const bool anti = (c + row) % 2 == 1;
    const Vec3 tri[2][3] = {{anti ? cc : a, anti ? a : b, anti ? b : d}, {cc, anti ? b : a, d}};
    float best = -1e30f, height = 0;
    for (const auto& p : tri) {
        // Barycentric weights of (x, z) in the triangle, seen from above.
        const float det = (p[1].x - p[0].x) * (p[2].z - p[0].z) - (p[2].x - p[0].x) * (p[1].z - p[0].z);
        const float w1 = ((x - p[0].x) * (p[2].z - p[0].z) - (p[2].x - p[0].x) * (z - p[0].z)) / det;
        const float w2 = ((p[1].x - p[0].x) * (z - p[0].z) - (x - p[0].x) * (p[1].z - p[0].z)) / det;
        const float w0 = 1 - w1 - w2;
        const float inside = std::min({w0, w1, w2});
        if (inside > best) {
            best = inside;
            height = w0 * p[0].y + w1 * p[1].y + w2 * p[2].y;
        }
    }
    return height;
}

} // namespace scene
