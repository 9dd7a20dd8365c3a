// The sun glow and the lens flares on the recording device: the cone test and its
// visible flag, the glow's place, size and colour on the screen, the flare chain, the
// textures from the scene archive, and a sun without its quad.
#include <cmath>

#include "core/Geometry.h"
#include "landscape/Sun.h"
#include "tests/landscape/RecordingFixture.h"

using ::testing::ElementsAre;

namespace {

// The scene's projection: both fields given in radians, _44 left at 1 (so w = z + 1).
D3DXMATRIX SceneProjection() {
    D3DXMATRIX m(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    // Each scale is the cotangent of half the field, here 54 degrees across and 44 degrees up.
    m._11 = 1.0f / std::tan(0.9424778f / 2.0f);
    m._22 = 1.0f / std::tan(0.7679449f / 2.0f);
    // The usual depth mapping for a near plane at 0.05 and a far plane at 300.
    m._33 = 300.0f / (300.0f - 0.05f);
    m._34 = 1.0f;
    m._43 = -0.05f * 300.0f / (300.0f - 0.05f);
    return m;
}

// A unit vector: yaw turns from +x towards +z and pitch lifts towards +y. Sun angles and camera
// angles share this convention, so equal angles put the sun in the middle of the view.
D3DXVECTOR3 Direction(float yaw, float pitch) {
    const float y = yaw * kRadiansPerDegree, p = pitch * kRadiansPerDegree;
    return {std::cos(p) * std::cos(y), std::sin(p), std::cos(p) * std::sin(y)};
}

// The glow's rectangle as the test works it out, in viewport fractions.
struct Rectangle {
    // The top left corner and the extent; y grows downwards, and a large glow may begin below
    // zero.
    float x, y, w, h;
};

} // namespace

class SunTest : public RecordingFixture {
protected:
    void SetUp() override {
        RecordingFixture::SetUp();
        const D3DXMATRIX projection = SceneProjection();
        // The sun reads its matrices back from the device, so the projection has to be set there
        // before anything is rendered.
        device->SetTransform(D3DTS_PROJECTION, &projection);
        sun.CreateQuad(device);
        sun.LoadTextures();
        sun.azimuth = 225.0f;
        sun.elevation = 20.0f;
        sun.distance = 100.0f;
        // The camera starts out looking straight at the sun. Tests that need an angle between them
        // turn one or the other.
        Look({0, 0, 0}, 225.0f, 20.0f);
        d3d.ClearCalls();
    }

    void TearDown() override {
        // The quad belongs to the device, so it is released before the base fixture is torn down.
        sun.ReleaseQuad();
        RecordingFixture::TearDown();
    }

    // Aims the camera at a point one unit along the direction. A pitch of plus or minus 90 would
    // be parallel to the up vector and give no usable view.
    void Look(const D3DXVECTOR3& eye, float yaw, float pitch) {
        const D3DXVECTOR3 target = eye + Direction(yaw, pitch), up(0, 1, 0);
        D3DXMATRIX view;
        ASSERT_EQ(BuildViewMatrix(&view, &eye, &target, &up), S_OK);
        device->SetTransform(D3DTS_VIEW, &view);
    }

    // The four corners of the last drawn quad, in pixels.
    std::vector<ScreenVertex> LastQuad() {
        const std::vector<RecordedCall> draws = d3d.CallsOf("DrawPrimitive");
        EXPECT_FALSE(draws.empty());
        // An empty result rather than a read past the end when nothing was drawn; callers check
        // for four corners before indexing.
        return draws.empty() ? std::vector<ScreenVertex>() : DrawnVertices<ScreenVertex>(draws.back());
    }

    // Checks a drawn strip against a rectangle of viewport fractions.
    static void ExpectQuad(const std::vector<ScreenVertex>& quad, const Rectangle& r, float tolerance) {
        ASSERT_EQ(quad.size(), 4u);
        const float x0 = r.x * kWidth, y0 = r.y * kHeight, x1 = (r.x + r.w) * kWidth,
                    y1 = (r.y + r.h) * kHeight;
        // Strip order: bottom left, top left, bottom right, top right. Vertex 0 minus vertex 1 in
        // y is therefore the height, and vertex 2 minus vertex 0 in x the width, as other tests
        // measure them.
        const float corners[4][2] = {{x0, y1}, {x0, y0}, {x1, y1}, {x1, y0}};
        const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(quad[i].x, corners[i][0], tolerance) << i;
            EXPECT_NEAR(quad[i].y, corners[i][1], tolerance) << i;
            EXPECT_EQ(quad[i].z, 0.99f);
            EXPECT_EQ(quad[i].rhw, 0.5f);
            EXPECT_EQ(quad[i].u, uv[i][0]);
            EXPECT_EQ(quad[i].v, uv[i][1]);
        }
    }

