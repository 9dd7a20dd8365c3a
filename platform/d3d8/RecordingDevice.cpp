/*
 * Implements a Direct3D 8 object, device and resources that render nothing: calls are logged with
 * their arguments and answered from state and bytes held on the CPU. An interface method first
 * builds a CallRecord, which appends to the log and looks up a scripted failure; a refusal ends
 * the method there, otherwise it checks its arguments, updates state_ or the resource, and stores
 * the outcome through Return. New objects are handed to the RecordingDirect3D's Adopt and named by
 * NextName. Releasing an object to zero only marks it, so later calls on it can still be logged
 * and refused.
 */
#include "platform/d3d8/RecordingDevice.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <type_traits>

#include "platform/d3d8/FormatInfo.h"
#include "platform/d3d8/ShaderTokens.h"
#include "platform/d3d8/VertexShaderTranslator.h"
#include "platform/win32/Window.h"

namespace {

// Turns an argument into a double so that mixed argument types fit one vector. A 32-bit value is
// held exactly, 0xFFFFFFFF becoming 4294967295.0; pointers and 64-bit integers above 2^53 may be
// rounded.
template <class T> double ArgValue(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<double>(reinterpret_cast<std::uintptr_t>(value));
    } else {
        // Stops the build when a struct is passed by value, since it has no single number to
        // record.
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        return static_cast<double>(value);
    }
}

// Gives the text of one argument for the call log, choosing the format at compile time from its
// type. Pointers become object names through ArgText; the numeric branches share a buffer with
// room for the longest 64-bit value.
template <class T> std::string ArgString(const RecordingDirect3D* d3d, T value) {
    char text[32];
    if constexpr (std::is_pointer_v<T>) {
        return d3d->ArgText(reinterpret_cast<const void*>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        // %g keeps six significant digits and drops trailing zeros, so 1.0f is logged as "1" and
        // 0.5f as "0.5".
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    } else if constexpr (std::is_signed_v<T> && !std::is_enum_v<T>) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    } else {
        // Unsigned integers and enums land here. Values from 0x10000 up are written in
        // hexadecimal, which suits colours and flag words: 65535 gives "65535", 65536 gives
        // "0x10000".
        const auto v = static_cast<unsigned long long>(value);
        if (v >= 0x10000)
            std::snprintf(text, sizeof text, "0x%llX", v);
        else
            std::snprintf(text, sizeof text, "%llu", v);
    }
    return text;
}

// Snapshots a structure for the log, so the caller may change or free it afterwards. The copy is
// shallow: pointers inside it are not followed. NULL gives no bytes.
template <class T> std::vector<BYTE> BytesOf(const T* value) {
    if (value == nullptr) return {};
    const BYTE* p = reinterpret_cast<const BYTE*>(value);
    return std::vector<BYTE>(p, p + sizeof(T));
}

// The tokens of a declaration (through D3DVSD_END) or a function (through D3DSIO_END).
std::vector<BYTE> TokenBytes(const DWORD* tokens, DWORD end, size_t limit) {
    if (tokens == nullptr) return {};
    size_t count = 0;
    // The limit is tested before the token is read, so a stream without its end token stops the
    // scan at limit tokens.
    while (count < limit && tokens[count] != end)
        ++count;
    // The end token belongs to the copy: two tokens and an end leave count at 2, which becomes 3,
    // or 12 bytes. When the limit stopped the scan there is no end token to add.
    if (count < limit) ++count;
    const BYTE* p = reinterpret_cast<const BYTE*>(tokens);
    return std::vector<BYTE>(p, p + count * sizeof(DWORD));
}

// One recorded call: built on entry, its result stored on the way out.
class CallRecord {
public:
    // Must be built before the method changes state or clears an output pointer, so the log holds
    // the call as it arrived and in arrival order. The method name is also the key by which
    // FailCall scripts a failure.
    template <class... A>
    CallRecord(RecordingDirect3D* d3d, const void* self, bool released, const char* method,
               std::vector<BYTE> data, A... args)
        : d3d_(d3d) {
        // The comma fold runs from left to right, keeping the argument order; the separator is
        // skipped while text is empty, so 640 and 480 give "640, 480".
        std::string text;
        ((text += (text.empty() ? "" : ", ") + ArgString(d3d, args)), ...);
        index_ =
            d3d->BeginCall(self, released, method, {ArgValue(args)...}, std::move(text), std::move(data));
        // A call on a released object is refused without asking the script, so it uses up neither
        // the skip nor the times of a pending failure.
        refusal_ = released ? D3DERR_INVALIDCALL : d3d->ScriptedResult(method);
    }
    // D3D_OK, or the failure the call must return without doing anything.
    HRESULT Refusal() const { return refusal_; }
    // Hands the result back unchanged, so that a method can store and return it in one statement.
    HRESULT Return(HRESULT result) { return d3d_->Finish(index_, result); }

private:
    RecordingDirect3D* d3d_;
    // Position of this call in the log. An index is kept rather than a pointer because the vector
    // may move its elements as it grows.
    size_t index_;
    HRESULT refusal_;
};

// Capabilities given to a new adapter, and the fallback of RecordingDevice::GetDeviceCaps.
D3DCAPS8 DefaultCaps() {
    D3DCAPS8 caps;
    // Zeroing first makes each capability not set below read as absent, and gives the whole
    // structure defined contents.
    std::memset(&caps, 0, sizeof caps);
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.DevCaps = D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                   D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.TextureCaps = D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    caps.MaxTextureWidth = 2048;
    caps.MaxTextureHeight = 2048;
    caps.MaxTextureBlendStages = kD3DTextureStages;
    caps.MaxSimultaneousTextures = 4;
    caps.MaxActiveLights = 8;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    // The same constant caps how many registers SetVertexShaderConstant copies into the log.
    caps.MaxVertexShaderConst = kVertexShaderConstants;
    // Version 0.0 tells the application that there are no pixel shaders.
    caps.PixelShaderVersion = D3DPS_VERSION(0, 0);
    return caps;
}

// Describes a surface whose Size is computed from format and dimensions; RecordingSurface
// allocates its bytes from that Size. The initialiser is positional, so it depends on the member
// order of D3DSURFACE_DESC.
D3DSURFACE_DESC SurfaceDesc(D3DFORMAT format, DWORD usage, D3DPOOL pool, UINT width, UINT height,
                            D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE) {
    return {
        format, D3DRTYPE_SURFACE, usage, pool, FormatSurfaceBytes(format, width, height), multiSample, width,
        height};
}

} // namespace

// Fills in a plausible default adapter. The Check and Enum methods read these lists at the time of
// the call, so editing them changes later answers.
RecordingAdapter::RecordingAdapter() {
    const UINT sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}};
    // Two formats times five sizes give ten modes, grouped by format. EnumAdapterModes uses this
    // order: mode 0 is 640x480 in X8R8G8B8 and mode 5 is 640x480 in R5G6B5.
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (const auto& size : sizes)
            modes.push_back({size[0], size[1], 60, format});
    desktopMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    caps = DefaultCaps();
    // Also serves as the list of display formats in CheckDeviceType and of render target formats
    // in CheckDeviceFormat.
    backBufferFormats = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5};
    // Consulted by CheckDeviceFormat; CreateTexture goes by IsTextureFormat instead, so shortening
    // this list does not stop textures from being created.
    textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                      D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_DXT1,   D3DFMT_DXT2,
                      D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5};
    depthFormats = {D3DFMT_D16, D3DFMT_D24X8};
    multiSampleTypes = {D3DMULTISAMPLE_NONE};
}

