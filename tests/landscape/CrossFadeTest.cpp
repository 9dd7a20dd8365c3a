// The cross-fade on the recording device: its square target, what a failed creation
// leaves, the fade's weight over time, the two-pass blend, and its release.
#include "landscape/CrossFade.h"
#include "tests/landscape/RecordingFixture.h"

using ::testing::ElementsAre;

// Each test starts with a fade that has never been created. Tests that need a live one call Create
// first; the others make local fades, which they must release themselves because TearDown knows
// only this one.
class CrossFadeTest : public RecordingFixture {
protected:
    void TearDown() override {
        // The fade lets go of its device objects before the base teardown runs. Tests that never
        // created it, or have already released it, pass through here too, so Release has to be
        // harmless on an inactive fade.
        fade.Release();
        RecordingFixture::TearDown();
    }

    void Create() { fade.Create(device, D3DFMT_X8R8G8B8, D3DFMT_D16); }

    CrossFade fade;
};

TEST_F(CrossFadeTest, StartsInactiveWithItsDefaults) {
    EXPECT_FALSE(fade.active);
    EXPECT_EQ(fade.alpha, 0.0f);
    EXPECT_EQ(fade.speed, 20.0f);
    EXPECT_EQ(fade.direction, 1);
    EXPECT_FALSE(fade.quad.IsValid());
    EXPECT_EQ(fade.target, nullptr);
    EXPECT_EQ(fade.depth, nullptr);
    EXPECT_EQ(fade.r, 255);
    EXPECT_EQ(fade.g, 255);
    EXPECT_EQ(fade.b, 255);
}

// The side is the smaller of 1024 and the device's limit: 4096 gives 1024, 512 gives 512. The caps
// have to be read before the texture is made, and the ordered call list pins that.
TEST_F(CrossFadeTest, CreateMakesASquareTargetNoWiderThanTheDevicesTextures) {
    struct Case {
        UINT maxTextureWidth;
        UINT side;
    };
    for (const Case& c : {Case{4096, 1024}, Case{1024, 1024}, Case{512, 512}}) {
        d3d.adapters[0].caps.MaxTextureWidth = c.maxTextureWidth;
        d3d.ClearCalls();
        CrossFade made;
        made.Create(device, D3DFMT_R5G6B5, D3DFMT_D24S8);
        ASSERT_TRUE(made.active);
        const std::string side = std::to_string(c.side) + ", " + std::to_string(c.side);
        // The 112 bytes are four vertices of 28. Format 324 is a transformed position, a diffuse
        // colour and one pair of texture coordinates.
        EXPECT_THAT(d3d.CallTextsOn(device), ElementsAre("GetDeviceCaps(ptr)",
                                                         "CreateTexture(" + side + ", 1, 1, " +
                                                             std::to_string(D3DFMT_R5G6B5) + ", 0, ptr)",
                                                         "CreateDepthStencilSurface(" + side + ", " +
                                                             std::to_string(D3DFMT_D24S8) + ", 0, ptr)",
                                                         "CreateVertexBuffer(112, 0, 324, 1, ptr)"));
        EXPECT_TRUE(HoldsNewScreenQuad(BufferPool.VertexSlot(made.quad.value).buffer));
        made.Release();
    }
}

// The methods are listed in the order Create reaches them, so each later failure leaves more to
// undo: when Lock fails, the texture, the depth surface and the buffer already exist.
TEST_F(CrossFadeTest, AnyFailedStepLeavesTheFadeInactiveHoldingNothing) {
    for (const char* method : {"CreateTexture", "CreateDepthStencilSurface", "CreateVertexBuffer", "Lock"}) {
        SCOPED_TRACE(method);
        const size_t live = d3d.LiveObjects();
        d3d.FailCall(method, D3DERR_OUTOFVIDEOMEMORY);
        CrossFade failed;
        failed.Create(device, D3DFMT_X8R8G8B8, D3DFMT_D16);
        EXPECT_FALSE(failed.active);
        EXPECT_EQ(failed.target, nullptr);
        EXPECT_EQ(failed.depth, nullptr);
        // A pool slot made before the failure keeps its buffer, as pool slots do.
        const size_t kept = BufferPool.HasVertexBuffer(failed.quad.value) ? 1 : 0;
        EXPECT_EQ(d3d.LiveObjects(), live + kept);
        d3d.ClearCalls();
        // A weight strictly between 0 and 255 would show a step in either direction.
        failed.alpha = 200;
        failed.Update(1.0f);
        failed.Render(device);
        failed.Release();
        EXPECT_TRUE(d3d.Calls().empty());
        EXPECT_EQ(failed.alpha, 200.0f) << "an inactive fade does not move";
    }
}

