/*
 * Checks the device's state store and the format helpers through direct calls, with nothing drawn.
 * The DeviceState tests build a store from a viewport and a depth flag, then read its defaults
 * back or pass arguments outside the accepted ranges. The FormatInfo test compares pitches, mip
 * counts, vertex sizes and a bounds check with values worked out by hand.
 */
#include "platform/d3d8/DeviceState.h"

#include <gtest/gtest.h>

#include "platform/d3d8/FormatInfo.h"

namespace {

TEST(DeviceState, StartsFromDirect3DDefaults) {
    DeviceState state({0, 0, 640, 480, 0, 1}, true);
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } renderDefaults[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_AMBIENT, 0},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_FOGENABLE, FALSE},
    };
    for (const auto& d : renderDefaults)
        EXPECT_EQ(state.RenderState(d.state), d.value) << d.state;
    EXPECT_EQ(state.StageState(0, D3DTSS_COLOROP), D3DTOP_MODULATE);
    EXPECT_EQ(state.StageState(0, D3DTSS_ALPHAOP), D3DTOP_SELECTARG1);
    for (DWORD stage = 1; stage < kD3DTextureStages; ++stage) {
        EXPECT_EQ(state.StageState(stage, D3DTSS_COLOROP), D3DTOP_DISABLE);
        EXPECT_EQ(state.StageState(stage, D3DTSS_ALPHAOP), D3DTOP_DISABLE);
        // Unlike the other defaults, this one varies by stage: stage 3 starts on coordinate set 3.
        EXPECT_EQ(state.StageState(stage, D3DTSS_TEXCOORDINDEX), stage);
        EXPECT_EQ(state.StageState(stage, D3DTSS_MINFILTER), D3DTEXF_POINT);
        EXPECT_EQ(state.StageState(stage, D3DTSS_MIPFILTER), D3DTEXF_NONE);
    }
    D3DMATRIX world;
    ASSERT_EQ(state.GetTransform(D3DTS_WORLD, &world), D3D_OK);
    EXPECT_EQ(world._11, 1.0f);
    EXPECT_EQ(world._41, 0.0f);
    // The second constructor argument picks the initial depth test, so a store built with false
    // must start with it off.
    EXPECT_EQ(DeviceState({0, 0, 8, 8, 0, 1}, false).RenderState(D3DRS_ZENABLE), D3DZB_FALSE);
}

TEST(DeviceState, RefusesOutOfRangeArguments) {
    DeviceState state({0, 0, 640, 480, 0, 1}, true);
    const float four[4] = {1, 2, 3, 4};
    D3DMATRIX m = IdentityMatrix();
    EXPECT_EQ(state.SetRenderState(static_cast<D3DRENDERSTATETYPE>(500), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(state.SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    // 7 falls in the gap between the projection (3) and the first texture matrix (16).
    EXPECT_EQ(state.SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(7), &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(state.SetTransform(D3DTS_VIEW, nullptr), D3DERR_INVALIDCALL);
    // This asks for registers 95 and 96, and 95 is the last. The array holds one register only, so
    // the range has to be refused before the data is read.
    EXPECT_EQ(state.SetVertexShaderConstant(95, four, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(state.SetVertexShaderConstant(95, four, 1), D3D_OK);
    EXPECT_EQ(state.constants[95][3], 4.0f);
    EXPECT_EQ(state.SetStreamSource(1, nullptr, 0), D3DERR_INVALIDCALL);
    D3DLIGHT8 bad{};
    bad.Type = static_cast<D3DLIGHTTYPE>(9);
    EXPECT_EQ(state.SetLight(0, &bad), D3DERR_INVALIDCALL);
}

TEST(FormatInfo, PitchesAndChains) {
    EXPECT_EQ(FormatRowPitch(D3DFMT_A8R8G8B8, 10), 40u);
    EXPECT_EQ(FormatRowPitch(D3DFMT_R5G6B5, 10), 20u);
    EXPECT_EQ(FormatRowPitch(D3DFMT_DXT1, 10), 24u); // three blocks of 8 bytes
    EXPECT_EQ(FormatRowPitch(D3DFMT_DXT5, 2), 16u);
    // Blocks are 4 texels square: 8 wide makes 2 blocks of 16 bytes, and 5 high rounds up to 2
    // block rows.
    EXPECT_EQ(FormatSurfaceBytes(D3DFMT_DXT3, 8, 5), 2u * 16u * 2u);
    EXPECT_EQ(FullMipCount(256, 64), 9u);
    EXPECT_EQ(FullMipCount(1, 1), 1u);
    EXPECT_EQ(MipExtent(256, 8), 1u);
    // 64 >> 8 would give 0, but a level's side stops at 1.
    EXPECT_EQ(MipExtent(64, 8), 1u);
    EXPECT_EQ(FvfVertexSize(0x144), 28u);
    EXPECT_EQ(FvfVertexSize(0x152), 36u);
    EXPECT_EQ(FvfVertexSize(0x352), 52u);
    EXPECT_EQ(FvfVertexSize(0x102), 20u);
    EXPECT_EQ(FvfVertexSize(0x001), 0u);
    // The last vertex needs its 52 bytes but not the rest of its stride: 3 * 56 + 52 = 220,
    // exactly the size given. Starting at vertex 1 would need 276.
    EXPECT_TRUE(VerticesFit(0, 4, 56, 52, 4 * 56 - 4));
    EXPECT_FALSE(VerticesFit(1, 4, 56, 52, 4 * 56 - 4));
}

} // namespace