// A count already at zero stays there, so a surplus Release does not wrap the unsigned count or
// run the final step again. The object is not deleted here.
ULONG RecordingObject::ReleaseCount() {
    if (refs_ == 0) return 0;
    // The count is already zero when OnFinalRelease runs, so Released() is true for the object
    // while it lets go of what it holds.
    if (--refs_ == 0) OnFinalRelease();
    return refs_;
}

// ---- Surfaces ----

RecordingSurface::RecordingSurface(RecordingDirect3D* owner, std::string name, const D3DSURFACE_DESC& desc)
    : RecordingObject(owner, std::move(name)), desc_(desc), bytes_(std::max<UINT>(desc.Size, 1)) {}

// Shows the pattern shared by the methods below: record, leave on a refusal, check the arguments,
// act, and store the result on each way out.
HRESULT RecordingSurface::GetDesc(D3DSURFACE_DESC* desc) {
    CallRecord call(owner_, this, Released(), "GetDesc", {}, desc);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (desc == nullptr) return call.Return(D3DERR_INVALIDCALL);
    *desc = desc_;
    return call.Return(D3D_OK);
}

// Does the locking for both RecordingSurface::LockRect and RecordingTexture::LockRect, so a lock
// made through a texture is logged once, on the texture. The flag lives in the surface, so a level
// locked by one route is also locked for the other.
HRESULT RecordingSurface::LockUnrecorded(D3DLOCKED_RECT* locked, const RECT* rect) {
    if (locked == nullptr || locked_) return D3DERR_INVALIDCALL;
    const UINT pitch = FormatRowPitch(desc_.Format, desc_.Width);
    UINT offset = 0;
    // The rectangle is checked before anything is written, so a bad one leaves both the caller's
    // structure and the lock flag as they were.
    if (!LockRectOffset(desc_.Format, desc_.Width, desc_.Height, rect, &offset)) return D3DERR_INVALIDCALL;
    // The pitch is that of the full level even when a smaller rectangle is locked, because pBits
    // points into the level's own storage.
    locked->Pitch = static_cast<INT>(pitch);
    locked->pBits = bytes_.data() + offset;
    locked_ = true;
    return D3D_OK;
}

// The rectangle's contents go into the log next to its pointer. The flags are recorded but do not
// affect the lock.
HRESULT RecordingSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    CallRecord call(owner_, this, Released(), "LockRect", BytesOf(rect), locked, rect, flags);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    return call.Return(LockUnrecorded(locked, rect));
}

// Counterpart of LockUnrecorded, with the same two callers; without a lock to end it fails.
HRESULT RecordingSurface::UnlockUnrecorded() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

HRESULT RecordingSurface::UnlockRect() {
    CallRecord call(owner_, this, Released(), "UnlockRect", {});
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    return call.Return(UnlockUnrecorded());
}

// ---- Textures ----

RecordingTexture::RecordingTexture(RecordingDirect3D* owner, std::string name,
                                   std::vector<RecordingSurface*> levels)
    : RecordingObject(owner, std::move(name)), levels_(std::move(levels)) {}

// Drops the texture's own reference on its levels. A level obtained through GetSurfaceLevel
// carries a further reference, so it stays live until the application releases it.
void RecordingTexture::OnFinalRelease() {
    for (RecordingSurface* level : levels_)
        level->Release();
}

// There is no HRESULT to carry a failure, so the log shows D3D_OK and the answer is the same after
// release. A failure scripted for this method is used up without any effect.
D3DRESOURCETYPE RecordingTexture::GetType() {
    CallRecord call(owner_, this, Released(), "GetType", {});
    call.Return(D3D_OK);
    return D3DRTYPE_TEXTURE;
}

DWORD RecordingTexture::GetLevelCount() {
    CallRecord call(owner_, this, Released(), "GetLevelCount", {});
    call.Return(D3D_OK);
    // A released texture reports no levels, which ends a caller's loop over them at once.
    return Released() ? 0 : static_cast<DWORD>(levels_.size());
}

HRESULT RecordingTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    CallRecord call(owner_, this, Released(), "GetLevelDesc", {}, level, desc);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (desc == nullptr || level >= levels_.size()) return call.Return(D3DERR_INVALIDCALL);
    *desc = levels_[level]->Desc();
    return call.Return(D3D_OK);
}

// Hands out the level's own surface, so repeated requests for a level give the same pointer and
// share its lock state and bytes.
HRESULT RecordingTexture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    CallRecord call(owner_, this, Released(), "GetSurfaceLevel", {}, level, surface);
    // Cleared before any check, so that after a failure the caller does not hold a stale pointer.
    if (surface != nullptr) *surface = nullptr;
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (surface == nullptr || level >= levels_.size()) return call.Return(D3DERR_INVALIDCALL);
    // This reference belongs to the caller, who must release it.
    levels_[level]->AddRef();
    *surface = levels_[level];
    return call.Return(D3D_OK);
}

HRESULT RecordingTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    CallRecord call(owner_, this, Released(), "LockRect", BytesOf(rect), level, locked, rect, flags);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (level >= levels_.size()) return call.Return(D3DERR_INVALIDCALL);
    // The unrecorded form is used because this call is already in the log; going through the
    // surface's LockRect would add a second entry.
    return call.Return(levels_[level]->LockUnrecorded(locked, rect));
}

HRESULT RecordingTexture::UnlockRect(UINT level) {
    CallRecord call(owner_, this, Released(), "UnlockRect", {}, level);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // The range test has to come first, since the lock flag is read from the level itself.
    if (level >= levels_.size() || !levels_[level]->Locked()) return call.Return(D3DERR_INVALIDCALL);
    return call.Return(levels_[level]->UnlockUnrecorded());
}

// ---- Buffers ----

namespace {

// Shared by both buffer kinds: the range check of Lock.
HRESULT LockRange(std::vector<BYTE>& bytes, UINT size, bool& locked, UINT offset, UINT length, BYTE** data) {
    // With no place to store the pointer, the lock is refused and the flag stays clear, so no
    // Unlock is owed.
    if (data == nullptr) return D3DERR_INVALIDCALL;
    *data = nullptr;
    // Comparing length with size - offset avoids a sum that could wrap. With size 100, offset 96
    // and length 0xFFFFFFFC the sum would wrap to 92 and pass, whereas 100 - 96 = 4 refuses it.
    // The offset test before it keeps the subtraction from going below zero.
    if (locked || offset > size || length > size - offset) return D3DERR_INVALIDCALL;
    *data = bytes.data() + offset;
    locked = true;
    return D3D_OK;
}

} // namespace

// At least one byte is allocated, so a buffer of length zero still has a real address to hand out.
// Range checks go by desc_.Size, not by the allocation.
RecordingVertexBuffer::RecordingVertexBuffer(RecordingDirect3D* owner, std::string name,
                                             const D3DVERTEXBUFFER_DESC& desc)
    : RecordingObject(owner, std::move(name)), desc_(desc), bytes_(std::max<UINT>(desc.Size, 1)) {}

