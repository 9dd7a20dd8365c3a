// Scales an RGBA picture to another size: each axis on its own, averaging the source
// pixels a target pixel covers when shrinking and interpolating linearly between pixel
// centres when growing. Mip levels are each the previous level at half the size.
#pragma once

#include "platform/d3dx8/Image.h"

Image ResampleImage(const Image& source, int width, int height);

// The next smaller mip level: each side halved, never below 1.
Image NextMipLevel(const Image& level);

// Levels of a full chain for a top level of width x height, down to 1 x 1.
int FullMipChainLength(int width, int height);
