// The D3DX8 operations the system calls, in one include: the maths, the buffer object
// and the vs.1.1 assembler, and the texture loaders.
#pragma once

#include "platform/d3dx8/D3DX8Core.h"
#include "platform/d3dx8/D3DX8Math.h"
#include "platform/d3dx8/D3DX8Tex.h"