HRESULT RecordingVertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    CallRecord call(owner_, this, Released(), "Lock", {}, offset, size, data, flags);
    if (FAILED(call.Refusal())) {
        // LockRange, which normally clears the pointer, is not reached on a refusal, so it is
        // cleared here.
        if (data != nullptr) *data = nullptr;
        return call.Return(call.Refusal());
    }
    // Flags such as discard or read-only are logged but change nothing: the caller gets the
    // current bytes in place.
    return call.Return(LockRange(bytes_, desc_.Size, locked_, offset, size, data));
}

HRESULT RecordingVertexBuffer::Unlock() {
    CallRecord call(owner_, this, Released(), "Unlock", {});
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // An Unlock must pair with an earlier successful Lock; a second one in a row fails.
    if (!locked_) return call.Return(D3DERR_INVALIDCALL);
    locked_ = false;
    return call.Return(D3D_OK);
}

HRESULT RecordingVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    CallRecord call(owner_, this, Released(), "GetDesc", {}, desc);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (desc == nullptr) return call.Return(D3DERR_INVALIDCALL);
    *desc = desc_;
    return call.Return(D3D_OK);
}

// The size is in bytes, not indices; IndexedVerticesFit divides it by the width of the index
// format.
RecordingIndexBuffer::RecordingIndexBuffer(RecordingDirect3D* owner, std::string name,
                                           const D3DINDEXBUFFER_DESC& desc)
    : RecordingObject(owner, std::move(name)), desc_(desc), bytes_(std::max<UINT>(desc.Size, 1)) {}

HRESULT RecordingIndexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    CallRecord call(owner_, this, Released(), "Lock", {}, offset, size, data, flags);
    if (FAILED(call.Refusal())) {
        if (data != nullptr) *data = nullptr;
        return call.Return(call.Refusal());
    }
    // Uses this buffer's own flag, so an index buffer and a vertex buffer can be locked at the
    // same time.
    return call.Return(LockRange(bytes_, desc_.Size, locked_, offset, size, data));
}

HRESULT RecordingIndexBuffer::Unlock() {
    CallRecord call(owner_, this, Released(), "Unlock", {});
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (!locked_) return call.Return(D3DERR_INVALIDCALL);
    locked_ = false;
    return call.Return(D3D_OK);
}

HRESULT RecordingIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    CallRecord call(owner_, this, Released(), "GetDesc", {}, desc);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (desc == nullptr) return call.Return(D3DERR_INVALIDCALL);
    *desc = desc_;
    return call.Return(D3D_OK);
}

// ---- Device ----

namespace {

// Covers the whole target with depth range 0 to 1; used at creation, on Reset and when the render
// target is set.
D3DVIEWPORT8 FullViewport(UINT width, UINT height) {
    return {0, 0, width, height, 0.0f, 1.0f};
}

// Bytes a draw reads of each vertex: the FVF's size, or the whole stride for a shader.
UINT VertexReadSize(DWORD vertexShader, UINT stride) {
    // Bit 0 marks a handle from CreateVertexShader, which gives out odd numbers. The declaration
    // is not consulted for those, so the full stride counts as read.
    if ((vertexShader & 1) != 0) return stride;
    const UINT size = FvfVertexSize(vertexShader);
    // An FVF of 24 bytes in a stride of 32 gives 24, leaving the trailing 8 bytes out of the range
    // check. An FVF larger than the stride is cut to the stride.
    return size < stride ? size : stride;
}

} // namespace

// The initial state comes from the presentation parameters: a viewport over the whole back buffer,
// and depth testing set according to whether an automatic depth surface was requested.
RecordingDevice::RecordingDevice(RecordingDirect3D* owner, std::string name, UINT adapter,
                                 DWORD behaviourFlags, const D3DPRESENT_PARAMETERS& parameters)
    : RecordingObject(owner, std::move(name)), adapter_(adapter), behaviour_(behaviourFlags),
      parameters_(parameters), state_(FullViewport(parameters.BackBufferWidth, parameters.BackBufferHeight),
                                      parameters.EnableAutoDepthStencil != FALSE) {
    // Builds the identity ramp: multiplying by 257 spreads 0 to 255 over the full 16-bit range, so
    // 1 becomes 257 and 255 becomes 65535.
    for (int i = 0; i < 256; ++i)
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = static_cast<WORD>(i * 257);
    CreateBackBuffers();
}

// Makes one back buffer, whatever BackBufferCount says, plus an optional depth surface, and binds
// both. They then carry two references: the device's ownership, dropped by ReleaseBackBuffers, and
// the binding, dropped by BindTargets.
void RecordingDevice::CreateBackBuffers() {
    const UINT w = parameters_.BackBufferWidth, h = parameters_.BackBufferHeight;
    backBuffer_ = owner_->Adopt(
        std::make_unique<RecordingSurface>(owner_, owner_->NextName("backbuffer"),
                                           SurfaceDesc(parameters_.BackBufferFormat, D3DUSAGE_RENDERTARGET,
                                                       D3DPOOL_DEFAULT, w, h, parameters_.MultiSampleType)));
    // Cleared first so that, without an automatic depth surface, the bind below leaves no depth
    // surface attached.
    autoDepth_ = nullptr;
    if (parameters_.EnableAutoDepthStencil) {
        autoDepth_ = owner_->Adopt(std::make_unique<RecordingSurface>(
            owner_, owner_->NextName("autodepth"),
            SurfaceDesc(parameters_.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, w, h,
                        parameters_.MultiSampleType)));
    }
    BindTargets(backBuffer_, autoDepth_);
}

// Unbinds the targets before dropping the device's own references, which also lets go of any
// application surface set as target. Surfaces the application still references stay live.
void RecordingDevice::ReleaseBackBuffers() {
    BindTargets(nullptr, nullptr);
    if (backBuffer_ != nullptr) backBuffer_->Release();
    if (autoDepth_ != nullptr) autoDepth_->Release();
    // Nulling the pointers keeps a later call from releasing the same surfaces twice.
    backBuffer_ = autoDepth_ = nullptr;
}

// New targets gain their reference before old ones lose theirs. SetRenderTarget may pass the
// surface that is already bound; if the binding held its last reference, releasing first would
// take it to zero and mark it released.
void RecordingDevice::BindTargets(RecordingSurface* renderTarget, RecordingSurface* depthStencil) {
    if (renderTarget != nullptr) renderTarget->AddRef();
    if (depthStencil != nullptr) depthStencil->AddRef();
    if (renderTarget_ != nullptr) renderTarget_->Release();
    if (depthStencil_ != nullptr) depthStencil_->Release();
    renderTarget_ = renderTarget;
    depthStencil_ = depthStencil;
}

// Runs when the application's last reference goes. The bound state is let go first, then the
// targets and the automatic surfaces.
void RecordingDevice::OnFinalRelease() {
    state_.Restore(state_.viewport, false);
    ReleaseBackBuffers();
}

// Called by the owner's destructor. It lets go of bound objects but keeps the ownership references
// on the automatic surfaces, which the owner is about to destroy as well. After a final release
// the targets are already null and nothing is released twice.
void RecordingDevice::DropReferences() {
    state_.Restore(state_.viewport, false);
    BindTargets(nullptr, nullptr);
}

// Succeeds unless a failure is scripted, so a lost device is simulated by FailCall with this
// method's name and D3DERR_DEVICELOST. Other methods are unaffected and need scripts of their own.
HRESULT RecordingDevice::TestCooperativeLevel() {
    CallRecord call(owner_, this, Released(), "TestCooperativeLevel", {});
    return call.Return(call.Refusal());
}

