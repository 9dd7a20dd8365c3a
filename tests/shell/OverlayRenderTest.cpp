// The loading screen and the overlay drawn by the OpenGL device (headless), read back:
// the loading picture fills the screen, and the glyphs show the overlay colour over their
// darkened shadow in the cells the layout gives them and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/GeometryBufferPool.h"
#include "core/TextureManager.h"
#include "platform/d3d8/GlDevice.h"
#include "shell/LandscapeApp.h"
#include "tests/platform/d3d8/TestPresentParameters.h"

namespace {

constexpr UINT kWidth = 640;
constexpr UINT kHeight = 480;

class OverlayRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS parameters = TestPresentParameters(kWidth, kHeight);
        IDirect3DDevice8* created = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &parameters, &created),
                  D3D_OK);
        device = static_cast<GlDevice*>(created);
        BufferPool.AttachDevice(device, nullptr);
        Textures.AttachDevice(d3d, device, D3DFMT_X8R8G8B8, nullptr, 0);
        app.SetDefaults();
    }
    void TearDown() override {
        Textures.ReleaseAll();
        if (device) device->Release();
        if (d3d) d3d->Release();
    }

    std::vector<D3DCOLOR> Pixels() {
        IDirect3DSurface8* target = nullptr;
        device->GetRenderTarget(&target);
        std::vector<D3DCOLOR> pixels;
        EXPECT_EQ(device->ReadSurface(target, &pixels), D3D_OK);
        target->Release();
        return pixels;
    }
    // A rectangle given in fractions of the screen, in whole pixels within the screen.
    struct Box {
        UINT left, top, right, bottom;
        int Area() const { return static_cast<int>((right - left) * (bottom - top)); }
    };
    static Box BoxOf(float x, float y, float w, float h) {
        auto pixel = [](float f, UINT size) { return std::min(static_cast<UINT>(f * size), size); };
        return {pixel(x, kWidth), pixel(y, kHeight), pixel(x + w, kWidth), pixel(y + h, kHeight)};
    }
    // Pixels of the box within 40 of the colour in each channel.
    static int NearIn(const std::vector<D3DCOLOR>& pixels, D3DCOLOR colour, Box box) {
        int count = 0;
        for (UINT py = box.top; py < box.bottom; ++py)
            for (UINT px = box.left; px < box.right; ++px) {
                const D3DCOLOR c = pixels[py * kWidth + px];
                bool near = true;
                for (int shift = 0; shift <= 16; shift += 8)
                    near &= std::abs(static_cast<int>((c >> shift) & 0xFF) -
                                     static_cast<int>((colour >> shift) & 0xFF)) <= 40;
                count += near;
            }
        return count;
    }

    IDirect3D8* d3d = nullptr;
    GlDevice* device = nullptr;
    LandscapeApp app;
};

} // namespace

TEST_F(OverlayRenderTest, LoadingPictureFillsTheScreen) {
    app.ShowLoadingScreen(device);
    const std::vector<D3DCOLOR> pixels = Pixels();
    ASSERT_EQ(pixels.size(), kWidth * kHeight);
    // The picture's sky is blue-violet at the top and its forest dark at the bottom.
    const D3DCOLOR top = pixels[10 * kWidth + kWidth / 2],
                   bottom = pixels[(kHeight - 10) * kWidth + kWidth / 2];
    EXPECT_GT(top & 0xFF, (top >> 16) & 0xFF) << std::hex << top;
    EXPECT_LT((bottom >> 8) & 0xFF, 80u) << std::hex << bottom;
    EXPECT_NE(top & 0xFFFFFF, 0xFFFFFFu);
}

// On a grey screen the shadow pass blackens each glyph's strokes and the colour pass then
// adds the overlay colour, so the strokes take that colour: without the shadow they would
// be the grey brightened, with the passes swapped black.
TEST_F(OverlayRenderTest, GlyphsShowTheOverlayColourWhereTheLayoutPutsThem) {
    constexpr D3DCOLOR kGrey = 0xFF808080u, kColour = 0xFF2080C0u;
    app.ShowLoadingScreen(device);
    app.LoadDigitTextures(device);
    app.settings.ShowTime = 1;
    app.settings.DigClock_24H = 1;
    app.settings.ShowFPS = 1;
    app.fpsValue = 8;
    app.overlayColour[0] = 0x20;
    app.overlayColour[1] = 0x80;
    app.overlayColour[2] = 0xC0;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 1.0f, 0);
    device->BeginScene();
    app.RenderOverlay(device);
    device->EndScene();
    const std::vector<D3DCOLOR> pixels = Pixels();

    const float* layout = app.overlayLayout;
    const float height = layout[0], width = layout[1], cell = layout[1] * layout[2];
    for (int n = 0; n < 8; ++n)
        EXPECT_GT(NearIn(pixels, kColour, BoxOf(layout[3] + n * cell, layout[4], width, height)), 4)
            << "clock cell " << n;
    EXPECT_GT(NearIn(pixels, kColour, BoxOf(layout[5], layout[6], width, height)), 4); // the "8"
    EXPECT_EQ(NearIn(pixels, kColour, BoxOf(layout[5] + cell * 1.1f, layout[6], width, height)),
              0); // one digit only
    const Box rest = BoxOf(0.1f, 0.2f, 0.5f, 0.6f);
    EXPECT_EQ(NearIn(pixels, kGrey, rest), rest.Area()); // the rest stays as it was cleared
}
