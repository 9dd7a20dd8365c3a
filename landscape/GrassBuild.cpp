// The grass field's build: the grid of cells over the terrain, the tufts scattered around
// their spots with the random generator onto the terrain's heights, the cells' buffers and
// the wind shader.
#include <algorithm>
#include <cmath>

#include "landscape/ArchiveShader.h"
#include "landscape/GrassField.h"
#include "landscape/Terrain.h"
#include "platform/d3dx8/D3DX8Math.h"
#include "platform/d3d8/ShaderTokens.h"
#include "platform/win32/Random.h"

namespace {

constexpr float kMoreGrass = 1.1f, kLessGrass = 0.75f;

// Position (three floats) in v0, texture coordinates (two) in v7.
const DWORD kGrassDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
                                   D3DVSD_REG(D3DVSDE_TEXCOORD0, D3DVSDT_FLOAT2), D3DVSD_END()};

// One quad of the tuft: 60 wide and 30 high in grass space, v = 1 at the root.
const GrassVertex kTuftQuad[6] = {{-30, 0, 0, 1, 1},     {30, 0, 0, 0.01f, 1},     {30, 30, 0, 0.01f, 0.01f},
                                  {-30, 0, 0, 1, 1},     {30, 30, 0, 0.01f, 0.01f}, {-30, 30, 0, 1, 0.01f}};
constexpr int kQuadsPerTuft = 2;

float Draw() {
    return static_cast<float>(crt::rand()) / crt::kRandMax;
}

// The tuft's two crossed quads, scaled by s (2.25 s high) and moved to its base.
void WriteTuft(GrassVertex* out, const D3DXVECTOR3& base, float s) {
    for (int q = 0; q < kQuadsPerTuft; ++q) {
        D3DXMATRIX m, rotation, scaling;
        D3DXMatrixIdentity(&m);
        D3DXMatrixRotationY(&rotation, 3.1415927f * 0.5f * q);
        D3DXMatrixScaling(&scaling, s, 2.25f * s, s);
        D3DXMatrixMultiply(&m, &rotation, &scaling);
        m._41 = base.x / GrassField::kGrassScale;
        m._42 = base.y / GrassField::kGrassScale;
        m._43 = base.z / GrassField::kGrassScale;
        for (const GrassVertex& corner : kTuftQuad) {
            const D3DXVECTOR3 at = {corner.x, corner.y, corner.z};
            D3DXVECTOR4 moved;
            D3DXVec3Transform(&moved, &at, &m);
            *out++ = {moved.x, moved.y, moved.z, corner.u, corner.v};
        }
    }
}

bool Contains(const GrassCell& cell, float x, float z) {
    return cell.minX < x && x < cell.maxX && cell.minZ < z && z < cell.maxZ;
}

} // namespace

void GrassField::Build(IDirect3DDevice8* device, const Terrain& terrain, bool moreGrass) {
    Release();
    MakeCells(terrain);
    if (terrain.HasGrid()) ScatterTufts(terrain, moreGrass ? kMoreGrass : kLessGrass);
    for (GrassCell& cell : cells)
        if (!cell.tufts.empty()) FillBuffer(device, cell);
    CreateArchiveShader(device, kShaderEntry, kGrassDeclaration, &shader);
}

void GrassField::MakeCells(const Terrain& terrain) {
    cells.assign(kGridSide * kGridSide, GrassCell());
    const float ex = terrain.extentX, ez = terrain.extentZ;
    for (int i = 0; i < kGridSide; ++i)
        for (int j = 0; j < kGridSide; ++j) {
            GrassCell& cell = cells[i * kGridSide + j];
            cell.minX = -ex / 2 + ex / kGridSide * i;
            cell.maxX = -ex / 2 + ex / kGridSide * (i + 1);
            cell.minZ = -ez / 2 + ez / kGridSide * j;
            cell.maxZ = -ez / 2 + ez / kGridSide * (j + 1);
        }
}

// Two draws per tuft, in spot order: how far from the spot (up to three quarters of a
// terrain cell) and in which direction. A tuft on a cell border or off the terrain is
// dropped.
void GrassField::ScatterTufts(const Terrain& terrain, float factor) {
    for (std::int32_t s = 0; s < spotCount; ++s) {
        const GrassSpot& spot = spots[s];
        const std::int32_t tufts = static_cast<std::int32_t>(std::min(spot.tuftCount, kMaxTuftsPerSpot) * factor);
        for (std::int32_t t = 0; t < tufts; ++t) {
            const float radius = Draw() * terrain.cellSizeX * 0.75f;
            const float angle = Draw() * 360 * kRadiansPerDegree;
            const float x = spot.x + std::cos(angle) * radius, z = spot.z + std::sin(angle) * radius;
            float y = 0;
            terrain.GetHeight(x, &y, z, 0);
            const auto cell = std::find_if(cells.begin(), cells.end(),
                                           [&](const GrassCell& c) { return Contains(c, x, z); });
            if (cell == cells.end()) continue;
            cell->tufts.push_back({x, y, z});
            cell->minY = std::min(cell->minY, y);
            cell->maxY = std::max(cell->maxY, y);
        }
    }
}

// The cell's tufts as crossed quads, each tuft of its own random size; a cell whose buffer
// cannot be made or filled keeps none and is not drawn.
void GrassField::FillBuffer(IDirect3DDevice8* device, GrassCell& cell) {
    const UINT bytes = static_cast<UINT>(cell.tufts.size() * kVerticesPerTuft * sizeof(GrassVertex));
    if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, GrassVertex::kFvf, D3DPOOL_MANAGED,
                                          &cell.buffer))) {
        cell.buffer = nullptr;
        return;
    }
    BYTE* data = nullptr;
    if (FAILED(cell.buffer->Lock(0, 0, &data, 0)) || data == nullptr) {
        cell.buffer->Release();
        cell.buffer = nullptr;
        return;
    }
    auto* out = reinterpret_cast<GrassVertex*>(data);
    for (const D3DXVECTOR3& base : cell.tufts) {
        const float s = (Draw() - 0.5f) / 2 + 2;
        WriteTuft(out, base, s);
        out += kVerticesPerTuft;
    }
    cell.buffer->Unlock();
}
