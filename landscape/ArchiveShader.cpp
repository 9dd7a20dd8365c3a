// Extracts, assembles and creates one vertex shader of the scene archive.
#include "landscape/ArchiveShader.h"

#include "core/DataFile.h"
#include "core/MediaArchive.h"
#include "platform/d3dx8/D3DX8Core.h"

// Takes the entry's text out of the scene archive, hands it to the assembler and passes the
// resulting tokens to the device. The handle is zeroed before the first step that can fail, so
// each early return leaves it at 0.
HRESULT CreateArchiveShader(IDirect3DDevice8* device, const char* entryName, const DWORD* declaration,
                            DWORD* handle) {
    *handle = 0;
    MemoryFile archive;
    LoadMediaData(&archive, kSceneArchive);
    void* text = nullptr;
    std::uint32_t length = 0;
    if (ExtractFromArchive(&text, &length, entryName, &archive, kSceneArchivePassword) == 0) return E_FAIL;
    // From here the text has an owner, so the failed assembly's return frees it too.
    const OwnedBlock source(static_cast<std::uint8_t*>(text));
    LPD3DXBUFFER code = nullptr;
    if (FAILED(D3DXAssembleShader(source.get(), length, 0, nullptr, &code, nullptr))) return E_FAIL;
    const HRESULT created =
        device->CreateVertexShader(declaration, static_cast<const DWORD*>(code->GetBufferPointer()), handle, 0);
    code->Release();
    if (FAILED(created)) *handle = 0;
    return created;
}
