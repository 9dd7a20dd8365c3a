/*
 * Feeds vs.1.1 source text to D3DXAssembleShader and compares the result with token streams
 * spelled out by hand. Valid text goes through Assemble, or through Body when only the instruction
 * tokens matter, and Dst and Src build the expected operands. Faulty text must give no shader, but
 * an error buffer and a stderr message that name the line and the reason. Further tests damage a
 * good shader at random, count instruction slots, and check argument handling and the reference
 * counts of the buffers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/ShaderTokens.h"
#include "platform/d3dx8/D3DX8Core.h"

namespace {

using testing::ElementsAreArray;
using testing::HasSubstr;

// Assembles text that is expected to be valid and returns a copy of its tokens. A failure is
// recorded with the source text but does not stop the test, so callers get an empty vector and
// must cope with it.
std::vector<DWORD> Assemble(const std::string& text) {
    LPD3DXBUFFER shader = nullptr;
    const HRESULT hr =
        D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, nullptr, &shader, nullptr);
    EXPECT_EQ(hr, S_OK) << text;
    if (!shader) return {};
    const DWORD* tokens = static_cast<const DWORD*>(shader->GetBufferPointer());
    // The tokens are copied out first, because the buffer's memory goes away with its last
    // reference.
    std::vector<DWORD> out(tokens, tokens + shader->GetBufferSize() / sizeof(DWORD));
    // The caller must hold the sole reference, so one Release has to bring the count to zero.
    EXPECT_EQ(shader->Release(), 0u);
    return out;
}

// The tokens of the instructions alone: without the version token and D3DSIO_END.
std::vector<DWORD> Body(const std::string& instructions) {
    std::vector<DWORD> tokens = Assemble("vs.1.1\n" + instructions);
    // Without both framing tokens the iterator range below would be invalid, as after a failed
    // Assemble.
    if (tokens.size() < 2) return {};
    EXPECT_EQ(tokens.front(), 0xFFFE0101u);
    EXPECT_EQ(tokens.back(), 0x0000FFFFu);
    return {tokens.begin() + 1, tokens.end() - 1};
}

// Parameter tokens with Direct3D 8's encoding spelled out.
constexpr DWORD Dst(DWORD type, DWORD number, DWORD mask = 0xF) {
    // Bit 31 marks a parameter token, the register type starts at bit 28, the write mask at bit 16
    // (x is the lowest bit) and the number sits at the bottom. Dst(kRast, 0) is 0x80000000 |
    // 0x40000000 | 0x000F0000 = 0xC00F0000, the oPos token of the plain move test.
    return 0x80000000 | type << 28 | mask << 16 | number;
}
// The swizzle holds two bits per component, with the choice for x lowest: 0xE4 is binary 11 10 01
// 00, which reads x, y, z, w in order. A replicate repeats one choice four times, so 0x00, 0x55,
// 0xAA and 0xFF stand for .x, .y, .z and .w.
constexpr DWORD Src(DWORD type, DWORD number, DWORD swizzle = 0xE4, bool negate = false,
                    bool relative = false) {
    // Negation is bit 24, just above the swizzle; bit 13 marks a constant whose index is added to
    // a0.x.
    return 0x80000000 | type << 28 | (negate ? 1u << 24 : 0) | swizzle << 16 | (relative ? 1u << 13 : 0) |
           number;
}
// Register types as the tokens number them. oPos, oFog and oPts share kRast and differ by register
// number: 0, 1 and 2.
constexpr DWORD kTemp = 0, kInput = 1, kConst = 2, kAddr = 3, kRast = 4, kAttr = 5, kTex = 6;

// These streams use literal numbers, not Dst and Src, so a mistake in those helpers cannot hide an
// encoding fault here. A version line alone is a valid shader of two tokens, even with no newline
// after it.
TEST(D3DXAssembleShader, EncodesTheVersionAndAPlainMove) {
    EXPECT_THAT(Assemble("vs.1.1\nmov oPos, v0\n"),
                ElementsAreArray({0xFFFE0101u, 0x00000001u, 0xC00F0000u, 0x90E40000u, 0x0000FFFFu}));
    EXPECT_THAT(Assemble("vs.1.1"), ElementsAreArray({0xFFFE0101u, 0x0000FFFFu}));
}

// One instruction and its exact tokens: the opcode, then the destination, then the sources in the
// order they are written.
struct InstructionCase {
    const char* text;
    std::vector<DWORD> tokens;
};

class EveryInstruction : public testing::TestWithParam<InstructionCase> {};

// The whole vector is compared, so a surplus or missing token fails as surely as a wrong one. The
// source text is added to the failure message because parameterised cases are otherwise told apart
// by index.
TEST_P(EveryInstruction, HasItsOpcodeAndOperands) {
    EXPECT_THAT(Body(GetParam().text), ElementsAreArray(GetParam().tokens)) << GetParam().text;
}

// Operands that recur in the tables below; the names ending in s are sources with the plain
// swizzle.
const DWORD r0 = Dst(kTemp, 0), r1s = Src(kTemp, 1), v0s = Src(kInput, 0), c2s = Src(kConst, 2);

// One case for each opcode tested, in ascending order. Scalar instructions such as rcp carry a
// replicate swizzle, frc has a partial mask, and the matrix macros stay one instruction with the
// first constant register as their operand: m4x4 with c4 stores just c4. The masks of the macros
// follow their row count, so m4x3 writes .xyz (0x7) and m3x2 writes .xy (0x3).
INSTANTIATE_TEST_SUITE_P(
    Vs11, EveryInstruction,
    testing::Values(InstructionCase{"nop", {0}}, InstructionCase{"mov r0, r1", {1, r0, r1s}},
                    InstructionCase{"add r0, r1, c2", {2, r0, r1s, c2s}},
                    InstructionCase{"sub r0, r1, c2", {3, r0, r1s, c2s}},
                    InstructionCase{"mad r0, r1, c2, v0", {4, r0, r1s, c2s, v0s}},
                    InstructionCase{"mul r0, r1, c2", {5, r0, r1s, c2s}},
                    InstructionCase{"rcp r0, r1.x", {6, r0, Src(kTemp, 1, 0x00)}},
                    InstructionCase{"rsq r0, r1.y", {7, r0, Src(kTemp, 1, 0x55)}},
                    InstructionCase{"dp3 r0, r1, c2", {8, r0, r1s, c2s}},
                    InstructionCase{"dp4 r0, r1, c2", {9, r0, r1s, c2s}},
                    InstructionCase{"min r0, r1, c2", {10, r0, r1s, c2s}},
                    InstructionCase{"max r0, r1, c2", {11, r0, r1s, c2s}},
                    InstructionCase{"slt r0, r1, c2", {12, r0, r1s, c2s}},
                    InstructionCase{"sge r0, r1, c2", {13, r0, r1s, c2s}},
                    InstructionCase{"exp r0, r1.z", {14, r0, Src(kTemp, 1, 0xAA)}},
                    InstructionCase{"log r0, r1.w", {15, r0, Src(kTemp, 1, 0xFF)}},
                    InstructionCase{"lit r0, r1", {16, r0, r1s}},
                    InstructionCase{"dst r0, r1, c2", {17, r0, r1s, c2s}},
                    InstructionCase{"frc r0.xy, r1", {19, Dst(kTemp, 0, 0x3), r1s}},
                    InstructionCase{"frc r0.y, r1", {19, Dst(kTemp, 0, 0x2), r1s}},
                    InstructionCase{"m4x4 oPos, v0, c4", {20, Dst(kRast, 0), v0s, Src(kConst, 4)}},
                    InstructionCase{"m4x3 r0.xyz, v0, c4", {21, Dst(kTemp, 0, 0x7), v0s, Src(kConst, 4)}},
                    InstructionCase{"m3x4 r0, v0, c4", {22, r0, v0s, Src(kConst, 4)}},
                    InstructionCase{"m3x3 r0.xyz, v0, c4", {23, Dst(kTemp, 0, 0x7), v0s, Src(kConst, 4)}},
                    InstructionCase{"m3x2 r0.xy, v0, c4", {24, Dst(kTemp, 0, 0x3), v0s, Src(kConst, 4)}},
                    InstructionCase{"expp r0, r1.x", {78, r0, Src(kTemp, 1, 0x00)}},
                    InstructionCase{"logp r0, r1.x", {79, r0, Src(kTemp, 1, 0x00)}},
                    // A scalar source without a swizzle reads w, written out as a replicate.
                    InstructionCase{"rcp r0, r1", {6, r0, Src(kTemp, 1, 0xFF)}}));

// Covers the register files up to their highest numbers: r11, v15, c95, oD1 and oT7. The next
// number in each file appears among the faults further down. The last case shows that mnemonics
// and register names ignore letter case.
INSTANTIATE_TEST_SUITE_P(
    Registers, EveryInstruction,
    testing::Values(InstructionCase{"mov r11, v15", {1, Dst(kTemp, 11), Src(kInput, 15)}},
                    InstructionCase{"mov oD0, c95", {1, Dst(kAttr, 0), Src(kConst, 95)}},
                    InstructionCase{"mov oD1, r0", {1, Dst(kAttr, 1), Src(kTemp, 0)}},
                    InstructionCase{"mov oT0, v7", {1, Dst(kTex, 0), Src(kInput, 7)}},
                    InstructionCase{"mov oT7.xy, v7", {1, Dst(kTex, 7, 0x3), Src(kInput, 7)}},
                    InstructionCase{"mov oFog.x, r0.z", {1, Dst(kRast, 1, 0x1), Src(kTemp, 0, 0xAA)}},
                    InstructionCase{"mov oPts.x, c1.x", {1, Dst(kRast, 2, 0x1), Src(kConst, 1, 0x00)}},
                    InstructionCase{"mov a0.x, r1.y", {1, Dst(kAddr, 0, 0x1), Src(kTemp, 1, 0x55)}},
                    InstructionCase{"MOV OPOS, V0", {1, Dst(kRast, 0), Src(kInput, 0)}}));

// Write masks, swizzles, negation and constant indexing. A swizzle shorter than four letters
// repeats its last one: .zxw gives z, x, w, w, which is 2 | 0 << 2 | 3 << 4 | 3 << 6 = 0xF2. An
// offset may stand before or after a0.x and lands in the register number, so c[a0.x + 5] is
// register 5 with the relative bit set. Without a0.x, c[7] is the same as c7.
INSTANTIATE_TEST_SUITE_P(
    Modifiers, EveryInstruction,
    testing::Values(
        InstructionCase{"mov r0.xz, r1", {1, Dst(kTemp, 0, 0x5), r1s}},
        InstructionCase{"mov r0.yzw, r1", {1, Dst(kTemp, 0, 0xE), r1s}},
        InstructionCase{"mov r0.w, r1", {1, Dst(kTemp, 0, 0x8), r1s}},
        InstructionCase{"mov r0.xyzw, r1.xyzw", {1, r0, r1s}},
        InstructionCase{"mov r0, r1.wzyx", {1, r0, Src(kTemp, 1, 0x1B)}},
        InstructionCase{"mov r0, r1.xy", {1, r0, Src(kTemp, 1, 0x54)}},   // x y y y
        InstructionCase{"mov r0, r1.zxw", {1, r0, Src(kTemp, 1, 0xF2)}},  // z x w w
        InstructionCase{"mov r0, r1.abgr", {1, r0, Src(kTemp, 1, 0x1B)}}, // colour letters
        InstructionCase{"mov r0, -r1", {1, r0, Src(kTemp, 1, 0xE4, true)}},
        InstructionCase{
            "mad r0, -r1.x, -c2.yyyy, -v0",
            {4, r0, Src(kTemp, 1, 0x00, true), Src(kConst, 2, 0x55, true), Src(kInput, 0, 0xE4, true)}},
        InstructionCase{"mov r0, c[a0.x]", {1, r0, Src(kConst, 0, 0xE4, false, true)}},
        InstructionCase{"mov r0, c[a0.x + 5]", {1, r0, Src(kConst, 5, 0xE4, false, true)}},
        InstructionCase{"mov r0, -c[ 12 + a0.x ].zw", {1, r0, Src(kConst, 12, 0xFE, true, true)}},
        InstructionCase{"mov r0, c[7]", {1, r0, Src(kConst, 7)}},
        InstructionCase{"m4x4 r0, v0, c[a0.x + 8]", {20, r0, v0s, Src(kConst, 8, 0xE4, false, true)}},
        // Reading one register twice is one read.
        InstructionCase{"mad r0, c2.x, c2.y, v0.z",
                        {4, r0, Src(kConst, 2, 0x00), Src(kConst, 2, 0x55), Src(kInput, 0, 0xAA)}}));

TEST(D3DXAssembleShader, DefStoresTheFourFloatsInTheStream) {
    const auto body = Body("def c10, 1.07, -0.5, 0, 2.5e-3\n");
    // The opcode, the destination and four values; the size must hold before the elements are
    // indexed.
    ASSERT_EQ(body.size(), 6u);
    EXPECT_EQ(body[0], 81u);
    EXPECT_EQ(body[1], Dst(kConst, 10));
    const float want[4] = {1.07f, -0.5f, 0.0f, 2.5e-3f};
    for (int i = 0; i < 4; ++i) {
        float got;
        // The float's bits lie unchanged in a DWORD, so they are copied out rather than converted.
        // The comparison can be exact because nothing is computed.
        std::memcpy(&got, &body[2 + i], 4);
        EXPECT_EQ(got, want[i]);
    }
}

TEST(D3DXAssembleShader, ReadsCommentsBlanksAndTheGivenLengthOnly) {
    // Mixes both comment styles, a block comment that spans lines, CRLF and LF endings, tabs, an
    // upper-case version line and a last line without a newline. Just the two mov instructions may
    // leave tokens.
    const std::string text = "; a comment line\n"
                             "  VS.1.1   // the version\r\n"
                             "\n"
                             "/* a block\n comment */ mov oPos, v0 ; trailing\n"
                             "\tmov oT0, v7";
    // Text after the length must not be read: give a buffer with more behind it.
    const std::string padded = text + "\nthis is not an instruction";
    LPD3DXBUFFER shader = nullptr;
    ASSERT_EQ(D3DXAssembleShader(padded.data(), static_cast<UINT>(text.size()), 0, nullptr, &shader, nullptr),
              S_OK);
    const DWORD* tokens = static_cast<const DWORD*>(shader->GetBufferPointer());
    EXPECT_THAT(
        std::vector<DWORD>(tokens, tokens + shader->GetBufferSize() / 4),
        ElementsAreArray({0xFFFE0101u, 1u, Dst(kRast, 0), v0s, 1u, Dst(kTex, 0), Src(kInput, 7), 0xFFFFu}));
    shader->Release();
}