HRESULT RecordingDevice::GetDirect3D(IDirect3D8** direct3d) {
    CallRecord call(owner_, this, Released(), "GetDirect3D", {}, direct3d);
    if (direct3d != nullptr) *direct3d = nullptr;
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (direct3d == nullptr) return call.Return(D3DERR_INVALIDCALL);
    // The caller receives a counted reference and must release it.
    owner_->AddRef();
    *direct3d = owner_;
    return call.Return(D3D_OK);
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS8* caps) {
    CallRecord call(owner_, this, Released(), "GetDeviceCaps", {}, caps);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (caps == nullptr) return call.Return(D3DERR_INVALIDCALL);
    *caps = adapter_ < owner_->adapters.size() ? owner_->adapters[adapter_].caps : DefaultCaps();
    return call.Return(D3D_OK);
}

// Rejects bad parameters before touching anything, so a refused Reset leaves targets and state
// intact. Formats are not compared with the adapter's lists here, as CreateDevice does.
HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* parameters) {
    CallRecord call(owner_, this, Released(), "Reset", BytesOf(parameters), parameters);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (parameters == nullptr || parameters->BackBufferWidth == 0 || parameters->BackBufferHeight == 0)
        return call.Return(D3DERR_INVALIDCALL);
    // The old surfaces must go before CreateBackBuffers, which overwrites both pointers and would
    // otherwise lose the references behind them.
    ReleaseBackBuffers();
    parameters_ = *parameters;
    // State starts over with the new size. The gamma ramp and the count of created shaders are
    // left alone, so existing shader handles stay acceptable to SetVertexShader.
    state_.Restore(FullViewport(parameters_.BackBufferWidth, parameters_.BackBufferHeight),
                   parameters_.EnableAutoDepthStencil != FALSE);
    // An open scene ends with the Reset; drawing needs a new BeginScene.
    inScene_ = false;
    CreateBackBuffers();
    return call.Return(D3D_OK);
}

HRESULT RecordingDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                 const RGNDATA* dirtyRegion) {
    CallRecord call(owner_, this, Released(), "Present", {}, sourceRect, destRect,
                    static_cast<const void*>(destWindowOverride), static_cast<const void*>(dirtyRegion));
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // Presenting between BeginScene and EndScene is an error. The rectangles, window and region
    // are logged as pointers and not otherwise used.
    return call.Return(inScene_ ? D3DERR_INVALIDCALL : D3D_OK);
}

void RecordingDevice::SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) {
    CallRecord call(owner_, this, Released(), "SetGammaRamp", BytesOf(ramp), flags, ramp);
    // The method returns nothing, so a scripted failure shows only in the log and in the ramp
    // being left unchanged. A NULL ramp is ignored.
    if (SUCCEEDED(call.Refusal()) && ramp != nullptr) gamma_ = *ramp;
    call.Return(call.Refusal());
}

void RecordingDevice::GetGammaRamp(D3DGAMMARAMP* ramp) {
    CallRecord call(owner_, this, Released(), "GetGammaRamp", {}, ramp);
    // When refused, the caller's ramp is not written, so it keeps whatever it held before.
    if (SUCCEEDED(call.Refusal()) && ramp != nullptr) *ramp = gamma_;
    call.Return(call.Refusal());
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture8** texture) {
    CallRecord call(owner_, this, Released(), "CreateTexture", {}, width, height, levels, usage, format, pool,
                    texture);
    if (texture != nullptr) *texture = nullptr;
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    const UINT fullChain = FullMipCount(width, height);
    // Asking for more levels than the full chain is refused, as is depth usage. A render target
    // must be in the default pool and have a format that can be drawn to.
    if (texture == nullptr || width == 0 || height == 0 || levels > fullChain || !IsTextureFormat(format) ||
        (renderTarget && (pool != D3DPOOL_DEFAULT || !IsRenderTargetFormat(format))) ||
        (usage & D3DUSAGE_DEPTHSTENCIL) != 0)
        return call.Return(D3DERR_INVALIDCALL);
    // Zero asks for the full chain down to 1x1: a 4x2 texture gets 4x2, 2x1 and 1x1, so three
    // levels.
    const UINT count = levels == 0 ? fullChain : levels;
    std::vector<RecordingSurface*> surfaces;
    // Surfaces are numbered in level order and inherit the texture's usage, which is what lets a
    // level of a render target texture pass the usage test in SetRenderTarget.
    for (UINT level = 0; level < count; ++level) {
        const D3DSURFACE_DESC desc =
            SurfaceDesc(format, usage, pool, MipExtent(width, level), MipExtent(height, level));
        surfaces.push_back(
            owner_->Adopt(std::make_unique<RecordingSurface>(owner_, owner_->NextName("surface"), desc)));
    }
    // The texture receives plain pointers; the level surfaces were adopted by the owner just above
    // and are not destroyed with it.
    auto created =
        std::make_unique<RecordingTexture>(owner_, owner_->NextName("texture"), std::move(surfaces));
    *texture = owner_->Adopt(std::move(created));
    return call.Return(D3D_OK);
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer8** buffer) {
    CallRecord call(owner_, this, Released(), "CreateVertexBuffer", {}, length, usage, fvf, pool, buffer);
    if (buffer != nullptr) *buffer = nullptr;
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // The pool values rise from default through managed to system memory, so this comparison
    // refuses the scratch pool. A length of zero is accepted, and the FVF is stored without a
    // check.
    if (buffer == nullptr || pool > D3DPOOL_SYSTEMMEM) return call.Return(D3DERR_INVALIDCALL);
    auto created = std::make_unique<RecordingVertexBuffer>(
        owner_, owner_->NextName("vb"),
        D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf});
    *buffer = owner_->Adopt(std::move(created));
    return call.Return(D3D_OK);
}

HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer8** buffer) {
    CallRecord call(owner_, this, Released(), "CreateIndexBuffer", {}, length, usage, format, pool, buffer);
    if (buffer != nullptr) *buffer = nullptr;
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // Only the two index formats are allowed, which lets the draw check treat anything other than
    // INDEX32 as two bytes wide.
    if (buffer == nullptr || pool > D3DPOOL_SYSTEMMEM ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return call.Return(D3DERR_INVALIDCALL);
    auto created = std::make_unique<RecordingIndexBuffer>(
        owner_, owner_->NextName("ib"),
        D3DINDEXBUFFER_DESC{format, D3DRTYPE_INDEXBUFFER, usage, pool, length});
    *buffer = owner_->Adopt(std::move(created));
    return call.Return(D3D_OK);
}

HRESULT RecordingDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                   D3DMULTISAMPLE_TYPE multiSample,
                                                   IDirect3DSurface8** surface) {
    CallRecord call(owner_, this, Released(), "CreateDepthStencilSurface", {}, width, height, format,
                    multiSample, surface);
    if (surface != nullptr) *surface = nullptr;
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // The multisample type is accepted as given; SetRenderTarget later requires it to equal that
    // of the target.
    if (surface == nullptr || width == 0 || height == 0 || !IsDepthFormat(format))
        return call.Return(D3DERR_INVALIDCALL);
    auto created = std::make_unique<RecordingSurface>(
        owner_, owner_->NextName("surface"),
        SurfaceDesc(format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, width, height, multiSample));
    *surface = owner_->Adopt(std::move(created));
    return call.Return(D3D_OK);
}

