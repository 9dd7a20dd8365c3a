// Writes an RGBA picture into locked texture memory in a Direct3D format: 32-bit ARGB
// with or without alpha, the 16-bit formats (one alpha bit set when alpha >= 128), and
// the DXT1 to DXT5 block formats through our own encoder.
#pragma once

#include "platform/d3d8/D3D8Types.h"
#include "platform/d3dx8/Image.h"

// The formats WriteImage can fill.
bool CanWriteFormat(D3DFORMAT format);

// pitch: bytes from one row of pixels (or of 4 x 4 blocks) to the next.
void WriteImage(const Image& image, D3DFORMAT format, BYTE* bits, INT pitch);