// The shaders of the landscape: grass sway and river waves, as the saver's media hold them.
TEST(D3DXAssembleShader, AssemblesWholeShaders) {
    // The shader obeys the limits tested below. c1.x is first moved to r9 because one instruction
    // may not read both c1 and c16. frc can write no more than .xy, so the last two phases go
    // through r2, and the swizzle .xxxy puts its x into r1.z and its y into r1.w.
    const std::string grass = R"(vs.1.1
; phases of four waves from x, height and time
mul r0, v0.x, c14
mad r0, v0.y, c15, r0
mov r9, c1.x
mad r0, r9.x, c16, r0
frc r1.xy, r0
frc r2.xy, r0.zwzw
mov r1.zw, r2.xxxy
mul r1, r1, c10.x
add r1, r1, -c0.y
mul r1, r1, c17.w
mul r2, r1, r1
mul r3, r2, r1
mad r4, r3, c8.x, r1
mul r3, r3, r2
mad r4, r3, c8.y, r4
mul r3, r3, r2
mad r4, r3, c8.z, r4
mul r3, r3, r2
mad r4, r3, c8.w, r4
sub r5.x, c0.z, v7.y
mul r5.x, r5.x, r5.x
dp4 r6.x, r4, c11
dp4 r6.y, r4, c12
dp4 r6.z, r4, c13
mad r7.xyz, r6.xyz, r5.x, v0.xyz
mov r7.w, c0.z
m4x4 oPos, r7, c4
dp4 r8.x, r4, c18
mov r9, c19
mad oD0.xz, -r8.x, r9.x, c19.y
mad oD0.yw, -r8.x, r9.z, c19.y
mov oT0.xy, v7
)";
    // Acceptance is the point here; apart from the closing token the stream is not compared.
    const auto tokens = Assemble(grass);
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.back(), 0xFFFFu);
    // The second mad names c21 twice, as c21.z and -c21.x, which is allowed because it is one
    // register. expp writes a single component here, so the destination mask of a scalar
    // instruction is free.
    const std::string river = "vs.1.1\nadd r0.x, v7.x, -c1.x\nadd r0.x, r0.x, v7.y\nmul r0.x, r0.x, c22.x\n"
                              "add r0.x, r0.x, c21.x\nmul r0.x, r0.x, c21.y\nexpp r1.y, r0.x\n"
                              "mad r0.x, r1.y, c21.z, -c21.x\nmul r2.x, r0.x, r0.x\nmov r3, v0\n"
                              "mad r3.y, r2.x, c23.x, r3.y\nm4x4 oPos, r3, c4\nmov oD0, v5\nmov oT0.x, r0.x\n"
                              "mov oT0.y, v7.y\n";
    EXPECT_FALSE(Assemble(river).empty());
}