    Sun sun;
};

TEST_F(SunTest, LoadTexturesTakesTheFourTexturesAndTheGlowParameters) {
    ASSERT_EQ(sun.textureCount, 4);
    // The last two slots name the same file and still have to get separate texture entries.
    const char* names[4] = {"corona.tga", "coronacircle.tga", "coronaringa.tga", "coronaringa.tga"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(Textures.IsLoaded(sun.textures[i])) << i;
        EXPECT_STREQ(Textures.Entry(sun.textures[i].index).name, names[i]);
        EXPECT_STREQ(Textures.Entry(sun.textures[i].index).folder, "Texture\\");
    }
    EXPECT_NE(sun.textures[2].index, sun.textures[3].index) << "two entries of the same bytes";
    // The two sizes add up to the 1.1 of a sun seen head on; the two angles, in degrees, bound the
    // shrinking and the visible cone.
    EXPECT_EQ(sun.baseSize, 0.35f);
    EXPECT_EQ(sun.extraSize, 0.75f);
    EXPECT_EQ(sun.innerAngle, 22.0f);
    EXPECT_EQ(sun.visibilityAngle, 32.0f);
    EXPECT_EQ(sun.r, 230);
    EXPECT_EQ(sun.g, 180);
    EXPECT_EQ(sun.b, 55);
    ASSERT_EQ(sun.flareCount, 6);
    EXPECT_EQ(sun.flares[0].position, -0.75f);
    EXPECT_EQ(sun.flares[5].texture, 1);
    EXPECT_EQ(sun.flares[3].size, 0.17f);
    EXPECT_EQ(sun.flares[4].b, 60);
}

TEST_F(SunTest, CreateQuadWritesFourWhiteVerticesInTheManagedPool) {
    // The fixture has already created a quad, but its log was cleared, so only the second sun's
    // creation is seen below.
    EXPECT_THAT(d3d.CallsOf("CreateVertexBuffer"), ::testing::IsEmpty());
    Sun other;
    other.CreateQuad(device);
    ASSERT_NE(other.quad, nullptr);
    // Four vertices of 28 bytes, write-only, in the managed pool. Format 324 is a position already
    // in screen space with a colour and one texture coordinate pair, the format the glow sets
    // before drawing.
    EXPECT_EQ(d3d.CallTextsOn(device)[0], "CreateVertexBuffer(112, 8, 324, 1, ptr)");
    EXPECT_TRUE(HoldsNewScreenQuad(other.quad));
    other.ReleaseQuad();
    EXPECT_EQ(other.quad, nullptr);
}

TEST_F(SunTest, TheSunStraightAheadGlowsLargestInTheCentre) {
    sun.RenderGlow(device, 1.0f);
    EXPECT_TRUE(sun.visible);
    EXPECT_NEAR(sun.angle, 0.0f, 0.01f);
    // The viewport and three matrices are read first, and the alpha test goes off before the quad
    // is written and drawn.
    EXPECT_THAT(Methods(),
                ElementsAre("GetViewport", "GetTransform", "GetTransform", "GetTransform", "SetRenderState",
                            "SetTexture", "Lock", "Unlock", "SetVertexShader", "SetStreamSource", "DrawPrimitive"));
    EXPECT_EQ(d3d.CallTexts()[4], "SetRenderState(15, 0)") << "no alpha test cuts the glow's soft edge";
    EXPECT_EQ(d3d.CallTexts()[5], "SetTexture(0, " + d3d.NameOf(TextureOf(sun.textures[0])) + ")");
    EXPECT_EQ(d3d.CallTexts()[8], "SetVertexShader(324)");
    EXPECT_EQ(d3d.CallTexts()[10], "DrawPrimitive(5, 0, 2)");
    const std::vector<ScreenVertex> quad = LastQuad();
    // The height is 0.35 + 0.75 = 1.1 of the viewport and the width 0.75 * 1.1 = 0.825. Centred,
    // that starts at 0.5 - 0.4125 = 0.0875 across and 0.5 - 0.55 = -0.05 down, so the glow
    // overhangs the screen at top and bottom.
    ExpectQuad(quad, {0.0875f, -0.05f, 0.825f, 1.1f}, 0.05f);
    // Full intensity keeps 230, 180 and 55, which are E6, B4 and 37.
    for (const ScreenVertex& v : quad)
        EXPECT_EQ(v.diffuse, 0xFFE6B437u);
}

