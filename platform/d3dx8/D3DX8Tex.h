// The D3DX8 texture operations: empty textures, and textures made from JPEG, PNG, TGA
// and BMP files with a full mip chain in the requested format. They create the texture
// through IDirect3DDevice8::CreateTexture and fill each level through LockRect, so they
// work on any device; the device's own failure (D3DERR_OUTOFVIDEOMEMORY among them)
// comes back unchanged, and a file that cannot be read gives D3DXERR_INVALIDDATA.
#pragma once

#include "platform/d3d8/D3D8.h"
#include "platform/d3dx8/D3DX8Core.h"

// D3DX_DEFAULT (D3D8Types.h) asks for the image's size, a full mip chain, the default filter.
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
};

struct PALETTEENTRY;

// width or height 0 (or D3DX_DEFAULT): 256; levels 0: a full chain; D3DFMT_UNKNOWN:
// D3DFMT_A8R8G8B8. Then exactly IDirect3DDevice8::CreateTexture.
HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture);

// width or height 0 (or D3DX_DEFAULT): the image's; mipLevels 0 (or D3DX_DEFAULT): a full
// chain down to 1 x 1; D3DFMT_UNKNOWN: D3DFMT_A8R8G8B8 when the file has alpha, else
// D3DFMT_X8R8G8B8. The picture is scaled to the size asked for, and each further level is
// the one before at half the size. Pixels equal to a non-zero colorKey (ARGB) become
// transparent black. Every filter asks for the same scaling; palette is not used.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, LPCVOID data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette,
                                            IDirect3DTexture8** texture);

// The same with the file at path; a file that cannot be opened gives D3DERR_NOTFOUND.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* device, LPCSTR path, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette,
                                     IDirect3DTexture8** texture);
