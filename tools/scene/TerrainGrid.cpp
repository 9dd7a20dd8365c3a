#include "tools/scene/TerrainGrid.h"

#include "tools/scene/RiverCourse.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace scene {

namespace {

// The least gap kept between a moved vertex and the next unmoved one in its row, and the gap
// between a bank vertex and a neighbour pulled in beside it.
constexpr float kMinGap = 12.0f;
constexpr float kPulledGap = 16.0f;

int NearestColumn(float x) {
    return std::clamp(static_cast<int>(std::lround((x + kTerrainHalf) / kTerrainCell)), 1, kTerrainVertices - 2);
}

} // namespace

// The river's column may change between row r and row r + 1 only where the cell between them
// is split along the diagonal that joins the two bed vertices: that holds when column + r is
// even, for a step either way. Among the column sequences that keep this rule, the one whose
// bed vertices move least (in the sum of squares) is chosen by a short dynamic programme over
// each row's three columns nearest the centre line.
std::vector<int> TerrainGrid::ChooseRiverColumns(const RiverCourse& river) {
    constexpr int kChoices = 3;
    const float kUnreachable = 1e30f;
    std::vector<std::array<float, kChoices>> cost(kTerrainVertices);
    std::vector<std::array<int, kChoices>> from(kTerrainVertices);
    const auto column = [&](int r, int i) { return NearestColumn(river.CentreX(GridZ(r))) + i - 1; };
    for (int r = 0; r < kTerrainVertices; ++r)
        for (int i = 0; i < kChoices; ++i) {
            const int c = column(r, i);
            const float move = (river.CentreX(GridZ(r)) - GridX(c)) / kTerrainCell;
            const bool inside = c >= 1 && c <= kTerrainVertices - 2;
            cost[r][i] = r == 0 && inside ? move * move : kUnreachable;
            from[r][i] = 0;
            for (int j = 0; r > 0 && inside && j < kChoices; ++j) {
                const int p = column(r - 1, j);
                const bool allowed = p == c || (std::abs(p - c) == 1 && (p + r - 1) % 2 == 0);
                if (allowed && cost[r - 1][j] + move * move < cost[r][i]) {
                    cost[r][i] = cost[r - 1][j] + move * move;
                    from[r][i] = j;
                }
            }
        }
    std::vector<int> columns(kTerrainVertices);
    int best = 0;
    for (int i = 1; i < kChoices; ++i)
        if (cost[kTerrainVertices - 1][i] < cost[kTerrainVertices - 1][best])
            best = i;
    for (int r = kTerrainVertices - 1; r >= 0; --r) {
        columns[r] = column(r, best);
        best = from[r][best];
    }
    return columns;
}

// The two triangles of cell (c, r) as grid corners, split as the saver draws it: along the
// main diagonal when c + r is even, along the other one when it is odd.
std::array<std::array<TerrainGrid::GridCorner, 3>, 2> TerrainGrid::CellTriangles(int c, int r) {
    const GridCorner a{c, r}, b{c + 1, r}, cc{c, r + 1}, d{c + 1, r + 1};
    if ((c + r) % 2 == 1)
        return {{{cc, a, b}, {cc, b, d}}};
    return {{{a, b, d}, {cc, a, d}}};
}

// A triangle with a bed vertex is wet for more than half of each edge from it, so every other
// corner of such a triangle stands just outside the channel's edge on its side: then the
// water's outline keeps to the channel also where the river's column steps.
void TerrainGrid::PullInBedNeighbours() {
    for (int r = 0; r + 1 < kTerrainVertices; ++r)
        for (int c = 0; c + 1 < kTerrainVertices; ++c)
            for (const auto& triangle : CellTriangles(c, r)) {
                const bool wet = std::any_of(triangle.begin(), triangle.end(),
                                             [&](GridCorner g) { return riverColumns_[g.row] == g.column; });
                if (!wet)
                    continue;
                for (const GridCorner& g : triangle) {
                    const int bed = riverColumns_[g.row];
                    if (std::abs(g.column - bed) < 2)
                        continue;
                    const int side = g.column < bed ? -1 : 1;
                    const float bank = Vertex(bed + side, g.row).x;
                    Vec3& v = vertices_[Index(g.column, g.row)];
                    v.x = side < 0 ? std::max(v.x, bank - kPulledGap) : std::min(v.x, bank + kPulledGap);
                }
            }
}

void TerrainGrid::PlaceVertices(const RiverCourse& river) {
    vertices_.resize(static_cast<std::size_t>(kTerrainVertices) * kTerrainVertices);
    riverColumns_ = ChooseRiverColumns(river);
    for (int r = 0; r < kTerrainVertices; ++r) {
        for (int c = 0; c < kTerrainVertices; ++c)
            vertices_[Index(c, r)] = {GridX(c), 0, GridZ(r)};
        const float z = GridZ(r);
        const float centre = river.CentreX(z);
        const int column = riverColumns_[r];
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
    PullInBedNeighbours();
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

float TerrainGrid::QueryHeight(float x, float z) const {
    const int c = std::clamp(static_cast<int>((x + kTerrainHalf) / kTerrainCell), 0, kTerrainVertices - 2);
    const int r = std::clamp(static_cast<int>((kTerrainHalf - z) / kTerrainCell), 0, kTerrainVertices - 2);
    const bool lower = GridZ(r) - z > x - GridX(c);
    const Vec3 p1 = Vertex(c, r), p2 = lower ? Vertex(c, r + 1) : Vertex(c + 1, r), p3 = Vertex(c + 1, r + 1);
    const Vec3 u = p2 - p1, v = p3 - p1;
    const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    return p1.y - (n.x * (x - p1.x) + n.z * (z - p1.z)) / n.y;
}

} // namespace scene
