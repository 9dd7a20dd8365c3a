// The vs.1.1 assembler. The text is cleaned of comments, then assembled line by line:
// a mnemonic and its comma-separated operands become an instruction token followed by
// one destination and the source parameter tokens, with the version token first and
// D3DSIO_END last. A faulty line is reported and skipped, so one run finds every fault.
#include "platform/d3dx8/ShaderAssembler.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/d3d8/ShaderTokens.h"

namespace {

// Assemble clears the state, blanks the comments and feeds each trimmed line to AssembleLine,
// which finds the mnemonic in a table, parses the operands, checks the rules for the whole
// instruction and only then appends tokens. The parsers return false with a reason, and Fail
// stores it with the current line number. Version flag, slot total, tokens and errors are shared
// across lines, so the version line has to come first. If errors were collected, Assemble discards
// the tokens. The kinds here decide how many operands a line needs and which extra checks apply.
enum class Operands {
    kNone,   // nop
    kPlain,  // a destination and the sources
    kScalar, // one source of which one component is read (rcp, rsq, exp, log, expp, logp)
    kMatrix, // the second source is the first of several consecutive rows
};

// Operand count, slot cost and most checks come from this row. sources leaves out the destination,
// so mad has 3 sources but takes 4 operands; AssembleLine has room for at most 3 sources.
struct InstructionInfo {
    const char* name;
    DWORD opcode;
    int sources;
    int slots; // instruction slots the version counts for it (macros expand to several)
    Operands kind;
    int rows;           // matrix rows read by a macro
    DWORD requiredMask; // a write mask the instruction demands, or 0
};

constexpr DWORD kMaskX = D3DSP_WRITEMASK_0, kMaskY = D3DSP_WRITEMASK_1;
constexpr DWORD kMaskXY = kMaskX | kMaskY;
constexpr DWORD kMaskXYZ = kMaskXY | D3DSP_WRITEMASK_2;

// Names must be lower case, because the mnemonic is lowered before the search. For a matrix macro
// the rows, slots and mask agree: m4x3 reads 3 rows, costs 3 slots and writes the 3 components
// .xyz.
constexpr InstructionInfo kInstructions[] = {
    {"nop", D3DSIO_NOP, 0, 1, Operands::kNone, 0, 0},
    {"mov", D3DSIO_MOV, 1, 1, Operands::kPlain, 0, 0},
    {"add", D3DSIO_ADD, 2, 1, Operands::kPlain, 0, 0},
    {"sub", D3DSIO_SUB, 2, 1, Operands::kPlain, 0, 0},
    {"mad", D3DSIO_MAD, 3, 1, Operands::kPlain, 0, 0},
    {"mul", D3DSIO_MUL, 2, 1, Operands::kPlain, 0, 0},
    {"rcp", D3DSIO_RCP, 1, 1, Operands::kScalar, 0, 0},
    {"rsq", D3DSIO_RSQ, 1, 1, Operands::kScalar, 0, 0},
    {"dp3", D3DSIO_DP3, 2, 1, Operands::kPlain, 0, 0},
    {"dp4", D3DSIO_DP4, 2, 1, Operands::kPlain, 0, 0},
    {"min", D3DSIO_MIN, 2, 1, Operands::kPlain, 0, 0},
    {"max", D3DSIO_MAX, 2, 1, Operands::kPlain, 0, 0},
    {"slt", D3DSIO_SLT, 2, 1, Operands::kPlain, 0, 0},
    {"sge", D3DSIO_SGE, 2, 1, Operands::kPlain, 0, 0},
    {"exp", D3DSIO_EXP, 1, 12, Operands::kScalar, 0, 0},
    {"log", D3DSIO_LOG, 1, 12, Operands::kScalar, 0, 0},
    {"lit", D3DSIO_LIT, 1, 1, Operands::kPlain, 0, 0},
    {"dst", D3DSIO_DST, 2, 1, Operands::kPlain, 0, 0},
    {"frc", D3DSIO_FRC, 1, 3, Operands::kPlain, 0, 0},
    {"m4x4", D3DSIO_M4x4, 2, 4, Operands::kMatrix, 4, D3DSP_WRITEMASK_ALL},
    {"m4x3", D3DSIO_M4x3, 2, 3, Operands::kMatrix, 3, kMaskXYZ},
    {"m3x4", D3DSIO_M3x4, 2, 4, Operands::kMatrix, 4, D3DSP_WRITEMASK_ALL},
    {"m3x3", D3DSIO_M3x3, 2, 3, Operands::kMatrix, 3, kMaskXYZ},
    {"m3x2", D3DSIO_M3x2, 2, 2, Operands::kMatrix, 2, kMaskXY},
    {"expp", D3DSIO_EXPP, 1, 1, Operands::kScalar, 0, 0},
    {"logp", D3DSIO_LOGP, 1, 1, Operands::kScalar, 0, 0},
};

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    // A string of blanks only has no first character to cut from and gives an empty result.
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The text with every comment (";" or "//" to the end of the line, "/* */" anywhere)
// turned into blanks, so line numbers stay as written.
std::string WithoutComments(const char* text, std::size_t length) {
    std::string s(text, length);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ';' || (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/')) {
            // Stops on the newline without blanking it, so the line break survives the comment.
            for (; i < s.size() && s[i] != '\n'; ++i)
                s[i] = ' ';
        } else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const std::size_t end = s.find("*/", i + 2);
            // An unclosed block comment blanks the rest of the text and is not reported as an
            // error.
            const std::size_t stop = end == std::string::npos ? s.size() : end + 2;
            for (; i < stop; ++i)
                if (s[i] != '\n') s[i] = ' ';
            --i;
        } else if (s[i] == '\r' || s[i] == '\0') {
            // Turns the carriage return of a CR LF line end into a blank, which Trim then removes.
            s[i] = ' ';
        }
    }
    return s;
}

