/*
 * Direct3D 8 surfaces, textures and buffers are implemented here on top of OpenGL objects, with
 * COM-style reference counts deciding their lifetime. Lockable textures and the buffers keep a
 * copy in system memory, and a lock hands out a pointer into that copy. A texture level goes to GL
 * as soon as it is unlocked, while a buffer waits until it is next bound. Surfaces that belong to
 * a texture forward locking and lifetime to it; standalone ones own their GL objects. GL calls
 * need the device's context, so it is made current before objects are created or deleted.
 */
#include "platform/d3d8/GlResources.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/d3d8/FormatInfo.h"
#include "platform/d3d8/GlDevice.h"
#include "platform/d3d8/GlFormats.h"
#include "platform/win32/Window.h"

// The pool flag is stored so that the destructor drops the same kind of hold that is taken here.
// Base constructors run before members are built, so the context is already current when a derived
// class's members create GL objects.
GlResource::GlResource(GlDevice* device, bool defaultPool) : device_(device), defaultPool_(defaultPool) {
    device_->HoldResource(defaultPool_);
    device_->MakeCurrent();
}

GlResource::~GlResource() {
    device_->DropResource(defaultPool_);
}

// The count is copied to a local because the object may be gone by the return. A call at zero
// returns 0 rather than wrapping the unsigned count.
ULONG GlResource::ReleaseCount() {
    if (refs_ == 0) return 0;
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// ---- Surfaces ----

GlSurface::GlSurface(GlTexture* container, UINT level, const D3DSURFACE_DESC& desc)
    : container_(container), level_(level), desc_(desc), refs_(0) {}

GlSurface::GlSurface(GlDevice* device, const D3DSURFACE_DESC& desc, bool defaultPool)
    : device_(device), desc_(desc), defaultPool_(defaultPool) {
    device_->HoldResource(defaultPool_);
    device_->MakeCurrent();
    const GlFormat format = GlFormatOf(desc.Format);
    // D3D8 multisample values equal their sample counts: D3DMULTISAMPLE_NONE is 0 and
    // D3DMULTISAMPLE_4_SAMPLES is 4, so the cast needs no table.
    const GLsizei samples = static_cast<GLsizei>(desc.MultiSampleType);
    // Depth, and the samples of a multisampled colour surface, live in a renderbuffer.
    if (IsDepthFormat(desc.Format) || samples > 1) {
        glGenRenderbuffers(1, &renderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples > 1 ? samples : 0, format.internalFormat,
                                         desc.Width, desc.Height);
    }
    // Colour surfaces get a texture even when multisampled, so such a surface holds both a
    // renderbuffer and a single-sample texture of the same size.
    if (!IsDepthFormat(desc.Format)) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, desc.Width, desc.Height, 0, format.format,
                     format.type, nullptr);
        // Only level 0 exists. With GL's default maximum level, a mipmapping filter would treat
        // the texture as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
}

GlSurface::~GlSurface() {
    // A texture's level surface has no device of its own and owns no GL objects, so there is
    // nothing to free.
    if (device_ == nullptr) return;
    device_->MakeCurrent();
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    if (renderbuffer_ != 0) glDeleteRenderbuffers(1, &renderbuffer_);
    device_->DropResource(defaultPool_);
}

GlDevice* GlSurface::Device() const {
    return container_ != nullptr ? container_->Device() : device_;
}

unsigned GlSurface::ColourTexture() const {
    return container_ != nullptr ? container_->Name() : texture_;
}

// All references to a level surface together count as one on its texture. Two AddRef calls from
// zero raise the texture's count once, and the second Release gives it back.
ULONG GlSurface::AddRef() {
    if (container_ != nullptr && refs_ == 0) container_->AddRef();
    return ++refs_;
}

