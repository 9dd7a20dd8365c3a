// The vs.1.1 assembler behind D3DXAssembleShader: source text (given with its length,
// no terminator needed) to Direct3D 8 vertex-shader tokens. It reads the version line,
// every vs.1.1 instruction and macro, def, swizzles, write masks, negation and c[a0.x + n],
// checks the rules of the version, and reports each fault as "(line): reason".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32/Win32Types.h"

class ShaderAssembler {
public:
    // True when the text assembled without a fault; the tokens then end with D3DSIO_END.
    bool Assemble(const char* text, std::size_t length);

    const std::vector<DWORD>& Tokens() const { return tokens_; }
    // Every fault found, one "(line): reason" per line.
    const std::string& Errors() const { return errors_; }

private:
    void AssembleLine(const std::string& line);
    void AssembleDef(const std::vector<std::string>& operands);
    void Fail(const std::string& reason);

    std::vector<DWORD> tokens_;
    std::string errors_;
    int line_ = 0;
    bool haveVersion_ = false;
    int slots_ = 0;
};
