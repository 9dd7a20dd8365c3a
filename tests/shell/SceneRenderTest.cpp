// The frame's passes on the recording device: the calls of a frame in order, the states
// the scene pass leaves, the sun-ray pass with its surfaces given back, and the seven
// shaft copies.
#include <algorithm>
#include <cstring>

#include "core/SceneFrame.h"
#include "tests/shell/SceneFixture.h"

namespace {

// Keeps one name for each call in the same order, so a position found in the names is also the
// position in the calls.
std::vector<std::string> Methods(const std::vector<RecordedCall>& calls) {
    std::vector<std::string> methods;
    for (const RecordedCall& call : calls) methods.push_back(call.method);
    return methods;
}

// The position of the first call of method at or after from, or the end.
size_t Find(const std::vector<std::string>& methods, const std::string& method, size_t from = 0) {
    return static_cast<size_t>(std::find(methods.begin() + static_cast<long>(from), methods.end(), method) -
                               methods.begin());
}

// Each search starts where the last one ended. A missing call gives the list's size, which then
// fails one of the comparisons below, so no separate check for absence is needed.
TEST_F(SceneTest, AFrameClearsDrawsTheSceneAndTheOverlayAndPresents) {
    UseArchive({});
    ASSERT_EQ(app->LoadScene(device), 0);
    d3d->ClearCalls();
    ASSERT_EQ(app->RenderFrame(device), 0);
    const std::vector<RecordedCall> calls = d3d->Calls();
    const std::vector<std::string> methods = Methods(calls);
    ASSERT_GE(methods.size(), 4u);
    EXPECT_EQ(methods[0], "BeginScene");
    // Flags 3 clear the colour target and the depth buffer together, to opaque blue and the far
    // depth 1.
    EXPECT_EQ(calls[1].text, "Clear(0, NULL, 3, 0xFF0000FF, 1, 0)");
    const size_t scene = Find(methods, "SetVertexShaderConstant");
    const size_t viewport = Find(methods, "GetViewport", scene);
    const size_t end = Find(methods, "EndScene", viewport);
    EXPECT_LT(scene, viewport);
    EXPECT_LT(viewport, end);
    // EndScene is the last call but one, so nothing may come between it and Present.
    ASSERT_EQ(end + 2, methods.size());
    EXPECT_EQ(methods.back(), "Present");
    EXPECT_EQ(calls.back().text, "Present(NULL, NULL, NULL, NULL)");
}

TEST_F(SceneTest, TheScenePassSetsTheWaterConstantsAndLeavesItsStates) {
    UseArchive({});
    ASSERT_EQ(app->LoadScene(device), 0);
    // A value easy to recognise when it turns up in constant register 1.
    ShaderClock = 12.5f;
    d3d->ClearCalls();
    app->RenderScene(device);
    const DeviceState& state = device->State();
    EXPECT_EQ(state.constants[0][1], 0.5f);
    EXPECT_EQ(state.constants[0][3], 2.0f);
    EXPECT_EQ(state.constants[1][0], 12.5f);
    // The water's matrix is the scene pass's first upload to c4; the grass sets its own later.
    const std::vector<RecordedCall> uploads = d3d->CallsOf("SetVertexShaderConstant");
    // Argument 0 is the first register and argument 2 the number of registers, so this finds a
    // whole matrix written to c4 to c7.
    const auto water = std::find_if(uploads.begin(), uploads.end(), [](const RecordedCall& c) {
        return c.args[0] == 4 && c.args[2] == 4;
    });
    ASSERT_NE(water, uploads.end());
    float constants[4][4];
    std::memcpy(constants, water->data.data(), sizeof constants);
    D3DXMATRIX product, transposed;
    // The matrices are made for row vectors, while a vertex shader takes the dot product of each
    // register with the vertex, so the product is uploaded transposed. View and projection are
    // read after the pass, so the test also relies on the pass leaving them as the water saw them.
    D3DXMatrixMultiply(&product, static_cast<const D3DXMATRIX*>(&state.view),
                       static_cast<const D3DXMATRIX*>(&state.projection));
    D3DXMatrixTranspose(&transposed, &product);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_FLOAT_EQ(constants[row][column], transposed.m[row][column]);

    // Later passes start from these states, so a pass that changes one has to put it back.
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } left[] = {{D3DRS_AMBIENT, 0xFFFFFFFF},          {D3DRS_ZENABLE, TRUE},           {D3DRS_ZWRITEENABLE, TRUE},
                {D3DRS_ALPHABLENDENABLE, FALSE},      {D3DRS_LIGHTING, FALSE},         {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                {D3DRS_DESTBLEND, D3DBLEND_ONE},      {D3DRS_FOGENABLE, FALSE},        {D3DRS_ALPHATESTENABLE, FALSE},
                {D3DRS_ALPHAREF, 100},                {D3DRS_CULLMODE, D3DCULL_CCW}};
    for (const auto& l : left) EXPECT_EQ(state.RenderState(l.state), l.value) << l.state;
    EXPECT_EQ(state.StageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(state.StageState(0, D3DTSS_ALPHAARG1), D3DTA_TEXTURE);
    EXPECT_EQ(state.StageState(0, D3DTSS_ALPHAARG2), D3DTA_DIFFUSE);
    EXPECT_EQ(state.StageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(state.StageState(1, D3DTSS_TEXCOORDINDEX), 1u);
    EXPECT_EQ(state.StageState(1, D3DTSS_COLORARG2), D3DTA_CURRENT);
    // In Direct3D 8 a vertex format code in place of a shader handle selects the fixed pipeline,
    // so this shows that no vertex shader is left bound.
    EXPECT_EQ(state.vertexShader, static_cast<DWORD>(LitVertex::kFvf));
}

// The shaft image is drawn into the 256 x 256 target and the frame's own target and
// depth surface come back, with every reference taken given back.
TEST_F(SceneTest, TheSunRayPassDrawsIntoItsTargetAndGivesItBack) {
    UseArchive({});
    ASSERT_EQ(app->LoadScene(device), 0);
    RecordingSurface* frameTarget = device->CurrentRenderTarget();
    RecordingSurface* frameDepth = device->CurrentDepthStencil();
    // Asking the device for its current surfaces adds a reference to each, so equal counts before
    // and after show that the pass released what it took.
    const ULONG targetRefs = frameTarget->RefCount(), depthRefs = frameDepth->RefCount();
    // This takes a reference of the test's own, already included in the count below and released
    // once the counts have been compared.
    IDirect3DSurface8* rays = Textures.GetSurface(SunRayTarget, 0);
    const ULONG raysRefs = static_cast<RecordingSurface*>(rays)->RefCount();
    d3d->ClearCalls();

    ASSERT_TRUE(app->RenderSunRays(device));
    const std::vector<RecordedCall> targets = d3d->CallsOf("SetRenderTarget");
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].args[0], static_cast<double>(reinterpret_cast<std::uintptr_t>(rays)));
    // The cast to the interface comes first because the recorded address is the interface
    // pointer's, which need not equal the address of the whole object.
    EXPECT_EQ(targets[1].args[0], static_cast<double>(reinterpret_cast<std::uintptr_t>(
                                      static_cast<IDirect3DSurface8*>(frameTarget))));
    const std::vector<RecordedCall> clears = d3d->CallsOf("Clear");
    ASSERT_EQ(clears.size(), 1u);
    // Flag 1 clears only the colour, to opaque black; the depth surface is not cleared in this
    // pass.
    EXPECT_EQ(clears[0].text, "Clear(0, NULL, 1, 0xFF000000, 1, 0)");
    EXPECT_EQ(device->CurrentRenderTarget(), frameTarget);
    EXPECT_EQ(device->CurrentDepthStencil(), frameDepth);
    EXPECT_EQ(frameTarget->RefCount(), targetRefs);
    EXPECT_EQ(frameDepth->RefCount(), depthRefs);
    EXPECT_EQ(static_cast<RecordingSurface*>(rays)->RefCount(), raysRefs);
    rays->Release();
    // Setting a render target resets the viewport to that target's size, so 640 here shows that
    // the frame does not go on with the rays' 256.
    EXPECT_EQ(device->State().viewport.Width, 640u);
    // The silhouettes are black: the texture factor through stage 0, then modulate again.
    EXPECT_EQ(device->State().StageState(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
    EXPECT_EQ(device->State().RenderState(D3DRS_ZENABLE), static_cast<DWORD>(TRUE));
    const std::vector<std::string> texts = d3d->CallTexts();
    // Stage 0's second colour argument (3) becomes the texture factor (3), and render state 60,
    // the factor itself, is set to 0, which is black.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "SetTextureStageState(0, 3, 3)"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "SetRenderState(60, 0)"), texts.end());
}

TEST_F(SceneTest, TheSunRayPassNeedsItsTargetAndTheDevicesConsent) {
    UseArchive({});
    ASSERT_EQ(app->LoadScene(device), 0);
    d3d->FailCall("SetRenderTarget", D3DERR_INVALIDCALL);
    RecordingSurface* frameTarget = device->CurrentRenderTarget();
    const ULONG refs = frameTarget->RefCount();
    EXPECT_FALSE(app->RenderSunRays(device));
    EXPECT_EQ(frameTarget->RefCount(), refs);
    // After a refused switch the frame's own target is still bound, and a clear would wipe the
    // picture already drawn there.
    EXPECT_TRUE(d3d->CallsOf("Clear").empty());

    // With an empty depth record the pass gives up before it asks the device for anything.
    SunRayDepth = TextureRecord();
    d3d->ClearCalls();
    EXPECT_FALSE(app->RenderSunRays(device));
    EXPECT_TRUE(d3d->CallsOf("SetRenderTarget").empty());
}

TEST_F(SceneTest, TheShaftsAreSevenCopiesLargerAndFainter) {
    UseArchive({});
    ASSERT_EQ(app->LoadScene(device), 0);
    d3d->ClearCalls();
    const D3DVIEWPORT8 viewport = {0, 0, 640, 480, 0.0f, 1.0f};
    app->BlendSunShafts(device, viewport);
    const std::vector<RecordedCall> draws = d3d->CallsOf("DrawPrimitive");
    ASSERT_EQ(draws.size(), 7u);
    // Copy i has 255 * (9 - i) / 9, rounded down: copy 1 gives 226.67, so 226, and copy 6 gives
    // 85.
    const DWORD levels[7] = {255, 226, 198, 170, 141, 113, 85};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(draws[i].args, (std::vector<double>{D3DPT_TRIANGLESTRIP, 0, 2})) << i;
        ASSERT_GE(draws[i].data.size(), 4 * sizeof(ScreenVertex));
        const auto* quad = reinterpret_cast<const ScreenVertex*>(draws[i].data.data());
        // Each copy reaches 5 percent of the screen further out on every side than the one before.
        // Copy 6 grows by 0.3, so it spans x from -192 to 832 and y from -144 to 624.
        const float grow = 0.05f * i;
        float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
        for (int v = 0; v < 4; ++v) {
            // The multiplication puts the level into all four channels: 226 is 0xE2 and becomes
            // 0xE2E2E2E2.
            EXPECT_EQ(quad[v].diffuse, levels[i] * 0x01010101u) << i;
            left = std::min(left, quad[v].x);
            right = std::max(right, quad[v].x);
            top = std::min(top, quad[v].y);
            bottom = std::max(bottom, quad[v].y);
        }
        EXPECT_NEAR(left, -grow * 640, 1e-2f) << i;
        EXPECT_NEAR(right, (1 + grow) * 640, 1e-2f) << i;
        EXPECT_NEAR(top, -grow * 480, 1e-2f) << i;
        EXPECT_NEAR(bottom, (1 + grow) * 480, 1e-2f) << i;
    }
    // Added weighted by their own colour, and back to the resting blend after.
    const std::vector<std::string> texts = d3d->CallTexts();
    // State 19 is the source blend and 3 is the source colour. If the call is missing, the
    // position is the list's size and the comparison below fails.
    const size_t srcColour = static_cast<size_t>(std::find(texts.begin(), texts.end(), "SetRenderState(19, 3)") - texts.begin());
    const size_t firstDraw = static_cast<size_t>(std::find(texts.begin(), texts.end(), draws[0].text) - texts.begin());
    EXPECT_LT(srcColour, firstDraw);
    EXPECT_EQ(device->State().RenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(device->State().RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(device->State().stream, ScreenQuadBuffer);
}

// A shot that looks into the sun (azimuth 225, elevation 20): the frame adds the shafts.
TEST_F(SceneTest, AFrameFacingTheSunAddsTheShaftsAndAFadeDrawsOverIt) {
    // The sine of 20 degrees is 0.342, and its cosine times that of 45 degrees is 0.6645. Both
    // horizontal parts are negative at azimuth 225. The factor 300 only sets the length of the
    // shot.
    const D3DXVECTOR3 towardsSun(-0.6645f * 300, 0.342f * 300, -0.6645f * 300);
    UseArchive({{"Data\\Cam_Tracks.evd", TrackFile({StraightTrack({{{0, 0, 0}}, {towardsSun}})})}});
    ASSERT_EQ(app->LoadScene(device), 0);
    Step(16);
    d3d->ClearCalls();
    ASSERT_EQ(app->RenderFrame(device), 0);
    ASSERT_TRUE(app->sun.visible);
    // One switch to the rays' target and one back, which shows that the pass ran.
    EXPECT_EQ(d3d->CallsOf("SetRenderTarget").size(), 2u);
    size_t strips = 0;
    for (const RecordedCall& draw : d3d->CallsOf("DrawPrimitive")) strips += draw.args[0] == static_cast<double>(D3DPT_TRIANGLESTRIP);
    EXPECT_GE(strips, 7u); // the shafts, after the glow's quad

    // Set by hand to a value between 0 and 255, so the fade draws without the show having to reach
    // a cut.
    app->fade.alpha = 100.0f;
    d3d->ClearCalls();
    ASSERT_EQ(app->RenderFrame(device), 0);
    const std::vector<std::string> texts = d3d->CallTexts();
    const size_t present = static_cast<size_t>(std::find(texts.begin(), texts.end(), "Present(NULL, NULL, NULL, NULL)") - texts.begin());
    const size_t blend = static_cast<size_t>(std::find(texts.begin(), texts.end(), "SetRenderState(27, 1)") - texts.begin());
    EXPECT_LT(blend, present);
    EXPECT_EQ(device->State().RenderState(D3DRS_ZENABLE), static_cast<DWORD>(TRUE));
}

TEST_F(SceneTest, WithTheSunOutOfViewThereAreNoShafts) {
    // The shot runs level towards +x and +z, at azimuth 45, so the sun at 225 is behind the
    // camera.
    UseArchive({{"Data\\Cam_Tracks.evd", TrackFile({StraightTrack({{{0, 0, 0}}, {{300, 0, 300}}})})}});
    ASSERT_EQ(app->LoadScene(device), 0);
    Step(16);
    d3d->ClearCalls();
    ASSERT_EQ(app->RenderFrame(device), 0);
    EXPECT_FALSE(app->sun.visible);
    EXPECT_TRUE(d3d->CallsOf("SetRenderTarget").empty());
}

// Kept outside the test so that the callback can reach it without a capture.
std::vector<std::string> passesSeen;

TEST_F(SceneTest, AFrameNamesItsPassesInOrder) {
    UseArchive({});
    ASSERT_EQ(app->LoadScene(device), 0);
    passesSeen.clear();
    app->passStarted = [](const char* pass) { passesSeen.push_back(pass); };
    ASSERT_EQ(app->RenderFrame(device), 0);
    // The archive is empty, so there is no river to draw, yet its pass is still named: the list
    // gives the frame's fixed order and not what was drawn.
    EXPECT_EQ(passesSeen, (std::vector<std::string>{"clear", "sky", "sun", "terrain", "models", "river", "smoke",
                                                    "grass", "shafts", "fade", "overlay", "present"}));
}

} // namespace
