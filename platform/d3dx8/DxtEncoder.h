// Our own S3TC (DXT1 to DXT5) block encoder. Colours are fitted along their principal
// axis and refined by least squares; DXT1 blocks with pixels of alpha below 128 use
// the three-colour mode with transparent texels. Blocks at the right and bottom edges
// repeat the edge pixels.
#pragma once

#include <cstdint>

#include "platform/d3dx8/Image.h"

enum class DxtKind {
    kDxt1, // colour, 1-bit alpha
    kDxt3, // colour, explicit 4-bit alpha (DXT2 when premultiplied)
    kDxt5, // colour, interpolated alpha (DXT4 when premultiplied)
};

// Bytes of one 4 x 4 block.
int DxtBlockBytes(DxtKind kind);

// Writes the image's blocks row of blocks by row of blocks, pitch bytes apart; with
// premultiply the colours are multiplied by their alpha first (DXT2, DXT4).
void EncodeDxt(const Image& image, DxtKind kind, bool premultiply, std::uint8_t* bits, int pitch);