ULONG GlSurface::Release() {
    if (refs_ == 0) return 0;
    // Kept in a local because releasing the container can delete the texture and this surface with
    // it; no member may be touched after that.
    const ULONG left = --refs_;
    if (container_ != nullptr) {
        if (left == 0) container_->Release(); // the texture owns and deletes this object
    } else if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT GlSurface::GetDesc(D3DSURFACE_DESC* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

HRESULT GlSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (container_ == nullptr) return D3DERR_INVALIDCALL; // back buffers and depth surfaces are not lockable
    return container_->LockRect(level_, locked, rect, flags);
}

HRESULT GlSurface::UnlockRect() {
    if (container_ == nullptr) return D3DERR_INVALIDCALL;
    return container_->UnlockRect(level_);
}

// ---- Textures ----

GlTexture::GlTexture(GlDevice* device, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : GlResource(device, pool == D3DPOOL_DEFAULT), usage_(usage), format_(format), pool_(pool) {}

GlTexture* GlTexture::Create(GlDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
                             D3DFORMAT format, D3DPOOL pool, HRESULT* result) {
    const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    const UINT fullChain = FullMipCount(width, height);
    // Zero levels passes this test and later means the full chain. Nothing is allocated until
    // every argument is accepted.
    if (width == 0 || height == 0 || levels > fullChain || !IsTextureFormat(format) ||
        (usage & D3DUSAGE_DEPTHSTENCIL) != 0 || pool > D3DPOOL_SYSTEMMEM ||
        (renderTarget && (pool != D3DPOOL_DEFAULT || !IsRenderTargetFormat(format)))) {
        *result = D3DERR_INVALIDCALL;
        return nullptr;
    }
    auto* texture = new GlTexture(device, usage, format, pool);
    const UINT count = levels == 0 ? fullChain : levels;
    const GlFormat gl = GlFormatOf(format);
    glGenTextures(1, &texture->texture_);
    glBindTexture(GL_TEXTURE_2D, texture->texture_);
    // GL wants the index of the last level, not the count: 9 levels give 8.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(count - 1));
    // Drains errors left by earlier calls, so that the out-of-memory test after the loop is not
    // answered by a stale one.
    while (glGetError() != GL_NO_ERROR) {
    }
    texture->levels_.resize(count);
    for (UINT level = 0; level < count; ++level) {
        const UINT w = MipExtent(width, level), h = MipExtent(height, level);
        Level& l = texture->levels_[level];
        l.desc = {
            format, D3DRTYPE_SURFACE, usage, pool, FormatSurfaceBytes(format, w, h), D3DMULTISAMPLE_NONE, w,
            h};
        // Render targets keep no system memory copy, which is why LockRect refuses them.
        if (!renderTarget) l.bytes.assign(l.desc.Size, 0);
        if (gl.compressed)
            glCompressedTexImage2D(GL_TEXTURE_2D, level, gl.internalFormat, w, h, 0, l.desc.Size,
                                   l.bytes.data());
        else
            glTexImage2D(GL_TEXTURE_2D, level, gl.internalFormat, w, h, 0, gl.format, gl.type,
                         renderTarget ? nullptr : l.bytes.data());
        // The surface starts with no references and takes none on the texture; otherwise the two
        // would keep each other alive.
        l.surface = new GlSurface(texture, level, l.desc);
    }
    if (glGetError() == GL_OUT_OF_MEMORY) {
        delete texture;
        *result = D3DERR_OUTOFVIDEOMEMORY;
        return nullptr;
    }
    *result = D3D_OK;
    return texture;
}

GlTexture::~GlTexture() {
    device_->ForgetTexture(this);
    device_->MakeCurrent();
    for (Level& level : levels_)
        delete level.surface;
    glDeleteTextures(1, &texture_);
}

HRESULT GlTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (desc == nullptr || level >= levels_.size()) return D3DERR_INVALIDCALL;
    *desc = levels_[level].desc;
    return D3D_OK;
}

HRESULT GlTexture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    levels_[level].surface->AddRef();
    *surface = levels_[level].surface;
    return D3D_OK;
}

// One lock per level at a time, though different levels may be locked together. The flag is set
// only once the rectangle is accepted, so a failed call leaves the level unlocked.
HRESULT GlTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
    if (locked == nullptr || level >= levels_.size() || IsRenderTarget()) return D3DERR_INVALIDCALL;
    Level& l = levels_[level];
    if (l.locked) return D3DERR_INVALIDCALL;
    const UINT pitch = FormatRowPitch(format_, l.desc.Width);
    UINT offset = 0;
    if (!LockRectOffset(format_, l.desc.Width, l.desc.Height, rect, &offset)) return D3DERR_INVALIDCALL;
    locked->Pitch = static_cast<INT>(pitch);
    locked->pBits = l.bytes.data() + offset;
    l.locked = true;
    return D3D_OK;
}

