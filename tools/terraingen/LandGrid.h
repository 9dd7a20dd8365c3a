// The terrain's grid, "Data/Land.eld", from the scene layout: the layout's 40 x 40 vertices over
// 2500 x 2500 units, each given the ground texture of its cover (meadow, forest floor, the river
// bank's gravel at the water and mud above it, rock on steep ground), in patches of at least
// two vertices so that no texture is scattered vertex by vertex; a trodden yard of mud round
// the house.
#pragma once

#include "landscape/Terrain.h"
#include "tools/scene/SceneLayout.h"
#include "tools/terraingen/GroundTextures.h"

namespace terraingen {

// The table index of a ground texture in the grid's file (entry 0 is the black underlay).
int TextureIndex(GroundTexture texture);

// Loads the layout's grid into the terrain (no device: no mesh) and paints its textures.
HRESULT BuildTerrain(const scene::SceneLayout& layout, Terrain& terrain);

} // namespace terraingen