// Text that must be refused, the line the fault is reported at, counted from 1, and a part of the
// message. Blank and comment lines count towards the line number.
struct BadCase {
    const char* text;
    int line;
    const char* reason;
};

class BadText : public testing::TestWithParam<BadCase> {};

TEST_P(BadText, FailsWithTheLineAndTheReason) {
    const std::string text = GetParam().text;
    // Starts from a non-null value so that the null check shows the call itself cleared the
    // pointer.
    LPD3DXBUFFER shader = reinterpret_cast<LPD3DXBUFFER>(1), errors = nullptr;
    testing::internal::CaptureStderr();
    const HRESULT hr =
        D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, nullptr, &shader, &errors);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
    EXPECT_EQ(shader, nullptr);
    ASSERT_NE(errors, nullptr);
    const std::string reported(static_cast<const char*>(errors->GetBufferPointer()));
    // The error buffer holds a C string, and its size includes the terminating NUL.
    EXPECT_EQ(errors->GetBufferSize(), reported.size() + 1);
    // Each message starts its own line with the line number in brackets, for example "(2): ".
    const std::string where = "(" + std::to_string(GetParam().line) + "): ";
    const auto at = reported.find(GetParam().reason);
    ASSERT_NE(at, std::string::npos) << reported;
    // Steps back from the reason to the start of its line. On the first line rfind finds no
    // newline and returns npos, and npos + 1 wraps to 0, the start of the text.
    EXPECT_EQ(reported.substr(reported.rfind('\n', at) + 1, where.size()), where) << reported;
    // The same message goes to stderr with the function's name directly in front, as in
    // "D3DXAssembleShader(2): ".
    EXPECT_THAT(printed, HasSubstr("D3DXAssembleShader" + reported.substr(0, reported.find('\n'))));
    errors->Release();
}

