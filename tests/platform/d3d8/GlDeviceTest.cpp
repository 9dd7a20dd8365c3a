/*
 * Draws small scenes through the Direct3D 8 interface on the fixture's device and reads pixels
 * back to check that the OpenGL side behaves as Direct3D defines. A typical test sets render and
 * texture stage states, clears, draws through the fixture's helpers and compares single pixels,
 * exactly or within a small tolerance where rounding may differ. State set on the device carries
 * over from one table case to the next, so the loops rewrite whatever their cases change.
 * Resources made by a test are unbound from the device before their last Release. Pixel gives
 * colour without alpha, so tests about alpha make it visible through blending or the alpha test.
 */
#include <gtest/gtest.h>

#include "tests/platform/d3d8/GlTestDevice.h"

namespace {

TEST_F(GlDeviceTest, ClearFillsTheTargetAndADepthOnlyClearKeepsTheColour) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(Pixel(kSize - 1, kSize - 1), 0x0000FFu);
    // The colour argument is black here, so a clear that touched the target in spite of the flags
    // would turn the blue pixels black.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(5, 5), 0x0000FFu);
    // The right and bottom edges of a D3DRECT are exclusive: this one covers columns 10 and 11 of
    // row 20 and nothing else, so (12, 20) and (10, 21) must stay blue.
    const D3DRECT rect = {10, 20, 12, 21};
    ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(10, 20), 0x00FF00u);
    EXPECT_EQ(Pixel(11, 20), 0x00FF00u);
    EXPECT_EQ(Pixel(12, 20), 0x0000FFu);
    EXPECT_EQ(Pixel(10, 21), 0x0000FFu);
    // A count of one promises a rectangle, so a null array is an error and not a request to clear
    // everything.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

// In Direct3D 8 pixel centres lie on whole coordinates and the top-left rule gives an edge pixel
// to the shape on its right or below. A quad from (2, 3) to (6, 8) therefore fills columns 2 to 5
// and rows 3 to 7.
TEST_F(GlDeviceTest, PretransformedQuadsLandOnExactPixels) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ASSERT_EQ(DrawQuad(2, 3, 6, 8, 0xFFFF0000), D3D_OK);
    // The scan includes a margin around the quad, so a shift of one pixel in either direction
    // shows up as a wrong pixel on two sides.
    for (UINT y = 0; y < 12; ++y)
        for (UINT x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            EXPECT_EQ(Pixel(x, y), inside ? 0xFF0000u : 0u) << x << "," << y;
        }
}

// OpenGL counts rows from the bottom and Direct3D from the top. The four texels differ, so a flip
// or a mirror at any point of the upload, sampling or readback changes at least two corners.
TEST_F(GlDeviceTest, TextureOriginIsTheTopLeftTexel) {
    const DWORD texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}; // rows: red green / blue white
    IDirect3DTexture8* texture = Texture(2, 2, D3DFMT_A8R8G8B8, texels, sizeof texels);
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // COLORARG1 is left at its default, the texture, so the white vertex colour plays no part.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    ASSERT_EQ(DrawQuad(0, 0, kSize, kSize, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(Pixel(kSize - 1, 0), 0x00FF00u);
    EXPECT_EQ(Pixel(0, kSize - 1), 0x0000FFu);
    EXPECT_EQ(Pixel(kSize - 1, kSize - 1), 0xFFFFFFu);
    // The device holds a reference to a bound texture. Unbinding first lets the Release below be
    // the last one.
    device->SetTexture(0, nullptr);
    texture->Release();
}