// Component selectors: x, y, z, w or r, g, b, a.
int Component(char c) {
    switch (std::tolower(static_cast<unsigned char>(c))) {
    case 'x':
    case 'r':
        return 0;
    case 'y':
    case 'g':
        return 1;
    case 'z':
    case 'b':
        return 2;
    case 'w':
    case 'a':
        return 3;
    default:
        return -1;
    }
}

bool IsReplicate(DWORD swizzle) {
    // Repeats the first selector four times and compares: .yyyy passes, .xyzw does not.
    const DWORD x = (swizzle >> D3DVS_SWIZZLE_SHIFT) & 3;
    return swizzle == D3DVS_SWIZZLE(x, x, x, x);
}

// The defaults stand for an operand without suffixes: all components written, or read in their own
// order. swizzled is kept apart from the swizzle value because the matrix rule refuses even a
// written .xyzw.
struct Operand {
    D3DSHADER_PARAM_REGISTER_TYPE type = D3DSPR_TEMP;
    DWORD number = 0;
    DWORD mask = D3DSP_WRITEMASK_ALL;
    DWORD swizzle = D3DVS_NOSWIZZLE;
    bool swizzled = false; // a swizzle was written
    bool negate = false;
    bool relative = false; // c[a0.x + number]

    // Write mask and swizzle share bits of the parameter token, so a destination gets only the
    // mask and a source only the swizzle and its modifiers.
    DWORD Token(bool destination) const {
        DWORD token = D3DShaderRegister(type, number);
        if (destination) return token | mask;
        token |= swizzle;
        if (negate) token |= D3DSPSM_NEG;
        if (relative) token |= D3DVS_ADDRMODE_RELATIVE;
        return token;
    }
    // Relative addressing counts as a difference: c4 and c[a0.x + 4] have the same number but are
    // not the same register.
    bool SameRegister(const Operand& o) const {
        return type == o.type && number == o.number && relative == o.relative;
    }
};

// Declared ahead because ParseRegister hands the bracketed form of a constant over to it.
bool ParseRelative(const std::string& text, std::size_t* at, Operand* out, std::string* error);

