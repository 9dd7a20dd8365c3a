// A headless OpenGL device for the rendering tests, with helpers to draw small vertex
// lists and read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/GlDevice.h"
#include "tests/platform/d3d8/TestPresentParameters.h"

// Fields must stay in the order and sizes kScreenFvf declares: 16 bytes of transformed position, 4
// of colour and 8 of texture coordinates, 28 in all. Positions are already in target pixels, so no
// matrix is applied to them.
struct ScreenPoint {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Untransformed counterpart of ScreenPoint, laid out for kLitFvf: 12 bytes of position, 12 of
// normal, 4 of colour and 8 of texture coordinates, 36 in all. The normal lets the device light
// it.
struct LitPoint {
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Gives each test a fresh device without a window and a kSize by kSize back buffer. Vertex buffers
// made through the helpers live until TearDown, while textures belong to the test.
class GlDeviceTest : public ::testing::Test {
protected:
    // Pixel uses this as the row length, so it must equal the width of the target being read.
    static constexpr UINT kSize = 64;

    void SetUp() override {
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS parameters = TestPresentParameters(kSize, kSize);
        IDirect3DDevice8* created = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &parameters, &created),
                  D3D_OK);
        // The cast is unchecked and relies on Direct3DCreate8 handing out GlDevice objects; Pixels
        // needs the concrete type for ReadSurface.
        device = static_cast<GlDevice*>(created);
    }

    // googletest runs this even when an assertion in SetUp failed, so either pointer can still be
    // null here. Buffers go first, then the device, then the object that created it.
    void TearDown() override {
        for (IDirect3DVertexBuffer8* buffer : buffers)
            buffer->Release();
        if (device != nullptr) device->Release();
        if (d3d != nullptr) d3d->Release();
    }

    // The back buffer (or the given colour surface), top row first.
    std::vector<D3DCOLOR> Pixels(IDirect3DSurface8* surface = nullptr) {
        IDirect3DSurface8* target = surface;
        // GetRenderTarget adds a reference, which is dropped below only when the surface was
        // fetched here. A surface passed in stays the caller's.
        if (target == nullptr) device->GetRenderTarget(&target);
        std::vector<D3DCOLOR> pixels;
        EXPECT_EQ(device->ReadSurface(target, &pixels), D3D_OK);
        if (surface == nullptr) target->Release();
        return pixels;
    }
    // Alpha is masked off, so expected values are plain 0xRRGGBB. Pixel(3, 2) reads element 2 * 64
    // + 3 = 131. Each call reads the whole surface back, so a test that checks many points does
    // better to keep one Pixels() result.
    D3DCOLOR Pixel(UINT x, UINT y) { return Pixels()[y * kSize + x] & 0x00FFFFFF; }

    // Copies the vertices into a new managed buffer. The fixture holds the reference and releases
    // it in TearDown, so callers must not release it.
    template <class Vertex> IDirect3DVertexBuffer8* Buffer(const std::vector<Vertex>& vertices) {
        IDirect3DVertexBuffer8* buffer = nullptr;
        const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
        EXPECT_EQ(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
        BYTE* data = nullptr;
        // Offset 0 with size 0 locks the whole buffer.
        EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices.data(), bytes);
        buffer->Unlock();
        buffers.push_back(buffer);
        return buffer;
    }

    // Draws the vertices as the primitive type through the vertex format or shader.
    template <class Vertex>
    HRESULT Draw(DWORD shader, D3DPRIMITIVETYPE type, UINT count, const std::vector<Vertex>& vertices) {
        device->SetVertexShader(shader);
        // The stride comes from the vertex type, so the shader or format passed in must describe
        // that same type.
        device->SetStreamSource(0, Buffer(vertices), sizeof(Vertex));
        device->BeginScene();
        // Kept in a variable so that the scene is closed before the draw's result is returned.
        const HRESULT result = device->DrawPrimitive(type, 0, count);
        device->EndScene();
        return result;
    }

    // A quad from (x0, y0) to (x1, y1) in pixels, texture (0, 0) to (1, 1), one colour.
    static std::vector<ScreenPoint> Quad(float x0, float y0, float x1, float y1, D3DCOLOR colour,
                                         float z = 0.5f) {
        // Corner order is top left, top right, bottom left, bottom right, the zigzag a triangle
        // strip needs; going round the edge would leave part of the quad uncovered.
        return {{x0, y0, z, 1, colour, 0, 0},
                {x1, y0, z, 1, colour, 1, 0},
                {x0, y1, z, 1, colour, 0, 1},
                {x1, y1, z, 1, colour, 1, 1}};
    }
    HRESULT DrawQuad(float x0, float y0, float x1, float y1, D3DCOLOR colour, float z = 0.5f) {
        // A strip of four vertices makes 4 - 2 = 2 triangles.
        return Draw(kScreenFvf, D3DPT_TRIANGLESTRIP, 2, Quad(x0, y0, x1, y1, colour, z));
    }

    // Makes a single-level texture. The fixture does not track it, so the caller has to release
    // it.
    IDirect3DTexture8* Texture(UINT width, UINT height, D3DFORMAT format, const void* bytes, UINT size) {
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // One block copy, so the source rows must already have the pitch of the locked level, and
        // size must not exceed that level.
        std::memcpy(locked.pBits, bytes, size);
        texture->UnlockRect(0);
        return texture;
    }

    // No depth test; stage 0 modulates texture and diffuse, colour and alpha, and the result
    // is blended over the target by its alpha.
    void BlendTextureTimesDiffuse() {
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // The colour operation and both first arguments are left alone: this relies on Direct3D's
        // stage 0 defaults, MODULATE and TEXTURE. The alpha operation is set below because its
        // default only selects the first argument.
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }

    // The saver's material and its directional sun light (with specular colours), the
    // light travelling along `direction`.
    static D3DMATERIAL8 SaverMaterial() {
        // Zeroing the struct leaves the emissive colour black, so the material adds no light of
        // its own.
        D3DMATERIAL8 material{};
        material.Diffuse = {1, 1, 1, 1};
        material.Ambient = {0.85f, 0.85f, 0.85f, 1};
        material.Specular = {0.8f, 0.8f, 0.8f, 1};
        material.Power = 25;
        return material;
    }
    static D3DLIGHT8 SaverSunLight(D3DVECTOR direction) {
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {0.85f, 0.85f, 0.55f, 0};
        light.Specular = {0.9f, 0.9f, 0.9f, 0};
        light.Ambient = {0.65f, 0.65f, 0.55f, 0};
        light.Direction = direction;
        return light;
    }

    IDirect3D8* d3d = nullptr;
    GlDevice* device = nullptr;
    std::vector<IDirect3DVertexBuffer8*> buffers;
};

inline std::string Hex(D3DCOLOR colour) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", colour & 0xFFFFFF);
    return text;
}

// Colour channels within a tolerance, alpha ignored.
inline ::testing::AssertionResult ColourNear(D3DCOLOR actual, D3DCOLOR expected, int tolerance) {
    // Channels are compared as signed ints, so neither difference can wrap. With tolerance 1,
    // 0x7F0000 is near 0x800000 but not near 0x810000.
    for (int shift : {16, 8, 0}) {
        const int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (a - e > tolerance || e - a > tolerance)
            return ::testing::AssertionFailure() << Hex(actual) << " is not near " << Hex(expected);
    }
    return ::testing::AssertionSuccess();
}