TEST_F(SunTest, TheGlowShrinksToItsBaseSizeAtTheInnerAngleAndVanishesPastTheCone) {
    // A sun on the horizon and a level view: the angle between them is the yaw apart.
    sun.elevation = 0.0f;
    struct Case {
        float apart;
        bool visible;
        float size;
    };
    // Inside the inner angle of 22 the extra size fades linearly: at 11 degrees half of 0.75 is
    // left, giving 0.725. From 22 to 32 the base size holds, and beyond that nothing is drawn. The
    // negative row shows that the side on which the sun lies makes no difference.
    const Case cases[] = {
        {0.0f, true, 1.1f},
        {11.0f, true, 0.35f + 0.75f * 0.5f},
        {21.9f, true, 0.35f + 0.75f * 0.1f / 22.0f},
        {22.0f, true, 0.35f},
        {31.5f, true, 0.35f},
        {32.5f, false, 0},
        {90.0f, false, 0},
        {180.0f, false, 0},
        {-20.0f, true, 0.35f + 0.75f * 2.0f / 22.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("apart " + std::to_string(c.apart));
        Look({0, 0, 0}, 225.0f + c.apart, 0.0f);
        d3d.ClearCalls();
        sun.RenderGlow(device, 1.0f);
        EXPECT_EQ(sun.visible, c.visible);
        if (!c.visible) {
            EXPECT_TRUE(d3d.CallsOf("DrawPrimitive").empty());
            continue;
        }
        EXPECT_NEAR(sun.angle, std::fabs(c.apart), 0.01f);
        const std::vector<ScreenVertex> quad = LastQuad();
        ASSERT_EQ(quad.size(), 4u);
        EXPECT_NEAR((quad[0].y - quad[1].y) / kHeight, c.size, 1e-3f);
        // The width is three quarters of the height as a fraction, which looks round on a 4 by 3
        // screen.
        EXPECT_NEAR((quad[2].x - quad[0].x) / kWidth, 0.75f * c.size, 1e-3f);
    }
}

TEST_F(SunTest, ASunBehindTheCameraIsNotVisibleAndNothingIsDrawn) {
    Look({0, 0, 0}, 50.0f, -15.0f);
    d3d.ClearCalls();
    // Set beforehand, so that the flag has to be cleared and not merely left at its earlier value.
    sun.visible = true;
    sun.RenderGlow(device, 1.0f);
    EXPECT_FALSE(sun.visible);
    // A negative angle marks a sun behind the camera; in front, the angle is zero or more.
    EXPECT_LT(sun.angle, 0.0f);
    // The method leaves before reading the third matrix, so no render state is touched either.
    EXPECT_THAT(Methods(), ElementsAre("GetViewport", "GetTransform", "GetTransform"));
}

TEST_F(SunTest, AnAngleEqualToTheVisibilityAngleIsStillVisible) {
    sun.elevation = 0.0f;
    Look({0, 0, 0}, 225.0f + 30.0f, 0.0f);
    sun.RenderGlow(device, 1.0f);
    // The first pass measures the angle exactly as the code computes it. Writing 30 instead could
    // miss equality by a rounding step.
    const float edge = sun.angle;
    sun.visibilityAngle = edge;
    sun.RenderGlow(device, 1.0f);
    EXPECT_TRUE(sun.visible);
    EXPECT_NEAR((LastQuad()[0].y - LastQuad()[1].y) / kHeight, 0.35f, 1e-4f);
    // The next smaller float is the least change that puts the same sun outside the cone.
    sun.visibilityAngle = std::nextafter(edge, 0.0f);
    sun.RenderGlow(device, 1.0f);
    EXPECT_FALSE(sun.visible);
}

TEST_F(SunTest, TheEyesPositionDoesNotMoveTheGlowButTheWorldMatrixDoes) {
    Look({0, 0, 0}, 235.0f, 25.0f);
    sun.RenderGlow(device, 1.0f);
    const std::vector<ScreenVertex> atOrigin = LastQuad();
    D3DXMATRIX view;
    device->GetTransform(D3DTS_VIEW, &view);
    // Only the translation of the view is replaced; its rotation stays. The bytes must match
    // exactly, because the sun is placed by direction and the camera's position must not enter the
    // sum.
    view._41 = -357;
    view._42 = 199;
    view._43 = -468;
    device->SetTransform(D3DTS_VIEW, &view);
    sun.RenderGlow(device, 1.0f);
    const std::vector<ScreenVertex> elsewhere = LastQuad();
    ASSERT_EQ(atOrigin.size(), 4u);
    ASSERT_EQ(elsewhere.size(), 4u);
    EXPECT_EQ(std::memcmp(atOrigin.data(), elsewhere.data(), 4 * sizeof(ScreenVertex)), 0);

    D3DXMATRIX turn;
    // Turning the world by 10 degrees keeps the sun inside the cone of 32, so there is still a
    // quad to compare.
    D3DXMatrixRotationY(&turn, 10.0f * kRadiansPerDegree);
    device->SetTransform(D3DTS_WORLD, &turn);
    sun.RenderGlow(device, 1.0f);
    EXPECT_GT(std::fabs(LastQuad()[0].x - atOrigin[0].x), 10.0f);
}

TEST_F(SunTest, IntensityScalesTheColourChannelsTruncated) {
    struct Case {
        float intensity;
        DWORD colour;
    };
    // At half intensity 230, 180 and 55 become 115, 90 and 27, the last cut down from 27.5. Alpha
    // stays at FF throughout, and an intensity of zero still draws, in black.
    const Case cases[] = {{1.0f, 0xFFE6B437u}, {0.5f, 0xFF735A1Bu}, {0.0f, 0xFF000000u}};
    for (const Case& c : cases) {
        sun.RenderGlow(device, c.intensity);
        EXPECT_EQ(LastQuad()[0].diffuse, c.colour) << c.intensity;
    }
}

TEST_F(SunTest, WithoutAQuadTheConeTestStillRunsAndNothingIsDrawn) {
    Sun bare;
    // Makes the buffer creation fail, which leaves the quad null while the rest of the sun works
    // on.
    d3d.FailCall("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    bare.CreateQuad(device);
    ASSERT_EQ(bare.quad, nullptr);
    bare.LoadTextures();
    // Only the azimuth is set here. The angle near zero below therefore relies on the elevation
    // already being 20, the pitch of the view.
    bare.azimuth = 225.0f;
    d3d.ClearCalls();
    bare.RenderGlow(device, 1.0f);
    EXPECT_TRUE(bare.visible);
    EXPECT_NEAR(bare.angle, 0.0f, 0.01f);
    bare.RenderGlowAndFlares(device, 1.0f);
    EXPECT_TRUE(d3d.CallsOf("DrawPrimitive").empty());
    EXPECT_TRUE(d3d.CallsOf("SetStreamSource").empty());
    // Looking the opposite way clears the flag, so the test of the cone does not depend on having
    // a quad.
    Look({0, 0, 0}, 45.0f, 0.0f);
    bare.RenderGlow(device, 1.0f);
    EXPECT_FALSE(bare.visible);
}

TEST_F(SunTest, TheFlaresFollowTheLineFromTheSunThroughTheCentre) {
    Look({0, 0, 0}, 235.0f, 25.0f);
    sun.RenderGlow(device, 1.0f);
    const std::vector<ScreenVertex> glow = LastQuad();
    ASSERT_EQ(glow.size(), 4u);
    const float size = (glow[0].y - glow[1].y) / kHeight;
    // Recovers the sun's centre from the drawn quad: half a width, 0.375 of the size, in from the
    // left and half a height down from the top.
    const float sx = glow[0].x / kWidth + 0.375f * size, sy = glow[1].y / kHeight + 0.5f * size;
    sun.visible = false;
    d3d.ClearCalls();
    sun.RenderGlowAndFlares(device, 1.0f);
    EXPECT_FALSE(sun.visible) << "the flares leave the flag alone";

    const std::vector<RecordedCall> draws = d3d.CallsOf("DrawPrimitive");
    // The dimmed glow comes first and the six flares follow, which is why flare i is draw i + 1.
    ASSERT_EQ(draws.size(), 7u);
    const std::vector<ScreenVertex> dimmed = DrawnVertices<ScreenVertex>(draws[0]);
    // 0.45 of 230, 180 and 55 is 103, 81 and 24 after cutting the fractions.
    EXPECT_EQ(dimmed[0].diffuse, 0xFF675118u) << "the glow at 0.45 of its colour";
    // Eight bytes cover x and y of the first corner and leave out the colour, which differs on
    // purpose.
    EXPECT_EQ(std::memcmp(&dimmed[0], &glow[0], 8), 0) << "in the same place";
    const std::vector<RecordedCall> textures = d3d.CallsOf("SetTexture");
    ASSERT_EQ(textures.size(), 7u);
    for (int i = 0; i < 6; ++i) {
        const FlareElement& f = sun.flares[i];
        // Position 0 is the screen's centre, -1 the sun itself, and positive values lie on the far
        // side of the centre. The first flare, at -0.75, sits three quarters of the way out to the
        // sun.
        const float fx = 0.5f - f.position * (sx - 0.5f), fy = 0.5f - f.position * (sy - 0.5f);
        SCOPED_TRACE("flare " + std::to_string(i));
        ExpectQuad(DrawnVertices<ScreenVertex>(draws[i + 1]),
                   {fx - 0.375f * f.size, fy - 0.5f * f.size, 0.75f * f.size, f.size}, 0.05f);
        const DWORD colour = 0xFF000000u | f.r << 16 | f.g << 8 | f.b;
        EXPECT_EQ(DrawnVertices<ScreenVertex>(draws[i + 1])[0].diffuse, colour);
        EXPECT_EQ(textures[i + 1].text,
                  "SetTexture(0, " + d3d.NameOf(TextureOf(sun.textures[f.texture])) + ")");
    }
    // The flares overwrite the angle that RenderGlow left there with the direction from the centre
    // to the sun, brought into 0 to 360. It is measured in viewport fractions with y pointing
    // down.
    const float axis = std::atan2(sy - 0.5f, sx - 0.5f) / kRadiansPerDegree;
    EXPECT_NEAR(sun.angle, axis < 0 ? axis + 360.0f : axis, 0.01f) << "the flare axis in the angle field";
}

TEST_F(SunTest, ASunExactlyInTheCentreGivesFlaresAtTheCentreNotNotANumber) {
    sun.azimuth = 0.0f;
    sun.elevation = 0.0f;
    // Sun and view both lie along +x, so the line from the centre to the sun has no length.
    // Dividing by that length would produce values that fail the comparisons below.
    const D3DXVECTOR3 eye(0, 0, 0), target(1, 0, 0), up(0, 1, 0);
    D3DXMATRIX view;
    BuildViewMatrix(&view, &eye, &target, &up);
    device->SetTransform(D3DTS_VIEW, &view);
    d3d.ClearCalls();
    sun.RenderGlowAndFlares(device, 1.0f);
    const std::vector<RecordedCall> draws = d3d.CallsOf("DrawPrimitive");
    ASSERT_EQ(draws.size(), 7u);
    // Starts at 1 to pass over the glow. With no offset to scale, each flare lands on the centre
    // whatever its position value.
    for (int i = 1; i < 7; ++i) {
        const std::vector<ScreenVertex> quad = DrawnVertices<ScreenVertex>(draws[i]);
        EXPECT_FLOAT_EQ((quad[0].x + quad[2].x) / 2, 0.5f * kWidth) << i;
        EXPECT_FLOAT_EQ((quad[0].y + quad[1].y) / 2, 0.5f * kHeight) << i;
    }
    // Without a direction the axis angle is defined as zero.
    EXPECT_EQ(sun.angle, 0.0f);
}
