// Textures and shaders made by D3DX, drawn by the OpenGL device headless and read back.
#include <gtest/gtest.h>

#include <string>

#include "platform/d3d8/ShaderTokens.h"
#include "platform/d3dx8/D3DX8.h"
#include "tests/platform/d3d8/GlTestDevice.h"
#include "tests/platform/d3dx8/TestImages.h"

namespace {

// An uncompressed, top-left-origin 32-bit TGA of the given RGBA pixels.
std::vector<BYTE> Tga(int width, int height, const std::vector<Rgba>& pixels) {
    std::vector<BYTE> file = {
        0, 0,  2,   0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<BYTE>(width), 0, static_cast<BYTE>(height),
        0, 32, 0x28};
    for (const Rgba& p : pixels) {
        file.push_back(static_cast<BYTE>(p.b));
        file.push_back(static_cast<BYTE>(p.g));
        file.push_back(static_cast<BYTE>(p.r));
        file.push_back(static_cast<BYTE>(p.a));
    }
    return file;
}

class GlTextureTest : public GlDeviceTest {
protected:
    IDirect3DTexture8* Load(const std::vector<BYTE>& file, UINT width, UINT levels, D3DFORMAT format) {
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                      device, file.data(), static_cast<UINT>(file.size()), width, width, levels, 0, format,
                      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
                  D3D_OK);
        return texture;
    }
    // A quad whose pixel centres fall on the texel centres of a width x height texture.
    void DrawTexelForTexel(IDirect3DTexture8* texture, float width, float height) {
        device->SetTexture(0, texture);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        ASSERT_EQ(DrawQuad(-0.5f, -0.5f, width - 0.5f, height - 0.5f, 0xFFFFFFFF), D3D_OK);
        device->SetTexture(0, nullptr);
    }
};

TEST_F(GlTextureTest, ADecodedTextureSamplesAsItsImage) {
    for (const char* file : {"pattern24.tga", "pattern32.tga", "pattern-rgb.png", "pattern24.bmp"}) {
        const auto bytes = ReadFixture(file);
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                      device, bytes.data(), static_cast<UINT>(bytes.size()), 0, 0, 0, 0, D3DFMT_UNKNOWN,
                      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
                  D3D_OK)
            << file;
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawTexelForTexel(texture, 3, 2);
        for (UINT y = 0; y < 2; ++y)
            for (UINT x = 0; x < 3; ++x) {
                const Rgba p = PatternPixel(static_cast<int>(x), static_cast<int>(y), false);
                EXPECT_TRUE(ColourNear(Pixel(x, y), D3DCOLOR_ARGB(0, p.r, p.g, p.b), 1))
                    << file << " " << x << "," << y;
            }
        EXPECT_EQ(Pixel(3, 0), 0u) << file;
        texture->Release();
    }
}

// Two 565-exact colours per block survive DXT1 unchanged, so every texel comes back exactly,
// the right way up; the 16-bit formats come back within their rounding.
TEST_F(GlTextureTest, CompressedAndSixteenBitTexturesSampleAsTheirImage) {
    std::vector<Rgba> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool odd = (x + 2 * y) % 3 == 0;
            pixels.push_back(y < 4 ? (odd ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255})
                                   : (odd ? Rgba{255, 255, 255, 255} : Rgba{0, 130, 0, 255}));
        }
    const auto file = Tga(8, 8, pixels);
    for (const D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5}) {
        IDirect3DTexture8* texture = Load(file, 0, 1, format);
        ASSERT_NE(texture, nullptr);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawTexelForTexel(texture, 8, 8);
        for (UINT y = 0; y < 8; ++y)
            for (UINT x = 0; x < 8; ++x) {
                const Rgba& p = pixels[y * 8 + x];
                EXPECT_TRUE(ColourNear(Pixel(x, y), D3DCOLOR_ARGB(0, p.r, p.g, p.b), 4))
                    << std::hex << format << std::dec << " " << x << "," << y;
            }
        texture->Release();
    }
}

// A checkerboard of single texels: drawn at half size with point mip filtering the second
// level is read, which holds the 2 x 2 averages, grey (within the 565 rounding for DXT1,
// whose chain runs down to blocks of 2 x 2 and 1 x 1 texels).
TEST_F(GlTextureTest, TheMipLevelsHoldTheHalvedImage) {
    std::vector<Rgba> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pixels.push_back((x + y) % 2 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255});
    for (const D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_DXT1}) {
        IDirect3DTexture8* texture = Load(Tga(8, 8, pixels), 0, 0, format);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetLevelCount(), 4u);
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawTexelForTexel(texture, 4, 4);
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x)
                EXPECT_TRUE(ColourNear(Pixel(x, y), 0x808080, 4))
                    << std::hex << format << std::dec << " " << x << "," << y;
        texture->Release();
    }
}

// The assembler's tokens run on the device: a transform by c4..c7, a def constant that
// loads a0, and the vertex colour read through a0 from the constants the program set.
TEST_F(GlTextureTest, AnAssembledShaderRunsOnTheDevice) {
    const std::string text = "vs.1.1\n"
                             "def c20, 1, 0, 0, 0\n"
                             "m4x4 oPos, v0, c4\n"
                             "mov a0.x, c20.x\n"
                             "mov oD0, c[a0.x + 8]   ; c9\n";
    LPD3DXBUFFER shader = nullptr;
    ASSERT_EQ(D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, nullptr, &shader, nullptr),
              S_OK);
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    DWORD handle = 0;
    ASSERT_EQ(device->CreateVertexShader(declaration, static_cast<const DWORD*>(shader->GetBufferPointer()),
                                         &handle, 0),
              D3D_OK);
    shader->Release();

    // c4..c7: the transpose of a matrix that halves x and y, so the quad covers the middle.
    D3DXMATRIX half, transposed;
    D3DXMatrixScaling(&half, 0.5f, 0.5f, 1);
    D3DXMatrixTranspose(&transposed, &half);
    device->SetVertexShaderConstant(4, &transposed, 4);
    const float redThenGreen[8] = {1, 0, 0, 1, 0, 1, 0, 1};
    device->SetVertexShaderConstant(8, redThenGreen, 2);
    struct Point {
        float x, y, z;
    };
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    ASSERT_EQ(Draw(handle, D3DPT_TRIANGLESTRIP, 2,
                   std::vector<Point>{{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}}),
              D3D_OK);
    EXPECT_TRUE(ColourNear(Pixel(kSize / 2, kSize / 2), 0x00FF00, 1));
    EXPECT_EQ(Pixel(2, 2), 0u);
}

} // namespace
