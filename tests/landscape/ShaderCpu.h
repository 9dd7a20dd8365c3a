// A processor evaluation of vs.1.1 token streams for the shader tests: runs the program
// for one vertex over given input and constant registers and gives oPos, oD0 (clamped
// to 0..1, as the rasteriser takes it) and oT0. It knows the instructions the landscape
// shaders use (mov add sub mad mul dp3 dp4 frc) and stops at any other.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/win32/Win32Types.h"

using Vec4 = std::array<float, 4>;

struct ShaderOutputs {
    Vec4 position = {};
    Vec4 colour = {};
    Vec4 texture = {};
};

class ShaderCpu {
public:
    Vec4 inputs[16] = {};
    Vec4 constants[96] = {};

    // false, with the reason in error, for an instruction or register it does not know.
    bool Run(const std::vector<DWORD>& tokens, ShaderOutputs* out);
    std::string error;

private:
    Vec4 Source(DWORD token) const;
    bool Write(DWORD token, const Vec4& value, ShaderOutputs* out);

    Vec4 temps_[12] = {};
};

// Assembles vs.1.1 text with D3DXAssembleShader; empty when it does not assemble.
std::vector<DWORD> AssembleText(const std::string& text);
// The text of a file of the source tree, by its path from the top.
std::string SourceFile(const std::string& path);