// A register name at *at, which then moves past it.
bool ParseRegister(const std::string& text, std::size_t* at, Operand* out, std::string* error) {
    // Splits the name into letters and digits, so "oT3" becomes "ot" and 3. What follows, such as
    // a mask or swizzle, is left for the caller to check.
    std::size_t i = *at;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
        ++i;
    const std::string name = Lower(text.substr(*at, i - *at));
    const std::size_t digitsAt = i;
    // Taking at most five digits keeps atoi in range; further digits stay in the text, where the
    // callers treat them as unexpected.
    while (i < text.size() && i - digitsAt < 5 && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    const bool hasNumber = i > digitsAt;
    const DWORD number =
        hasNumber ? static_cast<DWORD>(std::atoi(text.substr(digitsAt, i - digitsAt).c_str())) : 0;

    struct Kind {
        const char* name;
        D3DSHADER_PARAM_REGISTER_TYPE type;
        DWORD count; // 0: a named register without a number
        DWORD fixedNumber;
    };
    // The names are lower case to match the lowered text. A nonzero count is an exclusive limit: 1
    // allows only a0, and 2 allows oD0 and oD1.
    static constexpr Kind kKinds[] = {
        {"r", D3DSPR_TEMP, kVs11TempRegisters, 0},         {"v", D3DSPR_INPUT, kVs11InputRegisters, 0},
        {"c", D3DSPR_CONST, kVs11ConstRegisters, 0},       {"a", D3DSPR_ADDR, 1, 0},
        {"opos", D3DSPR_RASTOUT, 0, D3DSRO_POSITION},      {"ofog", D3DSPR_RASTOUT, 0, D3DSRO_FOG},
        {"opts", D3DSPR_RASTOUT, 0, D3DSRO_POINT_SIZE},    {"od", D3DSPR_ATTROUT, 2, 0},
        {"ot", D3DSPR_TEXCRDOUT, kVs11TexCoordOutputs, 0},
    };
    const Kind* kind =
        std::find_if(std::begin(kKinds), std::end(kKinds), [&](const Kind& k) { return name == k.name; });
    if (kind == std::end(kKinds)) {
        *error = "unknown register '" + text.substr(*at) + "'";
        return false;
    }
    out->type = kind->type;
    if (kind->count == 0) {
        if (hasNumber) {
            *error = "unknown register '" + text.substr(*at, i - *at) + "'";
            return false;
        }
        out->number = kind->fixedNumber;
    } else if (kind->type == D3DSPR_CONST && !hasNumber && i < text.size() && text[i] == '[') {
        *at = i;
        // The bracket parser sets number and relative and moves *at past the closing bracket
        // itself.
        return ParseRelative(text, at, out, error);
    } else if (!hasNumber || number >= kind->count) {
        *error = "register '" + text.substr(*at, i - *at) + "' does not exist in vs.1.1";
        return false;
    } else {
        out->number = number;
    }
    *at = i;
    return true;
}

// c[n], c[a0.x], c[a0.x + n] or c[n + a0.x], with *at on the opening bracket.
bool ParseRelative(const std::string& text, std::size_t* at, Operand* out, std::string* error) {
    const std::size_t close = text.find(']', *at);
    if (close == std::string::npos) {
        *error = "missing ']' in '" + text + "'";
        return false;
    }
    // Case and blanks are removed first, so "[ A0.X + 4 ]" is compared as "a0.x+4".
    std::string inside = Lower(text.substr(*at + 1, close - *at - 1));
    inside.erase(std::remove_if(inside.begin(), inside.end(), [](char c) { return c == ' ' || c == '\t'; }),
                 inside.end());
    bool relative = false;
    long offset = 0;
    bool haveOffset = false;
    std::size_t from = 0;
    // The loop also runs when from equals the size, so a missing term shows up as an empty one and
    // is refused: "a0.x+" yields "a0.x" and "", and "[]" yields a single "".
    while (from <= inside.size()) {
        std::size_t plus = inside.find('+', from);
        if (plus == std::string::npos) plus = inside.size();
        const std::string term = inside.substr(from, plus - from);
        // Each kind of term is taken once, in either order; a second a0.x or a second number falls
        // through to the error.
        if (term == "a0.x" && !relative) {
            relative = true;
        } else if (!term.empty() && term.size() <= 4 && !haveOffset &&
                   std::all_of(term.begin(), term.end(),
                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            // The limit of four digits keeps this value small.
            offset = std::atol(term.c_str());
            haveOffset = true;
        } else {
            *error = "bad constant index '" + text.substr(*at, close - *at + 1) +
                     "' (use c[n], c[a0.x] or c[a0.x + n])";
            return false;
        }
        from = plus + 1;
    }
    // Only the written offset is checked here, since a0.x has its value when the shader runs.
    // Without an offset, as in c[a0.x], it is 0.
    if (offset >= static_cast<long>(kVs11ConstRegisters)) {
        *error = "constant register " + std::to_string(offset) + " does not exist in vs.1.1";
        return false;
    }
    out->number = static_cast<DWORD>(offset);
    out->relative = relative;
    *at = close + 1;
    return true;
}

bool ParseDestination(const std::string& text, Operand* out, std::string* error) {
    std::size_t at = 0;
    if (!ParseRegister(text, &at, out, error)) return false;
    // Tested before the read-only rule, so c[a0.x] as a destination gets the more exact message.
    if (out->relative) {
        *error = "a destination cannot be addressed relatively: '" + text + "'";
        return false;
    }
    // a0 passes at this point; CheckInstruction limits it to mov with the mask .x.
    if (out->type == D3DSPR_INPUT || out->type == D3DSPR_CONST) {
        *error = "'" + text + "' is read-only";
        return false;
    }
    if (at < text.size() && text[at] == '.') {
        DWORD mask = 0;
        int last = -1;
        for (++at; at < text.size(); ++at) {
            const int c = Component(text[at]);
            // One test covers order, repeats and unknown letters: .xz gives 0 then 2 and passes,
            // .yx fails as 0 <= 1, and an unknown letter gives -1, which is never above last.
            if (c <= last) {
                *error = "bad write mask in '" + text + "' (components in the order x, y, z, w, each once)";
                return false;
            }
            mask |= D3DSP_WRITEMASK_0 << c;
            last = c;
        }
        // Reached when nothing follows the dot, as in "r0.".
        if (mask == 0) {
            *error = "empty write mask in '" + text + "'";
            return false;
        }
        out->mask = mask;
    }
    // Catches what remains when no dot follows the register, such as the x in "r0x".
    if (at != text.size()) {
        *error = "unexpected '" + text.substr(at) + "' in '" + text + "'";
        return false;
    }
    return true;
}

bool ParseSource(const std::string& text, Operand* out, std::string* error) {
    std::size_t at = 0;
    // AssembleLine has already refused empty operands, so there is a first character to look at.
    if (text[0] == '-') {
        out->negate = true;
        at = text.find_first_not_of(" \t", 1);
        // For a lone "-", the end position lets ParseRegister report an unknown register; npos
        // would make its substr throw.
        if (at == std::string::npos) at = text.size();
    }
    if (!ParseRegister(text, &at, out, error)) return false;
    // The address register is readable only inside the brackets of a constant, and output
    // registers cannot be read at all.
    if (out->type != D3DSPR_TEMP && out->type != D3DSPR_INPUT && out->type != D3DSPR_CONST) {
        *error = "'" + text + "' cannot be read";
        return false;
    }
    if (at < text.size() && text[at] == '.') {
        int selected[4];
        int count = 0;
        // Takes up to four selectors and stops at the first character that is not one.
        for (++at; at < text.size() && count < 4; ++at) {
            selected[count] = Component(text[at]);
            if (selected[count] < 0) break;
            ++count;
        }
        // A fifth selector makes the swizzle bad; any other leftover character is reported as
        // unexpected further down.
        if (count == 0 || (at < text.size() && Component(text[at]) >= 0)) {
            *error = "bad swizzle in '" + text + "'";
            return false;
        }
        for (int i = count; i < 4; ++i)
            selected[i] = selected[count - 1]; // the last one repeats
        // .xy is stored as x, y, y, y and .w as w, w, w, w.
        out->swizzle = D3DVS_SWIZZLE(selected[0], selected[1], selected[2], selected[3]);
        out->swizzled = true;
    }
    if (at != text.size()) {
        *error = "unexpected '" + text.substr(at) + "' in '" + text + "'";
        return false;
    }
    return true;
}

// Spells a mask for the error messages: the mask of m3x2 becomes ".xy".
std::string MaskName(DWORD mask) {
    std::string name = ".";
    for (int c = 0; c < 4; ++c)
        if (mask & (D3DSP_WRITEMASK_0 << c)) name += "xyzw"[c];
    return name;
}

// The rules of vs.1.1 that concern a whole instruction.
bool CheckInstruction(const InstructionInfo& info, const Operand& destination, const Operand* sources,
                      int sourceCount, std::string* error) {
    const std::string name = info.name;
    // Equality with .x also refuses a plain a0, because a destination without a mask writes all
    // four components.
    if (destination.type == D3DSPR_ADDR && (info.opcode != D3DSIO_MOV || destination.mask != kMaskX)) {
        *error = "the address register is loaded only by 'mov a0.x, ...'";
        return false;
    }
    if (info.opcode == D3DSIO_FRC && destination.mask != kMaskY && destination.mask != kMaskXY) {
        *error = "frc writes only .y or .xy";
        return false;
    }
    // An omitted mask counts as .xyzw, so m4x4 accepts a bare r0 while m4x3 needs r0.xyz.
    if (info.requiredMask && destination.mask != info.requiredMask) {
        *error = name + " writes " + MaskName(info.requiredMask) + " only";
        return false;
    }
    // A source without a swizzle passes, because AssembleLine has already set it to w while
    // leaving swizzled false.
    if (info.kind == Operands::kScalar && sources[0].swizzled && !IsReplicate(sources[0].swizzle)) {
        *error = name + " reads one component: give its source a single-component swizzle";
        return false;
    }
    if (info.kind == Operands::kMatrix) {
        const Operand& matrix = sources[1];
        if (matrix.swizzled || matrix.negate) {
            *error = "the matrix of " + name + " takes no swizzle or negation";
            return false;
        }
        // ParseSource lets through only temporary, input and constant registers, so the last
        // branch means constants.
        const DWORD count = matrix.type == D3DSPR_TEMP    ? kVs11TempRegisters
                            : matrix.type == D3DSPR_INPUT ? kVs11InputRegisters
                                                          : kVs11ConstRegisters;
        // The rows are consecutive registers, so the last one must exist too: with 96 constants,
        // m4x4 may start at c92 (92 + 4 = 96) but not at c93.
        if (matrix.number + info.rows > count) {
            *error = "the matrix of " + name + " runs past the last register";
            return false;
        }
        // The macro writes its result a component at a time, so it must not overwrite what it reads.
        const bool inMatrix = destination.type == matrix.type && !matrix.relative &&
                              destination.number >= matrix.number &&
                              destination.number < matrix.number + static_cast<DWORD>(info.rows);
        // For example, "m3x3 r2.xyz, v0, r1" reads r1 to r3 and is refused, as r2 is among them.
        if ((destination.type == sources[0].type && destination.number == sources[0].number) || inMatrix) {
            *error = "the destination of " + name + " must differ from its sources";
            return false;
        }
    }
    // Compares each pair of sources once. Reading one constant twice is allowed, as in "mul r0,
    // c1, c1", but "add r0, c0, c1" is not; temporary registers have no such limit.
    for (int i = 0; i < sourceCount; ++i)
        for (int j = 0; j < i; ++j) {
            const Operand &a = sources[i], &b = sources[j];
            if (a.type == b.type && (a.type == D3DSPR_CONST || a.type == D3DSPR_INPUT) &&
                !a.SameRegister(b)) {
                *error = name + " reads two different " + (a.type == D3DSPR_CONST ? "constant" : "input") +
                         " registers; vs.1.1 allows one";
                return false;
            }
        }
    return true;
}

} // namespace

void ShaderAssembler::Fail(const std::string& reason) {
    errors_ += "(" + std::to_string(line_) + "): " + reason + "\n";
}

bool ShaderAssembler::Assemble(const char* text, std::size_t length) {
    // Everything from an earlier run is cleared, so one assembler can be used for several shaders.
    tokens_.clear();
    errors_.clear();
    haveVersion_ = false;
    slots_ = 0;
    line_ = 0;
    const std::string clean = WithoutComments(text, length);
    std::size_t start = 0;
    // With <= the last line is handled even without a newline, and empty text still counts as one
    // empty line.
    while (start <= clean.size()) {
        std::size_t end = clean.find('\n', start);
        if (end == std::string::npos) end = clean.size();
        ++line_;
        AssembleLine(Trim(clean.substr(start, end - start)));
        start = end + 1;
    }
    // Only a text of blanks and comments gets here without an error, since any other first line
    // either sets the flag or fails.
    if (!haveVersion_ && errors_.empty()) {
        // Points the message at the top of the text instead of its last line.
        line_ = 1;
        Fail("no vs.1.1 version line");
    }
    if (!errors_.empty()) {
        // A failed run hands out no partial shader.
        tokens_.clear();
        return false;
    }
    tokens_.push_back(D3DSIO_END);
    return true;
}

void ShaderAssembler::AssembleLine(const std::string& line) {
    if (line.empty()) return;
    // Without a blank, split is npos, and substr then takes the whole line as the mnemonic.
    const std::size_t split = line.find_first_of(" \t");
    const std::string mnemonic = Lower(line.substr(0, split));
    std::vector<std::string> operands;
    if (split != std::string::npos) {
        const std::string rest = line.substr(split);
        std::size_t from = 0;
        // Runs at least once after a blank, and a doubled or trailing comma yields an empty
        // operand: "mov r0," gives "r0" and "", which is refused below.
        while (true) {
            const std::size_t comma = rest.find(',', from);
            operands.push_back(Trim(rest.substr(from, comma == std::string::npos ? comma : comma - from)));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }

    if (mnemonic == "vs.1.1") {
        if (haveVersion_)
            Fail("a second version line");
        else if (!operands.empty())
            Fail("unexpected text after " + mnemonic);
        else {
            haveVersion_ = true;
            tokens_.push_back(D3DVS_VERSION_TOKEN_1_1);
        }
        return;
    }
    if (!haveVersion_) {
        Fail("the shader must start with the version line vs.1.1");
        haveVersion_ = true; // report this once, then check the rest
        return;
    }
    if (std::any_of(operands.begin(), operands.end(), [](const std::string& o) { return o.empty(); })) {
        Fail("an empty operand");
        return;
    }
    // def is kept out of the table because its last four operands are numbers, not registers.
    if (mnemonic == "def") {
        AssembleDef(operands);
        return;
    }
    const auto* info = std::find_if(std::begin(kInstructions), std::end(kInstructions),
                                    [&](const InstructionInfo& i) { return mnemonic == i.name; });
    if (info == std::end(kInstructions)) {
        Fail("unknown instruction '" + line.substr(0, split) + "'");
        return;
    }
    // The destination is counted in: dp3 has 2 sources and wants 3 operands.
    const int wanted = info->kind == Operands::kNone ? 0 : info->sources + 1;
    if (static_cast<int>(operands.size()) != wanted) {
        Fail(std::string(info->name) + " takes " + std::to_string(wanted) + " operands, not " +
             std::to_string(operands.size()));
        return;
    }
    Operand destination, sources[3];
    std::string error;
    // good stops the parsing at the first fault, so error holds the reason for that operand and a
    // line gets one message.
    bool good = wanted == 0 || ParseDestination(operands[0], &destination, &error);
    for (int i = 0; good && i < info->sources; ++i)
        good = ParseSource(operands[i + 1], &sources[i], &error);
    if (good && info->kind == Operands::kScalar && !sources[0].swizzled)
        sources[0].swizzle = D3DVS_SWIZZLE(3, 3, 3, 3); // one component, and unswizzled it is w
    // Has to follow the parsing of all operands, as several rules compare the destination with the
    // sources or the sources with each other.
    good = good && CheckInstruction(*info, destination, sources, info->sources, &error);
    if (!good) {
        Fail(error);
        return;
    }

    // Macros count at their expanded cost, so one exp uses 12 slots; def lines never get this far
    // and cost none.
    slots_ += info->slots;
    if (slots_ > static_cast<int>(kVs11MaxInstructions)) {
        // The total is not taken back, so every later instruction that parses is reported too.
        Fail("more than " + std::to_string(kVs11MaxInstructions) + " instruction slots");
        return;
    }
    // Nothing is appended before this point, so a faulty line leaves no partial instruction in the
    // stream.
    tokens_.push_back(info->opcode);
    if (wanted == 0) return;
    tokens_.push_back(destination.Token(true));
    for (int i = 0; i < info->sources; ++i)
        tokens_.push_back(sources[i].Token(false));
}

void ShaderAssembler::AssembleDef(const std::vector<std::string>& operands) {
    if (operands.size() != 5) {
        Fail("def takes a constant register and four numbers");
        return;
    }
    Operand constant;
    std::size_t at = 0;
    std::string error;
    if (!ParseRegister(operands[0], &at, &constant, &error)) {
        Fail(error);
        return;
    }
    // The test of at refuses anything after the register, such as the mask in c0.x. The form c[5]
    // is accepted, because it has a fixed number.
    if (constant.type != D3DSPR_CONST || constant.relative || at != operands[0].size()) {
        Fail("def needs a constant register such as c0, not '" + operands[0] + "'");
        return;
    }
    DWORD values[4];
    for (int i = 0; i < 4; ++i) {
        const std::string& number = operands[i + 1];
        char* end = nullptr;
        const float value = std::strtof(number.c_str(), &end);
        // end must reach the end of the operand, so "1.0f" is refused. strtof would also take
        // hexadecimal, infinity and NaN, which the letters x and n rule out.
        if (end != number.c_str() + number.size() || number.find_first_of("xXnN") != std::string::npos) {
            Fail("'" + number + "' is not a number");
            return;
        }
        // The token stream carries the bits of the float, not a converted integer: 1.0 becomes
        // 0x3F800000.
        std::memcpy(&values[i], &value, sizeof value);
    }
    // Appended only after all four numbers have parsed: the opcode, the register with a full write
    // mask and the four values, six tokens in all.
    tokens_.push_back(D3DSIO_DEF);
    tokens_.push_back(constant.Token(true));
    tokens_.insert(tokens_.end(), values, values + 4);
}
