/*
 * Checks how Direct3D 8 vertex shader input is turned into what OpenGL needs. The declaration
 * parser turns tokens into elements with registers and byte offsets, plus constants; the
 * translator turns shader tokens into the text of an OpenGL assembly vertex program. Tests build
 * token arrays by hand and pass them straight in, so no device is needed. The translation test
 * looks for single instructions in the text, not for the whole program, so other lines may change
 * without breaking it.
 */
#include "platform/d3d8/VertexShaderTranslator.h"

#include <gtest/gtest.h>

#include "platform/d3d8/ShaderTokens.h"

namespace {

TEST(VertexDeclaration, ReadsTheRiverLayout) {
    const DWORD tokens[] = {D3DVSD_STREAM(0),
                            D3DVSD_REG(0, D3DVSDT_FLOAT3),
                            D3DVSD_REG(3, D3DVSDT_FLOAT3),
                            D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                            D3DVSD_REG(7, D3DVSDT_FLOAT2),
                            D3DVSD_END()};
    // Pins the macros to Direct3D's binary encoding. The second value combines a register token,
    // 0x40000000, with type 4 (D3DCOLOR) in the upper half and register 5 in the low bits.
    EXPECT_EQ(tokens[0], 0x20000000u);
    EXPECT_EQ(tokens[3], 0x40040005u);
    VertexDeclaration declaration;
    ASSERT_EQ(ParseVertexDeclaration(tokens, &declaration), D3D_OK);
    ASSERT_EQ(declaration.elements.size(), 4u);
    EXPECT_EQ(declaration.elements[2].reg, 5u);
    // Offsets add up the sizes before an element: two FLOAT3 take 24 bytes, the colour 4 more, and
    // the final FLOAT2 8, giving a vertex of 36.
    EXPECT_EQ(declaration.elements[2].offset, 24u);
    EXPECT_EQ(declaration.elements[3].offset, 28u);
    EXPECT_EQ(declaration.size, 36u);
}

TEST(VertexDeclaration, RefusesWhatTheLayerDoesNotSupport) {
    // Each array has a single fault: a stream other than 0, a register beyond 15, an unknown type,
    // or a register with no stream chosen before it.
    const DWORD secondStream[] = {D3DVSD_STREAM(1), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    const DWORD badRegister[] = {D3DVSD_STREAM(0), D3DVSD_REG(16, D3DVSDT_FLOAT3), D3DVSD_END()};
    const DWORD badType[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, 9), D3DVSD_END()};
    const DWORD noStream[] = {D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    VertexDeclaration declaration;
    for (const DWORD* tokens : {secondStream, badRegister, badType, noStream})
        EXPECT_EQ(ParseVertexDeclaration(tokens, &declaration), D3DERR_INVALIDCALL);
    EXPECT_EQ(ParseVertexDeclaration(nullptr, &declaration), D3DERR_INVALIDCALL);
    // D3DVSD_CONST(4, 1) announces one constant register from number 4, so the next four DWORDs
    // are raw float bits and not tokens. 0x40000000 is 2.0f, the fourth component.
    const DWORD constants[] = {D3DVSD_STREAM(0), D3DVSD_CONST(4, 1), 0x3F800000, 0, 0,
                               0x40000000,       D3DVSD_END()};
    ASSERT_EQ(ParseVertexDeclaration(constants, &declaration), D3D_OK);
    ASSERT_EQ(declaration.constants.size(), 1u);
    EXPECT_EQ(declaration.constants[0].first, 4u);
    EXPECT_EQ(declaration.constants[0].second[3], 2.0f);
}

// Builds a destination parameter. The mask has to be present, since a register without mask bits
// would write no component.
constexpr DWORD Dst(D3DSHADER_PARAM_REGISTER_TYPE type, DWORD n, DWORD mask = D3DSP_WRITEMASK_ALL) {
    return D3DShaderRegister(type, n) | mask;
}
// Builds a source parameter. Swizzle bits of zero mean .xxxx, so the identity swizzle has to be
// added explicitly as the default.
constexpr DWORD Src(D3DSHADER_PARAM_REGISTER_TYPE type, DWORD n, DWORD swizzle = D3DVS_NOSWIZZLE) {
    return D3DShaderRegister(type, n) | swizzle;
}

TEST(VertexShaderTranslator, TranslatesInstructionsAndOperands) {
    // One M4x4 must become four DP4 against c[4] to c[7], gathered in a temporary before the move
    // to the output. RCP without a single-component swizzle reads w. The two words after the
    // comment token would be taken for instructions if its length were ignored.
    const DWORD tokens[] = {D3DVS_VERSION(1, 1),
                            D3DSIO_M4x4,
                            Dst(D3DSPR_RASTOUT, 0),
                            Src(D3DSPR_INPUT, 0),
                            Src(D3DSPR_CONST, 4),
                            D3DSIO_MUL,
                            Dst(D3DSPR_TEMP, 1, D3DSP_WRITEMASK_0 | D3DSP_WRITEMASK_1),
                            Src(D3DSPR_CONST, 1, D3DVS_SWIZZLE(0, 0, 0, 0)),
                            Src(D3DSPR_INPUT, 7) | D3DSPSM_NEG,
                            D3DSIO_FRC,
                            Dst(D3DSPR_TEMP, 1, D3DSP_WRITEMASK_1),
                            Src(D3DSPR_TEMP, 1),
                            D3DSIO_RCP,
                            Dst(D3DSPR_TEMP, 2),
                            Src(D3DSPR_TEMP, 1),
                            D3DSHADER_COMMENT(2),
                            0x12345678,
                            0x9ABCDEF0,
                            D3DSIO_MOV,
                            Dst(D3DSPR_TEXCRDOUT, 0),
                            Src(D3DSPR_TEMP, 1, D3DVS_SWIZZLE(1, 0, 3, 2)),
                            D3DSIO_END};
    std::string program, error;
    ASSERT_TRUE(TranslateVertexShader(tokens, &program, &error)) << error;
    // The last entries have no token behind them. The shader writes no colour, so white is
    // supplied. The position is shifted by an offset multiplied by w, which leaves a constant
    // shift after the divide by w.
    for (const char* expected :
         {"DP4 mt.x, vertex.attrib[0], c[4]", "DP4 mt.w, vertex.attrib[0], c[7]", "MOV opos, mt",
          "MUL r1.xy, c[1].xxxx, -vertex.attrib[7]", "FRC r1.y, r1", "RCP r2, r1.w",
          "MOV result.texcoord[0], r1.yxwz", "MOV result.color.primary, {1, 1, 1, 1}",
          "MAD result.position.xy, opos.w, pixel, opos"})
        EXPECT_NE(program.find(expected), std::string::npos) << expected << "\n" << program;
}

TEST(VertexShaderTranslator, RefusesBadStreams) {
    std::string program, error;
    const DWORD pixelShader[] = {0xFFFF0101, D3DSIO_END};
    const DWORD unknownOpcode[] = {D3DVS_VERSION(1, 1), 200, D3DSIO_END};
    // ADD takes a destination and two sources; here the end token stands where the second source
    // belongs.
    const DWORD missingParameter[] = {D3DVS_VERSION(1, 1), D3DSIO_ADD, Dst(D3DSPR_TEMP, 0),
                                      Src(D3DSPR_TEMP, 1), D3DSIO_END};
    // Version 1.1 has temporaries r0 to r11, so 12 is the first number out of range.
    const DWORD badTemp[] = {D3DVS_VERSION(1, 1), D3DSIO_MOV, Dst(D3DSPR_TEMP, 12), Src(D3DSPR_TEMP, 0),
                             D3DSIO_END};
    // Input registers can be read but not written, so the same move would be accepted with a
    // temporary as its destination.
    const DWORD writeInput[] = {D3DVS_VERSION(1, 1), D3DSIO_MOV, Dst(D3DSPR_INPUT, 0), Src(D3DSPR_TEMP, 0),
                                D3DSIO_END};
    for (const DWORD* tokens : {pixelShader, unknownOpcode, missingParameter, badTemp, writeInput}) {
        EXPECT_FALSE(TranslateVertexShader(tokens, &program, &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(TranslateVertexShader(nullptr, &program, &error));
}

} // namespace
