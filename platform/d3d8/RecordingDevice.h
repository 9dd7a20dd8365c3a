// The recording back end: a test double of IDirect3D8, IDirect3DDevice8 and their buffers,
// textures and surfaces. It records every call (AddRef and Release aside) with its
// arguments in order, keeps the device state as Direct3D 8 does, gives lockable memory,
// and fails chosen calls on request. RecordingDirect3D owns every object it hands out,
// so a call on a released object is recorded and refused instead of crashing.
//
//     RecordingDirect3D d3d;
//     d3d.FailCall("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
//     IDirect3DDevice8* device = d3d.CreateTestDevice(640, 480);
//     ... code under test ...
//     EXPECT_THAT(d3d.CallTexts(), Contains("SetRenderState(27, 1)"));
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/DeviceState.h"

struct RecordedCall {
    const void* object;       // the interface the call was made on
    std::string objectName;   // "device#1", "texture#2", "surface#3", "vb#1", "ib#1", "d3d"
    std::string method;       // "SetRenderState"
    std::vector<double> args; // integers and floats as passed; pointers as their addresses
    // What a pointer argument pointed to (matrix, material, light, viewport, ramp, constants,
    // present parameters, declaration and function tokens), or for a draw the bytes of the
    // vertex buffer bound to stream 0 at the time of the draw.
    std::vector<BYTE> data;
    HRESULT result = D3D_OK;
    bool onReleasedObject = false;
    // "SetRenderState(27, 1)": known objects by name, NULL, other pointers as "ptr".
    std::string text;

    template <class T> T DataAs() const {
        T value{};
        std::memcpy(&value, data.data(), data.size() < sizeof value ? data.size() : sizeof value);
        return value;
    }
};

// What the recording IDirect3D8 reports for one adapter; tests change it before use.
struct RecordingAdapter {
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktopMode;
    D3DCAPS8 caps;
    std::vector<D3DFORMAT> backBufferFormats; // CheckDeviceType, render targets
    std::vector<D3DFORMAT> textureFormats;    // CheckDeviceFormat(..., D3DRTYPE_TEXTURE, f)
    std::vector<D3DFORMAT> depthFormats;      // depth-stencil checks
    std::vector<D3DMULTISAMPLE_TYPE> multiSampleTypes;

    RecordingAdapter(); // modes 640x480 to 1280x1024 in X8R8G8B8 and R5G6B5, desktop 1024x768
};

class RecordingDirect3D;

class RecordingObject {
public:
    virtual ~RecordingObject() = default;
    ULONG RefCount() const { return refs_; }
    bool Released() const { return refs_ == 0; }
    const std::string& Name() const { return name_; }

protected:
    RecordingObject(RecordingDirect3D* owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    ULONG AddRefCount() { return refs_ == 0 ? 0 : ++refs_; }
    ULONG ReleaseCount();
    // Called when the count reaches zero: let go of what the object holds.
    virtual void OnFinalRelease() {}

    friend class RecordingDirect3D;
    // Drops the references the object holds on others (before they are all destroyed).
    virtual void DropReferences() {}

    RecordingDirect3D* owner_;

private:
    ULONG refs_ = 1;
    std::string name_;
};

class RecordingSurface : public IDirect3DSurface8, public RecordingObject {
public:
    RecordingSurface(RecordingDirect3D* owner, std::string name, const D3DSURFACE_DESC& desc);
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    const D3DSURFACE_DESC& Desc() const { return desc_; }
    std::vector<BYTE>& Bytes() { return bytes_; }
    bool Locked() const { return locked_; }
    HRESULT LockUnrecorded(D3DLOCKED_RECT* locked, const RECT* rect);
    HRESULT UnlockUnrecorded();

private:
    D3DSURFACE_DESC desc_;
    std::vector<BYTE> bytes_;
    bool locked_ = false;
};

class RecordingTexture : public IDirect3DTexture8, public RecordingObject {
public:
    RecordingTexture(RecordingDirect3D* owner, std::string name, std::vector<RecordingSurface*> levels);
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    D3DRESOURCETYPE GetType() override;
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    RecordingSurface* Level(UINT level) const { return levels_[level]; }

private:
    void OnFinalRelease() override;
    std::vector<RecordingSurface*> levels_; // each holds one reference for the texture
};

class RecordingVertexBuffer : public IDirect3DVertexBuffer8, public RecordingObject {
public:
    RecordingVertexBuffer(RecordingDirect3D* owner, std::string name, const D3DVERTEXBUFFER_DESC& desc);
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    // The buffer's bytes (Desc().Size of them).
    const BYTE* Bytes() const { return bytes_.data(); }
    const D3DVERTEXBUFFER_DESC& Desc() const { return desc_; }
    bool Locked() const { return locked_; }

private:
    D3DVERTEXBUFFER_DESC desc_;
    std::vector<BYTE> bytes_; // never empty, so a zero-length lock still gives a valid pointer
    bool locked_ = false;
};

class RecordingIndexBuffer : public IDirect3DIndexBuffer8, public RecordingObject {
public:
    RecordingIndexBuffer(RecordingDirect3D* owner, std::string name, const D3DINDEXBUFFER_DESC& desc);
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    const BYTE* Bytes() const { return bytes_.data(); }
    const D3DINDEXBUFFER_DESC& Desc() const { return desc_; }

private:
    D3DINDEXBUFFER_DESC desc_;
    std::vector<BYTE> bytes_;
    bool locked_ = false;
};

class RecordingDevice : public IDirect3DDevice8, public RecordingObject {
public:
    RecordingDevice(RecordingDirect3D* owner, std::string name, UINT adapter, DWORD behaviourFlags,
                    const D3DPRESENT_PARAMETERS& parameters);
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }

