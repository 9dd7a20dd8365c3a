// The D3DX8 buffer object and the vertex-shader assembler. ID3DXBuffer holds bytes
// behind a reference count; D3DXAssembleShader turns vs.1.1 text into the token stream
// that IDirect3DDevice8::CreateVertexShader takes.
#pragma once

#include "platform/d3d8/D3D8Types.h"

struct ID3DXBuffer {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    virtual ~ID3DXBuffer() = default;
};
using LPD3DXBUFFER = ID3DXBuffer*;

// The D3DX result for data it cannot read: bad shader text, an undecodable image.
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

// A zero-filled buffer of size bytes with one reference.
HRESULT D3DXCreateBuffer(DWORD size, LPD3DXBUFFER* buffer);

// Assembles length bytes of vs.1.1 text (no terminator needed). On success *shader holds
// the tokens, ending with D3DSIO_END. On bad text the result is D3DXERR_INVALIDDATA,
// *shader is null, every fault is written to stderr as "D3DXAssembleShader(line): reason"
// and, when errors is given, *errors holds the same lines as a terminated string.
// Constants defined with def stay in the token stream, so *constants is always null.
HRESULT D3DXAssembleShader(LPCVOID source, UINT length, DWORD flags, LPD3DXBUFFER* constants,
                           LPD3DXBUFFER* shader, LPD3DXBUFFER* errors);