TEST_F(CrossFadeTest, ResetAndUpdateMoveAlphaWithinItsRange) {
    Create();
    struct Case {
        std::int32_t direction;
        float alpha, speed, elapsed, after;
    };
    // Direction 0 lowers alpha by speed times elapsed and 1 raises it, clamped to 0 and 255: 255 -
    // 30 * 0.16 gives 250.2, 10 - 15 stops at 0 and 250 + 15 stops at 255.
    const Case cases[] = {
        {0, 10, 30, 0.5f, 0},    {0, 255, 30, 0.16f, 250.2f}, {0, 255, 30, 8.5f, 0},
        {1, 250, 30, 0.5f, 255}, {1, 0, 20, 1.0f, 20},        {0, 100, 30, 0, 100},
    };
    for (const Case& c : cases) {
        fade.direction = c.direction;
        fade.alpha = c.alpha;
        fade.speed = c.speed;
        fade.Update(c.elapsed);
        EXPECT_FLOAT_EQ(fade.alpha, c.after) << c.direction << " " << c.alpha << " " << c.elapsed;
    }
    // Reset puts alpha at the end the fade starts from: 255 when it falls, 0 when it rises.
    fade.direction = 0;
    fade.Reset();
    EXPECT_EQ(fade.alpha, 255.0f);
    fade.direction = 1;
    fade.Reset();
    EXPECT_EQ(fade.alpha, 0.0f);
    CrossFade inactive;
    inactive.direction = 0;
    inactive.Reset();
    EXPECT_EQ(inactive.alpha, 255.0f) << "Reset works without a target";
}

TEST_F(CrossFadeTest, RenderDarkensTheFrameThenAddsTheSnapshotWithTheSameWeight) {
    Create();
    // Alpha is truncated to a byte: 127.9 gives 127, or 0x7F, where rounding would give 0x80.
    fade.alpha = 127.9f;
    fade.r = 200;
    d3d.ClearCalls();
    fade.Render(device);
    const std::string target = d3d.NameOf(static_cast<IDirect3DTexture8*>(fade.target));
    const std::string buffer = d3d.NameOf(BufferPool.VertexSlot(fade.quad.value).buffer);
    // The first pass blends with ZERO and INVSRCALPHA and keeps 1 - 127/255, about 0.502, of the
    // frame. The second uses SRCALPHA and ONE and adds about 0.498 of the snapshot. The depth
    // test, state 7, is off for both and back on at the end.
    EXPECT_THAT(
        d3d.CallTexts(),
        ElementsAre("SetRenderState(7, 0)", "SetRenderState(15, 0)", "Lock(0, 112, ptr, 0)", "Unlock()", "SetVertexShader(324)",
                    "SetVertexShader(324)", "SetStreamSource(0, " + buffer + ", 28)", "SetTexture(0, NULL)",
                    "SetRenderState(19, 1)", "SetRenderState(20, 6)", "DrawPrimitive(5, 0, 2)",
                    "SetRenderState(19, 5)", "SetRenderState(20, 2)", "Lock(0, 112, ptr, 0)", "Unlock()",
                    "SetTexture(0, " + target + ")", "DrawPrimitive(5, 0, 2)", "SetRenderState(7, 1)"));
    const std::vector<RecordedCall> draws = d3d.CallsOf("DrawPrimitive");
    // The first pass multiplies its colour by zero, so it stays white; only the second carries the
    // tint, r = 200 being 0xC8.
    const DWORD colours[2] = {0x7FFFFFFF, 0x7FC8FFFF};
    for (int d = 0; d < 2; ++d) {
        const std::vector<ScreenVertex> quad = DrawnVertices<ScreenVertex>(draws[d]);
        ASSERT_EQ(quad.size(), 4u);
        const float corners[4][2] = {{0, kHeight}, {0, 0}, {kWidth, kHeight}, {kWidth, 0}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(quad[i].x, corners[i][0]);
            EXPECT_EQ(quad[i].y, corners[i][1]);
            EXPECT_EQ(quad[i].diffuse, colours[d]) << "draw " << d;
        }
    }
}

TEST_F(CrossFadeTest, ReleaseLetsGoOfTheTargetsAndCreateMakesThemAgainInTheSameSlot) {
    Create();
    ASSERT_TRUE(fade.active);
    auto* target = static_cast<RecordingTexture*>(fade.target);
    auto* depth = static_cast<RecordingSurface*>(fade.depth);
    // Release keeps the pool slot. A second Create that took a new one would use up another slot
    // on every round.
    const SlotHandle quad = fade.quad;
    fade.alpha = 180;
    fade.Release();
    EXPECT_TRUE(target->Released());
    EXPECT_TRUE(depth->Released());
    EXPECT_FALSE(fade.active);
    EXPECT_EQ(fade.target, nullptr);
    EXPECT_EQ(fade.depth, nullptr);
    EXPECT_EQ(fade.alpha, 0.0f) << "the snapshot is gone: nothing is left to fade";
    d3d.ClearCalls();
    fade.Release();
    fade.Render(device);
    EXPECT_TRUE(d3d.Calls().empty());

    Create();
    EXPECT_TRUE(fade.active);
    EXPECT_EQ(fade.quad, quad);
    EXPECT_NE(fade.target, nullptr);
}

// Create on an active fade has to release what it holds first, or overwriting the pointers would
// leak the first texture.
TEST_F(CrossFadeTest, CreatingTwiceReleasesTheFirstTargets) {
    Create();
    auto* first = static_cast<RecordingTexture*>(fade.target);
    Create();
    EXPECT_TRUE(first->Released());
    EXPECT_TRUE(fade.active);
}
