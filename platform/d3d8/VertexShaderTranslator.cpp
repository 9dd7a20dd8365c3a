/*
 * Turns Direct3D 8 vertex-shader input into forms an OpenGL back end can use: a declaration token
 * list becomes element offsets and constants for one stream, and vs.1.0 or vs.1.1 code becomes ARB
 * vertex program text. For code, Run walks the tokens and hands each instruction to Instruction,
 * which builds operands through Destination and Source and appends lines to a body. Those calls
 * also record the temporaries, outputs and def constants in use. The header depends on these
 * records, so Run writes it after the walk and then joins the body to it.
 */
#include "platform/d3d8/VertexShaderTranslator.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "platform/d3d8/ShaderTokens.h"

// Byte size of one stream element. Zero marks an unknown type, and ParseVertexDeclaration relies
// on that to reject the declaration.
UINT VertexElementSize(DWORD type) {
    switch (type) {
    case D3DVSDT_FLOAT1:
        return 4;
    case D3DVSDT_FLOAT2:
        return 8;
    case D3DVSDT_FLOAT3:
        return 12;
    case D3DVSDT_FLOAT4:
        return 16;
    case D3DVSDT_D3DCOLOR:
        return 4;
    case D3DVSDT_UBYTE4:
        return 4;
    case D3DVSDT_SHORT2:
        return 4;
    case D3DVSDT_SHORT4:
        return 8;
    default:
        return 0;
    }
}

// Walks the tokens with a running byte offset and fills a local result, so the caller's
// declaration changes only when the end token is reached. For example FLOAT3, D3DCOLOR, FLOAT2
// after a stream token get offsets 0, 12 and 16, and the size becomes 24. A list with no end token
// within kMaxDeclarationTokens is rejected.
HRESULT ParseVertexDeclaration(const DWORD* tokens, VertexDeclaration* declaration) {
    if (tokens == nullptr || declaration == nullptr) return D3DERR_INVALIDCALL;
    VertexDeclaration parsed;
    UINT offset = 0;
    bool inStream = false;
    for (size_t i = 0; i < kMaxDeclarationTokens; ++i) {
        const DWORD token = tokens[i];
        // Tested before the type switch because the end token is all ones; other tokens with type
        // 7 fall to the default case and fail.
        if (token == D3DVSD_END()) {
            parsed.size = offset;
            *declaration = std::move(parsed);
            return D3D_OK;
        }
        // Bit 28 means different things by token type: a tessellator stream in a stream token, a
        // skip in stream data. In a constant token it is the top bit of the count, so that case
        // ignores the flag.
        const bool flag = (token >> D3DVSD_DATALOADTYPESHIFT) & 1;
        switch (token >> D3DVSD_TOKENTYPESHIFT) {
        case D3DVSD_TOKEN_NOP:
            if (token != 0) return D3DERR_INVALIDCALL;
            break;
        case D3DVSD_TOKEN_STREAM:
            // Only plain stream 0 is accepted, since elements carry an offset but no stream
            // number.
            if (flag || (token & D3DVSD_STREAMNUMBERMASK) != 0) return D3DERR_INVALIDCALL;
            inStream = true;
            offset = 0;
            break;
        case D3DVSD_TOKEN_STREAMDATA: {
            if (!inStream) return D3DERR_INVALIDCALL;
            if (flag) {
                // The skip count is in DWORDs, so a count of 3 moves the offset by 12 bytes.
                offset += 4 * ((token & D3DVSD_SKIPCOUNTMASK) >> D3DVSD_SKIPCOUNTSHIFT);
                break;
            }
            const DWORD reg = token & D3DVSD_VERTEXREGMASK;
            const DWORD type = (token & D3DVSD_DATATYPEMASK) >> D3DVSD_DATATYPESHIFT;
            const UINT size = VertexElementSize(type);
            // The register field is five bits wide and can hold up to 31, while vs.1.1 has only v0
            // to v15.
            if (reg >= kVs11InputRegisters || size == 0) return D3DERR_INVALIDCALL;
            parsed.elements.push_back({reg, type, offset});
            offset += size;
            break;
        }
        case D3DVSD_TOKEN_CONSTMEM: {
            const DWORD count = (token & D3DVSD_CONSTCOUNTMASK) >> D3DVSD_CONSTCOUNTSHIFT;
            const DWORD address = token & D3DVSD_CONSTADDRESSMASK;
            // The first test lets a block end exactly at c95: address 94 with count 2 passes,
            // count 3 fails. The second keeps the last data token, at i + 4 * count, inside the
            // token limit before anything is copied.
            if (address + count > kVs11ConstRegisters || i + 4 * count >= kMaxDeclarationTokens)
                return D3DERR_INVALIDCALL;
            for (DWORD c = 0; c < count; ++c) {
                std::array<float, 4> value;
                // The tokens hold raw float bits, so they are copied rather than converted from
                // integers.
                std::memcpy(value.data(), &tokens[i + 1 + 4 * c], sizeof value);
                parsed.constants.push_back({address + c, value});
            }
            // Steps over the constant data; the loop's own increment then passes the token itself.
            i += 4 * count;
            break;
        }
        case D3DVSD_TOKEN_EXT:
            // Extension payload is skipped unread. A count that runs past the limit ends the loop
            // and the declaration is rejected.
            i += (token & D3DVSD_EXTCOUNTMASK) >> D3DVSD_EXTCOUNTSHIFT;
            break;
        default:
            return D3DERR_INVALIDCALL; // tessellator and unknown tokens
        }
    }
    return D3DERR_INVALIDCALL;
}

