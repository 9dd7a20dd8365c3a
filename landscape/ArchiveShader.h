// Vertex shaders kept as vs.1.1 text in the scene archive: the text is extracted,
// assembled by D3DX and created on the device with the caller's declaration. The river
// and the grass each make theirs this way at scene load.
#pragma once

#include <cstdint>

#include "platform/d3d8/D3D8.h"

// 0 with *handle the new shader; E_FAIL with *handle 0 when the entry does not extract or
// does not assemble, or the device's own code when it refuses the shader.
HRESULT CreateArchiveShader(IDirect3DDevice8* device, const char* entryName, const DWORD* declaration,
                            DWORD* handle);
