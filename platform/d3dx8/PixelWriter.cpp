// Packing of RGBA pixels into the texture formats, row by row at the surface's pitch.
#include "platform/d3dx8/PixelWriter.h"

#include "platform/d3dx8/DxtEncoder.h"

namespace {

// An 8-bit channel rounded to the nearest value of a narrower one.
DWORD Narrow(std::uint8_t value, DWORD top) {
    // Adding 127 before dividing rounds to nearest: 128 with top 31 gives (3968 + 127) / 255 = 16,
    // and 255 gives exactly top.
    return (value * top + 127) / 255;
}

DWORD PackPixel(const std::uint8_t* p, D3DFORMAT format) {
    const DWORD r = p[0], g = p[1], b = p[2], a = p[3];
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return a << 24 | r << 16 | g << 8 | b;
    case D3DFMT_X8R8G8B8:
        // The unused byte is filled with ones, so it reads as opaque if taken for alpha.
        return 0xFF000000u | r << 16 | g << 8 | b;
    case D3DFMT_R5G6B5:
        return Narrow(p[0], 31) << 11 | Narrow(p[1], 63) << 5 | Narrow(p[2], 31);
    case D3DFMT_A1R5G5B5:
        return (a >= 128 ? 0x8000u : 0) | Narrow(p[0], 31) << 10 | Narrow(p[1], 31) << 5 | Narrow(p[2], 31);
    // A format without its own case also lands here, so callers must have asked CanWriteFormat
    // first.
    default: // D3DFMT_A4R4G4B4
        return Narrow(p[3], 15) << 12 | Narrow(p[0], 15) << 8 | Narrow(p[1], 15) << 4 | Narrow(p[2], 15);
    }
}

int BytesPerPixel(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ? 4 : 2;
}

} // namespace

bool CanWriteFormat(D3DFORMAT format) {
    // Keep this list in step with WriteImage and PackPixel, whose default branches do not reject
    // an unknown format.
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return true;
    default:
        return false;
    }
}

void WriteImage(const Image& image, D3DFORMAT format, BYTE* bits, INT pitch) {
    switch (format) {
    case D3DFMT_DXT1:
        return EncodeDxt(image, DxtKind::kDxt1, false, bits, pitch);
    case D3DFMT_DXT2:
        return EncodeDxt(image, DxtKind::kDxt3, true, bits, pitch);
    case D3DFMT_DXT3:
        return EncodeDxt(image, DxtKind::kDxt3, false, bits, pitch);
    case D3DFMT_DXT4:
        return EncodeDxt(image, DxtKind::kDxt5, true, bits, pitch);
    case D3DFMT_DXT5:
        return EncodeDxt(image, DxtKind::kDxt5, false, bits, pitch);
    default:
        break;
    }
    const int size = BytesPerPixel(format);
    for (int y = 0; y < image.height; ++y) {
        // The offset is widened before multiplying, so large surfaces do not overflow int. Padding
        // between the last pixel and the next row is not written.
        BYTE* row = bits + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = 0; x < image.width; ++x) {
            const DWORD value = PackPixel(image.Pixel(x, y), format);
            // Writing the low byte first gives the little-endian layout on any host: an A8R8G8B8
            // pixel lands as B, G, R, A.
            for (int i = 0; i < size; ++i)
                row[x * size + i] = static_cast<BYTE>(value >> (8 * i));
        }
    }
}
