// The shadow overlay: tiling the terrain's grid, writing the tiles' triangles with the
// shadow texture's coordinates, and drawing them with a multiplying blend.
#include "landscape/ShadowLayer.h"

#include "core/Geometry.h"
#include "core/GeometryBufferPool.h"
#include "core/TextureManager.h"
#include "landscape/Terrain.h"

namespace {

// Coordinates closer to the texture's edges than this are moved to half a texel of a
// 1024-texel texture from the edge.
constexpr float kEdgeLow = 0.02f;
constexpr float kEdgeHigh = 0.98f;
constexpr float kHalfTexel = 1.0f / 2048.0f;

// Tiles needed to cover count vertices in steps of step.
std::int32_t TilesAlong(std::int32_t count, std::int32_t step) {
    // Rounds the division up: 10 vertices in steps of 4 give 2 whole tiles, which cover 8, so a
    // third is added. The step must not be zero.
    const std::int32_t tiles = count / step;
    return tiles * step < count ? tiles + 1 : tiles;
}

} // namespace

void ShadowLayer::Build(IDirect3DDevice8*) {
    // The old handles are collected before the list is cleared, so that new tiles can take them
    // over in order.
    std::vector<SlotHandle> reusable;
    for (const ShadowTile& tile : tiles)
        reusable.push_back(tile.buffer);
    tiles.clear();
    // The step equals the whole grid, so each direction comes out as one tile. The code below
    // still handles smaller steps.
    tileWidth = terrain ? terrain->columns : 0;
    tileHeight = terrain ? terrain->rows : 0;
    if (!terrain || !terrain->HasGrid()) return;

    const Terrain& grid = *terrain;
    const std::int32_t alongX = TilesAlong(grid.columns, tileWidth),
                       alongZ = TilesAlong(grid.rows, tileHeight);
    for (std::int32_t tx = 0; tx < alongX; ++tx)
        for (std::int32_t tz = 0; tz < alongZ; ++tz) {
            ShadowTile tile;
            tile.firstColumn = tx * tileWidth;
            tile.firstRow = tz * tileHeight;
            // A tile that reaches the last column has one cell fewer than the columns left to it,
            // since n vertices bound n - 1 cells: 129 columns give 128 cells. A tile before it
            // spans the full step and ends on the first column of its neighbour, which leaves no
            // gap.
            tile.cellsWide = tile.firstColumn + tileWidth >= grid.columns
                                 ? grid.columns - tile.firstColumn - 1
                                 : tileWidth;
            tile.cellsHigh =
                tile.firstRow + tileHeight >= grid.rows ? grid.rows - tile.firstRow - 1 : tileHeight;
            // A tile that starts on the last column or row has no cells and is dropped.
            if (tile.cellsWide <= 0 || tile.cellsHigh <= 0) continue;
            tile.halfWidth = static_cast<float>(tileWidth) * grid.cellSizeX * 0.5f;
            tile.halfDepth = static_cast<float>(tileHeight) * grid.cellSizeZ * 0.5f;
            tile.x0 = grid.NominalX(tile.firstColumn);
            tile.z0 = grid.NominalZ(tile.firstRow);
            // The index is the number of tiles kept so far, so a dropped tile uses up no handle.
            if (tiles.size() < reusable.size()) tile.buffer = reusable[tiles.size()];
            tiles.push_back(tile);
        }
    FillTiles();
}

void ShadowLayer::FillTiles() {
    for (ShadowTile& tile : tiles) {
        // Six vertices per cell: two separate triangles, without an index buffer.
        BufferPool.CreateVertexBuffer(tile.buffer, LitVertex::kFvf,
                                      static_cast<UINT>(tile.cellsWide) * static_cast<UINT>(tile.cellsHigh) *
                                          6);
        // WriteTriangles uses this count as its write position, so it must start at zero. If the
        // buffer can't be locked or is too small it stays zero, and Render skips the tile.
        tile.triangleCount = 0;
        ComputeBounds(tile);
        WriteTriangles(tile);
    }
}

void ShadowLayer::ComputeBounds(ShadowTile& tile) const {
    bool first = true;
    // Both loops include their upper end because cells + 1 vertices bound the cells. The first
    // vertex sets every maximum and minimum, so bounds from an earlier fill don't survive.
    for (std::int32_t column = tile.firstColumn; column <= tile.firstColumn + tile.cellsWide; ++column)
        for (std::int32_t row = tile.firstRow; row <= tile.firstRow + tile.cellsHigh; ++row) {
            const TerrainCell& cell = terrain->Cell(column, row);
            const float position[3] = {cell.x, cell.y, cell.z};
            for (int axis = 0; axis < 3; ++axis) {
                float& high = tile.bounds[2 * axis];
                float& low = tile.bounds[2 * axis + 1];
                if (first || position[axis] > high) high = position[axis];
                if (first || position[axis] < low) low = position[axis];
            }
            first = false;
        }
}