// Grouped by stage: version line, instruction and operand count, registers, masks and swizzles,
// constant indexing, then limits on register reads and macros. The limits need some arithmetic.
// m4x4 reads four registers in a row, so c93 would need c96, one past the end. m3x3 with r0 reads
// r0 to r2, so r2 cannot also be its destination. Two relative constants with offsets 1 and 2
// count as different registers.
INSTANTIATE_TEST_SUITE_P(
    Faults, BadText,
    testing::Values(BadCase{"", 1, "no vs.1.1 version line"},
                    BadCase{"; only a comment\n", 1, "no vs.1.1 version line"},
                    BadCase{"mov oPos, v0\nvs.1.1\n", 1, "must start with the version line"},
                    BadCase{"vs.2.0\n", 1, "must start with the version line"},
                    BadCase{"vs.1.1\nvs.1.1\n", 2, "a second version line"},
                    BadCase{"vs.1.1\n\nfoo r0, r1\n", 3, "unknown instruction 'foo'"},
                    BadCase{"vs.1.1\nmov_sat r0, r1\n", 2, "unknown instruction"},
                    BadCase{"vs.1.1\nmov r0\n", 2, "mov takes 2 operands, not 1"},
                    BadCase{"vs.1.1\nadd r0, r1, r2, r3\n", 2, "add takes 3 operands, not 4"},
                    BadCase{"vs.1.1\nmov r0, , r1\n", 2, "an empty operand"},
                    BadCase{"vs.1.1\nmov r12, r0\n", 2, "register 'r12' does not exist"},
                    BadCase{"vs.1.1\nmov r0, v16\n", 2, "register 'v16' does not exist"},
                    BadCase{"vs.1.1\nmov r0, c96\n", 2, "register 'c96' does not exist"},
                    BadCase{"vs.1.1\nmov oT8, r0\n", 2, "register 'oT8' does not exist"},
                    BadCase{"vs.1.1\nmov oD2, r0\n", 2, "register 'oD2' does not exist"},
                    BadCase{"vs.1.1\nmov r0, x3\n", 2, "unknown register 'x3'"},
                    BadCase{"vs.1.1\nmov oPos1, r0\n", 2, "unknown register 'oPos1'"},
                    BadCase{"vs.1.1\nmov r0, r\n", 2, "register 'r' does not exist"},
                    BadCase{"vs.1.1\nmov v0, r0\n", 2, "'v0' is read-only"},
                    BadCase{"vs.1.1\nmov c3, r0\n", 2, "'c3' is read-only"},
                    BadCase{"vs.1.1\nmov r0, oPos\n", 2, "'oPos' cannot be read"},
                    BadCase{"vs.1.1\nmov r0, a0.x\n", 2, "'a0.x' cannot be read"},
                    BadCase{"vs.1.1\nmov r0.yx, r1\n", 2, "bad write mask"},
                    BadCase{"vs.1.1\nmov r0.xx, r1\n", 2, "bad write mask"},
                    BadCase{"vs.1.1\nmov r0.q, r1\n", 2, "bad write mask"},
                    BadCase{"vs.1.1\nmov r0., r1\n", 2, "empty write mask"},
                    BadCase{"vs.1.1\nmov r0, r1.xyzwx\n", 2, "bad swizzle"},
                    BadCase{"vs.1.1\nmov r0, r1.q\n", 2, "bad swizzle"},
                    BadCase{"vs.1.1\nmov r0, r1 r2\n", 2, "unexpected ' r2'"},
                    BadCase{"vs.1.1\nmov r0, c[a0.y]\n", 2, "bad constant index"},
                    BadCase{"vs.1.1\nmov r0, c[a0.x + 96]\n", 2, "constant register 96 does not exist"},
                    BadCase{"vs.1.1\nmov r0, c[a0.x\n", 2, "missing ']'"},
                    BadCase{"vs.1.1\nadd r0, c1, c2\n", 2, "two different constant registers"},
                    BadCase{"vs.1.1\nmad r0, c[a0.x + 1], r1, c[a0.x + 2]\n", 2, "two different constant"},
                    BadCase{"vs.1.1\nadd r0, v0, v1\n", 2, "two different input registers"},
                    BadCase{"vs.1.1\nadd a0.x, r0, r1\n", 2, "address register is loaded only by"},
                    BadCase{"vs.1.1\nmov a0, r0\n", 2, "address register is loaded only by"},
                    BadCase{"vs.1.1\nfrc r0, r1\n", 2, "frc writes only .y or .xy"},
                    BadCase{"vs.1.1\nm4x3 r0, v0, c0\n", 2, "m4x3 writes .xyz only"},
                    BadCase{"vs.1.1\nm3x2 r0.xyz, v0, c0\n", 2, "m3x2 writes .xy only"},
                    BadCase{"vs.1.1\nm4x4 r0, v0, c0.x\n", 2, "takes no swizzle or negation"},
                    BadCase{"vs.1.1\nm4x4 r0, v0, c93\n", 2, "runs past the last register"},
                    BadCase{"vs.1.1\nm4x4 r0, r0, c0\n", 2, "must differ from its sources"},
                    BadCase{"vs.1.1\nm3x3 r2.xyz, v0, r0\n", 2, "must differ from its sources"},
                    BadCase{"vs.1.1\nrcp r0, r1.xy\n", 2, "single-component swizzle"},
                    BadCase{"vs.1.1\ndef r0, 1, 2, 3, 4\n", 2, "def needs a constant register"},
                    BadCase{"vs.1.1\ndef c0, 1, 2, 3\n", 2, "def takes a constant register and four numbers"},
                    BadCase{"vs.1.1\ndef c0, 1, 2, three, 4\n", 2, "'three' is not a number"},
                    BadCase{"vs.1.1\ndef c0, 1, 2, 0x10, 4\n", 2, "'0x10' is not a number"},
                    BadCase{"vs.1.1\nmov r0, r1\nmov r0, r99\nmov r0, r1\n", 3, "does not exist"}));

