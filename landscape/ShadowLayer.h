// The ground's shadows: one large texture ("Texture\Shadow.jpg") stretched over the whole
// terrain and multiplied onto the frame right after the terrain is drawn. The overlay is a
// copy of the terrain's triangles with texture coordinates from the nominal grid, kept in
// the buffer pool as tiles, each drawn only when its box is in the view frustum.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Records.h"
#include "platform/d3d8/D3D8.h"

class Terrain;

// One drawable piece of the overlay.
struct ShadowTile {
    std::int32_t firstColumn = 0;
    std::int32_t firstRow = 0;
    std::int32_t cellsWide = 0;
    std::int32_t cellsHigh = 0;
    float halfWidth = 0; // from the nominal tile width
    float halfDepth = 0;
    std::int32_t triangleCount = 0;
    SlotHandle buffer;
    float x0 = 0;         // nominal x of the first column
    float z0 = 0;         // nominal z of the first row
    float bounds[6] = {}; // max x, min x, max y, min y, max z, min z of the stored positions

    ShadowTile() = default;
};

class ShadowLayer {
public:
    ShadowLayer() = default;
    virtual ~ShadowLayer() = default;

    // Tiles the terrain's grid and fills the tiles; no tiles without a grid. The device
    // is not used: the pool keeps its own.
    virtual void Build(IDirect3DDevice8* device);
    // Multiplies the frame by the overlay where its tiles are in view.
    virtual void Render(IDirect3DDevice8* device);
    // Creates each tile's buffer, computes its box and writes its triangles.
    void FillTiles();

    Terrain* terrain = nullptr;
    std::int32_t tileWidth = 0;  // columns between the first columns of neighbouring tiles
    std::int32_t tileHeight = 0; // rows between the first rows of neighbouring tiles
    std::vector<ShadowTile> tiles;
    TextureRecord shadowTexture;

private:
    void ComputeBounds(ShadowTile& tile) const;
    void WriteTriangles(ShadowTile& tile) const;
};
