// The grass: tufts scattered at load around the spots the scene data lists, set onto the
// terrain and baked into one static vertex buffer per cell of a 4 x 4 grid over it. The
// wind is the vertex shader's alone (driven by the shader clock), so nothing is written
// per frame; cells outside the view frustum are skipped. Positions are stored at four
// times their world size and drawn through a world matrix that scales by a quarter.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Records.h"
#include "landscape/GrassFile.h"
#include "platform/d3d8/D3D8.h"

class Terrain;

// One cell of the grid. Copies share the vertex buffer, which the field releases.
struct GrassCell {
    float minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
    std::vector<D3DXVECTOR3> tufts;           // world position of each tuft's base
    IDirect3DVertexBuffer8* buffer = nullptr; // 12 vertices per tuft; only with tufts
};

// A grass vertex in grass space; format XYZ | TEX1.
struct GrassVertex {
    static constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_TEX1;
    float x, y, z;
    float u, v; // v is 1 at the root, 0.01 at the tip
};
static_assert(sizeof(GrassVertex) == 20);

class GrassField {
public:
    static constexpr std::int32_t kMaxSpots = 150;
    static constexpr std::int32_t kGridSide = 4;
    // A spot's tuft count is taken up to this; the scene's spots have at most a few dozen.
    static constexpr std::int32_t kMaxTuftsPerSpot = 1000;
    static constexpr std::int32_t kVerticesPerTuft = 12;
    static constexpr float kGrassScale = 0.25f; // world units per grass-space unit
    static constexpr const char* kShaderEntry = "shaders\\grass.vsh";

    GrassField() = default;
    GrassField(const GrassField&) = delete;
    GrassField& operator=(const GrassField&) = delete;

    // Parses the spot file's bytes (a malloc'd block, owned from the call on and freed) or,
    // with a null block, the disk file name. A file of more spots than the table holds
    // gives its first ones. 0, or E_FAIL with the spots as they were when the file does
    // not open or is shorter than its count says.
    HRESULT Load(IDirect3DDevice8* device, const char* name, void* block, std::uint32_t size);
    // Lays out the 16 cells over the terrain, scatters each spot's tufts on its heights
    // (1.1 times the count with more grass, else 0.75), fills the cells' buffers and makes
    // the wind shader. An empty terrain gets cells without tufts.
    void Build(IDirect3DDevice8* device, const Terrain& terrain, bool moreGrass);
    // Sets the wind's constants for the shader clock and the blades' states, and draws every
    // cell with tufts whose box is in the view frustum.
    void Render(IDirect3DDevice8* device);
    // Lets go of the cells' buffers, before the device goes.
    void Release();

    GrassSpot spots[kMaxSpots] = {};
    std::int32_t spotCount = 0;
    std::vector<GrassCell> cells;
    TextureRecord texture;
    DWORD shader = 0; // 0 when there is none: no grass is drawn

private:
    void MakeCells(const Terrain& terrain);
    void ScatterTufts(const Terrain& terrain, float factor);
    void FillBuffer(IDirect3DDevice8* device, GrassCell& cell);
};

// The scene's grass field.
extern GrassField Grass;
