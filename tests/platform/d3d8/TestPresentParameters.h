// Present parameters of the small back buffers the rendering tests draw into:
// X8R8G8B8 colour, one back buffer, a 16-bit depth buffer.
#pragma once

#include "platform/d3d8/D3D8.h"

inline D3DPRESENT_PARAMETERS TestPresentParameters(UINT width, UINT height) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    return parameters;
}
