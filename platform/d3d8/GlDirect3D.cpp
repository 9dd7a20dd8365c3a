/*
 * Answers questions about the single adapter and creates devices on it. Display modes are read in
 * the constructor, while limits that need OpenGL are found by Probe, which does its work once, on
 * the first format, multisample, caps or device request, and leaves the results in caps_,
 * compressed_, sampleCounts_ and available_. The check methods answer a bad adapter index with
 * D3DERR_INVALIDCALL and an unsupported combination with D3DERR_NOTAVAILABLE. CreateDevice picks a
 * window or headless context, completes the presentation parameters and hands both to
 * GlDevice::Create.
 */
#include "platform/d3d8/GlDirect3D.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/d3d8/FormatInfo.h"
#include "platform/d3d8/GlContext.h"
#include "platform/d3d8/GlDevice.h"
#include "platform/d3d8/NativeWindow.h"

namespace {

bool IsDisplayFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
}

bool IsDepthStencilFormat(D3DFORMAT format) {
    return format == D3DFMT_D16 || format == D3DFMT_D24X8 || format == D3DFMT_D24S8 || format == D3DFMT_D32;
}

// Zeroing the struct first makes each capability not set here read as absent. The texture size and
// simultaneous-texture count are starting values: Probe replaces them when it gets a context, and
// they stay when it does not.
D3DCAPS8 BaseCaps() {
    D3DCAPS8 caps;
    std::memset(&caps, 0, sizeof caps);
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.DevCaps = D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                   D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.TextureCaps = D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 2048;
    caps.MaxTextureBlendStages = kD3DTextureStages;
    caps.MaxSimultaneousTextures = kD3DTextureStages;
    caps.MaxActiveLights = 8;
    caps.MaxPrimitiveCount = 0xFFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    caps.MaxVertexShaderConst = kVertexShaderConstants;
    caps.PixelShaderVersion = D3DPS_VERSION(0, 0);
    return caps;
}

} // namespace

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return new GlDirect3D;
}

GlDirect3D::GlDirect3D() : modes_(QueryAdapterModes()), caps_(BaseCaps()) {}

ULONG GlDirect3D::Release() {
    // The count is copied to a local because refs_ is gone once the object has deleted itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

void GlDirect3D::Probe() {
    if (probed_) return;
    // Set before the attempt, so a failed context is not tried again; available_ then stays false
    // and CreateDevice refuses.
    probed_ = true;
    std::unique_ptr<GlContext> context = GlContext::CreateHeadless();
    if (!context) return;
    GLint size = 0, units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // The driver's limit is capped: one that reports 16384 is passed on as 8192.
    caps_.MaxTextureWidth = caps_.MaxTextureHeight = static_cast<UINT>(std::min(size, 8192));
    caps_.MaxSimultaneousTextures = static_cast<DWORD>(std::min<GLint>(units, kD3DTextureStages));
    compressed_ = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    // The array takes at most 16 values although count may be larger, hence both loop bounds.
    // Counts of 2, 4 and 8 set bits 2, 4 and 8, giving 0x114.
    GLint counts[16] = {}, count = 0;
    glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &count);
    glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, 16, counts);
    for (GLint i = 0; i < count && i < 16; ++i)
        if (counts[i] >= 2 && counts[i] <= 16) sampleCounts_ |= 1u << counts[i];
    available_ = size >= 256 && units >= 2;
}

UINT GlDirect3D::GetAdapterModeCount(UINT adapter) {
    return adapter == 0 ? static_cast<UINT>(modes_.modes.size()) : 0;
}

HRESULT GlDirect3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) {
    if (adapter != 0 || displayMode == nullptr || mode >= modes_.modes.size()) return D3DERR_INVALIDCALL;
    *displayMode = modes_.modes[mode];
    return D3D_OK;
}

HRESULT GlDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
    if (adapter != 0 || displayMode == nullptr) return D3DERR_INVALIDCALL;
    *displayMode = modes_.desktop;
    return D3D_OK;
}