    HRESULT TestCooperativeLevel() override;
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

    const DeviceState& State() const { return state_; }
    const D3DPRESENT_PARAMETERS& Parameters() const { return parameters_; }
    const D3DGAMMARAMP& GammaRamp() const { return gamma_; }
    DWORD BehaviourFlags() const { return behaviour_; }
    bool InScene() const { return inScene_; }
    RecordingSurface* BackBuffer() const { return backBuffer_; }
    RecordingSurface* AutoDepth() const { return autoDepth_; }
    RecordingSurface* CurrentRenderTarget() const { return renderTarget_; }
    RecordingSurface* CurrentDepthStencil() const { return depthStencil_; }

private:
    void OnFinalRelease() override;
    void DropReferences() override;
    void CreateBackBuffers();
    void ReleaseBackBuffers();
    void BindTargets(RecordingSurface* renderTarget, RecordingSurface* depthStencil);
    HRESULT CheckDraw(UINT vertexCount) const;
    bool IndexedVerticesFit(const RecordingIndexBuffer& indices, UINT minIndex, UINT numVertices,
                            UINT startIndex, UINT indexCount) const;
    std::vector<BYTE> StreamBytes() const;

    UINT adapter_;
    DWORD behaviour_;
    D3DPRESENT_PARAMETERS parameters_;
    DeviceState state_;
    D3DGAMMARAMP gamma_;
    bool inScene_ = false;
    RecordingSurface* backBuffer_ = nullptr;
    RecordingSurface* autoDepth_ = nullptr;
    RecordingSurface* renderTarget_ = nullptr; // referenced
    RecordingSurface* depthStencil_ = nullptr; // referenced
    UINT shaderCount_ = 0;                     // handle = 2 * index + 1
};

// The interface pointer under which each kind of object is handed out (and named).
inline const void* InterfaceOf(RecordingSurface* s) {
    return static_cast<IDirect3DSurface8*>(s);
}
inline const void* InterfaceOf(RecordingTexture* t) {
    return static_cast<IDirect3DTexture8*>(t);
}
inline const void* InterfaceOf(RecordingVertexBuffer* b) {
    return static_cast<IDirect3DVertexBuffer8*>(b);
}
inline const void* InterfaceOf(RecordingIndexBuffer* b) {
    return static_cast<IDirect3DIndexBuffer8*>(b);
}
inline const void* InterfaceOf(RecordingDevice* d) {
    return static_cast<IDirect3DDevice8*>(d);
}

class RecordingDirect3D : public IDirect3D8 {
public:
    RecordingDirect3D();
    ~RecordingDirect3D() override;
    RecordingDirect3D(const RecordingDirect3D&) = delete;
    RecordingDirect3D& operator=(const RecordingDirect3D&) = delete;

    // The adapters reported; one by default.
    std::vector<RecordingAdapter> adapters;

    // After `skip` calls of `method` (on any object) that pass, the next `times` calls
    // (-1: all later calls) fail with `result`. A failed Create* hands out no object.
    void FailCall(const std::string& method, HRESULT result, int skip = 0, int times = 1);

    const std::vector<RecordedCall>& Calls() const { return calls_; }
    std::vector<RecordedCall> CallsOf(const std::string& method) const;
    std::vector<std::string> CallTexts() const;
    std::vector<std::string> CallTextsOn(const void* object) const;
    void ClearCalls() { calls_.clear(); }

    // Objects handed out (devices, textures and their levels, surfaces, buffers) whose
    // reference count has not yet reached zero.
    size_t LiveObjects() const;
    // A device created without going through CreateDevice's checks or its record, for
    // tests of code that is handed a device. It belongs to this object like the others.
    RecordingDevice* CreateTestDevice(UINT width, UINT height, D3DFORMAT format = D3DFMT_X8R8G8B8,
                                      D3DFORMAT depthFormat = D3DFMT_D16);
    RecordingDevice* LastDevice() const { return lastDevice_; }
    std::string NameOf(const void* object) const;

    ULONG AddRef() override;
    ULONG Release() override;
    UINT GetAdapterCount() override;
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSample) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) override;

    // Used by the recording objects.
    template <class T> T* Adopt(std::unique_ptr<T> object) {
        T* raw = object.get();
        names_[InterfaceOf(raw)] = raw->Name();
        objects_.push_back(std::move(object));
        return raw;
    }
    std::string NextName(const std::string& kind);
    size_t BeginCall(const void* object, bool released, const char* method, std::vector<double> args,
                     std::string argText, std::vector<BYTE> data);
    HRESULT ScriptedResult(const std::string& method);
    HRESULT Finish(size_t call, HRESULT result);
    std::string ArgText(const void* pointer) const;

private:
    struct Failure {
        std::string method;
        HRESULT result;
        int skip;
        int times;
    };
    bool ValidAdapter(UINT adapter) const { return adapter < adapters.size(); }
    static bool Lists(const std::vector<D3DFORMAT>& formats, D3DFORMAT format);

    ULONG refs_ = 1;
    std::vector<RecordedCall> calls_;
    std::vector<Failure> failures_;
    std::vector<std::unique_ptr<RecordingObject>> objects_;
    std::unordered_map<const void*, std::string> names_;
    std::unordered_map<std::string, int> counters_;
    RecordingDevice* lastDevice_ = nullptr;
};
