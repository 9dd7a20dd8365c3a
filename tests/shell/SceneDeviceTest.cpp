// The show's cross-fade on the recording device: its target and depth surface are made in
// the formats the device was made with, go before a Reset, come back after it in those
// formats, and the next cut fades as before.
#include "tests/shell/SceneFixture.h"

namespace {

class SceneDeviceTest : public SceneTest {
protected:
    // Two straight shots of 3 seconds, so that the show cuts after the first.
    static std::vector<std::uint8_t> TwoShots() {
        const auto shot = [](float x) {
            return StraightTrack({{{x, 20, 0}, 1.0f, 0}, {{x + 30, 20, 0}, 1.0f}});
        };
        return TrackFile({shot(0), shot(100)});
    }

    // The calls of method that made the fade's square target or its depth surface (the sun
    // rays' are 256 wide).
    std::vector<RecordedCall> FadeCalls(const char* method) const {
        std::vector<RecordedCall> fade;
        for (const RecordedCall& call : d3d->CallsOf(method))
            if (call.args[0] == static_cast<double>(CrossFade::kMaxSide)) fade.push_back(call);
        return fade;
    }
    std::vector<RecordedCall> FadeDepthSurfaces() const { return FadeCalls("CreateDepthStencilSurface"); }

    // The fade's target and depth surface were each made once, in the present parameters'
    // back-buffer and depth formats.
    void ExpectFadeInDeviceFormats() const {
        const std::vector<RecordedCall> targets = FadeCalls("CreateTexture");
        const std::vector<RecordedCall> depths = FadeDepthSurfaces();
        ASSERT_EQ(targets.size(), 1u);
        ASSERT_EQ(depths.size(), 1u);
        EXPECT_EQ(targets[0].args[4], static_cast<double>(app->presentParameters.BackBufferFormat));
        EXPECT_EQ(depths[0].args[2], static_cast<double>(app->presentParameters.AutoDepthStencilFormat));
    }

    void LoadShow() {
        UseArchive({{"Data\\Cam_Tracks.evd", TwoShots()}});
        ASSERT_EQ(app->LoadScene(device), 0);
        ASSERT_TRUE(app->fade.active);
    }
};

TEST_F(SceneDeviceTest, AResetMakesTheFadesTargetAgainAndTheNextCutFades) {
    LoadShow();
    auto* oldTarget = static_cast<RecordingTexture*>(app->fade.target);
    auto* oldDepth = static_cast<RecordingSurface*>(app->fade.depth);
    app->fade.alpha = 120.0f; // a fade in progress: its snapshot does not survive
    d3d->ClearCalls();
    ASSERT_EQ(app->ResetDevice(), D3D_OK);
    EXPECT_TRUE(oldTarget->Released());
    EXPECT_TRUE(oldDepth->Released());
    ASSERT_TRUE(app->fade.active);
    EXPECT_NE(app->fade.target, nullptr);
    EXPECT_EQ(app->fade.alpha, 0.0f) << "no fade of a lost snapshot";
    EXPECT_EQ(app->fade.direction, 0);
    EXPECT_EQ(app->fade.speed, 30.0f);
    std::vector<std::string> order;
    for (const RecordedCall& call : d3d->Calls())
        if (call.method == "Reset" || call.method == "CreateTexture" ||
            call.method == "CreateDepthStencilSurface")
            order.push_back(call.method);
    EXPECT_EQ(order.front(), "Reset");
    ExpectFadeInDeviceFormats();

    for (int frame = 0; frame < 28; ++frame)
        Step(100);
    ASSERT_EQ(app->UpdateFrame(device, 300), 0);
    EXPECT_EQ(app->fade.alpha, 255.0f) << "the cut after the reset fades";
}

// The device list's selection may differ from what the device was made with (desktop
// settings, a depth or multisample fallback, safe mode): the fade follows the device, at
// load and after a reset.
TEST_F(SceneDeviceTest, TheFadeTakesTheDevicesFormatsNotTheSelectedOnes) {
    ASSERT_EQ(app->presentParameters.BackBufferFormat, D3DFMT_X8R8G8B8);
    ASSERT_EQ(app->presentParameters.AutoDepthStencilFormat, D3DFMT_D16);
    app->deviceList.backBufferFormat = D3DFMT_R5G6B5;
    app->deviceList.depthFormat = D3DFMT_D24S8;
    d3d->ClearCalls();
    LoadShow();
    ExpectFadeInDeviceFormats();
    d3d->ClearCalls();
    ASSERT_EQ(app->ResetDevice(), D3D_OK);
    ASSERT_TRUE(app->fade.active);
    ExpectFadeInDeviceFormats();
}

TEST_F(SceneDeviceTest, ARefusedResetIsTriedAgainAndTheFadeComesBackOnce) {
    LoadShow();
    d3d->FailCall("Reset", D3DERR_DEVICELOST, 0, 2);
    EXPECT_EQ(app->ResetDevice(), D3DERR_DEVICELOST);
    EXPECT_EQ(app->ResetDevice(), D3DERR_DEVICELOST);
    EXPECT_FALSE(app->fade.active);
    d3d->ClearCalls();
    EXPECT_EQ(app->ResetDevice(), D3D_OK);
    EXPECT_TRUE(app->fade.active);
    EXPECT_EQ(FadeDepthSurfaces().size(), 1u);
}

TEST_F(SceneDeviceTest, AFadeThatWasNeverMadeIsNotMadeByAReset) {
    // The sun rays' depth surface comes first; the fade's is the second.
    d3d->FailCall("CreateDepthStencilSurface", D3DERR_OUTOFVIDEOMEMORY, 1);
    UseArchive({{"Data\\Cam_Tracks.evd", TwoShots()}});
    ASSERT_EQ(app->LoadScene(device), 0);
    ASSERT_FALSE(app->fade.active);
    d3d->ClearCalls();
    ASSERT_EQ(app->ResetDevice(), D3D_OK);
    EXPECT_FALSE(app->fade.active);
    EXPECT_TRUE(FadeDepthSurfaces().empty());
}

} // namespace