HRESULT RecordingDevice::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) {
    CallRecord call(owner_, this, Released(), "SetRenderTarget", {}, renderTarget, depthStencil);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // The casts give null for a surface that is not a recording one. Comparing with the original
    // pointer below tells such a surface from a deliberate NULL.
    auto* target = dynamic_cast<RecordingSurface*>(renderTarget);
    auto* depth = dynamic_cast<RecordingSurface*>(depthStencil);
    if (renderTarget != nullptr &&
        (target == nullptr || target->Released() || (target->Desc().Usage & D3DUSAGE_RENDERTARGET) == 0))
        return call.Return(D3DERR_INVALIDCALL);
    // A depth surface is recognised by its format, while the colour target above is recognised by
    // its usage flag.
    if (depthStencil != nullptr &&
        (depth == nullptr || depth->Released() || !IsDepthFormat(depth->Desc().Format)))
        return call.Return(D3DERR_INVALIDCALL);
    // A NULL target keeps the current one; the depth surface is always replaced.
    RecordingSurface* newTarget = target != nullptr ? target : renderTarget_;
    // The depth surface may be larger than the target but not smaller in either direction:
    // 1024x1024 depth works with a 640x480 target, 640x400 does not. Sample types must be equal.
    if (depth != nullptr &&
        (depth->Desc().Width < newTarget->Desc().Width || depth->Desc().Height < newTarget->Desc().Height ||
         depth->Desc().MultiSampleType != newTarget->Desc().MultiSampleType))
        return call.Return(D3DERR_INVALIDCALL);
    BindTargets(newTarget, depth);
    // Each successful call resets the viewport to the full target, even when the target itself has
    // not changed.
    state_.viewport = FullViewport(newTarget->Desc().Width, newTarget->Desc().Height);
    return call.Return(D3D_OK);
}

HRESULT RecordingDevice::GetRenderTarget(IDirect3DSurface8** surface) {
    CallRecord call(owner_, this, Released(), "GetRenderTarget", {}, surface);
    if (surface != nullptr) *surface = nullptr;
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (surface == nullptr || renderTarget_ == nullptr) return call.Return(D3DERR_INVALIDCALL);
    // Getting the target adds a reference that the caller must release, separate from the one held
    // by the binding.
    renderTarget_->AddRef();
    *surface = renderTarget_;
    return call.Return(D3D_OK);
}

HRESULT RecordingDevice::GetDepthStencilSurface(IDirect3DSurface8** surface) {
    CallRecord call(owner_, this, Released(), "GetDepthStencilSurface", {}, surface);
    if (surface != nullptr) *surface = nullptr;
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (surface == nullptr) return call.Return(D3DERR_INVALIDCALL);
    // Tells an application that no depth surface is bound, as distinct from a bad argument; the
    // output is already null.
    if (depthStencil_ == nullptr) return call.Return(D3DERR_NOTFOUND);
    depthStencil_->AddRef();
    *surface = depthStencil_;
    return call.Return(D3D_OK);
}

HRESULT RecordingDevice::BeginScene() {
    CallRecord call(owner_, this, Released(), "BeginScene", {});
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // Scenes do not nest: a second BeginScene fails and leaves the first one open.
    if (inScene_) return call.Return(D3DERR_INVALIDCALL);
    inScene_ = true;
    return call.Return(D3D_OK);
}

HRESULT RecordingDevice::EndScene() {
    CallRecord call(owner_, this, Released(), "EndScene", {});
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // Must follow a successful BeginScene; a Reset in between has already closed the scene.
    if (!inScene_) return call.Return(D3DERR_INVALIDCALL);
    inScene_ = false;
    return call.Return(D3D_OK);
}

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                               DWORD stencil) {
    std::vector<BYTE> data;
    if (rects != nullptr) {
        const BYTE* p = reinterpret_cast<const BYTE*>(rects);
        // The rectangles are copied before the call is recorded, and count elements are read, so
        // the array must hold that many.
        data.assign(p, p + count * sizeof(D3DRECT));
    }
    CallRecord call(owner_, this, Released(), "Clear", std::move(data), count, rects, flags, colour, z,
                    stencil);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // Clearing depth needs a bound depth surface. Nothing is actually cleared, and an open scene
    // is not required.
    const bool badDepth = (flags & D3DCLEAR_ZBUFFER) != 0 && depthStencil_ == nullptr;
    const bool badFlags = (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0;
    return call.Return(badDepth || badFlags || (count != 0 && rects == nullptr) ? D3DERR_INVALIDCALL
                                                                                : D3D_OK);
}

// The matrix contents are logged before state_ decides whether the state and pointer are
// acceptable, so refused calls keep their data too.
HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    CallRecord call(owner_, this, Released(), "SetTransform", BytesOf(matrix), state, matrix);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    return call.Return(state_.SetTransform(state, matrix));
}

// Reads back from the same state_ that SetTransform writes, not from the log.
HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    CallRecord call(owner_, this, Released(), "GetTransform", {}, state, matrix);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    return call.Return(state_.GetTransform(state, matrix));
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT8* viewport) {
    CallRecord call(owner_, this, Released(), "GetViewport", {}, viewport);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (viewport == nullptr) return call.Return(D3DERR_INVALIDCALL);
    *viewport = state_.viewport;
    return call.Return(D3D_OK);
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL8* material) {
    CallRecord call(owner_, this, Released(), "SetMaterial", BytesOf(material), material);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    return call.Return(state_.SetMaterial(material));
}

// The light is snapshotted into the log, so reusing one structure for several lights leaves
// earlier entries intact.
HRESULT RecordingDevice::SetLight(DWORD index, const D3DLIGHT8* light) {
    CallRecord call(owner_, this, Released(), "SetLight", BytesOf(light), index, light);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    return call.Return(state_.SetLight(index, light));
}

HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable) {
    CallRecord call(owner_, this, Released(), "LightEnable", {}, index, enable);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    return call.Return(state_.LightEnable(index, enable));
}

// The value is logged as a plain DWORD, so a state carrying a float shows its bits: 1.0f appears
// as "0x3F800000".
HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    CallRecord call(owner_, this, Released(), "SetRenderState", {}, state, value);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    return call.Return(state_.SetRenderState(state, value));
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    CallRecord call(owner_, this, Released(), "GetRenderState", {}, state, value);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    return call.Return(state_.GetRenderState(state, value));
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    CallRecord call(owner_, this, Released(), "SetTexture", {}, stage, texture);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // A texture must come from this recording implementation and still be referenced. NULL passes
    // the test and goes on to state_.
    auto* recorded = dynamic_cast<RecordingTexture*>(texture);
    if (texture != nullptr && (recorded == nullptr || recorded->Released()))
        return call.Return(D3DERR_INVALIDCALL);
    return call.Return(state_.SetTexture(stage, texture));
}

// Stage and type are not checked here; state_ judges them and its result is what gets logged.
HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    CallRecord call(owner_, this, Released(), "SetTextureStageState", {}, stage, type, value);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    return call.Return(state_.SetTextureStageState(stage, type, value));
}

HRESULT RecordingDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    CallRecord call(owner_, this, Released(), "GetTextureStageState", {}, stage, type, value);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    return call.Return(state_.GetTextureStageState(stage, type, value));
}

// Copies the entire bound vertex buffer, not just the vertices of the draw, so a log entry keeps
// the data as it was when the draw was made, even if the buffer is refilled later. With no stream
// the copy is empty.
std::vector<BYTE> RecordingDevice::StreamBytes() const {
    const auto* buffer = dynamic_cast<const RecordingVertexBuffer*>(state_.stream);
    if (buffer == nullptr) return {};
    return std::vector<BYTE>(buffer->Bytes(), buffer->Bytes() + buffer->Desc().Size);
}

