// ID3DXBuffer over a byte vector, and D3DXAssembleShader on the vs.1.1 assembler.
#include "platform/d3dx8/D3DX8Core.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3dx8/ShaderAssembler.h"

namespace {

// The object owns its bytes and frees itself on the last Release, so it must be made with new. The
// count is a plain integer, so two threads must not call AddRef or Release on one buffer at once.
class MemoryBuffer final : public ID3DXBuffer {
public:
    explicit MemoryBuffer(DWORD size) : bytes_(size, 0) {}
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        // The count is copied out first because references_ no longer exists after delete this.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    LPVOID GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    std::vector<BYTE> bytes_;
    ULONG references_ = 1;
};

LPD3DXBUFFER BufferWith(const void* bytes, std::size_t size) {
    LPD3DXBUFFER buffer = new MemoryBuffer(static_cast<DWORD>(size));
    // An empty source may have a null pointer, which memcpy must not be given.
    if (size) std::memcpy(buffer->GetBufferPointer(), bytes, size);
    return buffer;
}

} // namespace

HRESULT D3DXCreateBuffer(DWORD size, LPD3DXBUFFER* buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = new MemoryBuffer(size);
    return S_OK;
}

HRESULT D3DXAssembleShader(LPCVOID source, UINT length, DWORD, LPD3DXBUFFER* constants, LPD3DXBUFFER* shader,
                           LPD3DXBUFFER* errors) {
    // Outputs are cleared before the argument check, so a caller that gets a failure code never
    // reads a stale pointer.
    if (constants) *constants = nullptr;
    if (shader) *shader = nullptr;
    if (errors) *errors = nullptr;
    if (!shader || (!source && length > 0)) return D3DERR_INVALIDCALL;

    ShaderAssembler assembler;
    if (assembler.Assemble(static_cast<const char*>(source), length)) {
        const std::vector<DWORD>& tokens = assembler.Tokens();
        *shader = BufferWith(tokens.data(), tokens.size() * sizeof(DWORD));
        return S_OK;
    }
    const std::string& text = assembler.Errors();
    // The walk relies on each line of text ending in a newline, since start moves on to end + 1.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        std::fprintf(stderr, "D3DXAssembleShader%s\n", text.substr(start, end - start).c_str());
        start = end + 1;
    }
    // The extra byte copies the terminator that c_str() supplies.
    if (errors) *errors = BufferWith(text.c_str(), text.size() + 1);
    return D3DXERR_INVALIDDATA;
}