// Shader text is read from the media archive: any bytes, NULs and all, assemble or fail.
TEST(D3DXAssembleShader, SurvivesDamagedText) {
    // A valid start that uses def, a matrix macro, the address register, a negated relative
    // constant and a block comment, so that small edits reach many branches of the parser.
    const std::string text =
        "vs.1.1\ndef c9, 1, 2, 3, 4\nm4x4 oPos, v0, c4\nmov a0.x, c9.x\n"
        "mad r1.xy, -c[a0.x + 10].zw, v7, r0 /* note */\nfrc r2.xy, r1\nmov oT0.xy, r2\n";
    // Mostly characters that mean something to the assembler, so that damaged text often stays
    // nearly valid, plus a NUL and a byte outside ASCII.
    const char alphabet[] = "vsrcoaPDT0123456789.,[]+-xyzw;/* \n\t\0\xFF";
    // A fixed seed makes the 2000 rounds the same on every run, so a failure can be repeated.
    std::uint32_t seed = 7;
    for (int round = 0; round < 2000; ++round) {
        std::string damaged = text;
        for (int edits = 0; edits < 1 + round % 5; ++edits) {
            // A linear congruential step; the unsigned arithmetic wraps at 32 bits by definition.
            // Position and character come from higher bits, as the low bits of such a generator
            // repeat quickly.
            seed = seed * 1103515245u + 12345u;
            const std::size_t at = (seed >> 8) % damaged.size();
            // Subtracting 1 drops the literal's own terminator but keeps the NUL written inside
            // it.
            const char c = alphabet[(seed >> 20) % (sizeof alphabet - 1)];
            // Both factor and increment are odd, so the low bit flips at each step and insertions
            // alternate with replacements. Neither shortens the text, so the modulo above never
            // divides by zero.
            if (seed & 1)
                damaged[at] = c;
            else
                damaged.insert(at, 1, c);
        }
        LPD3DXBUFFER shader = nullptr, errors = nullptr;
        // Captured each round to keep the expected error messages out of the test's output.
        testing::internal::CaptureStderr();
        const HRESULT hr = D3DXAssembleShader(damaged.data(), static_cast<UINT>(damaged.size()), 0, nullptr,
                                              &shader, &errors);
        testing::internal::GetCapturedStderr();
        // Either outcome is accepted, but it must be complete: a shader that ends with the end
        // token, or the error code with a message and no shader.
        if (hr == S_OK) {
            ASSERT_NE(shader, nullptr);
            EXPECT_EQ(static_cast<const DWORD*>(shader->GetBufferPointer())[shader->GetBufferSize() / 4 - 1],
                      0xFFFFu);
            shader->Release();
        } else {
            EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
            EXPECT_EQ(shader, nullptr);
            ASSERT_NE(errors, nullptr);
            errors->Release();
        }
    }
}