// Checks each cull mode with both windings, and on both vertex paths. Pretransformed points have y
// pointing down and transformed ones have y pointing up, so a winding mistake can affect one path
// and leave the other right.
TEST_F(GlDeviceTest, CullingDropsCounterClockwiseTrianglesByDefault) {
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // COLORARG2 keeps its default, D3DTA_CURRENT, which on stage 0 means the vertex colour. Other
    // tests here rely on the same default.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    // Top left, top right, bottom left: clockwise as seen on the screen. The clockwiseWorld points
    // name the same corners with y upwards.
    const std::vector<ScreenPoint> clockwise = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                                {64, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                                {0, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    // Swapping the last two points reverses the winding and keeps the covered area.
    const std::vector<ScreenPoint> counter = {clockwise[0], clockwise[2], clockwise[1]};
    // The same two windings through the transform path, with identity matrices.
    const std::vector<LitPoint> clockwiseWorld = {{-1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                                                  {1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                                                  {-1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0}};
    const std::vector<LitPoint> counterWorld = {clockwiseWorld[0], clockwiseWorld[2], clockwiseWorld[1]};
    // The cull value names the winding that is dropped, so D3DCULL_CCW leaves the clockwise
    // triangle visible.
    const struct {
        const char* what;
        DWORD cull;
        bool clockwiseShown, counterShown;
    } cases[] = {{"default", D3DCULL_CCW, true, false},
                 {"CW", D3DCULL_CW, false, true},
                 {"none", D3DCULL_NONE, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        Draw(kScreenFvf, D3DPT_TRIANGLELIST, 1, clockwise);
        // (4, 4) lies inside the triangle near its right-angled corner. The target was cleared to
        // zero, so a non-zero pixel means the triangle was drawn.
        EXPECT_EQ(Pixel(4, 4) != 0, c.clockwiseShown);
        // Without a clear before each draw, the pixel left by the previous triangle would make a
        // culled one look drawn.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        Draw(kScreenFvf, D3DPT_TRIANGLELIST, 1, counter);
        EXPECT_EQ(Pixel(4, 4) != 0, c.counterShown);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        Draw(kLitFvf, D3DPT_TRIANGLELIST, 1, clockwiseWorld);
        EXPECT_EQ(Pixel(4, 4) != 0, c.clockwiseShown);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        Draw(kLitFvf, D3DPT_TRIANGLELIST, 1, counterWorld);
        EXPECT_EQ(Pixel(4, 4) != 0, c.counterShown);
    }
}

} // namespace

namespace {

// Expected colour of one channel of a lit vertex: Ma (AMBIENT + La) + Vd Ld (N.L), clamped.
float LitChannel(float materialAmbient, float ambient, float lightAmbient, float vertex, float lightDiffuse,
                 float nDotL) {
    // Both ambient terms are scaled by the material, while the diffuse term takes the vertex
    // colour, as the default material sources ask. For red in the test below: 0.85 * (0.098 +
    // 0.65) + 0.502 * 0.85 * 0.8 = 0.977, which times the texel's 200 gives 195.
    const float c = materialAmbient * (ambient + lightAmbient) + vertex * lightDiffuse * nDotL;
    return c > 1.0f ? 1.0f : c;
}

// Runs the whole fixed-function path once: material, one light, global ambient, vertex colour and
// texture. The expected value is computed on the CPU, one channel at a time, by LitChannel. The
// texture is a single texel, so the result does not depend on the coordinates.
TEST_F(GlDeviceTest, LitTexturedTriangleMatchesTheLightingFormula) {
    const DWORD texel = 0xFFC86432; // (200, 100, 50)
    IDirect3DTexture8* texture = Texture(1, 1, D3DFMT_A8R8G8B8, &texel, 4);
    const D3DMATERIAL8 material = SaverMaterial();
    const D3DLIGHT8 light = SaverSunLight({0.0f, 0.0f, 1.0f});
    device->SetMaterial(&material);
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0xFF191919);
    // The normals below have length 2. Without this state N.L would be 1.6, red would clamp to 200
    // and green would reach about 98 where 81 is expected.
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // The normal leans away from the light: N.L = 0.8 once normalised.
    const D3DCOLOR vertexColour = 0xFF804020;
    // (0, 1.2, -1.6) becomes (0, 0.6, -0.8) when normalised, and against light travelling along +z
    // that gives 0.8. The three normals are equal, so the lit colour is flat over the triangle.
    const std::vector<LitPoint> triangle = {{-1, 1, 0.5f, 0, 1.2f, -1.6f, vertexColour, 0, 0},
                                            {1, 1, 0.5f, 0, 1.2f, -1.6f, vertexColour, 1, 0},
                                            {-1, -1, 0.5f, 0, 1.2f, -1.6f, vertexColour, 0, 1}};
    ASSERT_EQ(Draw(kLitFvf, D3DPT_TRIANGLELIST, 1, triangle), D3D_OK);
    const float ambient = 0x19 / 255.0f;
    const float r = LitChannel(0.85f, ambient, 0.65f, 0x80 / 255.0f, 0.85f, 0.8f) * 200;
    const float g = LitChannel(0.85f, ambient, 0.65f, 0x40 / 255.0f, 0.85f, 0.8f) * 100;
    const float b = LitChannel(0.85f, ambient, 0.55f, 0x20 / 255.0f, 0.55f, 0.8f) * 50;
    // Adding 0.5 before the cast rounds to the nearest integer: green 80.65 becomes 81, blue 30.3
    // becomes 30.
    const D3DCOLOR expected = D3DCOLOR_XRGB(static_cast<DWORD>(r + 0.5f), static_cast<DWORD>(g + 0.5f),
                                            static_cast<DWORD>(b + 0.5f));
    EXPECT_TRUE(ColourNear(Pixel(8, 8), expected, 3));

    // Lighting off: the vertex colour as it is, times the texture.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ASSERT_EQ(Draw(kLitFvf, D3DPT_TRIANGLELIST, 1, triangle), D3D_OK);
    // Roughly (100, 25, 6). The light, material and ambient colour are still set, so any of them
    // leaking into the unlit path would brighten the result well past the tolerance.
    EXPECT_TRUE(
        ColourNear(Pixel(8, 8), D3DCOLOR_XRGB(0x80 * 200 / 255, 0x40 * 100 / 255, 0x20 * 50 / 255), 2));
    device->SetTexture(0, nullptr);
    texture->Release();
}

// One row of the stage table: how stage 0 is set up, whether stage 1 runs after it, and the colour
// and alpha expected to come out before blending.
struct StageCase {
    const char* what;
    bool bindTexture;
    DWORD colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2;
    bool stage1Modulate;           // stage 1 MODULATE(TEXTURE, CURRENT), ALPHAOP DISABLE, no texture
    float red, green, blue, alpha; // the stage output, 0..255
};

// The output alpha cannot be read directly, so each case is blended over a known background with
// that alpha as the factor. A wrong alpha then shows up as a wrong colour.
TEST_F(GlDeviceTest, TextureStageOperationsCombineAsDirect3DDoes) {
    const DWORD texel = 0x80C08040;      // a 0x80, rgb (0xC0, 0x80, 0x40)
    const D3DCOLOR diffuse = 0xC0FF8040; // a 0xC0, rgb (0xFF, 0x80, 0x40)
    const D3DCOLOR background = 0xFF204060;
    // These arrays are ordered red, green, blue, alpha, unlike the packed values above, which hold
    // alpha in the top byte.
    const float t[4] = {0xC0, 0x80, 0x40, 0x80}, d[4] = {0xFF, 0x80, 0x40, 0xC0};
    // Multiplies two 0..255 values as if they were 0..1 and scales back: 0x80 by 0x80 gives about
    // 64, and 0xFF leaves the other value unchanged.
    auto mod = [](float a, float b) { return a * b / 255.0f; };
    const StageCase cases[] = {
        {"modulate texture and diffuse, texture alpha", true, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, false, mod(t[0], d[0]), mod(t[1], d[1]),
         mod(t[2], d[2]), t[3]},
        {"select texture", true, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
         D3DTA_TEXTURE, D3DTA_CURRENT, false, t[0], t[1], t[2], t[3]},
        {"select the texture factor (0): a black silhouette", true, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
         D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, false, 0, 0, 0, t[3]},
        {"diffuse alpha", true, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, false, mod(t[0], d[0]), mod(t[1], d[1]), mod(t[2], d[2]), d[3]},
        {"modulated alpha", true, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, false, mod(t[0], d[0]), mod(t[1], d[1]), mod(t[2], d[2]),
         mod(t[3], d[3])},
        {"empty stage 1 passes colour and alpha through", true, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, true, mod(t[0], d[0]), mod(t[1], d[1]),
         mod(t[2], d[2]), d[3]},
        {"an empty stage reads opaque white", false, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, false, d[0], d[1], d[2], d[3]},
    };
    IDirect3DTexture8* texture = Texture(1, 1, D3DFMT_A8R8G8B8, &texel, 4);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The factor's alpha is zero too. The silhouette case stays visible because its alpha comes
    // from the texture and only its colour from the factor.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.what);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
        device->SetTexture(0, c.bindTexture ? texture : nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, c.colourOp);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, c.colourArg1);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, c.colourArg2);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.alphaArg2);
        // Set in every case, since the value from the previous one would otherwise stay. When
        // stage 1 does run it has no texture bound, reads white and so multiplies the current
        // colour by one.
        device->SetTextureStageState(1, D3DTSS_COLOROP, c.stage1Modulate ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        // ScreenPoint carries a single coordinate pair, so set 1 is absent from the vertices. The
        // draw must still succeed and leave the colour alone.
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        ASSERT_EQ(DrawQuad(0, 0, kSize, kSize, diffuse), D3D_OK);
        const float a = c.alpha / 255.0f;
        // Source alpha over the background, one channel at a time; shift selects the background's
        // byte. For "select texture", red is 192 * 0.502 + 32 * 0.498, about 112.
        auto blend = [&](float src, DWORD shift) {
            return src * a + ((background >> shift) & 0xFF) * (1 - a);
        };
        const D3DCOLOR expected = D3DCOLOR_XRGB(static_cast<DWORD>(blend(c.red, 16) + 0.5f),
                                                static_cast<DWORD>(blend(c.green, 8) + 0.5f),
                                                static_cast<DWORD>(blend(c.blue, 0) + 0.5f));
        EXPECT_TRUE(ColourNear(Pixel(10, 10), expected, 3));
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

// Two halves of the target are drawn with alphas on either side of the limit: 48 equals the
// reference and passes, 47 is dropped and leaves the cleared black.
TEST_F(GlDeviceTest, AlphaTestPassesAtTheReferenceValue) {
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 48);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    // The alpha test looks at the stage output, so the vertex alpha has to be routed through the
    // alpha operation to reach it.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    DrawQuad(0, 0, 32, 64, D3DCOLOR_ARGB(48, 255, 0, 0));
    DrawQuad(32, 0, 64, 64, D3DCOLOR_ARGB(47, 255, 0, 0));
    EXPECT_EQ(Pixel(10, 10), 0xFF0000u);
    EXPECT_EQ(Pixel(40, 10), 0u);
    // The reference and comparison stay set, yet a quad with alpha 0 must now be written in full.
    // Blending is not enabled, so its alpha does not fade it.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    DrawQuad(32, 0, 64, 64, D3DCOLOR_ARGB(0, 0, 255, 0));
    EXPECT_EQ(Pixel(40, 10), 0x00FF00u);
}

TEST_F(GlDeviceTest, AdditiveBlendOfTheShaftPass) {
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Using the source colour as its own factor squares it: 100 becomes 100 * 100 / 255 = 39. With
    // a destination factor of one, this is added to the background.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0A141E, 1.0f, 0);
    DrawQuad(0, 0, kSize, kSize, 0xFF643219); // (100, 50, 25) times itself, plus the background
    // Works out to (49, 29, 32). The integer divisions cut fractions off, which the tolerance of 2
    // absorbs.
    EXPECT_TRUE(ColourNear(Pixel(5, 5),
                           D3DCOLOR_XRGB(10 + 100 * 100 / 255, 20 + 50 * 50 / 255, 30 + 25 * 25 / 255), 2));
}

// A red quad at depth 0.2 is followed by a blue one at 0.8. Red survives only if its depth was
// both written and tested; in the other two cases the later blue quad wins.
TEST_F(GlDeviceTest, DepthTestAndWrite) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    const struct {
        const char* what;
        DWORD zEnable, zWrite;
        D3DCOLOR expected;
    } cases[] = {{"nearer stays", TRUE, TRUE, 0xFF0000},
                 {"no depth write", TRUE, FALSE, 0x0000FF},
                 {"no depth test", FALSE, TRUE, 0x0000FF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->SetRenderState(D3DRS_ZENABLE, c.zEnable);
        device->SetRenderState(D3DRS_ZWRITEENABLE, c.zWrite);
        DrawQuad(0, 0, kSize, kSize, 0xFFFF0000, 0.2f);
        // Only the red quad is drawn with the case's write setting. In the "no depth write" case
        // the buffer still holds 1.0 afterwards, so blue at 0.8 passes.
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        DrawQuad(0, 0, kSize, kSize, 0xFF0000FF, 0.8f);
        EXPECT_EQ(Pixel(20, 20), c.expected);
    }
    // The same geometry drawn again passes LESSEQUAL.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // 0.37 has no exact binary form, so this also requires that equal input gives the same stored
    // depth in both draws. If it did not, the second quad could fail the LESSEQUAL test.
    DrawQuad(0, 0, kSize, kSize, 0xFFFF0000, 0.37f);
    DrawQuad(0, 0, kSize, kSize, 0xFF00FF00, 0.37f);
    EXPECT_EQ(Pixel(20, 20), 0x00FF00u);
}

// Follows a texture from render target to sampled source, then checks what Reset demands.
// Rendering into a texture and sampling it are the two places where OpenGL's bottom-up rows could
// turn the picture over.
TEST_F(GlDeviceTest, RenderToTextureKeepsDirect3DOrientationAndResetsTheViewport) {
    IDirect3DTexture8* target = nullptr;
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(
        device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
        D3D_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(16, 16, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
    // The three getters below each hand out a reference, which is why the surfaces are released
    // once the original target is back in place.
    IDirect3DSurface8 *keptTarget = nullptr, *keptDepth = nullptr, *level = nullptr;
    device->GetRenderTarget(&keptTarget);
    device->GetDepthStencilSurface(&keptDepth);
    target->GetSurfaceLevel(0, &level);
    // Changing the target also resets the viewport to the new surface's full size. The same is
    // checked on the way back, where the viewport must grow again without a SetViewport call.
    ASSERT_EQ(device->SetRenderTarget(level, depth), D3D_OK);
    D3DVIEWPORT8 viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 16u);
    EXPECT_EQ(viewport.Height, 16u);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    // The two halves differ, so a vertical flip would put green at the top of the sampled picture.
    DrawQuad(0, 8, 16, 16, 0xFF00FF00); // the bottom half green
    ASSERT_EQ(device->SetRenderTarget(keptTarget, keptDepth), D3D_OK);
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, kSize);
    EXPECT_EQ(viewport.Height, kSize);
    level->Release();
    keptTarget->Release();
    keptDepth->Release();

    // The texture is sampled only after it has stopped being the render target.
    device->SetTexture(0, target);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DrawQuad(0, 0, kSize, kSize, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(30, 5), 0xFF0000u);
    EXPECT_EQ(Pixel(30, 60), 0x00FF00u);
    device->SetTexture(0, nullptr);
    // Default-pool resources block Reset until they are released.
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = parameters.BackBufferHeight = kSize;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    // At this point the texture and the depth surface are still held, so the call must fail. After
    // both are released below, the same parameters must be accepted.
    EXPECT_EQ(device->Reset(&parameters), D3DERR_INVALIDCALL);
    target->Release();
    depth->Release();
    // Moves a state off its default so that the successful Reset has something to restore.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    EXPECT_EQ(device->Reset(&parameters), D3D_OK);
    // Starts at 0, so a GetRenderState that wrote nothing would fail the comparison with TRUE.
    DWORD lighting = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, static_cast<DWORD>(TRUE));
}

// Each channel gets a different ramp, so a swapped or ignored channel is noticed. The ramp must
// affect what is presented and leave the back buffer's own values alone.
TEST_F(GlDeviceTest, GammaRampAppliesToThePresentedPicture) {
    D3DGAMMARAMP ramp;
    for (int i = 0; i < 256; ++i) {
        // Ramp entries are 16 bits wide: 255 * 257 = 65535, so a factor of 257 stretches a byte
        // over the full range. Red is inverted and green is left as it was.
        ramp.red[i] = static_cast<WORD>((255 - i) * 257);
        ramp.green[i] = static_cast<WORD>(i * 257);
        // About half brightness: 200 * 128 = 25600, and 25600 / 257 is close to 100.
        ramp.blue[i] = static_cast<WORD>(i * 128);
    }
    device->SetGammaRamp(D3DSGR_CALIBRATE, &ramp);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(10, 100, 200), 1.0f, 0);
    const D3DRECT topRows = {0, 0, static_cast<LONG>(kSize), 8};
    device->Clear(1, &topRows, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::vector<D3DCOLOR> shown;
    UINT width = 0, height = 0;
    ASSERT_TRUE(device->ReadPresented(&shown, &width, &height));
    EXPECT_EQ(width, kSize);
    // The presented picture is indexed row by row from the top, so this is column 5 of row 2,
    // inside the red band. Inverted red 255 becomes 0, which leaves black.
    EXPECT_TRUE(ColourNear(shown[2 * kSize + 5], D3DCOLOR_XRGB(0, 0, 0), 1)); // the top rows, shown on top
    // Below the band, red 10 becomes 245, green stays 100 and blue 200 becomes 100.
    EXPECT_TRUE(ColourNear(shown[30 * kSize + 5], D3DCOLOR_XRGB(245, 100, 100), 1));
    // The back buffer itself keeps the colour it was given.
    EXPECT_EQ(Pixel(5, 30), D3DCOLOR_XRGB(10, 100, 200) & 0xFFFFFF);
}

// Each image is a single 4 by 4 block stretched over the target, with one pixel read near the top
// and one near the bottom. That covers the colour indices, the row order and, for DXT5, the
// separate alpha.
TEST_F(GlDeviceTest, CompressedTexturesDecodeAsDirect3DDefinesThem) {
    // Rows 0-1 take colour 0 (red), rows 2-3 colour 1 (blue).
    const BYTE dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55};
    // DXT5: alpha 255 for rows 0-1, 0 for rows 2-3; the same colours.
    const BYTE dxt5[16] = {255, 0, 0, 0, 0, 0x49, 0x92, 0x24, 0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55};
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    IDirect3DTexture8* t1 = Texture(4, 4, D3DFMT_DXT1, dxt1, sizeof dxt1);
    device->SetTexture(0, t1);
    DrawQuad(0, 0, kSize, kSize, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(30, 5), 0xFF0000u);
    EXPECT_EQ(Pixel(30, 60), 0x0000FFu);
    IDirect3DTexture8* t5 = Texture(4, 4, D3DFMT_DXT5, dxt5, sizeof dxt5);
    device->SetTexture(0, t5);
    // Blending starts only with the DXT5 texture, whose alpha is to be made visible; the DXT1 draw
    // above checks colour alone.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Green occurs in neither texture. Where the decoded alpha is 0 the background must show
    // through, although the colour there is blue.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    DrawQuad(0, 0, kSize, kSize, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(30, 5), 0xFF0000u);
    EXPECT_EQ(Pixel(30, 60), 0x00FF00u);
    // Binding t5 already replaced t1 on the stage, so one call is enough before both are released.
    device->SetTexture(0, nullptr);
    t1->Release();
    t5->Release();
}

