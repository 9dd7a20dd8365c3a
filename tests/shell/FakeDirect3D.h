// A small IDirect3D8 that answers the enumeration calls from a table of adapters and
// creates no devices; the test owns it, Release only counts.
#pragma once

#include "platform/d3d8/D3D8.h"

#include <algorithm>
#include <vector>

// The answers for one adapter, whose ordinal is its index in FakeDirect3D::adapters. A format list
// left empty refuses every format asked of it.
struct FakeAdapter {
    std::vector<D3DDISPLAYMODE> modes;
    std::vector<D3DFORMAT> deviceFormats;         // pass CheckDeviceType
    std::vector<D3DFORMAT> depthFormats;          // pass CheckDeviceFormat and CheckDepthStencilMatch
    std::vector<D3DFORMAT> unmatchedDepthFormats; // pass CheckDeviceFormat only
    // Starts with D3DMULTISAMPLE_NONE, so an adapter left at its defaults accepts plain rendering
    // and refuses the other sample types.
    std::vector<D3DMULTISAMPLE_TYPE> multisampleTypes{D3DMULTISAMPLE_NONE};
    DWORD devCaps = 0;
};

// The methods index `adapters` with the ordinal as given, so a test fills the table first and
// keeps ordinals and mode numbers below the counts reported here.
class FakeDirect3D : public IDirect3D8 {
public:
    template <typename T> static bool Has(const std::vector<T>& list, T item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    }

    ULONG AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, so the object may stand on a test's stack.
    ULONG Release() override { return --refs; }
    UINT GetAdapterCount() override { return static_cast<UINT>(adapters.size()); }
    UINT GetAdapterModeCount(UINT adapter) override {
        return static_cast<UINT>(adapters[adapter].modes.size());
    }
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override {
        *displayMode = adapters[adapter].modes[mode];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* displayMode) override {
        *displayMode = desktop;
        return D3D_OK;
    }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE, D3DFORMAT display, D3DFORMAT backBuffer,
                            BOOL) override {
        // The two formats must be equal as well as listed: X8R8G8B8 with an A8R8G8B8 back buffer
        // is refused even when deviceFormats holds both.
        return display == backBuffer && Has(adapters[adapter].deviceFormats, display) ? D3D_OK
                                                                                      : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE,
                              D3DFORMAT check) override {
        const FakeAdapter& a = adapters[adapter];
        // Usage and resource type are ignored. A format in unmatchedDepthFormats passes here and
        // then fails CheckDepthStencilMatch, which gives a test the case where the second check
        // decides.
        return Has(a.depthFormats, check) || Has(a.unmatchedDepthFormats, check) ? D3D_OK
                                                                                 : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT, BOOL,
                                       D3DMULTISAMPLE_TYPE type) override {
        return Has(adapters[adapter].multisampleTypes, type) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT depth) override {
        return Has(adapters[adapter].depthFormats, depth) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE, D3DCAPS8* caps) override {
        *caps = {};
        // The fields not set here stay zero from the reset above.
        caps->DevCaps = adapters[adapter].devCaps;
        caps->AdapterOrdinal = adapter;
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                         IDirect3DDevice8** device) override {
        *device = nullptr;
        return D3DERR_NOTAVAILABLE;
    }

    std::vector<FakeAdapter> adapters;
    D3DDISPLAYMODE desktop{1024, 768, 60, D3DFMT_X8R8G8B8};
    // Begins at one, as if the creator held a reference, so a single Release brings it to zero.
    int refs = 1;
};