// Conditions common to both draws: an open scene, something to draw, a shader or FVF selected, and
// a stream with a nonzero stride. Zero is the handle meaning that no shader or FVF is set.
HRESULT RecordingDevice::CheckDraw(UINT vertexCount) const {
    if (!inScene_ || vertexCount == 0 || state_.vertexShader == 0 || state_.stream == nullptr ||
        state_.streamStride == 0)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    CallRecord call(owner_, this, Released(), "DrawPrimitive", StreamBytes(), type, startVertex,
                    primitiveCount);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // As on the OpenGL device: an unknown type is refused, no primitives draw nothing.
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return call.Return(D3DERR_INVALIDCALL);
    // An empty draw still needs an open scene, but skips the checks on shader, stream and stride.
    if (primitiveCount == 0) return call.Return(inScene_ ? D3D_OK : D3DERR_INVALIDCALL);
    // The count depends on the primitive type: two triangles take 6 vertices as a list but 4 as a
    // strip.
    const UINT vertices = PrimitiveVertexCount(type, primitiveCount);
    if (HRESULT hr = CheckDraw(vertices); FAILED(hr)) return call.Return(hr);
    const auto* buffer = dynamic_cast<const RecordingVertexBuffer*>(state_.stream);
    // Stride and read size are passed separately because the last vertex needs just the bytes that
    // are read, not its full stride.
    const bool fits =
        buffer != nullptr &&
        VerticesFit(startVertex, vertices, state_.streamStride,
                    VertexReadSize(state_.vertexShader, state_.streamStride), buffer->Desc().Size);
    return call.Return(fits ? D3D_OK : D3DERR_INVALIDCALL);
}

HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                              UINT startIndex, UINT primitiveCount) {
    // The data attached to the log entry is the vertex stream; the indices themselves are not
    // copied.
    CallRecord call(owner_, this, Released(), "DrawIndexedPrimitive", StreamBytes(), type, minIndex,
                    numVertices, startIndex, primitiveCount);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // As on the OpenGL device: an unknown type is refused, no primitives draw nothing.
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return call.Return(D3DERR_INVALIDCALL);
    if (primitiveCount == 0) return call.Return(inScene_ ? D3D_OK : D3DERR_INVALIDCALL);
    // For an indexed draw this count is the number of indices, used here just for the test against
    // zero.
    if (HRESULT hr = CheckDraw(PrimitiveVertexCount(type, primitiveCount)); FAILED(hr))
        return call.Return(hr);
    const auto* indices = dynamic_cast<const RecordingIndexBuffer*>(state_.indices);
    // The declared vertex range may not be empty. The cast also gives null when no index buffer
    // has been set.
    if (indices == nullptr || numVertices == 0) return call.Return(D3DERR_INVALIDCALL);
    return call.Return(IndexedVerticesFit(*indices, minIndex, numVertices, startIndex,
                                          PrimitiveVertexCount(type, primitiveCount))
                           ? D3D_OK
                           : D3DERR_INVALIDCALL);
}

// As the OpenGL device checks them: the index range inside the index buffer, the vertex
// range inside the stream, and every index, plus the base, below the stream's vertex count.
bool RecordingDevice::IndexedVerticesFit(const RecordingIndexBuffer& indices, UINT minIndex, UINT numVertices,
                                         UINT startIndex, UINT indexCount) const {
    const auto* buffer = dynamic_cast<const RecordingVertexBuffer*>(state_.stream);
    const UINT indexBytes = indices.Desc().Format == D3DFMT_INDEX32 ? 4 : 2;
    // Whole indices only: 11 bytes of 16-bit indices make 5.
    const UINT total = indices.Desc().Size / indexBytes;
    // Subtracting avoids a sum that could wrap, as in LockRange. This must come before
    // LargestIndex, which reads the index bytes of the range.
    if (buffer == nullptr || startIndex > total || indexCount > total - startIndex) return false;
    const UINT stride = state_.streamStride, base = state_.baseVertexIndex;
    // Checks the range the caller declares; the indices may stray outside it, so their real
    // maximum is tested separately below.
    if (!VerticesFit(base + minIndex, numVertices, stride, VertexReadSize(state_.vertexShader, stride),
                     buffer->Desc().Size))
        return false;
    // Held in 64 bits so that adding the base cannot wrap. With ten vertices in the stream and a
    // base of 4, index 5 reaches vertex 9 and passes, while index 6 reaches vertex 10 and fails.
    const unsigned long long largest = LargestIndex(indices.Bytes(), indexBytes, startIndex, indexCount);
    return largest + base < StreamVertexCount(buffer->Desc().Size, stride);
}

HRESULT RecordingDevice::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                            DWORD usage) {
    // Bounds the scan for the end token in both token streams.
    constexpr size_t kTokenLimit = 1 << 16;
    std::vector<BYTE> data = TokenBytes(declaration, D3DVSD_END(), kTokenLimit);
    const std::vector<BYTE> code = TokenBytes(function, D3DSIO_END, kTokenLimit);
    // The log entry holds the declaration followed directly by the function, both with their end
    // tokens when found within the limit.
    data.insert(data.end(), code.begin(), code.end());
    CallRecord call(owner_, this, Released(), "CreateVertexShader", std::move(data), declaration, function,
                    handle, usage);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // The same checks as the OpenGL device: a declaration it reads and tokens it translates.
    VertexDeclaration parsed;
    std::string program, error;
    // Parsing and translation are run just to learn whether they succeed; their output is dropped.
    // The order matters, because a NULL handle or function is refused before either is tried.
    if (handle == nullptr || function == nullptr || FAILED(ParseVertexDeclaration(declaration, &parsed)) ||
        !TranslateVertexShader(function, &program, &error))
        return call.Return(D3DERR_INVALIDCALL);
    // Handles are odd so that bit 0 tells them from FVF codes: the first shader gets 2 * 0 + 1 =
    // 1, the second 3, the third 5.
    ++shaderCount_;
    *handle = static_cast<DWORD>(2 * (shaderCount_ - 1) + 1);
    return call.Return(D3D_OK);
}

HRESULT RecordingDevice::SetVertexShader(DWORD handle) {
    CallRecord call(owner_, this, Released(), "SetVertexShader", {}, handle);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // Halving an odd handle gives its shader number: with two shaders made, 3 / 2 = 1 is known and
    // 5 / 2 = 2 is not. An even handle must be an FVF with a nonzero vertex size, or zero to
    // deselect, after which draws are refused.
    const bool known =
        (handle & 1) != 0 ? handle / 2 < shaderCount_ : handle == 0 || FvfVertexSize(handle) != 0;
    if (!known) return call.Return(D3DERR_INVALIDCALL);
    state_.vertexShader = handle;
    return call.Return(D3D_OK);
}

HRESULT RecordingDevice::GetVertexShader(DWORD* handle) {
    CallRecord call(owner_, this, Released(), "GetVertexShader", {}, handle);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (handle == nullptr) return call.Return(D3DERR_INVALIDCALL);
    *handle = state_.vertexShader;
    return call.Return(D3D_OK);
}