TEST(D3DXAssembleShader, ReportsEveryFaultyLineAndCountsInstructionSlots) {
    const std::string text = "vs.1.1\nmov r0, q0\nmov r0, r1\nfoo\n";
    LPD3DXBUFFER shader = nullptr, errors = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, nullptr, &shader, &errors),
              D3DXERR_INVALIDDATA);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(errors, nullptr);
    const std::string reported(static_cast<const char*>(errors->GetBufferPointer()));
    EXPECT_THAT(reported, HasSubstr("(2): "));
    EXPECT_THAT(reported, HasSubstr("(4): "));
    EXPECT_THAT(reported, testing::Not(HasSubstr("(3): ")));
    errors->Release();

    // 128 slots fit; macros count as several (m4x4 as four, exp as twelve).
    std::string full = "vs.1.1\n";
    // 31 matrix macros take 31 * 4 = 124 slots, and the four moves below fill the limit of 128
    // exactly.
    for (int i = 0; i < 31; ++i)
        full += "m4x4 r0, v0, c0\n";
    EXPECT_FALSE(Assemble(full + "mov r1, r0\nmov r1, r0\nmov r1, r0\nmov r1, r0\n").empty());
    testing::internal::CaptureStderr();
    const std::string over = full + "exp r1, r0.x\n";
    EXPECT_EQ(D3DXAssembleShader(over.data(), static_cast<UINT>(over.size()), 0, nullptr, &shader, nullptr),
              D3DXERR_INVALIDDATA);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("(33): more than 128 instruction slots"));
}

