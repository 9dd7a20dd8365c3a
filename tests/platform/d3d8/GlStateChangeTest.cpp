// State changes between draws on the OpenGL device: each one must reach GL on the next
// draw, whatever else changed with it or did not.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/d3d8/ShaderTokens.h"
#include "tests/platform/d3d8/GlTestDevice.h"

namespace {

// A quad in clip space from x0 to x1, the full height, facing the viewer.
std::vector<LitPoint> ClipQuad(float x0, float x1, D3DCOLOR colour) {
    return {{x0, 1, 0.5f, 0, 0, -1, colour, 0, 0},
            {x1, 1, 0.5f, 0, 0, -1, colour, 1, 0},
            {x0, -1, 0.5f, 0, 0, -1, colour, 0, 1},
            {x1, -1, 0.5f, 0, 0, -1, colour, 1, 1}};
}

struct RenderStateChange {
    const char* what;
    D3DRENDERSTATETYPE state;
    bool lighting;
    DWORD colourArg; // what stage 0 selects
};

TEST_F(GlDeviceTest, ARenderStateChangedBetweenTwoDrawsReachesTheSecond) {
    // Lit without lights, the colour is the material's ambient (white) times D3DRS_AMBIENT.
    const RenderStateChange cases[] = {{"ambient", D3DRS_AMBIENT, true, D3DTA_DIFFUSE},
                                       {"texture factor", D3DRS_TEXTUREFACTOR, false, D3DTA_TFACTOR}};
    D3DMATERIAL8 material{};
    material.Ambient = {1, 1, 1, 1};
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    const D3DCOLOR first = 0xFFFFFFFF, second = 0xFF406080;
    for (const RenderStateChange& c : cases) {
        SCOPED_TRACE(c.what);
        device->SetRenderState(D3DRS_LIGHTING, c.lighting);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, c.colourArg);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->SetRenderState(c.state, first);
        ASSERT_EQ(Draw(kLitFvf, D3DPT_TRIANGLESTRIP, 2, ClipQuad(-1, 0, 0xFF000000)), D3D_OK);
        device->SetRenderState(c.state, second);
        ASSERT_EQ(Draw(kLitFvf, D3DPT_TRIANGLESTRIP, 2, ClipQuad(0, 1, 0xFF000000)), D3D_OK);
        EXPECT_TRUE(ColourNear(Pixel(10, 10), first, 1));
        EXPECT_TRUE(ColourNear(Pixel(50, 10), second, 1));
    }
}

// A square of (cells + 1)^2 vertices at depth z facing the viewer, as a triangle list.
std::vector<LitPoint> Grid(int cells, float half, float z, D3DCOLOR colour) {
    std::vector<LitPoint> corners;
    for (int row = 0; row <= cells; ++row)
        for (int column = 0; column <= cells; ++column)
            corners.push_back({-half + 2 * half * column / cells, half - 2 * half * row / cells, z, 0, 0, -1,
                               colour, 0, 0});
    std::vector<LitPoint> triangles;
    for (int row = 0; row < cells; ++row)
        for (int column = 0; column < cells; ++column) {
            const int a = row * (cells + 1) + column, b = a + 1, c = a + cells + 1, d = c + 1;
            for (int i : {a, b, c, c, b, d})
                triangles.push_back(corners[i]);
        }
    return triangles;
}

// The spread of the red channel over the whole target.
int RedSpread(const std::vector<D3DCOLOR>& pixels) {
    int low = 255, high = 0;
    for (D3DCOLOR p : pixels) {
        const int red = (p >> 16) & 0xFF;
        low = std::min(low, red);
        high = std::max(high, red);
    }
    return high - low;
}