namespace {

struct OpcodeInfo {
    const char* arb; // ARB instruction, or NULL for those expanded by hand
    // Source operands only; Run adds one for the destination when it counts parameter tokens.
    int sources;
    bool scalar; // the source is one component
};

// Maps an opcode to its ARB form and returns false for opcodes without an entry. The names cross
// over: the full-precision EXP and LOG become EX2 and LG2, while the partial-precision EXPP and
// LOGP become ARB's EXP and LOG. DEF has no entry because Run handles it before looking here.
bool LookUpOpcode(DWORD opcode, OpcodeInfo* info) {
    static const std::map<DWORD, OpcodeInfo> kOpcodes = {
        {D3DSIO_NOP, {nullptr, 0, false}},  {D3DSIO_MOV, {"MOV", 1, false}},
        {D3DSIO_ADD, {"ADD", 2, false}},    {D3DSIO_SUB, {"SUB", 2, false}},
        {D3DSIO_MAD, {"MAD", 3, false}},    {D3DSIO_MUL, {"MUL", 2, false}},
        {D3DSIO_RCP, {"RCP", 1, true}},     {D3DSIO_RSQ, {"RSQ", 1, true}},
        {D3DSIO_DP3, {"DP3", 2, false}},    {D3DSIO_DP4, {"DP4", 2, false}},
        {D3DSIO_MIN, {"MIN", 2, false}},    {D3DSIO_MAX, {"MAX", 2, false}},
        {D3DSIO_SLT, {"SLT", 2, false}},    {D3DSIO_SGE, {"SGE", 2, false}},
        {D3DSIO_EXP, {"EX2", 1, true}},     {D3DSIO_LOG, {"LG2", 1, true}},
        {D3DSIO_LIT, {"LIT", 1, false}},    {D3DSIO_DST, {"DST", 2, false}},
        {D3DSIO_FRC, {"FRC", 1, false}},    {D3DSIO_M4x4, {nullptr, 2, false}},
        {D3DSIO_M4x3, {nullptr, 2, false}}, {D3DSIO_M3x4, {nullptr, 2, false}},
        {D3DSIO_M3x3, {nullptr, 2, false}}, {D3DSIO_M3x2, {nullptr, 2, false}},
        {D3DSIO_EXPP, {"EXP", 1, true}},    {D3DSIO_LOGP, {"LOG", 1, true}},
    };
    const auto found = kOpcodes.find(opcode);
    if (found == kOpcodes.end()) return false;
    *info = found->second;
    return true;
}

DWORD RegisterType(DWORD token) {
    return (token & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT;
}
DWORD RegisterNumber(DWORD token) {
    return token & D3DSP_REGNUM_MASK;
}

// Holds the state of a single translation. Run does not clear the members, so each shader needs a
// new object.
class Translator {
public:
    bool Run(const DWORD* tokens, std::string* program, std::string* error);

private:
    bool Fail(const char* reason) {
        error_ = reason;
        return false;
    }
    bool Instruction(DWORD opcode, const DWORD* params);
    bool Destination(DWORD token, std::string* text, bool* address);
    // A scalar source reads the first component of its swizzle; without a swizzle it
    // reads `scalarDefault` (w for the scalar operations, x for the load of a0).
    bool Source(DWORD token, int registerOffset, bool scalar, std::string* text, int scalarDefault = 3);
    bool MatrixProduct(DWORD opcode, const DWORD* params);
    // Adds the terminator itself, so callers pass the line without a semicolon.
    void Emit(const std::string& line) { body_ += line + ";\n"; }

    std::string body_;
    std::string error_;
    std::map<DWORD, std::array<float, 4>> defined_; // c# given by def
    // Temporaries read or written; each must be declared in the TEMP line of the program.
    std::set<DWORD> temps_;
    // Destination names without their masks. Run uses them to decide which outputs need starting
    // values.
    std::set<std::string> written_;
};

// Write mask as an ARB suffix, empty when all four components are written. Mask bits 0x5 give
// ".xz".
std::string Mask(DWORD token) {
    const DWORD mask = (token & D3DSP_WRITEMASK_ALL) >> 16;
    if (mask == 0xF) return "";
    std::string text = ".";
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i)) text += "xyzw"[i];
    return text;
}

