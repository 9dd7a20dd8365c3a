// The gamma ramp of each "GmCntrl" setting applied by the OpenGL device's Present
// (headless), read back: every 16-bit entry reaches the picture as its high byte, as a
// display takes it, so the default setting shows every level as drawn.
#include <gtest/gtest.h>

#include <vector>

#include "platform/d3d8/GlDevice.h"
#include "shell/DeviceSetup.h"
#include "tests/platform/d3d8/TestPresentParameters.h"

namespace {

constexpr UINT kLevels = 256;
constexpr UINT kChannels = 3;

// One row per channel (red, green, blue), column i holding level i of that channel alone.
D3DCOLOR Level(UINT channel, UINT level) {
    return 0xFF000000u | level << (16 - 8 * channel);
}

class GammaPresentTest : public ::testing::Test {
protected:
    void SetUp() override {
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS parameters = TestPresentParameters(kLevels, kChannels);
        IDirect3DDevice8* created = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &parameters, &created),
                  D3D_OK);
        device = static_cast<GlDevice*>(created);
    }
    void TearDown() override {
        if (device) device->Release();
        if (d3d) d3d->Release();
    }

    // Every level of every channel through Present with the ramp of the setting.
    std::vector<D3DCOLOR> Presented(int gamma) {
        const D3DGAMMARAMP ramp = GammaRamp(gamma);
        device->SetGammaRamp(D3DSGR_CALIBRATE, &ramp);
        for (UINT channel = 0; channel < kChannels; ++channel)
            for (UINT level = 0; level < kLevels; ++level) {
                const D3DRECT cell = {static_cast<LONG>(level), static_cast<LONG>(channel),
                                      static_cast<LONG>(level + 1), static_cast<LONG>(channel + 1)};
                EXPECT_EQ(device->Clear(1, &cell, D3DCLEAR_TARGET, Level(channel, level), 1.0f, 0), D3D_OK);
            }
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        std::vector<D3DCOLOR> shown;
        UINT width = 0, height = 0;
        EXPECT_TRUE(device->ReadPresented(&shown, &width, &height));
        EXPECT_EQ(width, kLevels);
        EXPECT_EQ(height, kChannels);
        for (D3DCOLOR& pixel : shown)
            pixel &= 0x00FFFFFF;
        return shown;
    }

    IDirect3D8* d3d = nullptr;
    GlDevice* device = nullptr;
};

TEST_F(GammaPresentTest, TheDefaultSettingShowsEveryLevelAsDrawn) {
    const std::vector<D3DCOLOR> shown = Presented(100);
    ASSERT_EQ(shown.size(), kLevels * kChannels);
    for (UINT channel = 0; channel < kChannels; ++channel)
        for (UINT level = 0; level < kLevels; ++level)
            EXPECT_EQ(shown[channel * kLevels + level], Level(channel, level) & 0x00FFFFFF)
                << "channel " << channel << " level " << level;
}

TEST_F(GammaPresentTest, OtherSettingsShowTheHighByteOfTheirRamp) {
    // Darker at 50, the dark end lifted at 150: levels and the ramp's entries >> 8 for them.
    // The other two channels of each row are at level 0 and show as `black`.
    struct Landing {
        UINT level, shown;
    };
    const struct {
        int gamma;
        UINT black;
        std::vector<Landing> landings;
    } cases[] = {{50, 0, {{0, 0}, {1, 0}, {128, 78}, {255, 155}}},
                 {150, 75, {{0, 75}, {1, 75}, {128, 165}, {255, 255}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gamma);
        const D3DGAMMARAMP ramp = GammaRamp(c.gamma);
        EXPECT_EQ(ramp.red[0] >> 8, c.black);
        const std::vector<D3DCOLOR> shown = Presented(c.gamma);
        ASSERT_EQ(shown.size(), kLevels * kChannels);
        for (const Landing& l : c.landings) {
            EXPECT_EQ(ramp.red[l.level] >> 8, l.shown) << "level " << l.level;
            for (UINT channel = 0; channel < kChannels; ++channel) {
                const D3DCOLOR others = c.black * 0x010101u & ~Level(channel, 0xFF);
                EXPECT_EQ(shown[channel * kLevels + l.level], (Level(channel, l.shown) | others) & 0x00FFFFFF)
                    << "channel " << channel << " level " << l.level;
            }
        }
    }
}

} // namespace
