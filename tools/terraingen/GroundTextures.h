// The ground textures of the terrain: meadow grass, forest floor, the river bank's mud and
// gravel, and rock. Each is square and tiles without a seam (every feature wraps at the
// edges), with a coarse mottling and a fine grain, in the scene's palette. On the map the
// image is turned: its columns (u) run along +z and its rows (v) along +x, so the sun,
// which shines from -x and -z, lights painted relief from the image's upper left.
#pragma once

#include "tools/art/Image.h"

namespace terraingen {

enum class GroundTexture { Meadow, Forest, Mud, Gravel, Rock };

inline constexpr GroundTexture kGroundTextures[] = {GroundTexture::Meadow, GroundTexture::Forest,
                                                    GroundTexture::Mud, GroundTexture::Gravel,
                                                    GroundTexture::Rock};

// The file name in "Texture/Terra/".
const char* GroundTextureName(GroundTexture texture);
art::Image PaintGroundTexture(GroundTexture texture, int size);

} // namespace terraingen
