// The textures of the models, painted from noise and strokes in the palette of the scene:
// opaque ones go out as JPEG, cards with alpha (needles, leaves, fronds, wings) as TGA with
// solid alpha and their colour dilated under the transparent texels. Every texture is
// 256 x 256 or 512 x 512; bark and logs tile in both directions.
#pragma once

#include "tools/art/Image.h"

namespace modelgen {

// Bark that tiles: vertical furrows over the base colour, ridges lighter.
struct BarkStyle {
    const char* base;
    const char* furrow;
    const char* ridge;
    int furrows;  // around the texture's width
    float roughness;
    int seed;
};
art::Image Bark(const BarkStyle& style);
// Birch bark: near-white with dark horizontal lenticels and patches.
art::Image BirchBark();

// A needle spray on a card, root at the bottom: the left half lit, the right half a denser,
// darker spray for the inside of the crown.
struct NeedleStyle {
    const char* dark;
    const char* mid;
    const char* tip;
    float droop;        // how the side twigs bend towards the root
    float needleLength; // as a fraction of the spray's width
    int seed;
};
art::Image Needles(const NeedleStyle& style);
// Pine tufts on a card: brushes of long needles fanning up from the root at the bottom,
// in a lit column on the left and a shaded one on the right, as the needle sprays.
art::Image PineTufts(const NeedleStyle& style);

// A cluster of leaves on a card (birch, bush), root at the bottom.
art::Image Leaves(const char* dark, const char* light, float leafSize, int seed);
// A fern frond: a midrib with paired pinnae, root at the bottom, tip at the top.
art::Image FernFrond();
// Rock with lichen, tiling.
art::Image RockSurface(const char* base, int seed);
// Logs and planks for the house, the bridge, stumps and logs: the left half bark along
// the log, the right half split and sawn wood with end-grain rings at the top right.
art::Image Wood();
// Roof shingles in rows, tiling.
art::Image Shingles();
// The house's openings: door at the left, window at the right, stone for the chimney below.
art::Image HouseDetails();
// Creatures: a bird's feathers, a moth's patterned wings, a dragonfly's glassy wings and body.
art::Image BirdFeathers();
art::Image MothWings();
art::Image DragonflyWings();

} // namespace modelgen
