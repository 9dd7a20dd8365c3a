// The OpenGL back end of IDirect3D8: one adapter whose modes come from the X screen, whose
// format, depth and multisample checks and caps describe what the OpenGL device does,
// and which creates devices on EGL (on the HWND's X window, or surfaceless).
#pragma once

#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/DisplayModes.h"

class GlDirect3D : public IDirect3D8 {
public:
    GlDirect3D();

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    UINT GetAdapterCount() override { return 1; }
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

private:
    ~GlDirect3D() override = default;
    // Reads the OpenGL limits once, from a surfaceless context.
    void Probe();
    bool Usable(UINT adapter, D3DDEVTYPE type) const { return adapter == 0 && type == D3DDEVTYPE_HAL; }

    ULONG refs_ = 1;
    AdapterModes modes_;
    D3DCAPS8 caps_;
    bool probed_ = false;
    bool available_ = false;
    bool compressed_ = false;
    unsigned sampleCounts_ = 0; // bit n: n samples a pixel can be rendered
};
