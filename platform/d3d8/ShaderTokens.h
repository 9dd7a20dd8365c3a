// The Direct3D 8 vertex-shader token encoding: vs.1.1 instruction and parameter tokens
// (what the assembler emits and the device translates) and the D3DVSD_* declaration
// tokens that bind stream data to input registers.
#pragma once

#include "platform/win32/Win32Types.h"

// Version and special tokens.
constexpr DWORD D3DVS_VERSION_TOKEN_1_1 = 0xFFFE0101;
constexpr DWORD D3DSIO_COMMENT = 0x0000FFFE;
constexpr DWORD D3DSIO_END = 0x0000FFFF;
constexpr DWORD D3DSI_OPCODE_MASK = 0x0000FFFF;
constexpr DWORD D3DSI_COMMENTSIZE_SHIFT = 16;
constexpr DWORD D3DSI_COMMENTSIZE_MASK = 0x7FFF0000;
constexpr DWORD D3DSHADER_COMMENT(DWORD dwords) {
    return ((dwords << D3DSI_COMMENTSIZE_SHIFT) & D3DSI_COMMENTSIZE_MASK) | D3DSIO_COMMENT;
}

enum D3DSHADER_INSTRUCTION_OPCODE_TYPE : DWORD {
    D3DSIO_NOP = 0,
    D3DSIO_MOV = 1,
    D3DSIO_ADD = 2,
    D3DSIO_SUB = 3,
    D3DSIO_MAD = 4,
    D3DSIO_MUL = 5,
    D3DSIO_RCP = 6,
    D3DSIO_RSQ = 7,
    D3DSIO_DP3 = 8,
    D3DSIO_DP4 = 9,
    D3DSIO_MIN = 10,
    D3DSIO_MAX = 11,
    D3DSIO_SLT = 12,
    D3DSIO_SGE = 13,
    D3DSIO_EXP = 14,
    D3DSIO_LOG = 15,
    D3DSIO_LIT = 16,
    D3DSIO_DST = 17,
    D3DSIO_LRP = 18,
    D3DSIO_FRC = 19,
    D3DSIO_M4x4 = 20,
    D3DSIO_M4x3 = 21,
    D3DSIO_M3x4 = 22,
    D3DSIO_M3x3 = 23,
    D3DSIO_M3x2 = 24,
    D3DSIO_EXPP = 78,
    D3DSIO_LOGP = 79,
    D3DSIO_DEF = 81,
};

// Parameter tokens: bit 31 set, register number in the low bits, type in bits 28-30.
constexpr DWORD D3DSP_PARAMETER_BIT = 0x80000000;
constexpr DWORD D3DSP_REGNUM_MASK = 0x00000FFF;
constexpr DWORD D3DSP_REGTYPE_SHIFT = 28;
constexpr DWORD D3DSP_REGTYPE_MASK = 0x70000000;

enum D3DSHADER_PARAM_REGISTER_TYPE : DWORD {
    D3DSPR_TEMP = 0,
    D3DSPR_INPUT = 1,
    D3DSPR_CONST = 2,
    D3DSPR_ADDR = 3,
    D3DSPR_RASTOUT = 4,
    D3DSPR_ATTROUT = 5,
    D3DSPR_TEXCRDOUT = 6,
};

// Register numbers of the D3DSPR_RASTOUT type.
enum D3DVS_RASTOUT_OFFSETS : DWORD {
    D3DSRO_POSITION = 0,
    D3DSRO_FOG = 1,
    D3DSRO_POINT_SIZE = 2,
};

// Destination parameters: write mask in bits 16-19, result modifier in bits 20-23.
constexpr DWORD D3DSP_WRITEMASK_0 = 0x00010000;
constexpr DWORD D3DSP_WRITEMASK_1 = 0x00020000;
constexpr DWORD D3DSP_WRITEMASK_2 = 0x00040000;
constexpr DWORD D3DSP_WRITEMASK_3 = 0x00080000;
constexpr DWORD D3DSP_WRITEMASK_ALL = 0x000F0000;
constexpr DWORD D3DSP_DSTMOD_SHIFT = 20;
constexpr DWORD D3DSP_DSTMOD_MASK = 0x00F00000;

// Source parameters: swizzle in bits 16-23 (two bits per component, x first),
// modifier in bits 24-27, relative addressing (a0.x) at bit 13.
constexpr DWORD D3DVS_SWIZZLE_SHIFT = 16;
constexpr DWORD D3DVS_SWIZZLE_MASK = 0x00FF0000;
constexpr DWORD D3DVS_X_X = 0, D3DVS_X_Y = 1, D3DVS_X_Z = 2, D3DVS_X_W = 3;
constexpr DWORD D3DVS_SWIZZLE(DWORD x, DWORD y, DWORD z, DWORD w) {
    return (x | (y << 2) | (z << 4) | (w << 6)) << D3DVS_SWIZZLE_SHIFT;
}
constexpr DWORD D3DVS_NOSWIZZLE = D3DVS_SWIZZLE(0, 1, 2, 3); // 0x00E40000
constexpr DWORD D3DSP_SRCMOD_SHIFT = 24;
constexpr DWORD D3DSP_SRCMOD_MASK = 0x0F000000;
constexpr DWORD D3DSPSM_NONE = 0 << D3DSP_SRCMOD_SHIFT;
constexpr DWORD D3DSPSM_NEG = 1 << D3DSP_SRCMOD_SHIFT;
constexpr DWORD D3DVS_ADDRESSMODE_SHIFT = 13;
constexpr DWORD D3DVS_ADDRMODE_RELATIVE = 1 << D3DVS_ADDRESSMODE_SHIFT;