// One buffer is filled twice within a scene, with a draw after each fill. The first quad must keep
// the vertices it was drawn with, so a draw may not put off reading the buffer until after the
// next Lock.
TEST_F(GlDeviceTest, VertexDataIsTakenAtDrawTime) {
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(ScreenPoint), D3DUSAGE_WRITEONLY, kScreenFvf,
                                         D3DPOOL_MANAGED, &buffer),
              D3D_OK);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetVertexShader(kScreenFvf);
    device->SetStreamSource(0, buffer, sizeof(ScreenPoint));
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->BeginScene();
    const struct {
        float x0, x1;
        D3DCOLOR colour;
    } quads[] = {{0, 32, 0xFFFF0000}, {32, 64, 0xFF00FF00}};
    for (const auto& q : quads) {
        BYTE* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        const std::vector<ScreenPoint> vertices = Quad(q.x0, 0, q.x1, kSize, q.colour);
        std::memcpy(data, vertices.data(), 4 * sizeof(ScreenPoint));
        buffer->Unlock();
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    }
    // A strip of two triangles uses four vertices, here 1 to 4, while the buffer holds 0 to 3.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL); // past the end
    device->EndScene();
    EXPECT_EQ(Pixel(10, 10), 0xFF0000u);
    EXPECT_EQ(Pixel(50, 10), 0x00FF00u);
    // Removes the stream's reference to the buffer before it is released.
    device->SetStreamSource(0, nullptr, 0);
    buffer->Release();

    IDirect3DVertexBuffer8* empty = nullptr;
    // A buffer of zero bytes is still a valid object: creation and Lock succeed, and the pointer
    // is not null even though there is nothing to write to.
    ASSERT_EQ(device->CreateVertexBuffer(0, 0, kLitFvf, D3DPOOL_MANAGED, &empty), D3D_OK);
    BYTE* data = nullptr;
    EXPECT_EQ(empty->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_NE(data, nullptr);
    empty->Unlock();
    empty->Release();
}

