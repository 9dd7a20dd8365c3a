// The generated media as the saver reads them: archive 452's entries through the archive
// reader, the glyphs white on black, and the bitmaps and icon at the sizes they are made for.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "core/MediaArchive.h"
#include "platform/win32/BmpImage.h"

namespace {

// Reads the generated archive, bitmaps and icon back and checks their sizes and a few telling
// pixels. Archive entries go through Extract, which unpacks one by name and passes it to
// DecodeJpeg, leaving a single channel to test; the bitmaps use the saver's own decoder, and the
// icon is checked by its header bytes. A failed extraction ends as an empty picture, so size
// checks must come before pixel reads.
const std::string kMedia = std::string(FM_BINARY_DIR) + "/gen/media/";

// A file that cannot be opened gives an empty vector, which the callers' checks then report.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Gray {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // the green channel, rows from the top
    // Rows lie one after another, so (5, 2) in a picture 64 wide is entry 133. The coordinates are
    // not range checked.
    int At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Gray DecodeJpeg(const void* data, std::uint32_t size) {
    Gray out;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The error handlers must be in place before jpeg_create_decompress, which may already report
    // through them.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(data), size);
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
        // Set between the two calls because reading the header picks a default colour space and
        // starting the decompression fixes the choice. RGB gives three bytes per pixel even for a
        // grey file, so green is at 3x + 1: byte 31 for x = 10.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        out.width = static_cast<int>(info.output_width);
        out.height = static_cast<int>(info.output_height);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(out.width) * 3);
        while (info.output_scanline < info.output_height) {
            JSAMPROW p = row.data();
            jpeg_read_scanlines(&info, &p, 1);
            for (int x = 0; x < out.width; ++x)
                out.pixels.push_back(row[static_cast<std::size_t>(x) * 3 + 1]);
        }
        // Allowed only once the last row has been read, which the loop above ensures.
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return out;
}

// The extracted buffer belongs to the caller and is released with std::free after decoding, since
// the picture holds its own copy of the pixels.
Gray Extract(MemoryFile& archive, const char* name) {
    void* bytes = nullptr;
    std::uint32_t size = 0;
    if (!ExtractFromArchive(&bytes, &size, name, &archive, nullptr)) return {};
    Gray image = DecodeJpeg(bytes, size);
    std::free(bytes);
    return image;
}

} // namespace

TEST(GeneratedMedia, ArchiveHoldsTheLoadingPictureAndEveryGlyph) {
    std::vector<std::uint8_t> rar = ReadFile(std::string(FM_BINARY_DIR) + "/gen/MediaData452.rar");
    ASSERT_FALSE(rar.empty());
    // Points into rar without copying, so the vector must stay alive and unchanged while entries
    // are extracted.
    MemoryFile archive{rar.data(), static_cast<std::uint32_t>(rar.size()), 0};

    const Gray loader = Extract(archive, "Notification\\Loader.jpg");
    EXPECT_EQ(loader.width, 1024);
    EXPECT_EQ(loader.height, 768);

    const char* glyphs[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ddot", "dot", "A", "M", "P"};
    for (const char* g : glyphs) {
        const std::string name = std::string("Digits\\digit_") + g + ".JPG";
        SCOPED_TRACE(name);
        const Gray glyph = Extract(archive, name.c_str());
        // Fatal, so the corner reads below, and the two centre reads after the loop, only happen
        // on full 64 by 64 glyphs.
        ASSERT_EQ(glyph.width, 64);
        ASSERT_EQ(glyph.height, 64);
        int brightest = 0;
        for (int v : glyph.pixels)
            brightest = std::max(brightest, v);
        // The limits stop short of 255 and 0 because JPEG compression is lossy and shifts pure
        // white and black a little.
        EXPECT_GE(brightest, 235); // white strokes...
        for (int corner : {glyph.At(0, 0), glyph.At(63, 0), glyph.At(0, 63), glyph.At(63, 63)})
            EXPECT_LE(corner, 12); // ...on black, which the additive blend leaves unchanged
    }
    // The "8" lights its middle bar; the "0" does not.
    EXPECT_GT(Extract(archive, "Digits\\digit_8.JPG").At(32, 32), 200);
    EXPECT_LT(Extract(archive, "Digits\\digit_0.JPG").At(32, 32), 60);
}

TEST(GeneratedMedia, BitmapsAndIconAtTheirSizes) {
    struct Case {
        const char* file;
        int width, height;
    };
    for (const Case& c :
         {Case{"preview.bmp", 152, 112}, Case{"config.bmp", 192, 145}, Case{"about.bmp", 74, 62}}) {
        const std::vector<std::uint8_t> bytes = ReadFile(kMedia + c.file);
        BmpImage image;
        ASSERT_TRUE(DecodeBmp(bytes.data(), bytes.size(), &image)) << c.file;
        EXPECT_EQ(image.width, c.width) << c.file;
        EXPECT_EQ(image.height, c.height) << c.file;
    }
    const std::vector<std::uint8_t> icon = ReadFile(kMedia + "fernmoor.ico");
    // A 6-byte header and three 16-byte directory entries make 54 bytes, the least that the
    // indexes below need. An entry starts with its image's width, hence bytes 6, 22 and 38.
    ASSERT_GE(icon.size(), 6u + 3 * 16);
    EXPECT_EQ(icon[2], 1); // an icon file...
    EXPECT_EQ(icon[4], 3); // ...of three images
    EXPECT_EQ(icon[6], 48);
    EXPECT_EQ(icon[6 + 16], 32);
    EXPECT_EQ(icon[6 + 32], 16);
}