HRESULT GlTexture::UnlockRect(UINT level) {
    if (level >= levels_.size() || !levels_[level].locked) return D3DERR_INVALIDCALL;
    levels_[level].locked = false;
    // The whole level is sent, whatever rectangle was locked.
    Upload(level);
    return D3D_OK;
}

void GlTexture::Upload(UINT level) {
    device_->MakeCurrent();
    const Level& l = levels_[level];
    const GlFormat gl = GlFormatOf(format_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Rows are read without padding. At GL's default alignment of 4, a row of three 16-bit texels,
    // 6 bytes, would be stepped over as 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (gl.compressed)
        glCompressedTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, l.desc.Width, l.desc.Height, gl.internalFormat,
                                  l.desc.Size, l.bytes.data());
    else
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, l.desc.Width, l.desc.Height, gl.format, gl.type,
                        l.bytes.data());
}

// ---- Buffers ----

GlBufferData::GlBufferData(UINT size, unsigned target)
    : bytes_(std::max<UINT>(size, 1)), size_(size), target_(target) {
    glGenBuffers(1, &buffer_);
}

GlBufferData::~GlBufferData() {
    glDeleteBuffers(1, &buffer_);
}

HRESULT GlBufferData::Lock(UINT offset, UINT size, BYTE** data) {
    if (data == nullptr) return D3DERR_INVALIDCALL;
    *data = nullptr;
    // Subtracting avoids the overflow that offset + size could cause. With 100 bytes and offset
    // 60, a size of 40 passes and 41 fails.
    if (locked_ || offset > size_ || size > size_ - offset) return D3DERR_INVALIDCALL;
    *data = bytes_.data() + offset;
    locked_ = true;
    return D3D_OK;
}

HRESULT GlBufferData::Unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    changed_ = true;
    return D3D_OK;
}

// Uploading here means several Lock and Unlock pairs between binds cost one transfer of the whole
// buffer.
void GlBufferData::Bind() {
    glBindBuffer(target_, buffer_);
    if (changed_) {
        glBufferData(target_, size_, bytes_.data(), GL_DYNAMIC_DRAW);
        changed_ = false;
    }
}

GlVertexBuffer::GlVertexBuffer(GlDevice* device, const D3DVERTEXBUFFER_DESC& desc)
    : GlResource(device, desc.Pool == D3DPOOL_DEFAULT), desc_(desc), data_(desc.Size, GL_ARRAY_BUFFER) {}

// Members are destroyed after this body, so the context is current when data_ deletes its GL
// buffer.
GlVertexBuffer::~GlVertexBuffer() {
    device_->MakeCurrent();
}

HRESULT GlVertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD) {
    return data_.Lock(offset, size, data);
}

HRESULT GlVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

GlIndexBuffer::GlIndexBuffer(GlDevice* device, const D3DINDEXBUFFER_DESC& desc)
    : GlResource(device, desc.Pool == D3DPOOL_DEFAULT), desc_(desc),
      data_(desc.Size, GL_ELEMENT_ARRAY_BUFFER) {}

GlIndexBuffer::~GlIndexBuffer() {
    device_->MakeCurrent();
}

HRESULT GlIndexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD) {
    return data_.Lock(offset, size, data);
}

HRESULT GlIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

// Binds only if every index used, plus baseVertex, stays below vertexCount. The largest index of
// the whole buffer is cached and tried first; the requested range is scanned only when that fails.
// With a cached 99, base 50 and 100 vertices, 149 fails, but a range whose largest index is 40
// gives 90 and passes.
bool GlIndexBuffer::BindChecked(UINT startIndex, UINT indexCount, UINT baseVertex, UINT vertexCount) {
    const UINT total = data_.Size() / IndexBytes();
    if (startIndex > total || indexCount > total - startIndex) return false;
    // Must come before Bind, which clears the changed flag that marks the cached value as out of
    // date.
    if (data_.Changed()) largest_ = LargestIndex(data_.Bytes(), IndexBytes(), 0, total);
    // The sums are done in 64 bits, since a large baseVertex could wrap a 32-bit sum round to a
    // small value that passes.
    const unsigned long long limit = vertexCount;
    bool fits = static_cast<unsigned long long>(largest_) + baseVertex < limit;
    if (!fits)
        fits = static_cast<unsigned long long>(
                   LargestIndex(data_.Bytes(), IndexBytes(), startIndex, indexCount)) +
                   baseVertex <
               limit;
    if (fits) data_.Bind();
    return fits;
}