TEST_F(GlDeviceTest, IndexedDrawsCheckTheirIndices) {
    const std::vector<ScreenPoint> vertices = Quad(0, 0, kSize, kSize, 0xFF00FF00);
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(7 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
    // The first six indices form the two triangles of the quad. The last one points past the four
    // vertices and is reached only by the second draw.
    const WORD values[7] = {0, 1, 2, 2, 1, 3, 9};
    BYTE* data = nullptr;
    indices->Lock(0, 0, &data, 0);
    std::memcpy(data, values, sizeof values);
    indices->Unlock();
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetVertexShader(kScreenFvf);
    device->SetStreamSource(0, Buffer(vertices), sizeof(ScreenPoint));
    device->SetIndices(indices, 0);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->BeginScene();
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    // One triangle from index 4 onwards reads 1, 3 and 9. The check has to look at the index
    // values themselves, because the index buffer is long enough for this draw.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 4, 1), D3DERR_INVALIDCALL); // index 9
    device->EndScene();
    EXPECT_EQ(Pixel(60, 60), 0x00FF00u);
    device->SetIndices(nullptr, 0);
    indices->Release();
}

// Each call breaks one rule and must return an error while leaving the device usable, which the
// TestCooperativeLevel call at the end confirms.
TEST_F(GlDeviceTest, RefusesBadRequestsWithoutCrashing) {
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
    // A depth format is not accepted for an ordinary texture.
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_D16, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    // Render targets must live in the default pool, so the managed pool is refused.
    EXPECT_EQ(
        device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(nullptr, nullptr), D3D_OK); // keeps the target, drops the depth
    // With the depth surface gone there is nothing for a depth clear to act on.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    device->SetVertexShader(kScreenFvf);
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL); // no stream
    // The scene opened above is still active. Scenes do not nest, and Present is refused until
    // EndScene.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    device->EndScene();
    // The scene was closed by the call before, so this one has no matching BeginScene.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetVertexShader(0x1002), D3DERR_INVALIDCALL); // not an FVF code
    EXPECT_EQ(device->SetVertexShader(7), D3DERR_INVALIDCALL);     // no such shader
    DWORD handle = 0;
    const DWORD declaration[] = {0x20000000, 0x40020000, 0xFFFFFFFF};
    const DWORD notAShader[] = {0xFFFF0101, 0x0000FFFF};
    EXPECT_EQ(device->CreateVertexShader(declaration, notAShader, &handle, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
}

} // namespace

namespace {

// The saver's projection: fields of 54 and 44 degrees, near 0.05, far 300, _44 left at 1.
D3DMATRIX SaverProjection() {
    D3DMATRIX p = IdentityMatrix();
    // The cotangents of the half angles: 1 / tan 27 and 1 / tan 22.
    p._11 = 1.9626105f;
    p._22 = 2.4750868f;
    // Together with _43 this maps z = 0.05 to a clip depth of 0.
    p._33 = 300.0f / (300.0f - 0.05f);
    // Copies z into w. The identity's _44 adds 1 to it, so w is z + 1 and not plain z.
    p._34 = 1;
    p._43 = -0.05f * 300.0f / (300.0f - 0.05f);
    return p;
}

// Direct3D keeps 0 <= z <= w, while OpenGL's usual range is -w <= z <= w. A wall at 0.02 has a
// clip depth near -0.03 and w of 1.02: hidden under the first rule, visible under the second.
TEST_F(GlDeviceTest, ClipSpaceDepthRunsFromZeroToW) {
    // With _44 = 1, w = z + 1 and the far limit lies near 6300, well past the far distance.
    const D3DMATRIX projection = SaverProjection();
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    // At the far end z * 1.000167 - 0.05 reaches z + 1 at about 6299, so 6200 is shown and 6400 is
    // cut.
    const struct {
        float z;
        bool shown;
    } cases[] = {
        {5000, true}, {6200, true}, {6400, false}, {0.1f, true}, {0.02f, false}}; // near: z_clip >= 0
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        // The lower limit of 1 keeps the wall wide enough for the near cases, where w stays close
        // to 1 however small z gets.
        const float s = (c.z > 1 ? c.z : 1.0f) * 2; // covers the view at that distance
        const std::vector<LitPoint> wall = {{-s, s, c.z, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                                            {s, s, c.z, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                                            {-s, -s, c.z, 0, 0, -1, 0xFFFFFFFF, 0, 0}};
        ASSERT_EQ(Draw(kLitFvf, D3DPT_TRIANGLELIST, 1, wall), D3D_OK);
        EXPECT_EQ(Pixel(10, 10) != 0, c.shown);
    }
}

// A colour clear must leave depth alone. The red quad's 0.3 stays in the depth buffer, so green at
// 0.6 is rejected and green at 0.2 is drawn.
TEST_F(GlDeviceTest, ClearsKeepWhatTheyDoNotName) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    DrawQuad(0, 0, kSize, kSize, 0xFFFF0000, 0.3f);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0); // the depth of the quad stays
    DrawQuad(0, 0, kSize, kSize, 0xFF00FF00, 0.6f);
    EXPECT_EQ(Pixel(10, 10), 0u);
    DrawQuad(0, 0, kSize, kSize, 0xFF00FF00, 0.2f);
    EXPECT_EQ(Pixel(10, 10), 0x00FF00u);
}

// An X8 format has no alpha, so sampling it must return 1 whatever was cleared or drawn into it.
// This matters if the storage behind it does have an alpha channel.
TEST_F(GlDeviceTest, RenderTargetsWithoutAlphaSampleOpaque) {
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(
        device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
        D3D_OK);
    IDirect3DSurface8 *kept = nullptr, *keptDepth = nullptr, *level = nullptr;
    device->GetRenderTarget(&kept);
    device->GetDepthStencilSurface(&keptDepth);
    target->GetSurfaceLevel(0, &level);
    // Passing null also detaches the depth surface, so it was fetched beforehand and is put back
    // together with the target.
    device->SetRenderTarget(level, nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0); // alpha 0 asked for
    device->SetRenderTarget(kept, keptDepth);
    level->Release();
    kept->Release();
    keptDepth->Release();
    // Drawn with its own alpha as the blend factor over black: white only when alpha reads 1.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTexture(0, target);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Takes the blend factor from the texture. The vertex alpha is already 1 and would hide a
    // wrong value.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    DrawQuad(0, 0, kSize, kSize, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(10, 10), 0xFFFFFFu);
    device->SetTexture(0, nullptr);
    target->Release();
}

// Fills each level with its own flat colour, so the colour of one pixel tells which level was
// sampled.
TEST_F(GlDeviceTest, MipChainsAreSampledWithMipFiltering) {
    IDirect3DTexture8* texture = nullptr;
    // Zero levels asks for the full chain: 64, 32, 16, 8, 4, 2, 1, which makes seven.
    ASSERT_EQ(device->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 7u);
    const D3DCOLOR colours[7] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF};
    for (UINT level = 0; level < 7; ++level) {
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // Writes the level as one unbroken run of texels, which relies on the locked pitch being
        // exactly Width * 4.
        for (UINT i = 0; i < desc.Width * desc.Height; ++i)
            static_cast<D3DCOLOR*>(locked.pBits)[i] = colours[level];
        texture->UnlockRect(level);
    }
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // 64 texels over 16 pixels: level 2. Without a mip filter, level 0.
    const struct {
        DWORD mipFilter;
        D3DCOLOR expected;
    } cases[] = {{D3DTEXF_POINT, 0x0000FF}, {D3DTEXF_NONE, 0xFF0000}};
    // No clear is needed between the cases, since the second quad covers the first completely with
    // opaque pixels.
    for (const auto& c : cases) {
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, c.mipFilter);
        DrawQuad(0, 0, 16, 16, 0xFFFFFFFF);
        EXPECT_EQ(Pixel(8, 8), c.expected);
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

} // namespace
