/*
 * Checks vertex shaders, adapter queries, device creation and multisampling of a Direct3D 8
 * implementation that draws through OpenGL, by reading results and pixels back. The shader tests
 * build token arrays by hand with the small encoders at the top, create a shader, load constants,
 * draw a quad over the fixture's target and compare chosen pixels with values worked out on the
 * CPU. Vertex structs, stream declarations and input register numbers have to agree, since they
 * are tied together by byte layout alone. The last two tests do without the fixture: they create
 * their own Direct3D object and device, and so must balance the references themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "platform/d3d8/ShaderTokens.h"
#include "tests/platform/d3d8/GlTestDevice.h"

namespace {

// A destination token is the register token with a write mask ORed in; a zero mask would write no
// component, hence the default of all four.
DWORD Dst(D3DSHADER_PARAM_REGISTER_TYPE type, DWORD n, DWORD mask = D3DSP_WRITEMASK_ALL) {
    return D3DShaderRegister(type, n) | mask;
}
// The swizzle takes the place of the mask in a source token. Callers OR further modifiers into the
// result, such as D3DSPSM_NEG or D3DVS_ADDRMODE_RELATIVE.
DWORD Src(D3DSHADER_PARAM_REGISTER_TYPE type, DWORD n, DWORD swizzle = D3DVS_NOSWIZZLE) {
    return D3DShaderRegister(type, n) | swizzle;
}
// Masks can be ORed together: kX | kY writes two components and leaves the other two of the
// register as they were.
constexpr DWORD kX = D3DSP_WRITEMASK_0, kY = D3DSP_WRITEMASK_1, kZ = D3DSP_WRITEMASK_2,
                kW = D3DSP_WRITEMASK_3;
// Each of these copies one component into all four places, which is how scalar instructions such
// as RCP and RSQ are told which component to read.
const DWORD kXXXX = D3DVS_SWIZZLE(0, 0, 0, 0), kYYYY = D3DVS_SWIZZLE(1, 1, 1, 1),
            kZZZZ = D3DVS_SWIZZLE(2, 2, 2, 2), kWWWW = D3DVS_SWIZZLE(3, 3, 3, 3);

// The field order has to follow the declarations below: three floats for v0, then the packed
// colour for v5, 16 bytes in all with no padding.
struct ShaderVertex {
    float x, y, z;
    D3DCOLOR colour;
};

struct ShaderCase {
    const char* what;
    std::vector<DWORD> body; // between the version token and the end token
    float red, green, blue;  // oD0 computed on the CPU from the constants below
};

// c0 (0.5, 1, 0.25, 1), c1 (0.25, 0, 0.5, 0), c2 (1.75, 2.25, 4, 0.5), c3 (0.2, 0.3, 0.4, 0.5);
// c4-c7 the transposed matrix; v5 the vertex colour (0x80, 0x40, 0x20) / 255.
const float kConstants[4][4] = {
    {0.5f, 1, 0.25f, 1}, {0.25f, 0, 0.5f, 0}, {1.75f, 2.25f, 4, 0.5f}, {0.2f, 0.3f, 0.4f, 0.5f}};

// Each body leaves its results in oD0, so one pixel colour checks a whole chain of instructions.
// The bodies must not write oPos, which the test sets in front of them.
std::vector<ShaderCase> Cases() {
    using R = D3DSHADER_PARAM_REGISTER_TYPE;
    const R T = D3DSPR_TEMP, V = D3DSPR_INPUT, C = D3DSPR_CONST, O = D3DSPR_ATTROUT;
    // Red is the component that passes through r0: 128 / 255 is about 0.502, so the first case
    // expects 0.502 * 0.5 + 0.25, about 0.501. MAX against 0.2 and MIN against 1 must both leave
    // it alone.
    const float v5r = 0x80 / 255.0f;
    return {
        {"mul add frc dp3 rcp max min mad",
         {D3DSIO_MUL,       Dst(T, 0),          Src(V, 5),        Src(C, 0),        // r0 = v5 * c0
          D3DSIO_ADD,       Dst(T, 0),          Src(T, 0),        Src(C, 1),        // r0 += c1
          D3DSIO_FRC,       Dst(T, 1, kX | kY), Src(C, 2),                          // (0.75, 0.25)
          D3DSIO_DP3,       Dst(T, 2, kX),      Src(C, 3),        Src(C, 3),        // 0.29
          D3DSIO_RCP,       Dst(T, 2, kY),      Src(C, 2, kZZZZ),                   // 0.25
          D3DSIO_MAX,       Dst(T, 3),          Src(T, 0),        Src(C, 3),        //
          D3DSIO_MIN,       Dst(T, 3),          Src(T, 3),        Src(C, 0, kYYYY), //
          D3DSIO_MOV,       Dst(O, 0, kX),      Src(T, 3, kXXXX),                   //
          D3DSIO_MOV,       Dst(O, 0, kY),      Src(T, 1, kXXXX),                   //
          D3DSIO_MAD,       Dst(O, 0, kZ),      Src(T, 2, kXXXX), Src(T, 2, kYYYY),
          Src(C, 3, kXXXX), D3DSIO_MOV,         Dst(O, 0, kW),    Src(C, 0, kWWWW)},
         v5r * 0.5f + 0.25f,
         0.75f,
         0.29f * 0.25f + 0.2f},
        {"negate sge slt dp4 rsq expp",
         {D3DSIO_ADD,  Dst(T, 0),          Src(C, 0),        Src(C, 1) | D3DSPSM_NEG, // (0.25, 1, -0.25, 1)
          D3DSIO_SGE,  Dst(T, 1),          Src(T, 0),        Src(C, 3),               // (1, 1, 0, 1)
          D3DSIO_SLT,  Dst(T, 2),          Src(T, 0),        Src(C, 3),               // (0, 0, 1, 0)
          D3DSIO_DP4,  Dst(T, 3, kX),      Src(C, 3),        Src(C, 1),               // 0.25
          D3DSIO_RSQ,  Dst(T, 3, kY),      Src(C, 2, kZZZZ),                          // 0.5
          D3DSIO_EXPP, Dst(T, 4),          Src(C, 2, kWWWW),                          // y = frac(0.5)
          D3DSIO_MUL,  Dst(O, 0, kX),      Src(T, 1, kYYYY), Src(T, 3, kXXXX),
          D3DSIO_MUL,  Dst(O, 0, kY),      Src(T, 2, kZZZZ), Src(T, 3, kYYYY),
          D3DSIO_MUL,  Dst(O, 0, kZ | kW), Src(T, 4, kYYYY), Src(C, 0, kZZZZ)},
         0.25f,
         0.5f,
         0.125f},
    };
}

// Wraps each body between a version token, a matrix transform of the position and an end token.
// The colour then checks the arithmetic and the edges of the quad check M4x4.
TEST_F(GlDeviceTest, VertexShaderOutputsMatchTheSameMathsOnTheCpu) {
    using R = D3DSHADER_PARAM_REGISTER_TYPE;
    const R V = D3DSPR_INPUT, C = D3DSPR_CONST;
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                 D3DVSD_REG(5, D3DVSDT_D3DCOLOR), D3DVSD_END()};
    // Half size, moved right by 0.25 and down by 0.25: the full-view quad covers x, y in [24, 56).
    D3DMATRIX m = IdentityMatrix();
    m._11 = m._22 = 0.5f;
    m._41 = 0.25f;
    m._42 = -0.25f;
    // M4x4 takes the dot product of the input with four registers in turn, while a D3DMATRIX
    // multiplies row vectors, so each register needs a column of m. Here c4 becomes (0.5, 0, 0,
    // 0.25) and oPos.x = 0.5 * x + 0.25. The translation counts because a FLOAT3 input is filled
    // up with w = 1.
    float transposed[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            transposed[r][c] = m.m[c][r];
    // Strip order: top left, top right, bottom left, bottom right. Alike colours at the corners
    // keep v5 constant over the quad, so any covered pixel can be compared.
    const std::vector<ShaderVertex> quad = {{-1, 1, 0.5f, 0xFF804020},
                                            {1, 1, 0.5f, 0xFF804020},
                                            {-1, -1, 0.5f, 0xFF804020},
                                            {1, -1, 0.5f, 0xFF804020}};
    // Maps a quad edge to a pixel edge through the same matrix; w stays 1, so no divide is needed.
    // The left edge gives -1 * 0.5 + 0.25 = -0.25, then 0.75 / 2 * 64 = 24. The vertical axis is
    // flipped because clip space points up and rows count down.
    auto screen = [&](float ndc, bool vertical) {
        const float clip = vertical ? ndc * m._22 + m._42 : ndc * m._11 + m._41;
        return vertical ? (1 - clip) / 2 * kSize : (clip + 1) / 2 * kSize;
    };
    // The clears in the loop reset colour alone, so depth testing is off to keep the result
    // independent of what the depth buffer holds.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The second argument defaults to the current colour, which in stage 0 is the diffuse one, so
    // oD0 reaches the target without a texture.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    // Constants belong to the device, not to a shader, so both uploads are made once and serve
    // each shader created in the loop.
    device->SetVertexShaderConstant(0, kConstants, 4);
    device->SetVertexShaderConstant(4, transposed, 4);
    for (const ShaderCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        std::vector<DWORD> tokens = {D3DVS_VERSION(1, 1), D3DSIO_M4x4, Dst(D3DSPR_RASTOUT, D3DSRO_POSITION),
                                     Src(V, 0), Src(C, 4)};
        tokens.insert(tokens.end(), c.body.begin(), c.body.end());
        // CreateVertexShader is given no length; the end token is what marks where the array
        // stops.
        tokens.push_back(D3DSIO_END);
        DWORD handle = 0;
        ASSERT_EQ(device->CreateVertexShader(declaration, tokens.data(), &handle, 0), D3D_OK);
        // Shader handles and FVF codes share one DWORD in SetVertexShader. Bit 0 is reserved in an
        // FVF code, so a set bit tells the two apart.
        EXPECT_EQ(handle & 1, 1u);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(Draw(handle, D3DPT_TRIANGLESTRIP, 2, quad), D3D_OK);
        // right and bottom are the first column and row outside the quad, so the last covered
        // pixel is (right - 1, bottom - 1).
        const UINT left = static_cast<UINT>(screen(-1, false)), right = static_cast<UINT>(screen(1, false));
        const UINT top = static_cast<UINT>(screen(1, true)), bottom = static_cast<UINT>(screen(-1, true));
        EXPECT_EQ(left, 24u);
        EXPECT_EQ(bottom, 56u);
        // Adding 0.5 rounds to the nearest byte. The second case gives 63.75, 127.5 and 31.875,
        // which become 64, 128 and 32, or 0x408020.
        const D3DCOLOR expected =
            D3DCOLOR_XRGB(static_cast<DWORD>(c.red * 255 + 0.5f), static_cast<DWORD>(c.green * 255 + 0.5f),
                          static_cast<DWORD>(c.blue * 255 + 0.5f));
        EXPECT_TRUE(ColourNear(Pixel(left, top), expected, 2));
        EXPECT_TRUE(ColourNear(Pixel(right - 1, bottom - 1), expected, 2));
        // One probe just beyond each edge must still show the clear colour; a quad shifted or
        // scaled by a pixel would fail here.
        EXPECT_EQ(Pixel(left - 1, top), 0u);
        EXPECT_EQ(Pixel(right, top), 0u);
        EXPECT_EQ(Pixel(left, top - 1), 0u);
        EXPECT_EQ(Pixel(left, bottom), 0u);
    }
}

// Sets c9 before a fixed-function draw and reads it in a shader draw after it, so switching from
// one vertex format to the other must not disturb the constant.
TEST_F(GlDeviceTest, ShaderConstantsPersistAcrossFormatSwitches) {
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                 D3DVSD_REG(5, D3DVSDT_D3DCOLOR), D3DVSD_END()};
    const DWORD tokens[] = {D3DVS_VERSION(1, 1),  D3DSIO_MOV, Dst(D3DSPR_RASTOUT, 0),
                            Src(D3DSPR_INPUT, 0), D3DSIO_MOV, Dst(D3DSPR_ATTROUT, 0),
                            Src(D3DSPR_CONST, 9), D3DSIO_END};
    DWORD handle = 0;
    ASSERT_EQ(device->CreateVertexShader(declaration, tokens, &handle, 0), D3D_OK);
    const float green[4] = {0, 1, 0, 1};
    device->SetVertexShaderConstant(9, green, 1);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    DrawQuad(0, 0, kSize, kSize, 0xFFFF0000); // a fixed-function draw in between
    const std::vector<ShaderVertex> quad = {
        {-1, 1, 0.5f, 0}, {1, 1, 0.5f, 0}, {-1, -1, 0.5f, 0}, {1, -1, 0.5f, 0}};
    ASSERT_EQ(Draw(handle, D3DPT_TRIANGLESTRIP, 2, quad), D3D_OK);
    // The earlier quad painted the whole target red, so green in opposite corners shows both that
    // the shader draw covered it and that c9 kept its value.
    EXPECT_EQ(Pixel(0, 0), 0x00FF00u);
    EXPECT_EQ(Pixel(kSize - 1, kSize - 1), 0x00FF00u);
}

// Covers constants embedded in the shader and relative addressing together: the embedded value
// picks which uploaded constant becomes the colour.
TEST_F(GlDeviceTest, DefinedConstantsAndAddressRegisterIndexing) {
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                 D3DVSD_REG(5, D3DVSDT_D3DCOLOR), D3DVSD_END()};
    // DEF carries its four values as raw float bits in the token stream. Converting 2.6f to a
    // DWORD would store the integer 2, which is a different bit pattern.
    auto bits = [](float f) {
        DWORD d;
        std::memcpy(&d, &f, 4);
        return d;
    };
    // def c20 = (2.6, 0, 0, 0); a0.x = floor(2.6) = 2; oD0 = c[a0.x + 10] = c12.
    const DWORD tokens[] = {D3DVS_VERSION(1, 1),
                            D3DSIO_DEF,
                            Dst(D3DSPR_CONST, 20),
                            bits(2.6f),
                            0,
                            0,
                            0,
                            D3DSIO_MOV,
                            Dst(D3DSPR_RASTOUT, 0),
                            Src(D3DSPR_INPUT, 0),
                            D3DSIO_MOV,
                            Dst(D3DSPR_ADDR, 0, kX),
                            Src(D3DSPR_CONST, 20, kXXXX),
                            D3DSIO_MOV,
                            Dst(D3DSPR_ATTROUT, 0),
                            Src(D3DSPR_CONST, 10) | D3DVS_ADDRMODE_RELATIVE,
                            D3DSIO_END};
    DWORD handle = 0;
    ASSERT_EQ(device->CreateVertexShader(declaration, tokens, &handle, 0), D3D_OK);
    // Each candidate has its own colour, so the pixel names the register that was read: red for
    // offset 0, green for 1, blue for 2.
    const float values[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}; // c10, c11, c12
    device->SetVertexShaderConstant(10, values, 3);
    // If this upload won over the DEF, a0.x would be 9 and the shader would read c19 instead of
    // c12.
    const float overridden[4] = {9, 9, 9, 9}; // c20 keeps its def inside the shader
    device->SetVertexShaderConstant(20, overridden, 1);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    const std::vector<ShaderVertex> quad = {
        {-1, 1, 0.5f, 0}, {1, 1, 0.5f, 0}, {-1, -1, 0.5f, 0}, {1, -1, 0.5f, 0}};
    ASSERT_EQ(Draw(handle, D3DPT_TRIANGLESTRIP, 2, quad), D3D_OK);
    EXPECT_EQ(Pixel(10, 10), 0x0000FFu);
}

struct PartialOutputCase {
    const char* what;
    std::vector<DWORD> body; // after oPos = v0
    D3DCOLOR expected[4];    // the four quarters, left to right
};

// Draws a four-texel strip multiplied by the diffuse colour, with shaders that leave out
// components of oT0 or oD0. The gaps have to be filled with (0, 0, 0, 1), as the components read
// from them show up in the picture.
TEST_F(GlDeviceTest, PartlyWrittenOutputsTakeTheirMissingComponentsFromZeroZeroZeroOne) {
    using R = D3DSHADER_PARAM_REGISTER_TYPE;
    const R V = D3DSPR_INPUT, C = D3DSPR_CONST, T = D3DSPR_TEXCRDOUT, O = D3DSPR_ATTROUT;
    struct StripVertex {
        float x, y, z, u, v;
    };
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                 D3DVSD_REG(7, D3DVSDT_FLOAT2), D3DVSD_END()};
    // In the first case oD0 is not written at all and the texels are expected unchanged, so a
    // missing diffuse colour must act as white. In the second the tint scales them: the white
    // texel becomes (255, 127.5, 63.75), or 0xFF8040.
    const PartialOutputCase cases[] = {
        {"oT0.xy alone: z and w must not divide the coordinates",
         {D3DSIO_MOV, Dst(T, 0, kX | kY), Src(V, 7)},
         {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}},
        {"oD0.xyz alone: alpha 1",
         {D3DSIO_MOV, Dst(T, 0), Src(V, 7), D3DSIO_MOV, Dst(O, 0, kX | kY | kZ), Src(C, 0)},
         {0xFF0000, 0x008000, 0x000040, 0xFF8040}},
    };
    // Four texels in a row, sampled by point, each under a quarter of the target.
    const DWORD strip[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    IDirect3DTexture8* texture = Texture(4, 1, D3DFMT_A8R8G8B8, strip, sizeof strip);
    // The alpha of 0 is deliberate bait: the second body masks out w, so the output must have
    // alpha 1 and not this value.
    const float tint[4] = {1, 0.5f, 0.25f, 0};
    device->SetVertexShaderConstant(0, tint, 1);
    device->SetTexture(0, texture);
    BlendTextureTimesDiffuse();
    const std::vector<StripVertex> quad = {
        {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    for (const PartialOutputCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DWORD> tokens = {D3DVS_VERSION(1, 1), D3DSIO_MOV, Dst(D3DSPR_RASTOUT, D3DSRO_POSITION),
                                     Src(V, 0)};
        tokens.insert(tokens.end(), c.body.begin(), c.body.end());
        tokens.push_back(D3DSIO_END);
        DWORD handle = 0;
        ASSERT_EQ(device->CreateVertexShader(declaration, tokens.data(), &handle, 0), D3D_OK);
        // Without this clear, a draw that produced nothing could pass on the pixels of the case
        // before.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(Draw(handle, D3DPT_TRIANGLESTRIP, 2, quad), D3D_OK);
        // Samples the middle of each quarter, x = 8, 24, 40 and 56 on a 64-pixel target, well away
        // from the borders between texels.
        for (UINT quarter = 0; quarter < 4; ++quarter)
            EXPECT_TRUE(ColourNear(Pixel(quarter * kSize / 4 + kSize / 8, kSize / 2), c.expected[quarter], 2))
                << "quarter " << quarter;
    }
    // A bound texture is referenced by its stage, so it is unbound before the test gives up its
    // own reference.
    device->SetTexture(0, nullptr);
    texture->Release();
}

// Walks through the queries a program makes before it creates a device, then creates one and
// checks reference counts down to zero.
TEST(GlDirect3D, DescribesOneAdapter) {
    // A caller built against another SDK version must get null, not an interface.
    EXPECT_EQ(Direct3DCreate8(219), nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    // Modes may come in any order and number; it is enough that one has the size and the 32-bit
    // format.
    bool large = false;
    for (UINT i = 0; i < d3d->GetAdapterModeCount(0); ++i) {
        D3DDISPLAYMODE mode;
        ASSERT_EQ(d3d->EnumAdapterModes(0, i, &mode), D3D_OK);
        large = large || (mode.Width >= 640 && mode.Height >= 400 && mode.Format == D3DFMT_X8R8G8B8);
    }
    EXPECT_TRUE(large);
    D3DDISPLAYMODE desktop;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
    // With one adapter, index 0 is the last valid one.
    EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &desktop), D3DERR_INVALIDCALL);
    const D3DFORMAT x8 = D3DFMT_X8R8G8B8;
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, x8, x8, FALSE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, x8, x8, FALSE), D3DERR_NOTAVAILABLE);
    for (D3DFORMAT f : {D3DFMT_A1R5G5B5, D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_A8R8G8B8})
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, x8, 0, D3DRTYPE_TEXTURE, f), D3D_OK) << f;
    for (D3DFORMAT f : {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32}) {
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, x8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, f),
                  D3D_OK);
        EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, x8, x8, f), D3D_OK);
    }
    // D16 was accepted above as a depth surface; the same format as a texture has to be refused,
    // so the answer depends on usage and resource type as well as format.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, x8, 0, D3DRTYPE_TEXTURE, D3DFMT_D16),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, x8, FALSE, D3DMULTISAMPLE_NONE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, x8, FALSE, D3DMULTISAMPLE_3_SAMPLES),
              D3DERR_NOTAVAILABLE);
    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_GE(caps.MaxTextureWidth, 1024u);
    EXPECT_GE(caps.VertexShaderVersion, D3DVS_VERSION(1, 0));
    EXPECT_NE(caps.DevCaps & D3DDEVCAPS_TLVERTEXSYSTEMMEMORY, 0u);

    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = 640;
    parameters.BackBufferHeight = 480;
    parameters.BackBufferFormat = D3DFMT_R5G6B5;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    IDirect3DDevice8* device = nullptr;
    // This differs from the successful call below in the behaviour flags alone, 0 against 0x20, so
    // the refusal is due to them.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &device), D3DERR_INVALIDCALL);
    parameters.MultiSampleType = D3DMULTISAMPLE_3_SAMPLES; // llvmpipe renders 1 or 4 samples
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x20, &parameters, &device), D3DERR_NOTAVAILABLE);
    // Neither failed call may leave a pointer behind.
    EXPECT_EQ(device, nullptr);
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x20, &parameters, &device), D3D_OK);
    // No viewport has been set, so this checks that a new device starts with one that spans the
    // back buffer.
    D3DVIEWPORT8 viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 640u);
    EXPECT_EQ(viewport.Height, 480u);
    IDirect3D8* owner = nullptr;
    // GetDirect3D hands out a new reference. Without the Release below, the count at the end of
    // the test would not reach zero.
    device->GetDirect3D(&owner);
    EXPECT_EQ(owner, d3d);
    owner->Release();
    // A resource may outlive the device's last reference.
    IDirect3DVertexBuffer8* buffer = nullptr;
    device->CreateVertexBuffer(36, 0, kLitFvf, D3DPOOL_MANAGED, &buffer);
    // Zero is expected although the buffer is still alive, so the buffer must not show up in the
    // count the device reports. Lock and Unlock then have to work after the caller has let go of
    // the device.
    EXPECT_EQ(device->Release(), 0u);
    BYTE* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    buffer->Unlock();
    EXPECT_EQ(buffer->Release(), 0u);
    // Reaching zero shows that the device and the buffer have given back whatever hold they had on
    // the Direct3D object.
    EXPECT_EQ(d3d->Release(), 0u);
}

} // namespace

namespace {

// Draws a white triangle on black into a 4-sample back buffer and looks for grey pixels along its
// slanted edge, which appear when the samples are averaged on reading.
TEST(GlMultisample, EdgesOfAMultisampledBackBufferBlend) {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    if (FAILED(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE,
                                               D3DMULTISAMPLE_4_SAMPLES))) {
        // GTEST_SKIP returns from the test at once, so the object has to be released first.
        d3d->Release();
        GTEST_SKIP() << "no 4-sample rendering";
    }
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = parameters.BackBufferHeight = 32;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    IDirect3DDevice8* created = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &parameters, &created), D3D_OK);
    // ReadSurface is called through GlDevice, so the interface pointer is cast down; this holds
    // because the device comes from this implementation's own CreateDevice.
    auto* device = static_cast<GlDevice*>(created);
    // A depth surface without samples does not go with a multisampled target.
    IDirect3DSurface8 *depth = nullptr, *target = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(32, 32, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
    device->GetRenderTarget(&target);
    // The refused call must leave the old pair of surfaces bound, since the triangle below is
    // drawn to and read from the same target.
    EXPECT_EQ(device->SetRenderTarget(target, depth), D3DERR_INVALIDCALL);
    depth->Release();

    // Already in screen coordinates. The long edge runs from (32, 0) to (0, 32), so it crosses
    // pixels diagonally and the upper left half is covered.
    const std::vector<ScreenPoint> triangle = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                               {32, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                               {0, 32, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    IDirect3DVertexBuffer8* buffer = nullptr;
    device->CreateVertexBuffer(sizeof(ScreenPoint) * 3, 0, kScreenFvf, D3DPOOL_MANAGED, &buffer);
    BYTE* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, triangle.data(), sizeof(ScreenPoint) * 3);
    buffer->Unlock();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetVertexShader(kScreenFvf);
    device->SetStreamSource(0, buffer, sizeof(ScreenPoint));
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    device->EndScene();
    std::vector<D3DCOLOR> pixels;
    ASSERT_EQ(device->ReadSurface(target, &pixels), D3D_OK);
    // White on black makes the low byte a measure of coverage: 0 outside, 255 inside, something
    // between where some of the samples are hit. With one sample per pixel this count would stay
    // 0.
    int partial = 0;
    for (D3DCOLOR p : pixels)
        partial += (p & 0xFF) != 0 && (p & 0xFF) != 0xFF;
    EXPECT_GT(partial, 8); // pixels along the diagonal are partly covered
    // Pixels are stored row by row, 32 to a row. At (2, 2) the sum 4 is far below the edge at x +
    // y = 32, and at (30, 30) the sum 60 is far beyond it.
    EXPECT_EQ(pixels[2 * 32 + 2] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(pixels[30 * 32 + 30] & 0xFFFFFF, 0u);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    target->Release();
    // The stream is unbound before the buffer is released, and the device goes before the Direct3D
    // object that created it.
    device->SetStreamSource(0, nullptr, 0);
    buffer->Release();
    device->Release();
    d3d->Release();
}

} // namespace