HRESULT GlDirect3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    // The back buffer must have the display's format, except that an X8R8G8B8 display also takes
    // A8R8G8B8. R5G6B5 pairs only with itself.
    const bool matches = backBufferFormat == displayFormat ||
                         (displayFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8);
    return Usable(adapter, type) && IsDisplayFormat(displayFormat) && matches ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT GlDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    Probe();
    if (!Usable(adapter, type) || !IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
    bool usable = false;
    // The usage flags choose the test, depth-stencil first. Without either flag only textures can
    // pass; any other resource type leaves usable false.
    if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0)
        usable = resourceType == D3DRTYPE_SURFACE && IsDepthStencilFormat(checkFormat);
    else if ((usage & D3DUSAGE_RENDERTARGET) != 0)
        usable = (resourceType == D3DRTYPE_SURFACE || resourceType == D3DRTYPE_TEXTURE) &&
                 IsRenderTargetFormat(checkFormat);
    else if (resourceType == D3DRTYPE_TEXTURE)
        usable = IsTextureFormat(checkFormat) && (compressed_ || !IsCompressedFormat(checkFormat));
    return usable ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT GlDirect3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL,
                                               D3DMULTISAMPLE_TYPE multiSample) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    Probe();
    const bool surface = IsRenderTargetFormat(surfaceFormat) || IsDepthStencilFormat(surfaceFormat);
    // The enum value equals its sample count, so D3DMULTISAMPLE_4_SAMPLES tests bit 4. The upper
    // bound is checked first to keep the shift inside the 32-bit mask.
    const bool samples = multiSample == D3DMULTISAMPLE_NONE || (multiSample <= D3DMULTISAMPLE_16_SAMPLES &&
                                                                (sampleCounts_ & (1u << multiSample)) != 0);
    return Usable(adapter, type) && surface && samples ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT GlDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    const bool usable = Usable(adapter, type) && IsDisplayFormat(adapterFormat) &&
                        IsRenderTargetFormat(renderTargetFormat) && IsDepthStencilFormat(depthStencilFormat);
    return usable ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT GlDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
    if (adapter != 0 || caps == nullptr) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    Probe();
    *caps = caps_;
    return D3D_OK;
}

HRESULT GlDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) {
    if (device == nullptr) return D3DERR_INVALIDCALL;
    *device = nullptr;
    const DWORD processing =
        behaviourFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                          D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one processing flag must be set, which the power-of-two test checks: software and
    // hardware together are 0x60, and 0x60 & 0x5F leaves 0x40, so the call is refused.
    const bool oneProcessing = processing != 0 && (processing & (processing - 1)) == 0;
    if (adapter != 0 || parameters == nullptr || !oneProcessing || parameters->BackBufferCount > 3)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    Probe();
    if (!available_) return D3DERR_NOTAVAILABLE;

    NativeWindow native{};
    // The device window takes precedence over the focus window; when neither resolves to a native
    // window, the device runs headless.
    const HWND window = parameters->hDeviceWindow != nullptr ? parameters->hDeviceWindow : focusWindow;
    std::unique_ptr<GlContext> context = ResolveNativeWindow(window, &native)
                                             ? GlContext::CreateForWindow(native)
                                             : GlContext::CreateHeadless();
    if (!context) return D3DERR_NOTAVAILABLE;
    unsigned width = 0, height = 0;
    // Only a zero dimension is replaced, so a request of 800 by 0 keeps its width and takes the
    // window's height. The values go into the caller's structure, which thus shows the size in
    // use.
    if (parameters->Windowed && (parameters->BackBufferWidth == 0 || parameters->BackBufferHeight == 0)) {
        if (!context->WindowSize(&width, &height)) return D3DERR_INVALIDCALL;
        if (parameters->BackBufferWidth == 0) parameters->BackBufferWidth = width;
        if (parameters->BackBufferHeight == 0) parameters->BackBufferHeight = height;
    }
    if (parameters->BackBufferCount == 0) parameters->BackBufferCount = 1;
    GlDevice* created = nullptr;
    const HRESULT result = GlDevice::Create(this, std::move(context), caps_, *parameters, &created);
    if (SUCCEEDED(result)) *device = created;
    return result;
}
