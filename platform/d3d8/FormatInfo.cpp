/*
 * Answers size and range questions about Direct3D 8 formats and geometry with plain arithmetic and
 * no stored state. The pitch, row and lock calculations share the table in DescribeFormat, so a
 * format added there reaches them together; the render target list is separate. The vertex
 * functions work out how many bytes or vertices a draw needs, so that a caller can compare them
 * with its buffers.
 */
#include "platform/d3d8/FormatInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// The values are, in order: known, bytes per pixel, bytes per 4x4 block, depth. Exactly one of the
// two sizes is non-zero for a known format, and IsCompressedFormat relies on that.
FormatInfo DescribeFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return {true, 4, 0, false};
    case D3DFMT_X8R8G8B8:
        return {true, 4, 0, false};
    case D3DFMT_R5G6B5:
        return {true, 2, 0, false};
    case D3DFMT_X1R5G5B5:
        return {true, 2, 0, false};
    case D3DFMT_A1R5G5B5:
        return {true, 2, 0, false};
    case D3DFMT_A4R4G4B4:
        return {true, 2, 0, false};
    case D3DFMT_DXT1:
        return {true, 0, 8, false};
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return {true, 0, 16, false};
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
        return {true, 2, 0, true};
    case D3DFMT_D24X8:
    case D3DFMT_D24S8:
    case D3DFMT_D32:
        return {true, 4, 0, true};
    default:
        return {false, 0, 0, false};
    }
}

bool IsCompressedFormat(D3DFORMAT format) {
    return DescribeFormat(format).bytesPerBlock != 0;
}

bool IsDepthFormat(D3DFORMAT format) {
    return DescribeFormat(format).depth;
}

bool IsTextureFormat(D3DFORMAT format) {
    const FormatInfo info = DescribeFormat(format);
    return info.known && !info.depth;
}

bool IsRenderTargetFormat(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

UINT FormatRowPitch(D3DFORMAT format, UINT width) {
    const FormatInfo info = DescribeFormat(format);
    if (info.bytesPerBlock != 0) return ((width + 3) / 4) * info.bytesPerBlock;
    return width * info.bytesPerPixel;
}

UINT FormatRowCount(D3DFORMAT format, UINT height) {
    return IsCompressedFormat(format) ? (height + 3) / 4 : height;
}

UINT FormatSurfaceBytes(D3DFORMAT format, UINT width, UINT height) {
    return FormatRowPitch(format, width) * FormatRowCount(format, height);
}

UINT MipExtent(UINT size, UINT level) {
    // Shifting a 32-bit value by 32 or more is undefined, so such levels go straight to 0 and then
    // to 1.
    const UINT extent = level >= 32 ? 0 : size >> level;
    return extent == 0 ? 1 : extent;
}

UINT FullMipCount(UINT width, UINT height) {
    UINT levels = 1;
    UINT largest = width > height ? width : height;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// Adds up the parts a vertex format code names, or returns 0 when it cannot size the code. XYZ,
// NORMAL and one set of two floats give 12 + 12 + 8 = 32.
UINT FvfVertexSize(DWORD fvf) {
    if ((fvf & (D3DFVF_RESERVED0 | D3DFVF_RESERVED2)) != 0) return 0;
    UINT size = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
        size = 12;
        break;
    case D3DFVF_XYZRHW:
        size = 16;
        break;
    case D3DFVF_XYZB1:
        size = 16;
        break;
    case D3DFVF_XYZB2:
        size = 20;
        break;
    case D3DFVF_XYZB3:
        size = 24;
        break;
    case D3DFVF_XYZB4:
        size = 28;
        break;
    case D3DFVF_XYZB5:
        size = 32;
        break;
    default:
        return 0;
    }
    if (fvf & D3DFVF_NORMAL) size += 12;
    if (fvf & D3DFVF_PSIZE) size += 4;
    if (fvf & D3DFVF_DIFFUSE) size += 4;
    if (fvf & D3DFVF_SPECULAR) size += 4;
    const UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (sets > 8) return 0;
    for (UINT set = 0; set < sets; ++set) {
        static constexpr UINT kFloats[4] = {2, 3, 4, 1};
        // Each set has a two-bit size code from bit 16 up; code 0 means two floats, so sets left
        // unmarked are 2D.
        size += 4 * kFloats[(fvf >> (16 + 2 * set)) & 3];
    }
    return size;
}

bool VerticesFit(UINT start, UINT count, UINT stride, UINT vertexBytes, UINT bufferBytes) {
    if (count == 0) return true;
    // The last vertex needs only its own bytes, not a full stride: 3 vertices of 24 bytes at
    // stride 32 need 2 * 32 + 24 = 88. The start is widened first so the sum does not wrap at 32
    // bits.
    const unsigned long long end =
        (static_cast<unsigned long long>(start) + count - 1) * stride + vertexBytes;
    return end <= bufferBytes;
}

UINT PrimitiveVertexCount(D3DPRIMITIVETYPE type, UINT count) {
    switch (type) {
    case D3DPT_POINTLIST:
        return count;
    case D3DPT_LINELIST:
        return count * 2;
    case D3DPT_LINESTRIP:
        return count + 1;
    case D3DPT_TRIANGLELIST:
        return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return count + 2;
    default:
        return 0;
    }
}

bool LockRectOffset(D3DFORMAT format, UINT width, UINT height, const RECT* rect, UINT* offset) {
    *offset = 0;
    if (rect == nullptr) return true;
    const FormatInfo info = DescribeFormat(format);
    const bool outside = rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(width) ||
                         rect->bottom > static_cast<LONG>(height) || rect->left >= rect->right ||
                         rect->top >= rect->bottom;
    // For compressed formats only the left and top edges must be multiples of 4. DXT1 at width 64
    // has a pitch of 128, so a rect starting at (8, 4) gives 128 + 2 * 8 = 144.
    const bool unaligned = info.bytesPerBlock != 0 && (rect->left % 4 != 0 || rect->top % 4 != 0);
    if (outside || unaligned) return false;
    const UINT pitch = FormatRowPitch(format, width);
    *offset = info.bytesPerBlock != 0 ? (rect->top / 4) * pitch + (rect->left / 4) * info.bytesPerBlock
                                      : rect->top * pitch + rect->left * info.bytesPerPixel;
    return true;
}

// The caller must make sure the range lies within the index data; an empty range gives 0, the same
// as a range of zeros.
UINT LargestIndex(const BYTE* indices, UINT indexBytes, UINT start, UINT count) {
    UINT largest = 0;
    for (UINT i = start; i < start + count; ++i) {
        UINT index;
        if (indexBytes == 4) {
            std::uint32_t v;
            std::memcpy(&v, indices + 4 * static_cast<size_t>(i), 4);
            index = v;
        } else {
            std::uint16_t v;
            std::memcpy(&v, indices + 2 * static_cast<size_t>(i), 2);
            index = v;
        }
        largest = std::max(largest, index);
    }
    return largest;
}

UINT StreamVertexCount(UINT bufferBytes, UINT stride) {
    // A partial vertex at the end counts, since VerticesFit lets the last vertex end before its
    // full stride: 100 bytes at stride 32 give 4.
    return stride == 0 ? 0 : bufferBytes / stride + (bufferBytes % stride != 0 ? 1 : 0);
}