// Names the register a destination token writes and records it for the header. The mask is left to
// the caller, and address is set only for a0, which needs a different instruction.
bool Translator::Destination(DWORD token, std::string* text, bool* address) {
    const DWORD number = RegisterNumber(token);
    *address = false;
    if ((token & D3DSP_DSTMOD_MASK) != 0) return Fail("destination modifiers are not part of vs.1.1");
    switch (RegisterType(token)) {
    case D3DSPR_TEMP:
        if (number >= kVs11TempRegisters) return Fail("temporary register out of range");
        temps_.insert(number);
        *text = "r" + std::to_string(number);
        break;
    case D3DSPR_ADDR:
        if (number != 0) return Fail("only a0 exists");
        *address = true;
        *text = "A0";
        break;
    case D3DSPR_RASTOUT:
        // Position goes to a temporary instead of the real output, because Run's closing lines
        // must read it back and ARB result registers are write-only.
        if (number == D3DSRO_POSITION)
            *text = "opos";
        else if (number == D3DSRO_FOG)
            *text = "result.fogcoord";
        else if (number == D3DSRO_POINT_SIZE)
            *text = "result.pointsize";
        else
            return Fail("unknown rasterizer output");
        break;
    case D3DSPR_ATTROUT:
        if (number > 1) return Fail("only oD0 and oD1 exist");
        *text = number == 0 ? "result.color.primary" : "result.color.secondary";
        break;
    case D3DSPR_TEXCRDOUT:
        if (number >= kVs11TexCoordOutputs) return Fail("texture coordinate output out of range");
        *text = "result.texcoord[" + std::to_string(number) + "]";
        break;
    default:
        return Fail("register type cannot be written");
    }
    written_.insert(*text);
    return true;
}

// Builds the operand text: sign, register name, then swizzle. For example 0xA1E40005 is a negated
// constant 5 with no swizzle and gives "-c[5]", or "-d5" if def has set it.
bool Translator::Source(DWORD token, int registerOffset, bool scalar, std::string* text, int scalarDefault) {
    // The offset is added before the range checks, so a three-row matrix starting at c94 fails on
    // its last row, which would be c96.
    const DWORD number = RegisterNumber(token) + registerOffset;
    const DWORD modifier = token & D3DSP_SRCMOD_MASK;
    if (modifier != D3DSPSM_NONE && modifier != D3DSPSM_NEG) return Fail("unsupported source modifier");
    const bool relative = (token & D3DVS_ADDRMODE_RELATIVE) != 0;
    std::string name;
    switch (RegisterType(token)) {
    case D3DSPR_TEMP:
        if (number >= kVs11TempRegisters) return Fail("temporary register out of range");
        if (relative) return Fail("only constants are addressed through a0");
        temps_.insert(number);
        name = "r" + std::to_string(number);
        break;
    case D3DSPR_INPUT:
        if (number >= kVs11InputRegisters) return Fail("input register out of range");
        if (relative) return Fail("only constants are addressed through a0");
        name = "vertex.attrib[" + std::to_string(number) + "]";
        break;
    case D3DSPR_CONST:
        if (relative) {
            name = "c[A0.x + " + std::to_string(number) + "]";
        } else {
            if (number >= kVs11ConstRegisters) return Fail("constant register out of range");
            // The choice is made as the instruction is translated, so only a def that came earlier
            // in the token stream selects the d name.
            name =
                defined_.count(number) ? "d" + std::to_string(number) : "c[" + std::to_string(number) + "]";
        }
        break;
    default:
        return Fail("register type cannot be read");
    }
    const DWORD swizzle = (token & D3DVS_SWIZZLE_MASK) >> D3DVS_SWIZZLE_SHIFT;
    const char* letters = "xyzw";
    std::string suffix;
    if (scalar) {
        // 0xE4 is the identity swizzle, x y z w. Any other value supplies its lowest two bits:
        // 0x55 (yyyy) reads y.
        suffix = std::string(".") + letters[swizzle == 0xE4 ? scalarDefault : (swizzle & 3)];
    } else if (swizzle != 0xE4) {
        suffix = ".";
        // Two bits per component, x first: 0x1B gives ".wzyx".
        for (int i = 0; i < 4; ++i)
            suffix += letters[(swizzle >> (2 * i)) & 3];
    }
    *text = (modifier == D3DSPSM_NEG ? "-" : "") + name + suffix;
    return true;
}

