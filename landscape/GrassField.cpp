// The grass field's spot file and its drawing.
#include "landscape/GrassField.h"

#include "core/DataFile.h"
#include "core/Geometry.h"
#include "core/SceneFrame.h"
#include "core/TextureManager.h"
#include "platform/d3dx8/D3DX8Math.h"

// Loads the spots and draws the tufts that Build has baked into the cells' buffers. Load fills
// only the spot table, so it has to come before Build, which scatters from that table; Render then
// needs the cells, the texture and the shader in place. Render reads the view and projection from
// the device and the frustum and clock from shared globals, so these must be current for the
// frame. It leaves culling, alpha test and destination blend at fixed values rather than at what
// it found.
GrassField Grass;

namespace {

// Registers of the wind shader: c0 common constants, c8 the sine series, c10 the phase
// stretch, c11..c13 the waves' sway weights in x, y and z, c14..c16 phase per unit of x,
// per unit of height and per second, c17 (4, pi/2, pi, 2 pi), c18 and c19 the brightness.
constexpr float kCommon[4] = {0, 0.5f, 1, 2};
constexpr float kSineSeries[4] = {-0.16161616f, 0.0083333f, -0.00019841f, 0.0000027557f};
constexpr float kWind[10][4] = {{1.07f, 0, 0, 0},
                                {4, 4, 0, 2.5f},
                                {-2, -1.33f, -2.33f, -1},
                                {1, 2, 3, 3},
                                {-0.006f, -0.012f, 0.024f, 0.048f},
                                {-0.003f, -0.006f, -0.012f, -0.048f},
                                {0.105f, 0.21f, 0.245f, 0.35f},
                                {4, 1.5707964f, 3.1415927f, 6.2831855f},
                                {0.35f, 0.1f, 0.1f, 0.03f},
                                {0.6f, 0.7f, 0.2f, 0}};

// Fills c4 to c7. The matrices are built for row vectors, and the transpose puts one column in
// each register, so a shader can form each output coordinate with one dot product. The scale comes
// first because the buffers hold grass-space positions: a stored x of 40 becomes 10 in the world.
void SetWorldViewProjection(IDirect3DDevice8* device) {
    D3DXMATRIX world, view, projection, product, transposed;
    D3DXMatrixIdentity(&world);
    world._11 = world._22 = world._33 = GrassField::kGrassScale;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&product, &world, &view);
    D3DXMatrixMultiply(&product, &product, &projection);
    D3DXMatrixTranspose(&transposed, &product);
    device->SetVertexShaderConstant(4, &transposed, 4);
}

void SetWindConstants(IDirect3DDevice8* device) {
    const float clock[4] = {ShaderClock, 0, 0, 0};
    device->SetVertexShaderConstant(0, kCommon, 1);
    device->SetVertexShaderConstant(1, clock, 1);
    SetWorldViewProjection(device);
    device->SetVertexShaderConstant(8, kSineSeries, 1);
    // Row i goes to register 10 + i, so the ten rows fill c10 to c19 and their order is fixed by
    // the shader.
    for (DWORD i = 0; i < 10; ++i)
        device->SetVertexShaderConstant(10 + i, kWind[i], 1);
}

void SetBladeStates(IDirect3DDevice8* device) {
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE); // both sides of the blades
    device->SetRenderState(D3DRS_ALPHAREF, 100);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
}

bool CellInView(const GrassCell& cell) {
    D3DXVECTOR3 corners[8];
    // The bits of i choose the sides: i = 5 (binary 101) gives maxX, minY, maxZ.
    for (int i = 0; i < 8; ++i)
        corners[i] = {i & 1 ? cell.maxX : cell.minX, i & 2 ? cell.maxY : cell.minY, i & 4 ? cell.maxZ : cell.minZ};
    return BoxInFrustum(corners, ViewFrustum);
}

} // namespace

HRESULT GrassField::Load(IDirect3DDevice8*, const char* name, void* block, std::uint32_t size) {
    // Either source ends up in block and size, so one owner below frees the bytes on success and
    // on failure.
    if (block == nullptr && !ReadDataFile(name, &block, &size)) return E_FAIL;
    const OwnedBlock bytes(static_cast<std::uint8_t*>(block));
    return ReadGrassFile(bytes.get(), size, kMaxSpots, spots, &spotCount) ? 0 : E_FAIL;
}

void GrassField::Render(IDirect3DDevice8* device) {
    SetWindConstants(device);
    SetBladeStates(device);
    Textures.Bind(0, texture);
    if (shader != 0) {
        device->SetVertexShader(shader);
        for (const GrassCell& cell : cells) {
            if (cell.buffer == nullptr || cell.tufts.empty() || !CellInView(cell)) continue;
            device->SetStreamSource(0, cell.buffer, sizeof(GrassVertex));
            // Twelve vertices per tuft make four triangles: 50 tufts are 600 vertices and 200
            // triangles.
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(4 * cell.tufts.size()));
        }
    }
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
}

// The pointers are nulled, so a second call does nothing and Render skips these cells until the
// next Build.
void GrassField::Release() {
    for (GrassCell& cell : cells)
        if (cell.buffer != nullptr) {
            cell.buffer->Release();
            cell.buffer = nullptr;
        }
}