HRESULT RecordingDevice::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
    std::vector<BYTE> bytes;
    // A register is four floats, so three registers copy 48 bytes. A count beyond the register
    // file copies nothing, which keeps a wild count from reading past the caller's data; state_
    // still decides the result.
    if (data != nullptr && count <= kVertexShaderConstants) {
        const BYTE* p = static_cast<const BYTE*>(data);
        bytes.assign(p, p + count * 4 * sizeof(float));
    }
    CallRecord call(owner_, this, Released(), "SetVertexShaderConstant", std::move(bytes), reg, data, count);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    return call.Return(state_.SetVertexShaderConstant(reg, data, count));
}

// The buffer must be a recording one that is still referenced, because the draws cast it back to
// read its size and bytes. NULL goes through to state_.
HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    CallRecord call(owner_, this, Released(), "SetStreamSource", {}, stream, buffer, stride);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    auto* recorded = dynamic_cast<RecordingVertexBuffer*>(buffer);
    if (buffer != nullptr && (recorded == nullptr || recorded->Released()))
        return call.Return(D3DERR_INVALIDCALL);
    return call.Return(state_.SetStreamSource(stream, buffer, stride));
}

// The base index is stored with the buffer and added to the indices when a later draw is checked,
// so changing it takes another call.
HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
    CallRecord call(owner_, this, Released(), "SetIndices", {}, buffer, baseVertexIndex);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    auto* recorded = dynamic_cast<RecordingIndexBuffer*>(buffer);
    if (buffer != nullptr && (recorded == nullptr || recorded->Released()))
        return call.Return(D3DERR_INVALIDCALL);
    return call.Return(state_.SetIndices(buffer, baseVertexIndex));
}

// ---- Direct3D ----

RecordingDirect3D::RecordingDirect3D() : adapters(1) {}

// Devices hold pointers to surfaces, textures and buffers in the same list. Without this pass, an
// object destroyed late could release one that is already gone.
RecordingDirect3D::~RecordingDirect3D() {
    // Every object drops what it holds before any of them is destroyed.
    for (auto& object : objects_)
        object->DropReferences();
}

// Scripts a failure for a method by name: skip matching calls go through first, then times calls
// fail with result. A negative times fails without end.
void RecordingDirect3D::FailCall(const std::string& method, HRESULT result, int skip, int times) {
    failures_.push_back({method, result, skip, times});
}

// Returns copies, so the entries stay usable while further calls are recorded.
std::vector<RecordedCall> RecordingDirect3D::CallsOf(const std::string& method) const {
    std::vector<RecordedCall> found;
    for (const RecordedCall& call : calls_)
        if (call.method == method) found.push_back(call);
    return found;
}

std::vector<std::string> RecordingDirect3D::CallTexts() const {
    std::vector<std::string> texts;
    for (const RecordedCall& call : calls_)
        texts.push_back(call.text);
    return texts;
}

// Selects by the object's address. The texts do not name the object, so this is the way to tell
// apart equal calls on different objects.
std::vector<std::string> RecordingDirect3D::CallTextsOn(const void* object) const {
    std::vector<std::string> texts;
    for (const RecordedCall& call : calls_)
        if (call.object == object) texts.push_back(call.text);
    return texts;
}

// Released objects remain in the list and are skipped. Surfaces made internally count too: a
// device with automatic depth adds three, and a texture with three levels adds four.
size_t RecordingDirect3D::LiveObjects() const {
    size_t live = 0;
    for (const auto& object : objects_)
        if (object && !object->Released()) ++live;
    return live;
}

// Makes a device directly, without logging a CreateDevice call, consulting the script or checking
// the adapter's format lists. The result is owned by this object.
RecordingDevice* RecordingDirect3D::CreateTestDevice(UINT width, UINT height, D3DFORMAT format,
                                                     D3DFORMAT depthFormat) {
    D3DPRESENT_PARAMETERS parameters;
    std::memset(&parameters, 0, sizeof parameters);
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = format;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // Passing D3DFMT_UNKNOWN as the depth format asks for a device without a depth surface.
    parameters.EnableAutoDepthStencil = depthFormat != D3DFMT_UNKNOWN;
    parameters.AutoDepthStencilFormat = depthFormat;
    auto device = std::make_unique<RecordingDevice>(this, NextName("device"), 0,
                                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, parameters);
    lastDevice_ = Adopt(std::move(device));
    return lastDevice_;
}

// Looks up the exact address under which a name was stored; an address not in the map gives an
// empty string, which ArgText relies on.
std::string RecordingDirect3D::NameOf(const void* object) const {
    const auto found = names_.find(object);
    return found == names_.end() ? std::string() : found->second;
}

// Counts separately for each kind: a missing counter starts at zero and is raised before use, so
// the first texture is "texture#1" and the first vertex buffer "vb#1". Names therefore depend on
// creation order.
std::string RecordingDirect3D::NextName(const std::string& kind) {
    return kind + "#" + std::to_string(++counters_[kind]);
}

// Appends the entry before its outcome is known and returns its position, which Finish later uses
// to fill in the result.
size_t RecordingDirect3D::BeginCall(const void* object, bool released, const char* method,
                                    std::vector<double> args, std::string argText, std::vector<BYTE> data) {
    RecordedCall call;
    call.object = object;
    call.objectName = NameOf(object);
    call.method = method;
    call.args = std::move(args);
    call.data = std::move(data);
    call.onReleasedObject = released;
    call.text = call.method + "(" + argText + ")";
    calls_.push_back(std::move(call));
    return calls_.size() - 1;
}

// Finds the failure due for this call, in the order they were scripted. With skip 1 and times 2,
// the first call passes and lowers skip to 0, the second and third fail, and the fourth passes
// because times has reached 0.
HRESULT RecordingDirect3D::ScriptedResult(const std::string& method) {
    for (Failure& failure : failures_) {
        if (failure.method != method || failure.times == 0) continue;
        if (failure.skip > 0) {
            --failure.skip;
            // The search goes on, so one call may count down the skip of several entries for the
            // same method before one of them applies.
            continue;
        }
        // A negative count is left alone and so does not run out. Used-up entries stay in the list
        // with times at 0 and are passed over.
        if (failure.times > 0) --failure.times;
        return failure.result;
    }
    return D3D_OK;
}

HRESULT RecordingDirect3D::Finish(size_t call, HRESULT result) {
    calls_[call].result = result;
    return result;
}

// Unknown pointers become the word "ptr" rather than an address, so call texts compare equal from
// one run to the next.
std::string RecordingDirect3D::ArgText(const void* pointer) const {
    if (pointer == nullptr) return "NULL";
    const std::string name = NameOf(pointer);
    return name.empty() ? "ptr" : name;
}