// Expands a matrix opcode into one dot product per row, with the rows taken from consecutive
// registers. The results gather in mt and are copied at the end, so the destination may be the
// same register as the vector or a matrix row without spoiling later rows.
bool Translator::MatrixProduct(DWORD opcode, const DWORD* params) {
    int rows = 4, columns = 4;
    if (opcode == D3DSIO_M4x3) rows = 3;
    if (opcode == D3DSIO_M3x4) columns = 3;
    if (opcode == D3DSIO_M3x3) rows = columns = 3;
    if (opcode == D3DSIO_M3x2) rows = 2, columns = 3;
    std::string dst, vector;
    bool address = false;
    if (!Destination(params[0], &dst, &address) || address) return Fail("a matrix product cannot write a0");
    if (!Source(params[1], 0, false, &vector)) return false;
    const std::string op = columns == 4 ? "DP4" : "DP3";
    for (int row = 0; row < rows; ++row) {
        std::string matrixRow;
        if (!Source(params[2], row, false, &matrixRow)) return false;
        Emit(op + " mt." + "xyzw"[row] + ", " + vector + ", " + matrixRow);
    }
    std::string mask = Mask(params[0]);
    // With no explicit mask, the copy is cut to the rows computed: m4x3 writes ".xyz" and m3x2
    // ".xy". Otherwise leftover components of mt would overwrite the destination.
    if (mask.empty() && rows < 4) mask = std::string(".xyzw").substr(0, rows + 1);
    Emit("MOV " + dst + mask + ", mt");
    return true;
}

bool Translator::Instruction(DWORD opcode, const DWORD* params) {
    OpcodeInfo info;
    if (!LookUpOpcode(opcode, &info)) return Fail("instruction not supported by vs.1.1");
    // Must come before the null test below, since NOP also has no ARB name and would be taken for
    // a matrix product.
    if (opcode == D3DSIO_NOP) return true;
    if (info.arb == nullptr) return MatrixProduct(opcode, params);
    std::string dst;
    bool address = false;
    if (!Destination(params[0], &dst, &address)) return false;
    std::string sources;
    for (int s = 0; s < info.sources; ++s) {
        std::string text;
        // A write to a0 loads one component, so its source is treated as scalar and defaults to x:
        // mov a0, c5 becomes "ARL A0.x, c[5].x". By contrast rcp r0, r1 reads r1.w.
        if (!Source(params[1 + s], 0, info.scalar || address, &text, address ? 0 : 3)) return false;
        sources += ", " + text;
    }
    if (address) {
        if (opcode != D3DSIO_MOV) return Fail("a0 is written only by mov");
        Emit("ARL A0.x" + sources);
        return true;
    }
    Emit(std::string(info.arb) + " " + dst + Mask(params[0]) + sources);
    return true;
}

