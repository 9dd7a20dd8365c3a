/*
 * Encodes images held as floating-point channels into four file formats. JPEG is streamed by
 * libjpeg to an open C file, while BMP, TGA and ICO are first assembled in a byte vector and then
 * written in one call. Those three share the little-endian helpers and the conversion to bytes,
 * and store pixels as blue, green, red. BMP and ICO also share the info header and go from the
 * bottom row up; JPEG and TGA go from the top down. No state is kept between calls.
 */
#include "tools/art/Writers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include <jpeglib.h>

namespace art {

namespace {

// Emits the low byte first whatever the host's byte order, so 0x1234 becomes 34 12; bits above the
// sixteenth are dropped.
void Put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::uint8_t Byte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // A failed open leaves the stream in a failed state that the write keeps, so the final test
    // covers both steps.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// BITMAPINFOHEADER; `rows` is the height written into it.
void PutInfoHeader(std::vector<std::uint8_t>& out, const Image& image, int rows, int bits,
                   std::uint32_t dataSize) {
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(image.width));
    Put32(out, static_cast<std::uint32_t>(rows));
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(bits));
    Put32(out, 0);
    Put32(out, dataSize);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
}

} // namespace

bool WriteJpeg(const std::string& path, const Image& image, int quality) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler must be in place before the compressor is created, since creation can
    // already report errors.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space set above, and they reset the quantisation
    // tables, so the quality has to follow them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::vector<std::uint8_t> rgb = image.ToRgb8();
    // The library advances next_scanline as it accepts rows, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(rgb.data() + static_cast<std::size_t>(info.next_scanline) * image.width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Closing flushes buffered data, so a write failing this late still turns the result false.
    return std::fclose(file) == 0;
}

bool WriteBmp(const std::string& path, const Image& image) {
    // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes and gets a stride of 16.
    const std::uint32_t stride = (static_cast<std::uint32_t>(image.width) * 3 + 3) & ~3u;
    const std::uint32_t dataSize = stride * static_cast<std::uint32_t>(image.height);
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // The pixels start at 54, after the 14-byte file header and the 40-byte info header.
    Put32(out, 54 + dataSize);
    Put32(out, 0);
    Put32(out, 54);
    PutInfoHeader(out, image, image.height, 24, dataSize);
    // A positive height in the header means the bottom row is stored first.
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb& p = image.At(x, y);
            out.push_back(Byte(p.b));
            out.push_back(Byte(p.g));
            out.push_back(Byte(p.r));
        }
        // The bytes added by resize are zero, and none are added when the row already fills its
        // stride.
        out.resize(out.size() + (stride - static_cast<std::uint32_t>(image.width) * 3));
    }
    return WriteFile(path, out);
}

bool WriteTga(const std::string& path, const Image& image) {
    std::vector<std::uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(out, static_cast<unsigned>(image.width));
    Put16(out, static_cast<unsigned>(image.height));
    out.push_back(32);
    out.push_back(0x28); // 8 alpha bits, first row at the top
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb& p = image.At(x, y);
            out.push_back(Byte(p.b));
            out.push_back(Byte(p.g));
            out.push_back(Byte(p.r));
            out.push_back(Byte(image.alpha[static_cast<std::size_t>(y) * image.width + x]));
        }
    }
    return WriteFile(path, out);
}

bool WriteIco(const std::string& path, const std::vector<Image>& images) {
    std::vector<std::vector<std::uint8_t>> entries;
    for (const Image& image : images) {
        // Mask rows hold one bit per pixel, padded to 32 bits: width 48 takes two words, 8 bytes.
        const std::uint32_t maskStride = ((static_cast<std::uint32_t>(image.width) + 31) / 32) * 4;
        const std::uint32_t colourSize = static_cast<std::uint32_t>(image.width * image.height) * 4;
        std::vector<std::uint8_t> e;
        // The icon format counts the colour rows and the mask rows together, hence the doubled
        // height.
        PutInfoHeader(e, image, image.height * 2, 32, colourSize + maskStride * image.height);
        for (int y = image.height - 1; y >= 0; --y) {
            for (int x = 0; x < image.width; ++x) {
                const Rgb& p = image.At(x, y);
                e.push_back(Byte(p.b));
                e.push_back(Byte(p.g));
                e.push_back(Byte(p.r));
                e.push_back(Byte(image.alpha[static_cast<std::size_t>(y) * image.width + x]));
            }
        }
        // A set mask bit marks a transparent pixel, the leftmost in the highest bit: x = 10 sets
        // 0x20 in byte 1.
        for (int y = image.height - 1; y >= 0; --y) {
            std::vector<std::uint8_t> row(maskStride, 0);
            for (int x = 0; x < image.width; ++x)
                if (image.alpha[static_cast<std::size_t>(y) * image.width + x] < 0.5f)
                    row[x / 8] |= 0x80 >> (x % 8);
            e.insert(e.end(), row.begin(), row.end());
        }
        entries.push_back(std::move(e));
    }
    std::vector<std::uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(images.size()));
    // Image data follows the 6-byte header and 16 bytes per directory entry, so with two images
    // the first starts at 38.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(images[i].width & 0xFF)); // 256 is written as 0
        out.push_back(static_cast<std::uint8_t>(images[i].height & 0xFF));
        out.push_back(0);
        out.push_back(0);
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<std::uint32_t>(entries[i].size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(entries[i].size());
    }
    // The order must match the directory loop, whose offsets were summed in it.
    for (const auto& e : entries)
        out.insert(out.end(), e.begin(), e.end());
    return WriteFile(path, out);
}

} // namespace art
