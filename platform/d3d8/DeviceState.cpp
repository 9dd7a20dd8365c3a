/*
 * Keeps a device's drawing state as plain arrays and structures that the setters write and the
 * getters copy back out. Restore is the one place the defaults are written; the constructor runs
 * it too, and it starts by releasing what is bound. Setters check their indices and pointers first
 * and return D3DERR_INVALIDCALL with the state untouched when a check fails. Textures, the vertex
 * stream and the index buffer are held by reference count, taken on binding and given back on
 * replacement, in Restore or in the destructor.
 */
#include "platform/d3d8/DeviceState.h"

#include <cstring>

D3DMATRIX IdentityMatrix() {
    D3DMATRIX m;
    std::memset(&m, 0, sizeof m);
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Copies the bytes because a cast would convert the number: 1.0f must become 0x3F800000, not 1.
// memcpy also avoids reading a float through a pointer of another type, which is undefined.
DWORD FloatToDword(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float DwordToFloat(DWORD bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

namespace {

// The light LightEnable turns on when none was set at that index: white, directional, along +z.
D3DLIGHT8 DefaultLight() {
    D3DLIGHT8 light;
    std::memset(&light, 0, sizeof light);
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    return light;
}

} // namespace

// Restore releases the old bindings first, so the binding pointers must already be null here;
// their initialisers in the class see to that.
DeviceState::DeviceState(const D3DVIEWPORT8& vp, bool autoDepth) {
    Restore(vp, autoDepth);
}

DeviceState::~DeviceState() {
    DropBindings();
}

// Sets each pointer to null after its release, so a second call, such as Restore followed by the
// destructor, releases nothing twice.
void DeviceState::DropBindings() {
    for (IDirect3DBaseTexture8*& texture : textures) {
        if (texture != nullptr) texture->Release();
        texture = nullptr;
    }
    if (stream != nullptr) stream->Release();
    if (indices != nullptr) indices->Release();
    stream = nullptr;
    indices = nullptr;
    streamStride = 0;
    baseVertexIndex = 0;
}

void DeviceState::Restore(const D3DVIEWPORT8& vp, bool autoDepth) {
    DropBindings();
    // States not listed below start at zero, so a state whose default is not zero needs a line of
    // its own.
    std::memset(renderStates, 0, sizeof renderStates);
    auto set = [this](D3DRENDERSTATETYPE state, DWORD value) { renderStates[state] = value; };
    set(D3DRS_ZENABLE, autoDepth ? D3DZB_TRUE : D3DZB_FALSE);
    set(D3DRS_FILLMODE, D3DFILL_SOLID);
    set(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    set(D3DRS_ZWRITEENABLE, TRUE);
    set(D3DRS_LASTPIXEL, TRUE);
    set(D3DRS_SRCBLEND, D3DBLEND_ONE);
    set(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    set(D3DRS_CULLMODE, D3DCULL_CCW);
    set(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    set(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    set(D3DRS_FOGEND, FloatToDword(1.0f));
    set(D3DRS_FOGDENSITY, FloatToDword(1.0f));
    set(D3DRS_STENCILFAIL, 1);
    set(D3DRS_STENCILZFAIL, 1);
    set(D3DRS_STENCILPASS, 1);
    set(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    set(D3DRS_STENCILMASK, 0xFFFFFFFF);
    set(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    set(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    set(D3DRS_CLIPPING, TRUE);
    set(D3DRS_LIGHTING, TRUE);
    set(D3DRS_COLORVERTEX, TRUE);
    set(D3DRS_LOCALVIEWER, TRUE);
    set(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    set(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    set(D3DRS_POINTSIZE, FloatToDword(1.0f));
    set(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
    set(D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF);
    set(D3DRS_COLORWRITEENABLE, 0xF);
    set(D3DRS_BLENDOP, D3DBLENDOP_ADD);

    for (DWORD stage = 0; stage < kD3DTextureStages; ++stage) {
        DWORD* s = stageStates[stage];
        std::memset(s, 0, sizeof stageStates[stage]);
        // Only stage 0 starts active, so texturing ends after it until a caller sets stage 1's
        // operation.
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        s[D3DTSS_TEXCOORDINDEX] = stage;
        s[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        s[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        s[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        s[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        s[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        s[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        s[D3DTSS_MAXANISOTROPY] = 1;
        s[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        s[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        s[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        textureTransforms[stage] = IdentityMatrix();
    }
    world = view = projection = IdentityMatrix();
    viewport = vp;
    std::memset(&material, 0, sizeof material);
    lights.clear();
    std::memset(constants, 0, sizeof constants);
    // 0 is neither a shader handle, which is odd, nor a vertex format with a position, so nothing
    // is chosen until it is set.
    vertexShader = 0;
}

HRESULT DeviceState::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
    renderStates[state] = value;
    return D3D_OK;
}

HRESULT DeviceState::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) const {
    if (state >= kD3DRenderStateCount || value == nullptr) return D3DERR_INVALIDCALL;
    *value = renderStates[state];
    return D3D_OK;
}

HRESULT DeviceState::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= kD3DTextureStages || type >= kD3DTextureStageStateCount) return D3DERR_INVALIDCALL;
    stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT DeviceState::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) const {
    if (stage >= kD3DTextureStages || type >= kD3DTextureStageStateCount || value == nullptr)
        return D3DERR_INVALIDCALL;
    *value = stageStates[stage][type];
    return D3D_OK;
}

namespace {

// Maps a transform state to its matrix, or to null when there is none. It is a template so that
// SetTransform gets a writable pointer and the const GetTransform a const one from the same
// switch.
template <class Matrix>
Matrix* TransformSlot(Matrix* world, Matrix* view, Matrix* projection, Matrix* textures,
                      D3DTRANSFORMSTATETYPE state) {
    switch (state) {
    case D3DTS_WORLD:
        return world;
    case D3DTS_VIEW:
        return view;
    case D3DTS_PROJECTION:
        return projection;
    default:
        // D3DTS_TEXTURE0 is 16, so state 18 gives textures[2].
        if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) return &textures[state - D3DTS_TEXTURE0];
        return nullptr;
    }
}

} // namespace

HRESULT DeviceState::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    D3DMATRIX* slot = TransformSlot(&world, &view, &projection, textureTransforms, state);
    if (slot == nullptr || matrix == nullptr) return D3DERR_INVALIDCALL;
    *slot = *matrix;
    return D3D_OK;
}

HRESULT DeviceState::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) const {
    const D3DMATRIX* slot = TransformSlot(&world, &view, &projection, textureTransforms, state);
    if (slot == nullptr || matrix == nullptr) return D3DERR_INVALIDCALL;
    *matrix = *slot;
    return D3D_OK;
}

HRESULT DeviceState::SetMaterial(const D3DMATERIAL8* m) {
    if (m == nullptr) return D3DERR_INVALIDCALL;
    material = *m;
    return D3D_OK;
}

HRESULT DeviceState::SetLight(DWORD index, const D3DLIGHT8* light) {
    if (light == nullptr || index >= kMaxLights) return D3DERR_INVALIDCALL;
    if (light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    // Fills the gap with disabled default lights: setting light 3 first makes the size 4, with 0
    // to 2 off. The enabled flag of an existing light is left alone here.
    if (index >= lights.size()) lights.resize(index + 1, DeviceLight{DefaultLight(), false});
    lights[index].light = *light;
    return D3D_OK;
}

HRESULT DeviceState::LightEnable(DWORD index, BOOL enable) {
    if (index >= kMaxLights) return D3DERR_INVALIDCALL;
    // An index not set before gets the default light, even when enable is FALSE.
    if (index >= lights.size()) lights.resize(index + 1, DeviceLight{DefaultLight(), false});
    lights[index].enabled = enable != FALSE;
    return D3D_OK;
}

HRESULT DeviceState::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
    // reg is tested first so the subtraction cannot wrap, and count is compared with the room left
    // rather than added to reg, which could overflow. With 96 registers, reg 90 accepts a count of
    // 6 and refuses 7.
    if (data == nullptr || reg >= kVertexShaderConstants || count > kVertexShaderConstants - reg)
        return D3DERR_INVALIDCALL;
    std::memcpy(constants[reg], data, count * 4 * sizeof(float));
    return D3D_OK;
}

HRESULT DeviceState::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    if (stage >= kD3DTextureStages) return D3DERR_INVALIDCALL;
    // The new reference is taken before the old one is dropped: if the same texture is bound again
    // and the stage holds its last reference, releasing first would destroy it.
    if (texture != nullptr) texture->AddRef();
    if (textures[stage] != nullptr) textures[stage]->Release();
    textures[stage] = texture;
    return D3D_OK;
}

HRESULT DeviceState::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* buffer, UINT stride) {
    // One stream is kept, so other stream numbers are refused.
    if (streamNumber != 0) return D3DERR_INVALIDCALL;
    if (buffer != nullptr) buffer->AddRef();
    if (stream != nullptr) stream->Release();
    stream = buffer;
    streamStride = stride;
    return D3D_OK;
}

HRESULT DeviceState::SetIndices(IDirect3DIndexBuffer8* buffer, UINT base) {
    if (buffer != nullptr) buffer->AddRef();
    if (indices != nullptr) indices->Release();
    indices = buffer;
    baseVertexIndex = base;
    return D3D_OK;
}