constexpr DWORD D3DShaderRegister(D3DSHADER_PARAM_REGISTER_TYPE type, DWORD number) {
    return D3DSP_PARAMETER_BIT | (static_cast<DWORD>(type) << D3DSP_REGTYPE_SHIFT) |
           (number & D3DSP_REGNUM_MASK);
}

// Register limits of vs.1.1.
constexpr DWORD kVs11TempRegisters = 12;
constexpr DWORD kVs11InputRegisters = 16;
constexpr DWORD kVs11ConstRegisters = 96;
constexpr DWORD kVs11TexCoordOutputs = 8;
constexpr DWORD kVs11MaxInstructions = 128;

// Declaration tokens: token type in bits 29-31.
constexpr DWORD D3DVSD_TOKENTYPESHIFT = 29;
constexpr DWORD D3DVSD_TOKENTYPEMASK = 7u << D3DVSD_TOKENTYPESHIFT;
enum D3DVSD_TOKENTYPE : DWORD {
    D3DVSD_TOKEN_NOP = 0,
    D3DVSD_TOKEN_STREAM = 1,
    D3DVSD_TOKEN_STREAMDATA = 2,
    D3DVSD_TOKEN_TESSELLATOR = 3,
    D3DVSD_TOKEN_CONSTMEM = 4,
    D3DVSD_TOKEN_EXT = 5,
    D3DVSD_TOKEN_END = 7,
};
constexpr DWORD D3DVSD_STREAMNUMBERMASK = 0x0000000F;
constexpr DWORD D3DVSD_DATALOADTYPESHIFT = 28; // in stream data: 0 register load, 1 skip
constexpr DWORD D3DVSD_DATATYPESHIFT = 16;
constexpr DWORD D3DVSD_DATATYPEMASK = 0xF << D3DVSD_DATATYPESHIFT;
constexpr DWORD D3DVSD_VERTEXREGMASK = 0x1F;
constexpr DWORD D3DVSD_SKIPCOUNTSHIFT = 16;
constexpr DWORD D3DVSD_SKIPCOUNTMASK = 0xF << D3DVSD_SKIPCOUNTSHIFT;
constexpr DWORD D3DVSD_CONSTCOUNTSHIFT = 25;
constexpr DWORD D3DVSD_CONSTCOUNTMASK = 0xF << D3DVSD_CONSTCOUNTSHIFT;
constexpr DWORD D3DVSD_CONSTADDRESSMASK = 0x7F;
constexpr DWORD D3DVSD_EXTCOUNTSHIFT = 24;
constexpr DWORD D3DVSD_EXTCOUNTMASK = 0x1F << D3DVSD_EXTCOUNTSHIFT;

constexpr DWORD D3DVSD_STREAM(DWORD stream) {
    return (D3DVSD_TOKEN_STREAM << D3DVSD_TOKENTYPESHIFT) | stream;
}
constexpr DWORD D3DVSD_REG(DWORD reg, DWORD type) {
    return (D3DVSD_TOKEN_STREAMDATA << D3DVSD_TOKENTYPESHIFT) | (type << D3DVSD_DATATYPESHIFT) | reg;
}
constexpr DWORD D3DVSD_SKIP(DWORD dwords) {
    return (D3DVSD_TOKEN_STREAMDATA << D3DVSD_TOKENTYPESHIFT) | (1u << D3DVSD_DATALOADTYPESHIFT) |
           (dwords << D3DVSD_SKIPCOUNTSHIFT);
}
// Followed by count x 4 DWORDs of constant data.
constexpr DWORD D3DVSD_CONST(DWORD address, DWORD count) {
    return (D3DVSD_TOKEN_CONSTMEM << D3DVSD_TOKENTYPESHIFT) | (count << D3DVSD_CONSTCOUNTSHIFT) | address;
}
constexpr DWORD D3DVSD_NOP() {
    return 0x00000000;
}
constexpr DWORD D3DVSD_END() {
    return 0xFFFFFFFF;
}

// Stream data types: how many floats each expands to and how the rest fill (0, 0, 1).
enum D3DVSDT_TYPE : DWORD {
    D3DVSDT_FLOAT1 = 0, // (x, 0, 0, 1)
    D3DVSDT_FLOAT2 = 1, // (x, y, 0, 1)
    D3DVSDT_FLOAT3 = 2, // (x, y, z, 1)
    D3DVSDT_FLOAT4 = 3,
    D3DVSDT_D3DCOLOR = 4, // ARGB dword to (R, G, B, A) in 0..1
    D3DVSDT_UBYTE4 = 5,
    D3DVSDT_SHORT2 = 6,
    D3DVSDT_SHORT4 = 7,
};

// The conventional input registers of the fixed-function declarations.
enum D3DVSDE_REGISTER : DWORD {
    D3DVSDE_POSITION = 0,
    D3DVSDE_BLENDWEIGHT = 1,
    D3DVSDE_BLENDINDICES = 2,
    D3DVSDE_NORMAL = 3,
    D3DVSDE_PSIZE = 4,
    D3DVSDE_DIFFUSE = 5,
    D3DVSDE_SPECULAR = 6,
    D3DVSDE_TEXCOORD0 = 7,
    D3DVSDE_TEXCOORD1 = 8,
};
