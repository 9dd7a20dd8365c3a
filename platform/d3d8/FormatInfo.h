// Sizes and kinds of the Direct3D 8 formats the layer stores: bytes per pixel or per
// 4x4 block, row pitches and level sizes of mip chains, shared by every back end.
#pragma once

#include "platform/d3d8/D3D8Types.h"

struct FormatInfo {
    bool known;         // a format the layer can create
    UINT bytesPerPixel; // 0 for block-compressed formats
    UINT bytesPerBlock; // 8 (DXT1) or 16 (DXT2-5); 0 when not compressed
    bool depth;         // a depth-stencil format
};

FormatInfo DescribeFormat(D3DFORMAT format);
bool IsCompressedFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
// Colour formats a texture may have, and those a render target may have.
bool IsTextureFormat(D3DFORMAT format);
bool IsRenderTargetFormat(D3DFORMAT format);

// Bytes from one row (of pixels, or of 4x4 blocks) to the next, and the number of such rows.
UINT FormatRowPitch(D3DFORMAT format, UINT width);
UINT FormatRowCount(D3DFORMAT format, UINT height);
UINT FormatSurfaceBytes(D3DFORMAT format, UINT width, UINT height);

// The size of mip level `level` of an extent, never below 1.
UINT MipExtent(UINT size, UINT level);
// The number of levels of a full chain down to 1 x 1.
UINT FullMipCount(UINT width, UINT height);

// Bytes of one vertex of a flexible vertex format; 0 when the code is not one.
UINT FvfVertexSize(DWORD fvf);
// Byte offset of a lock rectangle's first texel in a level of width x height (rect null:
// the whole level); false when it leaves the level, is empty, or does not start on a
// 4x4 block of a compressed format.
bool LockRectOffset(D3DFORMAT format, UINT width, UINT height, const RECT* rect, UINT* offset);
// Vertices a draw of `count` primitives of `type` reads; 0 for an unknown type.
UINT PrimitiveVertexCount(D3DPRIMITIVETYPE type, UINT count);
// Whether `count` vertices from `start`, `stride` apart and each `vertexBytes` long, lie
// inside a buffer of `bufferBytes`.
bool VerticesFit(UINT start, UINT count, UINT stride, UINT vertexBytes, UINT bufferBytes);
// The largest of `count` indices from index `start` of 2- or 4-byte indices.
UINT LargestIndex(const BYTE* indices, UINT indexBytes, UINT start, UINT count);
// Vertices a stream of `bufferBytes` holds at `stride` apart, a last partial one counted.
UINT StreamVertexCount(UINT bufferBytes, UINT stride);
