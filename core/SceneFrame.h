// The process-wide objects of the frame render: the screen quad of the sun shafts, the
// small target the shafts are drawn into with its depth surface, and the clock of the
// water and grass vertex shaders. Scene loading creates them, the frame update advances
// the clock, and the render passes, the grass and the river read them.
#pragma once

#include "core/Records.h"
#include "platform/d3d8/D3D8.h"

// Four ScreenVertex records, rewritten before each draw; null until scene loading made it.
inline IDirect3DVertexBuffer8* ScreenQuadBuffer = nullptr;
// The 256 x 256 target of the sun shafts and the depth surface used while drawing into it.
inline TextureRecord SunRayTarget;
inline TextureRecord SunRayDepth;
// Seconds, kept in 0..3141.5928 (1000 pi).
inline float ShaderClock = 0.0f;
