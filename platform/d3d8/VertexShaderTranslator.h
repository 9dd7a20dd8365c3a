// Reading of Direct3D 8 vertex-shader declarations and translation of vs.1.1 token
// streams into ARB_vertex_program text. The program reads c# from program.env[#] and
// v# from vertex.attrib[#], and adds program.local[0] (the half-pixel offset that puts
// Direct3D's pixel centres on OpenGL's) times w to the x and y of oPos.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/d3d8/D3D8Types.h"

struct VertexElement {
    DWORD reg;   // input register v#
    DWORD type;  // D3DVSDT_*
    UINT offset; // bytes into the vertex of stream 0
};

struct VertexDeclaration {
    std::vector<VertexElement> elements;
    // Constants the declaration loads into c# when the shader is set.
    std::vector<std::pair<DWORD, std::array<float, 4>>> constants;
    UINT size = 0; // bytes of one vertex the declaration covers
};

// D3D_OK, or D3DERR_INVALIDCALL for a malformed declaration or one the layer does not
// support (streams other than 0, tessellation). Reads at most kMaxDeclarationTokens.
constexpr size_t kMaxDeclarationTokens = 4096;
HRESULT ParseVertexDeclaration(const DWORD* tokens, VertexDeclaration* declaration);

// Bytes one element of a D3DVSDT_* type occupies; 0 for an unknown type.
UINT VertexElementSize(DWORD type);

// Translates a vs.1.1 (or 1.0) token stream ending in D3DSIO_END. On failure returns false
// and says why in `error`. Reads at most kMaxShaderTokens.
constexpr size_t kMaxShaderTokens = 1 << 16;
bool TranslateVertexShader(const DWORD* tokens, std::string* program, std::string* error);
