/*
 * Turns the bytes of a BMP image into opaque 32-bit pixels stored from the top row down. The
 * header is read first and settles size, depth and row order; the palette and the position of the
 * pixel data follow from it. Each stage checks its bytes against the buffer size before reading
 * them, because the little-endian helpers check nothing themselves. The output is written only
 * after the last check, so a refused image leaves it untouched.
 */
#include "platform/win32/BmpImage.h"

namespace {

constexpr int kMaxSide = 16384;

std::uint32_t Read16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}

std::uint32_t Read32(const std::uint8_t* p) {
    return Read16(p) | (Read16(p + 2) << 16);
}

std::uint32_t Opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | b;
}

} // namespace

bool DecodeBmp(const std::uint8_t* bytes, std::size_t size, BmpImage* out) {
    if (!bytes || !out) return false;
    std::size_t base = 0;
    std::size_t pixelOffset = 0;
    // Without the "BM" file header the info header starts at byte 0, and pixelOffset stays 0 until
    // it is worked out from the palette below.
    if (size >= 14 && bytes[0] == 'B' && bytes[1] == 'M') {
        base = 14;
        pixelOffset = Read32(bytes + 10);
    }
    if (size < base + 12) return false;
    const std::uint8_t* header = bytes + base;
    const std::uint32_t headerSize = Read32(header);
    std::int64_t width;
    std::int64_t height;
    std::uint32_t bits;
    std::uint32_t compression = 0;
    std::uint32_t colours = 0;
    std::size_t paletteEntry;
    if (headerSize == 12) {
        width = Read16(header + 4);
        // The 12-byte header has 16-bit sizes; the cast restores the sign, which marks a top-down
        // image.
        height = static_cast<std::int16_t>(Read16(header + 6));
        bits = Read16(header + 10);
        paletteEntry = 3;
    } else if (headerSize >= 40 && headerSize <= size - base) {
        width = static_cast<std::int32_t>(Read32(header + 4));
        height = static_cast<std::int32_t>(Read32(header + 8));
        bits = Read16(header + 14);
        compression = Read32(header + 16);
        colours = Read32(header + 32);
        paletteEntry = 4;
    } else {
        return false;
    }
    if (headerSize > size - base) return false;
    const bool topDown = height < 0;
    // The height is held in 64 bits, so even the lowest 32-bit value can be negated.
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || compression != 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;

    const std::size_t paletteStart = base + headerSize;
    std::uint32_t palette[256] = {};
    if (bits <= 8) {
        const std::uint32_t most = 1u << bits;
        // A count of 0 means a full table, and a larger one is cut to what the depth can index,
        // which also keeps the loop inside palette.
        if (colours == 0 || colours > most) colours = most;
        if (paletteStart + static_cast<std::size_t>(colours) * paletteEntry > size) return false;
        for (std::uint32_t i = 0; i < colours; ++i) {
            const std::uint8_t* e = bytes + paletteStart + i * paletteEntry;
            palette[i] = Opaque(e[2], e[1], e[0]);
        }
    }
    if (pixelOffset == 0) pixelOffset = paletteStart + (bits <= 8 ? colours * paletteEntry : 0);

    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, so 12 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const std::size_t rows = static_cast<std::size_t>(height);
    // The offset is compared first, so the subtraction cannot wrap.
    if (pixelOffset > size || stride * rows > size - pixelOffset) return false;

    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->pixels.assign(static_cast<std::size_t>(width) * rows, 0);
    for (std::size_t row = 0; row < rows; ++row) {
        const std::uint8_t* line = bytes + pixelOffset + stride * (topDown ? row : rows - 1 - row);
        std::uint32_t* target = out->pixels.data() + row * static_cast<std::size_t>(width);
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            switch (bits) {
            case 32:
            case 24: {
                const std::uint8_t* p = line + x * (bits / 8);
                target[x] = Opaque(p[2], p[1], p[0]);
                break;
            }
            default: {
                const std::size_t bit = x * bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8
                // and gives shift 4, the high half of byte 1; x = 3 gives shift 0, the low half.
                const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
                const unsigned index = (line[bit / 8] >> shift) & ((1u << bits) - 1);
                target[x] = palette[index];
            }
            }
        }
    }
    return true;
}