TEST(D3DXAssembleShader, RefusesMissingArgumentsAndLeavesNoConstantsBuffer) {
    LPD3DXBUFFER shader = nullptr, constants = reinterpret_cast<LPD3DXBUFFER>(1);
    // The result pointer and the source text are both required; a missing one is a bad call, not
    // bad shader data.
    EXPECT_EQ(D3DXAssembleShader("vs.1.1", 6, 0, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXAssembleShader(nullptr, 6, 0, nullptr, &shader, nullptr), D3DERR_INVALIDCALL);
    // The length of 6 ends right after the version, so the incomplete def is not seen. The
    // constants pointer starts non-null and must come back null.
    EXPECT_EQ(D3DXAssembleShader("vs.1.1 def", 6, 0, &constants, &shader, nullptr), S_OK);
    EXPECT_EQ(constants, nullptr);
    ASSERT_NE(shader, nullptr);
    // AddRef and Release return the new count, which shows that the caller began with exactly one
    // reference.
    EXPECT_EQ(shader->AddRef(), 2u);
    EXPECT_EQ(shader->Release(), 1u);
    EXPECT_EQ(shader->Release(), 0u);

    LPD3DXBUFFER buffer = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(12, &buffer), S_OK);
    EXPECT_EQ(buffer->GetBufferSize(), 12u);
    // The last byte is read to check that the new buffer is zeroed up to its end.
    EXPECT_EQ(static_cast<const BYTE*>(buffer->GetBufferPointer())[11], 0);
    buffer->Release();
}

} // namespace
