// Textures from image files: decode, apply the colour key, scale to the size asked for,
// create the texture on the device and fill its levels one by one.
#include "platform/d3dx8/D3DX8Tex.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3dx8/ImageDecoder.h"
#include "platform/d3dx8/ImageResample.h"
#include "platform/d3dx8/PixelWriter.h"
#include "platform/win32/Files.h"

namespace {

bool IsDefault(UINT value) {
    return value == 0 || value == D3DX_DEFAULT;
}

// The comparison is exact and includes alpha, so opaque black is matched by 0xFF000000 and not by
// 0x00000000. Pixels are stored as R, G, B, A bytes and are put into ARGB order first.
void ApplyColourKey(Image* image, D3DCOLOR key) {
    for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
        std::uint8_t* p = &image->pixels[i];
        const D3DCOLOR argb = D3DCOLOR_ARGB(p[3], p[0], p[1], p[2]);
        if (argb == key) p[0] = p[1] = p[2] = p[3] = 0;
    }
    // Set even if no pixel matched, so that an unspecified format later resolves to one with an
    // alpha channel.
    image->hasAlpha = true;
}

// Scales the picture to each level's size in turn and writes it there.
HRESULT FillLevels(IDirect3DTexture8* texture, const Image& image, D3DFORMAT format) {
    // Each pass replaces level with its own scaled result, so level 1 is made from level 0 and not
    // from the source picture. Levels must therefore be visited from the largest down.
    Image level = image;
    const DWORD levels = texture->GetLevelCount();
    for (DWORD i = 0; i < levels; ++i) {
        D3DSURFACE_DESC desc;
        HRESULT hr = texture->GetLevelDesc(i, &desc);
        if (FAILED(hr)) return hr;
        level = ResampleImage(level, static_cast<int>(desc.Width), static_cast<int>(desc.Height));
        D3DLOCKED_RECT locked;
        hr = texture->LockRect(i, &locked, nullptr, 0);
        if (FAILED(hr)) return hr;
        // Rows are placed by the pitch the lock returned, which may exceed the bytes of one row.
        // No return stands between LockRect and UnlockRect, so a level is not left locked on the
        // way out.
        WriteImage(level, format, static_cast<BYTE*>(locked.pBits), locked.Pitch);
        hr = texture->UnlockRect(i);
        if (FAILED(hr)) return hr;
    }
    return D3D_OK;
}


} // namespace

HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture) {
    // Cleared before the check, so the caller holds null after any refusal here.
    if (texture) *texture = nullptr;
    if (!device || !texture) return D3DERR_INVALIDCALL;
    if (IsDefault(width)) width = 256;
    if (IsDefault(height)) height = 256;
    // The chain length depends on the final width and height, so this must follow their defaults.
    // The default 256 x 256 gives 9 levels, from 256 down to 1.
    if (IsDefault(levels))
        levels = static_cast<UINT>(FullMipChainLength(static_cast<int>(width), static_cast<int>(height)));
    if (format == D3DFMT_UNKNOWN) format = D3DFMT_A8R8G8B8;
    return device->CreateTexture(width, height, levels, usage, format, pool, texture);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, LPCVOID data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD, DWORD, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY*,
                                            IDirect3DTexture8** texture) {
    if (texture) *texture = nullptr;
    if (!device || !data || size == 0 || !texture) return D3DERR_INVALIDCALL;

    Image image;
    std::string error;
    if (!DecodeImage(data, size, &image, &error)) {
        std::fprintf(stderr, "D3DXCreateTextureFromFileInMemoryEx: %s\n", error.c_str());
        return D3DXERR_INVALIDDATA;
    }
    // Filled before the colour key is applied, so Format tells whether the file itself had alpha.
    // It stays filled if a later step fails.
    if (sourceInfo)
        *sourceInfo = {static_cast<UINT>(image.width), static_cast<UINT>(image.height), 1, 1,
                       image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8};
    // A key of 0 means no keying. Keying has to come before scaling, which blends neighbouring
    // colours and would defeat the exact match, and before the format is chosen from hasAlpha.
    if (colorKey != 0) ApplyColourKey(&image, colorKey);

    if (IsDefault(width)) width = static_cast<UINT>(image.width);
    if (IsDefault(height)) height = static_cast<UINT>(image.height);
    if (format == D3DFMT_UNKNOWN) format = image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    // Tested before the texture is created, so a format the writer cannot produce leaves nothing
    // to release.
    if (!CanWriteFormat(format)) return D3DERR_INVALIDCALL;
    const UINT fullChain =
        static_cast<UINT>(FullMipChainLength(static_cast<int>(width), static_cast<int>(height)));
    // A request beyond the full chain is cut to it: 20 levels for a 64 x 32 texture become 7.
    const UINT levels = IsDefault(mipLevels) ? fullChain : std::min(mipLevels, fullChain);

    // The texture stays in a local until every level is filled. On failure its reference is
    // released here and the caller's pointer remains null.
    IDirect3DTexture8* created = nullptr;
    HRESULT hr = device->CreateTexture(width, height, levels, usage, format, pool, &created);
    if (FAILED(hr)) return hr;
    hr = FillLevels(created, image, format);
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    *texture = created;
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* device, LPCSTR path, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette,
                                     IDirect3DTexture8** texture) {
    if (texture) *texture = nullptr;
    if (!device || !path || !texture) return D3DERR_INVALIDCALL;
    std::vector<BYTE> bytes;
    // A missing file is told apart from an undecodable one by the result code. A file read as zero
    // bytes gives D3DERR_INVALIDCALL, because the in-memory version refuses size 0.
    if (!ReadWholeFile(path, &bytes)) {
        std::fprintf(stderr, "D3DXCreateTextureFromFileExA: cannot read %s\n", path);
        return D3DERR_NOTFOUND;
    }
    return D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()), width,
                                               height, mipLevels, usage, format, pool, filter, mipFilter,
                                               colorKey, sourceInfo, palette, texture);
}