void ShadowLayer::WriteTriangles(ShadowTile& tile) const {
    const Terrain& grid = *terrain;
    const UINT needed =
        static_cast<UINT>(tile.cellsWide) * static_cast<UINT>(tile.cellsHigh) * 6 * sizeof(LitVertex);
    auto* vertices = static_cast<LitVertex*>(BufferPool.LockVertexBuffer(tile.buffer.value));
    if (!vertices) return;
    // Checked before any write, since a smaller slot would be overrun by the loop below. This
    // early return has to unlock the buffer too.
    if (BufferPool.VertexSlot(tile.buffer.value).bytes < needed) {
        BufferPool.UnlockVertexBuffer(tile.buffer.value);
        return;
    }
    for (std::int32_t k = tile.firstColumn; k < tile.firstColumn + tile.cellsWide; ++k)
        for (std::int32_t l = tile.firstRow; l < tile.firstRow + tile.cellsHigh; ++l) {
            // The texture spans the nominal tile width, which is one cell more than the cells
            // drawn when the tile covers the grid. With 129 columns spaced at cellSizeX the last
            // uEnd is 128/129, about 0.992, which the edge test moves to 1 - 1/2048. v is taken as
            // z0 minus z, so it grows as z falls.
            float uStart = (grid.NominalX(k) - tile.x0) * 0.5f / tile.halfWidth;
            float uEnd = (grid.NominalX(k + 1) - tile.x0) * 0.5f / tile.halfWidth;
            float vStart = (tile.z0 - grid.NominalZ(l)) * 0.5f / tile.halfDepth;
            float vEnd = (tile.z0 - grid.NominalZ(l + 1)) * 0.5f / tile.halfDepth;
            if (uStart < kEdgeLow) uStart = kHalfTexel;
            if (vStart < kEdgeLow) vStart = kHalfTexel;
            if (uEnd > kEdgeHigh) uEnd = 1 - kHalfTexel;
            if (vEnd > kEdgeHigh) vEnd = 1 - kHalfTexel;
            // Two triangles are added per cell, so cell n of the loop, counted from 0, starts at
            // vertex 6n.
            LitVertex* out = vertices + 3 * tile.triangleCount;
            // The cell must be split along the same diagonal as the terrain's own, or the
            // overlay's triangles would not lie on the ground's wherever the four corners are not
            // in one plane.
            if (grid.IsAntiDiagonal(k, l)) {
                grid.WriteOverlayTriangle3(out, k, l, uStart, vStart, uEnd, vEnd);
                grid.WriteOverlayTriangle4(out + 3, k, l, uStart, vStart, uEnd, vEnd);
            } else {
                grid.WriteOverlayTriangle1(out, k, l, uStart, vStart, uEnd, vEnd);
                grid.WriteOverlayTriangle2(out + 3, k, l, uStart, vStart, uEnd, vEnd);
            }
            tile.triangleCount += 2;
        }
    BufferPool.UnlockVertexBuffer(tile.buffer.value);
}

void ShadowLayer::Render(IDirect3DDevice8* d) {
    // Source times zero plus frame times source colour: a white texel leaves the pixel as it is, a
    // mid-grey one halves it.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    Textures.Bind(0, shadowTexture);
    for (const ShadowTile& tile : tiles) {
        if (tile.triangleCount <= 0) continue;
        const float* b = tile.bounds;
        D3DXVECTOR3 corners[8];
        // Each bit of i picks the maximum or minimum of one axis. For i = 5 that is b[1], b[2] and
        // b[5]: min x, max y, min z.
        for (int i = 0; i < 8; ++i)
            corners[i] = D3DXVECTOR3(b[(i & 1) ? 1 : 0], b[(i & 2) ? 3 : 2], b[(i & 4) ? 5 : 4]);
        if (!BoxInFrustum(corners, ViewFrustum)) continue;
        BufferPool.BindVertices(0, tile.buffer.value);
        d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(tile.triangleCount));
    }
    // Blending ends switched off with fixed factors, not with the values found on entry, so a
    // caller that needs others must set them again.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
}
