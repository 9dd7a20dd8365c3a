// The ground's shadow texture, "Texture\Shadow.jpg": white where the late sun reaches the
// ground and a cool grey where the valley's own slopes, the trees, rocks and ferns, the house or
// the bridge stand in its way, soft at the edges. Texels map to the ground as the shadow
// overlay stretches the texture: texel (s, t) falls in the grid cell that holds the nominal
// point x = -extent X / 2 + s x columns x cell size X, z = extent Z / 2 - t x rows x cell
// size Z, and lands on the drawn triangle there at the same place within it, so that vertices
// moved off their nominal points carry their shadows with them.
#pragma once

#include "landscape/Terrain.h"
#include "tools/art/Image.h"
#include "tools/scene/SceneLayout.h"

namespace terraingen {

// The point of the drawn ground that the centre of texel (i, j) of a size x size shadow
// texture is shown on.
scene::Vec3 TexelToGround(const Terrain& terrain, int size, int i, int j);

art::Image BakeShadows(const scene::SceneLayout& layout, const Terrain& terrain, int size);

} // namespace terraingen