// Checks the version, translates the tokens into the body, then assembles header, starting values,
// body and ending. The program is set only on success and the error only on failure; both pointers
// must be valid.
bool Translator::Run(const DWORD* tokens, std::string* program, std::string* error) {
    if (tokens == nullptr) {
        *error = "no shader tokens";
        return false;
    }
    const DWORD version = tokens[0];
    if (version != D3DVS_VERSION(1, 1) && version != D3DVS_VERSION(1, 0)) {
        *error = "not a vs.1.0 or vs.1.1 shader";
        return false;
    }
    size_t i = 1;
    int instructions = 0;
    bool ended = false;
    while (i < kMaxShaderTokens && !ended) {
        const DWORD token = tokens[i];
        const DWORD opcode = token & D3DSI_OPCODE_MASK;
        if (opcode == D3DSIO_END) {
            ended = true;
        } else if (opcode == D3DSIO_COMMENT) {
            // Comment text is skipped whole, since its DWORDs could look like instructions. A size
            // that passes the limit ends the loop and is reported as a missing end token.
            i += 1 + ((token & D3DSI_COMMENTSIZE_MASK) >> D3DSI_COMMENTSIZE_SHIFT);
        } else if (opcode == D3DSIO_DEF) {
            // A def takes six tokens: opcode, register and four floats. The bounds test comes
            // first so that the register token is read only when all six fit.
            if (i + 5 >= kMaxShaderTokens || RegisterType(tokens[i + 1]) != D3DSPR_CONST ||
                RegisterNumber(tokens[i + 1]) >= kVs11ConstRegisters) {
                *error = "def must name a constant register";
                return false;
            }
            std::array<float, 4> value;
            std::memcpy(value.data(), &tokens[i + 2], sizeof value);
            defined_[RegisterNumber(tokens[i + 1])] = value;
            i += 6;
        } else {
            OpcodeInfo info;
            // Bit 31 marks a parameter, so finding it where an opcode belongs means the stream is
            // out of step.
            if ((token & D3DSP_PARAMETER_BIT) != 0 || !LookUpOpcode(opcode, &info)) {
                *error = "instruction not supported by vs.1.1";
                return false;
            }
            const int params = opcode == D3DSIO_NOP ? 0 : 1 + info.sources;
            if (i + params >= kMaxShaderTokens) break;
            // Every operand must carry bit 31. This catches an instruction cut short before its
            // neighbour is read as an operand.
            for (int p = 1; p <= params; ++p)
                if ((tokens[i + p] & D3DSP_PARAMETER_BIT) == 0) {
                    *error = "instruction has too few parameters";
                    return false;
                }
            if (!Instruction(opcode, &tokens[i + 1])) {
                *error = error_;
                return false;
            }
            if (++instructions > static_cast<int>(kVs11MaxInstructions)) {
                *error = "more than 128 instructions";
                return false;
            }
            i += 1 + params;
        }
    }
    if (!ended) {
        *error = "no end token";
        return false;
    }
    // Undefined constants come from the shared environment parameters, and pixel is a per-program
    // value used only in the closing position adjustment.
    std::string text = "!!ARBvp1.0\nPARAM c[96] = { program.env[0..95] };\nPARAM pixel = program.local[0];\n";
    for (const auto& [reg, v] : defined_) {
        char line[160];
        // Nine significant digits are enough to restore a finite float exactly.
        std::snprintf(line, sizeof line, "PARAM d%u = { %.9g, %.9g, %.9g, %.9g };\n", reg, v[0], v[1], v[2],
                      v[3]);
        text += line;
    }
    text += "TEMP opos, mt";
    for (DWORD reg : temps_)
        text += ", r" + std::to_string(reg);
    text += ";\nADDRESS A0;\n";
    // An output the shader leaves alone reads as white; components it leaves out of an
    // output it writes read as (0, 0, 0, 1), so oT0.xy alone gives a w of 1 to divide by.
    text += "MOV opos, {0, 0, 0, 1};\n";
    // These defaults must precede the body so that the shader's own masked writes replace just the
    // components they name.
    for (const std::string& output : written_)
        if (output == "result.color.primary" || output.starts_with("result.texcoord["))
            text += "MOV " + output + ", {0, 0, 0, 1};\n";
    if (!written_.count("result.color.primary")) text += "MOV result.color.primary, {1, 1, 1, 1};\n";
    text += body_;
    // Adds pixel.xy times w to the position, so the shift stays constant after the divide by w.
    // With w = 2 and pixel.x = 0.01, x grows by 0.02 and ends up 0.01 further along. Z and w pass
    // through unchanged.
    text += "MAD result.position.xy, opos.w, pixel, opos;\nMOV result.position.zw, opos;\nEND\n";
    *program = std::move(text);
    return true;
}

} // namespace

bool TranslateVertexShader(const DWORD* tokens, std::string* program, std::string* error) {
    Translator translator;
    return translator.Run(tokens, program, error);
}
