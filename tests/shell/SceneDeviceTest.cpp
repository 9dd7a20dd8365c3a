// The show across a device reset on the recording device: the cross-fade's target and
// depth surface go before the Reset, come back after it in the device's formats, and the
// next cut fades as before.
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

    // The depth surfaces made for the fade's square target (the sun rays' are 256 wide).
    std::vector<RecordedCall> FadeDepthSurfaces() const {
        std::vector<RecordedCall> fade;
        for (const RecordedCall& call : d3d->CallsOf("CreateDepthStencilSurface"))
            if (call.args[0] == static_cast<double>(CrossFade::kMaxSide)) fade.push_back(call);
        return fade;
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
    const std::vector<RecordedCall> depths = FadeDepthSurfaces();
    ASSERT_EQ(depths.size(), 1u);
    EXPECT_EQ(depths[0].args[2], static_cast<double>(app->presentParameters.AutoDepthStencilFormat));

    for (int frame = 0; frame < 28; ++frame)
        Step(100);
    ASSERT_EQ(app->UpdateFrame(device, 300), 0);
    EXPECT_EQ(app->fade.alpha, 255.0f) << "the cut after the reset fades";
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