bool RecordingDirect3D::Lists(const std::vector<D3DFORMAT>& formats, D3DFORMAT format) {
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// A count of zero cannot be raised again: once fully released, the object stays so and its
// recorded calls are refused.
ULONG RecordingDirect3D::AddRef() {
    return refs_ == 0 ? 0 : ++refs_;
}

// Does not delete the object, so the log can still be read after the application's last Release.
// Neither this nor AddRef is logged.
ULONG RecordingDirect3D::Release() {
    return refs_ == 0 ? 0 : --refs_;
}

// Having no HRESULT, this answers from the adapter list even after release or with a failure
// scripted for it.
UINT RecordingDirect3D::GetAdapterCount() {
    CallRecord call(this, this, refs_ == 0, "GetAdapterCount", {});
    call.Return(D3D_OK);
    return static_cast<UINT>(adapters.size());
}

UINT RecordingDirect3D::GetAdapterModeCount(UINT adapter) {
    CallRecord call(this, this, refs_ == 0, "GetAdapterModeCount", {}, adapter);
    call.Return(D3D_OK);
    // An unknown adapter has zero modes, so a caller's enumeration loop simply does not run.
    return ValidAdapter(adapter) ? static_cast<UINT>(adapters[adapter].modes.size()) : 0;
}

HRESULT RecordingDirect3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) {
    CallRecord call(this, this, refs_ == 0, "EnumAdapterModes", {}, adapter, mode, displayMode);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // Valid modes run from 0 to the adapter's mode count minus one; the structure is left
    // unwritten on failure.
    if (displayMode == nullptr || !ValidAdapter(adapter) || mode >= adapters[adapter].modes.size())
        return call.Return(D3DERR_INVALIDCALL);
    *displayMode = adapters[adapter].modes[mode];
    return call.Return(D3D_OK);
}

HRESULT RecordingDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
    CallRecord call(this, this, refs_ == 0, "GetAdapterDisplayMode", {}, adapter, displayMode);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (displayMode == nullptr || !ValidAdapter(adapter)) return call.Return(D3DERR_INVALIDCALL);
    *displayMode = adapters[adapter].desktopMode;
    return call.Return(D3D_OK);
}

HRESULT RecordingDirect3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                           D3DFORMAT backBufferFormat, BOOL windowed) {
    CallRecord call(this, this, refs_ == 0, "CheckDeviceType", {}, adapter, type, displayFormat,
                    backBufferFormat, windowed);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    // An unknown adapter is a bad call, while an existing one that lacks the combination answers
    // D3DERR_NOTAVAILABLE. The other Check methods draw the same line.
    if (!ValidAdapter(adapter)) return call.Return(D3DERR_INVALIDCALL);
    const RecordingAdapter& a = adapters[adapter];
    // Only the hardware device type is offered, and both formats must be listed. The windowed flag
    // is logged but does not affect the answer.
    const bool usable = type == D3DDEVTYPE_HAL && Lists(a.backBufferFormats, displayFormat) &&
                        Lists(a.backBufferFormats, backBufferFormat);
    return call.Return(usable ? D3D_OK : D3DERR_NOTAVAILABLE);
}

HRESULT RecordingDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                             DWORD usage, D3DRESOURCETYPE resourceType,
                                             D3DFORMAT checkFormat) {
    CallRecord call(this, this, refs_ == 0, "CheckDeviceFormat", {}, adapter, type, adapterFormat, usage,
                    resourceType, checkFormat);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (!ValidAdapter(adapter)) return call.Return(D3DERR_INVALIDCALL);
    const RecordingAdapter& a = adapters[adapter];
    bool usable = type == D3DDEVTYPE_HAL && Lists(a.backBufferFormats, adapterFormat);
    // The usage flags outrank the resource type, with depth first: a texture queried with render
    // target usage is judged by the back buffer formats, not the texture formats. Anything that
    // fits no branch is unavailable.
    if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0)
        usable = usable && Lists(a.depthFormats, checkFormat);
    else if ((usage & D3DUSAGE_RENDERTARGET) != 0)
        usable = usable && Lists(a.backBufferFormats, checkFormat);
    else if (resourceType == D3DRTYPE_TEXTURE)
        usable = usable && Lists(a.textureFormats, checkFormat);
    else
        usable = false;
    return call.Return(usable ? D3D_OK : D3DERR_NOTAVAILABLE);
}

HRESULT RecordingDirect3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                                      BOOL windowed, D3DMULTISAMPLE_TYPE multiSample) {
    CallRecord call(this, this, refs_ == 0, "CheckDeviceMultiSampleType", {}, adapter, type, surfaceFormat,
                    windowed, multiSample);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (!ValidAdapter(adapter)) return call.Return(D3DERR_INVALIDCALL);
    const RecordingAdapter& a = adapters[adapter];
    // No multisampling is accepted even if the list is empty. The device type and surface format
    // play no part in the answer.
    const bool usable = multiSample == D3DMULTISAMPLE_NONE ||
                        std::find(a.multiSampleTypes.begin(), a.multiSampleTypes.end(), multiSample) !=
                            a.multiSampleTypes.end();
    return call.Return(usable ? D3D_OK : D3DERR_NOTAVAILABLE);
}

HRESULT RecordingDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                  D3DFORMAT renderTargetFormat,
                                                  D3DFORMAT depthStencilFormat) {
    CallRecord call(this, this, refs_ == 0, "CheckDepthStencilMatch", {}, adapter, type, adapterFormat,
                    renderTargetFormat, depthStencilFormat);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (!ValidAdapter(adapter)) return call.Return(D3DERR_INVALIDCALL);
    const RecordingAdapter& a = adapters[adapter];
    // Every listed target format is taken to pair with every listed depth format; there is no
    // table of individual pairs.
    const bool usable =
        Lists(a.backBufferFormats, renderTargetFormat) && Lists(a.depthFormats, depthStencilFormat);
    return call.Return(usable ? D3D_OK : D3DERR_NOTAVAILABLE);
}

HRESULT RecordingDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
    CallRecord call(this, this, refs_ == 0, "GetDeviceCaps", {}, adapter, type, caps);
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (caps == nullptr || !ValidAdapter(adapter)) return call.Return(D3DERR_INVALIDCALL);
    *caps = adapters[adapter].caps;
    // Set after the copy, so the reported ordinal is the adapter that was asked about, whatever
    // its stored capabilities say.
    caps->AdapterOrdinal = adapter;
    return call.Return(D3D_OK);
}

HRESULT RecordingDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                                        D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) {
    // The presentation parameters are logged as they came in, next to the pointer. The focus
    // window is recorded but nothing is drawn into it.
    CallRecord call(this, this, refs_ == 0, "CreateDevice", BytesOf(parameters), adapter, type,
                    static_cast<const void*>(focusWindow), behaviourFlags, parameters, device);
    if (device != nullptr) *device = nullptr;
    if (FAILED(call.Refusal())) return call.Return(call.Refusal());
    if (device == nullptr || parameters == nullptr || !ValidAdapter(adapter))
        return call.Return(D3DERR_INVALIDCALL);
    const RecordingAdapter& a = adapters[adapter];
    // At least one vertex processing mode must be requested; which one makes no difference to the
    // check.
    const bool vertexProcessing =
        (behaviourFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                           D3DCREATE_MIXED_VERTEXPROCESSING)) != 0;
    // A zero back buffer size is refused rather than taken from the window. The depth format
    // matters only when an automatic depth surface is requested.
    const bool usable =
        type == D3DDEVTYPE_HAL && vertexProcessing && parameters->BackBufferWidth != 0 &&
        parameters->BackBufferHeight != 0 && Lists(a.backBufferFormats, parameters->BackBufferFormat) &&
        (!parameters->EnableAutoDepthStencil || Lists(a.depthFormats, parameters->AutoDepthStencilFormat));
    if (!usable) return call.Return(D3DERR_NOTAVAILABLE);
    auto created =
        std::make_unique<RecordingDevice>(this, NextName("device"), adapter, behaviourFlags, *parameters);
    // The device is remembered as the most recent one, as in CreateTestDevice, and the owner keeps
    // the object itself; the application gets an interface pointer to it.
    lastDevice_ = Adopt(std::move(created));
    *device = lastDevice_;
    return call.Return(D3D_OK);
}
