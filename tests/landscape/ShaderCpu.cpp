/*
 * Executes an assembled vertex program in plain C++, one instruction at a time, so its results can
 * be set against the device's. Run decodes each instruction, fetches its operands through Source,
 * computes with Evaluate and stores through Write, in temporaries or in the caller's outputs.
 * Temporaries start at zero in every run, while inputs and constants stay as the caller left them.
 * Programs come from AssembleText.
 */
#include "tests/landscape/ShaderCpu.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/d3d8/ShaderTokens.h"
#include "platform/d3dx8/D3DX8Core.h"

namespace {

DWORD RegisterType(DWORD token) {
    return (token & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT;
}
DWORD RegisterNumber(DWORD token) {
    return token & D3DSP_REGNUM_MASK;
}

float Dot(const Vec4& a, const Vec4& b, int n) {
    float sum = 0;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

Vec4 Splat(float value) {
    return {value, value, value, value};
}

// The result of one instruction from its sources, or false for an unknown opcode.
bool Evaluate(DWORD opcode, const Vec4* s, Vec4* result) {
    for (int i = 0; i < 4; ++i) {
        switch (opcode) {
        case D3DSIO_MOV: (*result)[i] = s[0][i]; break;
        case D3DSIO_ADD: (*result)[i] = s[0][i] + s[1][i]; break;
        case D3DSIO_SUB: (*result)[i] = s[0][i] - s[1][i]; break;
        case D3DSIO_MUL: (*result)[i] = s[0][i] * s[1][i]; break;
        case D3DSIO_MAD: (*result)[i] = s[0][i] * s[1][i] + s[2][i]; break;
        case D3DSIO_FRC: (*result)[i] = s[0][i] - std::floor(s[0][i]); break;
        // A dot product gives one number for all four components, so it fills the result and
        // leaves the loop in its first pass.
        case D3DSIO_DP3: *result = Splat(Dot(s[0], s[1], 3)); return true;
        case D3DSIO_DP4: *result = Splat(Dot(s[0], s[1], 4)); return true;
        default: return false;
        }
    }
    return true;
}

// Run steps by this count, so an opcode added to Evaluate needs its count here unless it takes two
// sources.
int SourceCount(DWORD opcode) {
    switch (opcode) {
    case D3DSIO_MOV:
    case D3DSIO_FRC: return 1;
    case D3DSIO_MAD: return 3;
    default: return 2;
    }
}

} // namespace

Vec4 ShaderCpu::Source(DWORD token) const {
    const DWORD n = RegisterNumber(token);
    Vec4 value = {};
    switch (RegisterType(token)) {
    // The remainder keeps any register number inside its array.
    case D3DSPR_TEMP: value = temps_[n % 12]; break;
    case D3DSPR_INPUT: value = inputs[n % 16]; break;
    case D3DSPR_CONST: value = constants[n % 96]; break;
    default: break;
    }
    const DWORD swizzle = (token & D3DVS_SWIZZLE_MASK) >> D3DVS_SWIZZLE_SHIFT;
    Vec4 out;
    // Two bits choose each component, lowest first: 0xE4 gives 0, 1, 2, 3, the unchanged order,
    // and 0 repeats x.
    for (int i = 0; i < 4; ++i)
        out[i] = value[(swizzle >> (2 * i)) & 3];
    if ((token & D3DSP_SRCMOD_MASK) == D3DSPSM_NEG)
        for (float& component : out)
            component = -component;
    return out;
}

bool ShaderCpu::Write(DWORD token, const Vec4& value, ShaderOutputs* out) {
    const DWORD n = RegisterNumber(token);
    Vec4* target = nullptr;
    switch (RegisterType(token)) {
    case D3DSPR_TEMP: target = &temps_[n % 12]; break;
    case D3DSPR_RASTOUT: target = n == D3DSRO_POSITION ? &out->position : nullptr; break;
    case D3DSPR_ATTROUT: target = n == 0 ? &out->colour : nullptr; break;
    case D3DSPR_TEXCRDOUT: target = n == 0 ? &out->texture : nullptr; break;
    default: break;
    }
    if (target == nullptr) {
        error = "unknown destination register";
        return false;
    }
    // Components outside the mask keep what earlier instructions wrote, so a register can be
    // filled in parts.
    for (int i = 0; i < 4; ++i)
        if (token & (D3DSP_WRITEMASK_0 << i)) (*target)[i] = value[i];
    return true;
}

bool ShaderCpu::Run(const std::vector<DWORD>& tokens, ShaderOutputs* out) {
    *out = ShaderOutputs();
    for (Vec4& temp : temps_)
        temp = {};
    size_t at = 1; // after the version token
    while (at < tokens.size() && tokens[at] != D3DSIO_END) {
        const DWORD opcode = tokens[at] & D3DSI_OPCODE_MASK;
        const int sources = SourceCount(opcode);
        // This is the index of the last source: a mov at 1 needs tokens up to 3.
        if (at + 1 + sources >= tokens.size()) {
            error = "the program ends inside an instruction";
            return false;
        }
        Vec4 s[3];
        // All sources are copied before the write, so an instruction may overwrite its own
        // operand.
        for (int i = 0; i < sources; ++i)
            s[i] = Source(tokens[at + 2 + i]);
        Vec4 result;
        if (!Evaluate(opcode, s, &result)) {
            error = "unknown opcode " + std::to_string(opcode);
            return false;
        }
        if (!Write(tokens[at + 1], result, out)) return false;
        // Passes the opcode, the destination and the sources, five tokens for a mad.
        at += 2 + sources;
    }
    for (float& c : out->colour)
        c = std::clamp(c, 0.0f, 1.0f);
    // True only if the loop stopped at the end token.
    return at < tokens.size();
}

std::vector<DWORD> AssembleText(const std::string& text) {
    LPD3DXBUFFER code = nullptr;
    if (FAILED(D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, nullptr, &code, nullptr)))
        return {};
    const auto* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
    // Copied before Release, since the tokens belong to the buffer; its size is in bytes.
    std::vector<DWORD> out(tokens, tokens + code->GetBufferSize() / sizeof(DWORD));
    code->Release();
    return out;
}

std::string SourceFile(const std::string& path) {
    std::ifstream in(std::string(FM_SOURCE_DIR) + "/" + path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
