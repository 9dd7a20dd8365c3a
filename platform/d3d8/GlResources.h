// The OpenGL back end's resources: textures (with CPU copies of lockable levels, uploaded
// on unlock), surfaces (texture levels, the back buffer, depth renderbuffers), and vertex
// and index buffers (CPU bytes uploaded at the next draw after an unlock). Each holds its
// device alive and deletes its GL objects with the device's context current.
#pragma once

#include <vector>

#include "platform/d3d8/D3D8.h"

class GlDevice;
class GlTexture;

// Reference counting shared by the resources: the last Release deletes the object.
class GlResource {
public:
    GlResource(GlDevice* device, bool defaultPool);
    virtual ~GlResource();
    GlResource(const GlResource&) = delete;
    GlResource& operator=(const GlResource&) = delete;
    GlDevice* Device() const { return device_; }

protected:
    ULONG AddRefCount() { return ++refs_; }
    ULONG ReleaseCount();
    GlDevice* device_;

private:
    bool defaultPool_;
    ULONG refs_ = 1;
};

class GlSurface : public IDirect3DSurface8 {
public:
    // A level of a texture: its references go to the texture.
    GlSurface(GlTexture* container, UINT level, const D3DSURFACE_DESC& desc);
    // A surface of its own: a colour texture (the back buffer) or a depth renderbuffer;
    // defaultPool for those the application creates.
    GlSurface(GlDevice* device, const D3DSURFACE_DESC& desc, bool defaultPool);
    ~GlSurface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    const D3DSURFACE_DESC& Desc() const { return desc_; }
    GlDevice* Device() const;
    UINT Level() const { return level_; }
    // The GL texture holding the colour (0 for depth; the resolved colour when multisampled),
    // and the renderbuffer holding the depth or the colour samples.
    unsigned ColourTexture() const;
    unsigned Renderbuffer() const { return renderbuffer_; }
    bool Multisampled() const { return desc_.MultiSampleType != D3DMULTISAMPLE_NONE; }

private:
    GlTexture* container_ = nullptr;
    GlDevice* device_ = nullptr; // for surfaces of their own
    UINT level_ = 0;
    D3DSURFACE_DESC desc_;
    unsigned texture_ = 0;
    unsigned renderbuffer_ = 0;
    bool defaultPool_ = false;
    ULONG refs_ = 1;
};

class GlTexture : public IDirect3DTexture8, public GlResource {
public:
    // NULL with *result set when GL cannot make it.
    static GlTexture* Create(GlDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
                             D3DFORMAT format, D3DPOOL pool, HRESULT* result);
    ~GlTexture() override;

    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    unsigned Name() const { return texture_; }
    D3DFORMAT Format() const { return format_; }
    bool IsRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }

private:
    struct Level {
        D3DSURFACE_DESC desc;
        std::vector<BYTE> bytes; // empty for render targets
        bool locked = false;
        GlSurface* surface = nullptr;
    };
    GlTexture(GlDevice* device, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    void Upload(UINT level);

    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    unsigned texture_ = 0;
    std::vector<Level> levels_;
};

// Bytes on the CPU, uploaded to a GL buffer at the first draw after a change.
class GlBufferData {
public:
    GlBufferData(UINT size, unsigned target);
    ~GlBufferData();
    HRESULT Lock(UINT offset, UINT size, BYTE** data);
    HRESULT Unlock();
    // Binds the GL buffer, uploading the bytes first when they changed.
    void Bind();
    UINT Size() const { return size_; }
    unsigned Name() const { return buffer_; }
    const BYTE* Bytes() const { return bytes_.data(); }
    // Whether a new upload is due; the index buffer rescans its indices then.
    bool Changed() const { return changed_; }

private:
    std::vector<BYTE> bytes_;
    UINT size_;
    unsigned target_;
    unsigned buffer_ = 0;
    bool locked_ = false;
    bool changed_ = true;
};

class GlVertexBuffer : public IDirect3DVertexBuffer8, public GlResource {
public:
    GlVertexBuffer(GlDevice* device, const D3DVERTEXBUFFER_DESC& desc);
    ~GlVertexBuffer() override;
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override { return data_.Unlock(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    GlBufferData& Data() { return data_; }

private:
    D3DVERTEXBUFFER_DESC desc_;
    GlBufferData data_;
};

class GlIndexBuffer : public IDirect3DIndexBuffer8, public GlResource {
public:
    GlIndexBuffer(GlDevice* device, const D3DINDEXBUFFER_DESC& desc);
    ~GlIndexBuffer() override;
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override { return data_.Unlock(); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    UINT IndexBytes() const { return desc_.Format == D3DFMT_INDEX32 ? 4 : 2; }
    // Binds the buffer; false when an index of the range, plus base, is not below vertexCount.
    bool BindChecked(UINT startIndex, UINT indexCount, UINT baseVertex, UINT vertexCount);

private:
    D3DINDEXBUFFER_DESC desc_;
    GlBufferData data_;
    UINT largest_ = 0; // the largest index in the whole buffer, as of the last upload
};
