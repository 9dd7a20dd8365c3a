// The terrain and its shadow overlay on the OpenGL device, headless, seen straight from
// above: blended texture borders add up to the plain texture, and the overlay darkens
// exactly the ground under the dark texels of the shadow texture.
#include <gtest/gtest.h>

#include "core/Geometry.h"
#include "core/GeometryBufferPool.h"
#include "core/TextureManager.h"
#include "landscape/ShadowLayer.h"
#include "tests/landscape/TerrainFixtures.h"
#include "tests/platform/d3d8/GlTestDevice.h"

namespace {

// 7 x 7 vertices over 600 x 600 units, exactly filling the 64 x 64 target.
constexpr int kColumns = 7;
constexpr float kExtent = 600;
constexpr float kHalf = kExtent / 2;

class TerrainRenderTest : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        ASSERT_NE(device, nullptr);
        Textures.AttachDevice(d3d, device, D3DFMT_X8R8G8B8, nullptr, 0);
        BufferPool.AttachDevice(device, nullptr);
        LookFromAbove();
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        for (D3DTEXTURESTAGESTATETYPE filter : {D3DTSS_MINFILTER, D3DTSS_MAGFILTER, D3DTSS_MIPFILTER})
            device->SetTextureStageState(0, filter, D3DTEXF_LINEAR);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        for (Plane& plane : ViewFrustum)
            plane = {};
    }

    void TearDown() override {
        terrain.InvalidateDeviceObjects();
        for (const ShadowTile& tile : layer.tiles)
            if (IDirect3DVertexBuffer8* buffer = BufferPool.VertexSlot(tile.buffer.value).buffer)
                buffer->Release();
        device->SetTexture(0, nullptr);
        device->SetStreamSource(0, nullptr, 0);
        Textures.ReleaseAll();
        GlDeviceTest::TearDown();
    }

    // World (x, y, z) to clip (x / 300, z / 300, (1000 - y) / 2000, 1): x to the right, z up.
    void LookFromAbove() {
        D3DMATRIX identity = {}, clip = {};
        identity._11 = identity._22 = identity._33 = identity._44 = 1;
        clip._11 = 1 / kHalf;
        clip._23 = -1.0f / 2000;
        clip._32 = 1 / kHalf;
        clip._43 = 0.5f;
        clip._44 = 1;
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &clip);
    }

    // The sun's light and the scene's material, as the device state sets them.
    void LightAsTheScene() {
        D3DMATERIAL8 material = {};
        material.Diffuse = {1, 1, 1, 1};
        material.Ambient = {0.85f, 0.85f, 0.85f, 1};
        material.Specular = {0.8f, 0.8f, 0.8f, 1};
        material.Power = 25;
        D3DLIGHT8 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {0.85f, 0.85f, 0.55f, 0};
        light.Specular = {0.9f, 0.9f, 0.9f, 0};
        light.Ambient = {0.65f, 0.65f, 0.55f, 0};
        light.Direction = {0.6645f, -0.3420f, 0.6645f};
        device->SetMaterial(&material);
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0xFF191919);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
    }

    TextureRecord Load(const std::vector<std::uint8_t>& image, const char* name) {
        return Textures.LoadFromMemory(image.data(), static_cast<std::uint32_t>(image.size()), name,
                                       Terrain::kTextureFolder, false);
    }

    // Loads the grid with black underlay and every ground texture of one colour.
    void LoadGround(const TextureFunction& texture, int names, std::uint32_t colour) {
        terrain.InvalidateDeviceObjects();
        ASSERT_EQ(LoadGrid(terrain, device,
                           MakeGrid(kColumns, kColumns, kExtent, kExtent, names, FlatGround, texture)),
                  S_OK);
        terrain.textures[0].texture = Load(FlatBmp(32, 32, 0x000000), "Black.bmp");
        for (int i = 1; i <= names; ++i)
            terrain.textures[i].texture = Load(FlatBmp(64, 64, colour), terrain.textures[i].name);
    }

    std::vector<D3DCOLOR> DrawGround(bool overlay = false) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        device->BeginScene();
        terrain.Render(device);
        if (overlay) layer.Render(device);
        device->EndScene();
        return Pixels();
    }

    Terrain terrain;
    ShadowLayer layer;
};

// Patches of three textures, with borders of every kind: straight, diagonal, three-way.
std::int32_t Patches(int c, int r) {
    return (c / 2 + r / 3 + (c * r) % 3) % 3 + 1;
}

TEST_F(TerrainRenderTest, BordersBetweenTexturesOfOneColourShowThatColourEverywhere) {
    const std::uint32_t colour = 0x8CA05A;
    for (bool lit : {false, true}) {
        if (lit) LightAsTheScene();
        LoadGround(FirstTexture, 1, colour);
        const std::vector<D3DCOLOR> plain = DrawGround();
        const D3DCOLOR reference = plain[32 * 64 + 32] & 0xFFFFFF;
        if (!lit) {
            EXPECT_TRUE(ColourNear(reference, colour, 8)) << Hex(reference);
        }
        for (std::size_t i = 0; i < plain.size(); ++i)
            ASSERT_TRUE(ColourNear(plain[i], reference, 2)) << "plain ground, pixel " << i << " lit " << lit;

        LoadGround(Patches, 3, colour);
        const std::vector<D3DCOLOR> patched = DrawGround();
        for (std::size_t i = 0; i < patched.size(); ++i)
            EXPECT_TRUE(ColourNear(patched[i], reference, 3))
                << "pixel (" << i % 64 << ", " << i / 64 << ") lit " << lit;
    }
}

TEST_F(TerrainRenderTest, TheOverlayDarkensExactlyTheGroundUnderItsDarkTexels) {
    LoadGround(FirstTexture, 1, 0xFFFFFF);
    // Dark texels s in 4..7 and t in 6..9 of 16: world x from -125 to 50 and z from 37.5
    // down to -137.5 (x = -300 + s / 16 x 700, z = 300 - t / 16 x 700), which is pixels
    // 18.7 to 37.3 across and 28 to 46.7 down. A texel spans 4.7 pixels, so the filtered
    // edge runs 2.3 pixels either side of each border.
    const std::vector<std::uint8_t> shadow = BmpFile(
        16, 16, [](int s, int t) { return s >= 4 && s < 8 && t >= 6 && t < 10 ? 0x404040u : 0xFFFFFFu; });
    layer.terrain = &terrain;
    layer.Build(device);
    layer.shadowTexture = Textures.LoadFromMemory(shadow.data(), static_cast<std::uint32_t>(shadow.size()),
                                                  "Shadow.jpg", "Texture\\", false);
    const std::vector<D3DCOLOR> pixels = DrawGround(true);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 21 && x <= 35 && y >= 31 && y <= 44;
            const bool outside = x <= 16 || x >= 40 || y <= 25 || y >= 49;
            const D3DCOLOR pixel = pixels[y * 64 + x];
            if (inside) {
                EXPECT_TRUE(ColourNear(pixel, 0x404040, 6)) << x << ", " << y;
            }
            if (outside) {
                EXPECT_TRUE(ColourNear(pixel, 0xFFFFFF, 3)) << x << ", " << y;
            }
        }
    // The pixels the four borders cross are half dark.
    for (const auto& [x, y] : {std::pair{18, 38}, {37, 38}, {28, 28}, {28, 46}}) {
        const int grey = pixels[y * 64 + x] & 0xFF;
        EXPECT_GT(grey, 0x60) << x << ", " << y;
        EXPECT_LT(grey, 0xE0) << x << ", " << y;
    }
}

} // namespace
