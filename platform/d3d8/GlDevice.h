// The OpenGL back end of IDirect3DDevice8. The back buffer is a framebuffer object of the
// requested size; Present draws it through the gamma ramp (a lookup table) to the window,
// or headless to a front buffer that tests read back. Direct3D's clip space and row order
// come from glClipControl(upper-left, zero-to-one); its pixel centres from a half-pixel
// offset in the projection. Fixed-function state maps to GL fixed function and texture-env
// combine; vs.1.1 shaders and pre-transformed vertices run as ARB vertex programs.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/DeviceState.h"
#include "platform/d3d8/GlContext.h"
#include "platform/d3d8/GlResources.h"
#include "platform/d3d8/VertexShaderTranslator.h"

class GlDevice : public IDirect3DDevice8 {
public:
    // D3DERR_NOTAVAILABLE when the context cannot hold the requested back buffer.
    static HRESULT Create(IDirect3D8* direct3d, std::unique_ptr<GlContext> context, const D3DCAPS8& caps,
                          const D3DPRESENT_PARAMETERS& parameters, GlDevice** device);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    HRESULT GetDirect3D(IDirect3D8** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(D3DGAMMARAMP* ramp) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** buffer) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** surface) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** depthStencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                               DWORD usage) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) override;

    // Reads a colour surface of this device (the back buffer, a render-target level) as
    // D3DCOLOR values, top row first.
    HRESULT ReadSurface(IDirect3DSurface8* surface, std::vector<D3DCOLOR>* pixels);
    // Headless: the picture the last Present showed (through the gamma ramp), top row first.
    bool ReadPresented(std::vector<D3DCOLOR>* pixels, UINT* width, UINT* height);

    // Used by the resources.
    bool MakeCurrent() { return context_->MakeCurrent(); }
    // Resources count themselves in and out; those of the default pool block Reset.
    void HoldResource(bool defaultPool);
    void DropResource(bool defaultPool);
    bool Owns(IDirect3DSurface8* surface) const;
    void ForgetTexture(GlTexture* texture);

private:
    struct Shader {
        VertexDeclaration declaration;
        unsigned program = 0;
    };

    GlDevice(IDirect3D8* direct3d, std::unique_ptr<GlContext> context, const D3DCAPS8& caps,
             const D3DPRESENT_PARAMETERS& parameters);
    ~GlDevice();
    bool InitialiseGl();
    bool CreateBackBuffer();
    void ReleaseBackBuffer();
    // Whether GL renders that many samples (NONE always); the samples of a multisampled
    // surface resolved into its colour texture.
    bool SupportedSamples(D3DMULTISAMPLE_TYPE type) const;
    void Resolve(GlSurface* surface);
    void BindTargets(GlSurface* renderTarget, GlSurface* depthStencil);
    void AttachTargets();
    void DestroyIfUnused();
    // Keeps a window's frames at most one refresh interval apart when the driver does not
    // wait for vertical sync itself (software rendering).
    void PaceFrame();

    // Drawing, in GlPipeline.cpp.
    HRESULT PrepareDraw(UINT firstVertex, UINT vertexCount);
    void ApplyRenderStates();
    void ApplyStages();
    void ApplyFixedFunction(DWORD fvf);
    void ApplyLights();
    // Both skip the work when the layout, buffer and coordinate sets are those of the last draw.
    bool SameArrays(DWORD shader, UINT stride, unsigned buffer);
    void SetFvfArrays(DWORD fvf, UINT stride);
    void SetShaderArrays(const Shader& shader, UINT stride);
    void DisableArrays();
    void InvalidateAppliedState() { applied_.valid = false; }
    unsigned PretransformedProgram(UINT texCoordUnits);
    void SetPixelOffsetParameter(bool pretransformed);
    // The stages that draw: up to the first disabled one or one that changes nothing.
    UINT ActiveStages() const;
    bool StageChangesNothing(UINT stage) const;

    IDirect3D8* direct3d_;
    std::unique_ptr<GlContext> context_;
    D3DCAPS8 caps_;
    D3DPRESENT_PARAMETERS parameters_;
    DeviceState state_;
    D3DGAMMARAMP gamma_;
    ULONG refs_ = 1;
    ULONG resources_ = 0;
    ULONG defaultPoolResources_ = 0;
    bool inScene_ = false;

    GlSurface* backBuffer_ = nullptr;
    GlSurface* autoDepth_ = nullptr;
    GlSurface* renderTarget_ = nullptr;           // referenced
    GlSurface* depthStencil_ = nullptr;           // referenced
    unsigned framebuffer_ = 0;                    // the draw target's attachments
    unsigned frontBuffer_ = 0, frontTexture_ = 0; // headless Present target
    UINT frontWidth_ = 0, frontHeight_ = 0;
    unsigned presentProgram_ = 0, gammaTexture_ = 0;
    unsigned whiteTexture_ = 0;
    unsigned samplers_[kD3DTextureStages] = {};
    std::map<UINT, unsigned> pretransformedPrograms_;
    std::vector<Shader> shaders_; // handle = 2 * index + 1
    unsigned enabledArrays_ = 0;  // bits of the client and generic arrays left enabled
    struct ArraysKey {
        bool valid = false;
        DWORD shader = 0;
        UINT stride = 0;
        unsigned buffer = 0;
        UINT stages = 0;
        DWORD coordinates[kD3DTextureStages] = {};
        bool operator==(const ArraysKey&) const = default;
    } arrays_;
    std::chrono::steady_clock::time_point lastPresent_;
    bool constantsDirty_ = true;
    bool transformsDirty_ = true;
    bool lightsDirty_ = true;

    // The Direct3D state last turned into GL state, so a draw changes only what differs.
    // `render` holds the render states of the last draw; the colours below were sent to GL
    // by the draws that use them, which need not be the last one.
    struct Applied {
        bool valid = false;
        DWORD render[kD3DRenderStateCount];
        D3DCOLOR ambient = 0, textureFactor = 0;
        DWORD stages[kD3DTextureStages][kD3DTextureStageStateCount];
        IDirect3DBaseTexture8* textures[kD3DTextureStages];
        UINT activeStages = 0;
        DWORD lightingKey = 0xFFFFFFFF;
        bool vertexProgram = false;
        UINT targetWidth = 0, targetHeight = 0;
    } applied_;
};
