// The river's and the grass's pictures: the water body and the ripples that run over it
// (both tile in both directions), and the grass tufts (blades with solid alpha, their
// colour spread under the transparent texels so no halo bleeds in at their edges).
#pragma once

#include "tools/art/Image.h"

namespace watergen {

// Deep and shallow water in streaks along x, the river's flow; nearly opaque.
art::Image WaterBody(int size);
// Light ripple crests along x over clear water, so the layer shows no edge of its own.
art::Image WaterRipples(int size);
// Tufts of blades rising from the bottom edge (the root) towards the top.
art::Image GrassTufts(int size);

} // namespace watergen