TEST_F(GlDeviceTest, SpecularLightShowsOnlyWhileSpecularIsEnabled) {
    // The saver's material and sun light, on a grid straight ahead lit head-on: without
    // specular every vertex gets the same colour, with it a highlight sits in the middle.
    const D3DMATERIAL8 material = SaverMaterial();
    const D3DLIGHT8 light = SaverSunLight({0, 0, 1});
    D3DMATRIX projection = IdentityMatrix();
    projection._11 = projection._22 = 1.0f; // a field of 90 degrees, near 0.01, far 100
    projection._33 = 100.0f / (100.0f - 0.01f);
    projection._34 = 1;
    projection._43 = -0.01f * projection._33;
    projection._44 = 0;
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetMaterial(&material);
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0xFF191919);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    const std::vector<LitPoint> grid = Grid(8, 3, 2, 0xFF404040);
    const struct {
        BOOL specular;
        bool highlight;
    } cases[] = {{TRUE, true}, {FALSE, false}, {TRUE, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.specular);
        device->SetRenderState(D3DRS_SPECULARENABLE, c.specular);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(Draw(kLitFvf, D3DPT_TRIANGLELIST, 8 * 8 * 2, grid), D3D_OK);
        const std::vector<D3DCOLOR> pixels = Pixels();
        if (c.highlight)
            EXPECT_GT(RedSpread(pixels), 20);
        else
            EXPECT_LE(RedSpread(pixels), 1);
    }
}

TEST_F(GlDeviceTest, AnUntexturedStageThatOnlyModulatesChangesNoPixel) {
    // Stage 1 as the saver's device state leaves it: MODULATE(TEXTURE, CURRENT) with no
    // texture and its alpha disabled. Every kind of draw looks as with stage 1 disabled.
    const DWORD texels[4] = {0x80FF0000, 0xFF00FF00, 0xC00000FF, 0x40FFFFFF};
    IDirect3DTexture8* texture = Texture(2, 2, D3DFMT_A8R8G8B8, texels, sizeof texels);
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    BlendTextureTimesDiffuse();
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    for (D3DTEXTURESTAGESTATETYPE filter : {D3DTSS_MINFILTER, D3DTSS_MIPFILTER, D3DTSS_MAGFILTER})
        device->SetTextureStageState(1, filter, D3DTEXF_LINEAR);
    // oPos = v0, oD0 = v5, oT0 = v7: the texture coordinates of stage 1 are left alone.
    const DWORD declaration[] = {D3DVSD_STREAM(0),
                                 D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                 D3DVSD_SKIP(3),
                                 D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                                 D3DVSD_REG(7, D3DVSDT_FLOAT2),
                                 D3DVSD_END()};
    auto move = [](D3DSHADER_PARAM_REGISTER_TYPE type, DWORD n, DWORD input) {
        return std::vector<DWORD>{D3DSIO_MOV, D3DShaderRegister(type, n) | D3DSP_WRITEMASK_ALL,
                                  D3DShaderRegister(D3DSPR_INPUT, input) | D3DVS_NOSWIZZLE};
    };
    std::vector<DWORD> tokens = {D3DVS_VERSION(1, 1)};
    for (const std::vector<DWORD>& line :
         {move(D3DSPR_RASTOUT, D3DSRO_POSITION, 0), move(D3DSPR_ATTROUT, 0, 5), move(D3DSPR_TEXCRDOUT, 0, 7)})
        tokens.insert(tokens.end(), line.begin(), line.end());
    tokens.push_back(D3DSIO_END);
    DWORD shader = 0;
    ASSERT_EQ(device->CreateVertexShader(declaration, tokens.data(), &shader, 0), D3D_OK);
    auto picture = [&](DWORD stage1) {
        device->SetTextureStageState(1, D3DTSS_COLOROP, stage1);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
        EXPECT_EQ(DrawQuad(0, 0, 40, 40, 0xC0C08040), D3D_OK);
        EXPECT_EQ(Draw(kLitFvf, D3DPT_TRIANGLESTRIP, 2, ClipQuad(0, 0.9f, 0x80FFFFFF)), D3D_OK);
        EXPECT_EQ(Draw(shader, D3DPT_TRIANGLESTRIP, 2, ClipQuad(-0.5f, 0.5f, 0x80FF8040)), D3D_OK);
        return Pixels();
    };
    const std::vector<D3DCOLOR> disabled = picture(D3DTOP_DISABLE);
    EXPECT_EQ(picture(D3DTOP_MODULATE), disabled);
    // Nor does it cost a texture unit: the second one stays off.
    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE0);
    device->SetTexture(0, nullptr);
    texture->Release();
}

} // namespace
