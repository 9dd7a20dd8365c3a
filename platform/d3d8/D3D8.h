// The Direct3D 8 interfaces the system draws through. Each is an abstract class with
// Direct3D 8's method names and result codes; the back ends (OpenGL, recording)
// implement them side by side in this folder.
#pragma once

#include "platform/d3d8/D3D8Types.h"

struct IDirect3DVertexBuffer8 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;

protected:
    virtual ~IDirect3DVertexBuffer8() = default;
};

struct IDirect3DDevice8 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;

protected:
    virtual ~IDirect3DDevice8() = default;
};
