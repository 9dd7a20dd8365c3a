// The state a Direct3D 8 device keeps between calls, starting from Direct3D 8's
// documented defaults: render and texture-stage states, transforms, viewport, material,
// lights, shader constants and the bound textures, stream and indices (referenced).
// Both back ends hold one; the setters check their arguments as Direct3D does.
#pragma once

#include <vector>

#include "platform/d3d8/D3D8.h"

struct DeviceLight {
    D3DLIGHT8 light;
    bool enabled;
};

constexpr DWORD kMaxLights = 256;
constexpr DWORD kVertexShaderConstants = 96;

class DeviceState {
public:
    // autoDepth: whether the device has an automatic depth buffer (D3DRS_ZENABLE's default).
    DeviceState(const D3DVIEWPORT8& viewport, bool autoDepth);
    ~DeviceState();
    DeviceState(const DeviceState&) = delete;
    DeviceState& operator=(const DeviceState&) = delete;

    // Back to the defaults, as after CreateDevice or Reset; drops the bound objects.
    void Restore(const D3DVIEWPORT8& viewport, bool autoDepth);

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) const;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) const;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) const;
    HRESULT SetMaterial(const D3DMATERIAL8* material);
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light);
    HRESULT LightEnable(DWORD index, BOOL enable);
    HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count);
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture);
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride);
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex);

    DWORD RenderState(D3DRENDERSTATETYPE state) const { return renderStates[state]; }
    DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const { return stageStates[stage][type]; }

    DWORD renderStates[kD3DRenderStateCount];
    DWORD stageStates[kD3DTextureStages][kD3DTextureStageStateCount];
    D3DMATRIX world, view, projection;
    D3DMATRIX textureTransforms[kD3DTextureStages];
    D3DVIEWPORT8 viewport;
    D3DMATERIAL8 material;
    std::vector<DeviceLight> lights;
    float constants[kVertexShaderConstants][4];
    DWORD vertexShader = 0;
    IDirect3DBaseTexture8* textures[kD3DTextureStages] = {};
    IDirect3DVertexBuffer8* stream = nullptr;
    UINT streamStride = 0;
    IDirect3DIndexBuffer8* indices = nullptr;
    UINT baseVertexIndex = 0;

private:
    void DropBindings();
};

// The identity matrix.
D3DMATRIX IdentityMatrix();
// A float render state is passed as the bits of the float.
DWORD FloatToDword(float value);
float DwordToFloat(DWORD bits);
