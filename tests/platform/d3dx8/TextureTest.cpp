/*
 * Loads small fixture pictures through the D3DX texture functions into a recording device, then
 * checks both the calls made on that device and the bytes left in its surfaces. The fixture's Load
 * helper runs one load with a fresh call log, and Level and Texel32 read the result back. Failures
 * are injected with FailCall to see which code comes out and that nothing is leaked. The
 * parameterised suite at the end tests WriteImage alone, without a device.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/d3d8/FormatInfo.h"
#include "platform/d3d8/RecordingDevice.h"
#include "platform/d3dx8/D3DX8Tex.h"
#include "platform/d3dx8/DxtEncoder.h"
#include "platform/d3dx8/ImageDecoder.h"
#include "platform/d3dx8/ImageResample.h"
#include "platform/d3dx8/PixelWriter.h"
#include "tests/platform/d3dx8/TestImages.h"

namespace {

using testing::ElementsAre;

class TextureTest : public testing::Test {
protected:
    // Declared before device, because members are initialised in order and the device is created
    // from it.
    RecordingDirect3D d3d;
    RecordingDevice* device = d3d.CreateTestDevice(640, 480);

    // Runs one load from memory into the managed pool with default filters. A colour key of 0
    // turns keying off.
    HRESULT Load(const std::string& file, UINT width, UINT height, UINT levels, D3DFORMAT format,
                 IDirect3DTexture8** texture, D3DCOLOR key = 0) {
        const auto bytes = ReadFixture(file);
        // Clears the log before the call, so that the first entry the tests look at is
        // CreateTexture. Failures set up beforehand with FailCall stay in force.
        d3d.ClearCalls();
        testing::internal::CaptureStderr();
        const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
            device, bytes.data(), static_cast<UINT>(bytes.size()), width, height, levels, 0, format,
            D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, key, nullptr, nullptr, texture);
        stderrText = testing::internal::GetCapturedStderr();
        return hr;
    }
    // The recording class gives access to the stored bytes without a LockRect, which would add to
    // the log.
    static RecordingSurface* Level(IDirect3DTexture8* texture, UINT level) {
        return dynamic_cast<RecordingTexture*>(texture)->Level(level);
    }
    // Suits formats of four bytes per pixel. On a little-endian machine the DWORD reads as
    // 0xAARRGGBB.
    static DWORD Texel32(IDirect3DTexture8* texture, UINT level, int x, int y) {
        RecordingSurface* surface = Level(texture, level);
        const UINT pitch = FormatRowPitch(surface->Desc().Format, surface->Desc().Width);
        DWORD value;
        // Copied rather than cast, as the byte vector makes no promise about DWORD access.
        std::memcpy(&value, &surface->Bytes()[y * pitch + x * 4], 4);
        return value;
    }

    std::string stderrText;
};

// Zero for width, height and levels means the picture's own size and a full chain, and
// D3DFMT_UNKNOWN lets the picture choose the format.
TEST_F(TextureTest, LoadsTheImageAtItsSizeWithAFullChainAndItsAlpha) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(Load("pattern32.tga", 0, 0, 0, D3DFMT_UNKNOWN, &texture), D3D_OK);
    ASSERT_NE(texture, nullptr);
    // 3 x 2, then 1 x 1; A8R8G8B8 for a file with alpha; each level locked and filled in turn.
    EXPECT_THAT(d3d.CallTexts(),
                ElementsAre("CreateTexture(3, 2, 2, 0, 21, 1, ptr)", "GetLevelCount()",
                            "GetLevelDesc(0, ptr)", "LockRect(0, ptr, NULL, 0)", "UnlockRect(0)",
                            "GetLevelDesc(1, ptr)", "LockRect(1, ptr, NULL, 0)", "UnlockRect(1)"));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // The green pixel has alpha 0 in the pattern, so this also shows that colour survives
            // where a pixel is fully transparent.
            const Rgba p = PatternPixel(x, y, true);
            EXPECT_EQ(Texel32(texture, 0, x, y), D3DCOLOR_ARGB(p.a, p.r, p.g, p.b)) << x << "," << y;
        }
    // The 1 x 1 level averages all six pixels: red (255 + 255 + 255) / 6 = 127.5, alpha 902 / 6.
    const DWORD mean = Texel32(texture, 1, 0, 0);
    // The tolerance of one allows the half to be rounded either way.
    EXPECT_NEAR(static_cast<int>(mean >> 16 & 0xFF), 128, 1);
    EXPECT_NEAR(static_cast<int>(mean >> 24), 150, 1);
    texture->Release();
}

TEST_F(TextureTest, ImagesWithoutAlphaBecomeX8R8G8B8) {
    // One lossy and three lossless files, all of the same pattern and without alpha.
    for (const char* file : {"pattern.jpg", "pattern24.tga", "pattern24.bmp", "pattern-rgb.png"}) {
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(Load(file, 0, 0, 1, D3DFMT_UNKNOWN, &texture), D3D_OK) << file;
        EXPECT_EQ(d3d.CallTexts()[0], "CreateTexture(3, 2, 1, 0, 22, 1, ptr)") << file;
        // Pixel (1, 0) has alpha 0 in the pattern with alpha, so 0xFF here shows that the unused
        // byte is filled as opaque.
        EXPECT_EQ(Texel32(texture, 0, 1, 0) >> 24, 0xFFu) << file;
        // The margin of 12 is for the JPEG, which does not keep colours exactly.
        EXPECT_NEAR(static_cast<int>(Texel32(texture, 0, 1, 0) >> 8 & 0xFF), 255, 12) << file; // green
        texture->Release();
    }
}

TEST_F(TextureTest, ScalesToTheRequestedSizeAndFormatWithHalvingLevels) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(Load("pattern24.tga", 8, 4, 0, D3DFMT_R5G6B5, &texture), D3D_OK);
    // The logged arguments are width, height, levels, usage, format, pool and the result pointer;
    // format 23 is R5G6B5.
    EXPECT_EQ(d3d.CallTexts()[0], "CreateTexture(8, 4, 4, 0, 23, 1, ptr)");
    const UINT sizes[4][2] = {{8, 4}, {4, 2}, {2, 1}, {1, 1}};
    for (UINT level = 0; level < 4; ++level) {
        EXPECT_EQ(Level(texture, level)->Desc().Width, sizes[level][0]);
        EXPECT_EQ(Level(texture, level)->Desc().Height, sizes[level][1]);
    }
    const std::vector<BYTE>& bytes = Level(texture, 0)->Bytes();
    // The centre of the first target pixel lies left of and above the first source centre, so
    // clamping yields that pixel unmixed: red 31 << 11 = 0xF800.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 0xF800); // the top-left corner stays pure red
    texture->Release();

    // More levels than a full chain has are cut to the chain; one level is one level.
    ASSERT_EQ(Load("pattern24.tga", 4, 4, 10, D3DFMT_A8R8G8B8, &texture), D3D_OK);
    EXPECT_EQ(d3d.CallTexts()[0], "CreateTexture(4, 4, 3, 0, 21, 1, ptr)");
    texture->Release();
}

// Each level holds the blocks of the picture scaled to that level (the encoder's own
// accuracy is tested with it), laid out at the surface's pitch.
TEST_F(TextureTest, CompressesEachLevelToDxtBlocks) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(Load("pattern-rgba.png", 8, 8, 0, D3DFMT_DXT5, &texture), D3D_OK);
    // The format is logged as the four characters DXT5 packed into a number.
    EXPECT_EQ(d3d.CallTexts()[0], "CreateTexture(8, 8, 4, 0, 0x35545844, 1, ptr)");
    const auto bytes = ReadFixture("pattern-rgba.png");
    Image level;
    ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), &level));
    for (UINT i = 0; i < 4; ++i) {
        // Each level is scaled from the one before, not from the file's picture. The expected
        // bytes must follow the same path, since rounding builds up from level to level.
        level = ResampleImage(level, 8 >> i, 8 >> i);
        const UINT pitch = FormatRowPitch(D3DFMT_DXT5, 8 >> i);
        // The 2 x 2 and 1 x 1 levels still take one whole block of 16 bytes.
        std::vector<BYTE> expected(FormatSurfaceBytes(D3DFMT_DXT5, 8 >> i, 8 >> i));
        EncodeDxt(level, DxtKind::kDxt5, false, expected.data(), static_cast<int>(pitch));
        EXPECT_EQ(Level(texture, i)->Bytes(), expected) << "level " << i;
    }
    texture->Release();
}

TEST_F(TextureTest, TellsOutOfVideoMemoryFromAFileThatCannotBeRead) {
    // A non-null start value shows that a failed load clears the pointer.
    IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(1);
    d3d.FailCall("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(Load("pattern.jpg", 0, 0, 0, D3DFMT_UNKNOWN, &texture), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(texture, nullptr);

    const auto jpeg = ReadFixture("pattern.jpg");
    // Forty bytes are too few for a whole JPEG, so decoding has to fail.
    const std::vector<BYTE> truncated(jpeg.begin(), jpeg.begin() + 40);
    d3d.ClearCalls();
    testing::internal::CaptureStderr();
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, truncated.data(), 40, 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                  nullptr, &texture),
              D3DXERR_INVALIDDATA);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("D3DXCreateTextureFromFileInMemoryEx"));
    // The picture is decoded before the texture is created, so bad data never reaches the device.
    EXPECT_TRUE(d3d.CallsOf("CreateTexture").empty());
    EXPECT_EQ(texture, nullptr);

    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(nullptr, jpeg.data(), 40, 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                  nullptr, &texture),
              D3DERR_INVALIDCALL);
    // The file is good here; a depth format cannot take a picture, so this is a bad call and not
    // bad data.
    EXPECT_EQ(Load("pattern.jpg", 0, 0, 0, D3DFMT_D16, &texture), D3DERR_INVALIDCALL);
}

TEST_F(TextureTest, AFailedLockReleasesTheNewTexture) {
    // Counted before the load, so a texture that was created but not released would raise the
    // number.
    const size_t live = d3d.LiveObjects();
    d3d.FailCall("LockRect", E_FAIL, 1);
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(Load("pattern32.tga", 0, 0, 0, D3DFMT_UNKNOWN, &texture), E_FAIL);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(d3d.LiveObjects(), live);
}

TEST_F(TextureTest, TheColourKeyMakesMatchingPixelsTransparentBlack) {
    IDirect3DTexture8* texture = nullptr;
    // The key is opaque red. The file has no alpha, so its pixels count as opaque and the red one
    // at (0, 0) matches.
    ASSERT_EQ(Load("pattern24.tga", 0, 0, 1, D3DFMT_UNKNOWN, &texture, 0xFFFF0000), D3D_OK);
    // Format 21 is A8R8G8B8: keying adds transparency, so X8R8G8B8 would lose it.
    EXPECT_EQ(d3d.CallTexts()[0], "CreateTexture(3, 2, 1, 0, 21, 1, ptr)");
    EXPECT_EQ(Texel32(texture, 0, 0, 0), 0u);
    EXPECT_EQ(Texel32(texture, 0, 1, 0), 0xFF00FF00u);
    texture->Release();
}

TEST_F(TextureTest, LoadsFromAFileAndReportsTheImage) {
    const std::string path = std::string(FM_SOURCE_DIR) + "/tests/platform/d3dx8/fixtures/pattern24.bmp";
    IDirect3DTexture8* texture = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device, path.c_str(), 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &texture),
              D3D_OK);
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
    // The last pixel of the lower row. If the rows were flipped, pure blue (0xFF0000FF) would
    // stand here.
    EXPECT_EQ(Texel32(texture, 0, 2, 1), 0xFF0080FFu);
    texture->Release();

    testing::internal::CaptureStderr();
    // A file that cannot be opened has its own code, apart from the one for contents that cannot
    // be decoded.
    EXPECT_EQ(D3DXCreateTextureFromFileExA(device, "/nonexistent/none.jpg", 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                           &texture),
              D3DERR_NOTFOUND);
    testing::internal::GetCapturedStderr();
    // The variable still held the released texture's address before this call, so null shows that
    // the function cleared it.
    EXPECT_EQ(texture, nullptr);
}

TEST_F(TextureTest, CreateTextureFillsInDefaultsAndPassesTheDevicesResultOn) {
    IDirect3DTexture8* texture = nullptr;
    d3d.ClearCalls();
    ASSERT_EQ(D3DXCreateTexture(device, 256, 256, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                &texture),
              D3D_OK);
    texture->Release();
    // Zero sides become 256, zero levels a full chain of nine, and the unknown format A8R8G8B8.
    ASSERT_EQ(D3DXCreateTexture(device, 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &texture), D3D_OK);
    texture->Release();
    EXPECT_THAT(d3d.CallTexts(), ElementsAre("CreateTexture(256, 256, 1, 1, 22, 0, ptr)",
                                             "CreateTexture(256, 256, 9, 0, 21, 1, ptr)"));

    // The device's own code must come back unchanged, so that callers can tell a lack of memory
    // from a bad request.
    d3d.FailCall("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(D3DXCreateTexture(device, 1024, 1024, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                D3DPOOL_DEFAULT, &texture),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(D3DXCreateTexture(nullptr, 16, 16, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
}

// One RGBA pixel and the value it must pack to, with the channels placed as the format's name
// reads from the top bit down.
struct Conversion {
    D3DFORMAT format;
    Rgba pixel;
    DWORD packed;
};

class PixelConversion : public testing::TestWithParam<Conversion> {};

// Channels are rounded to the nearest step. In R5G6B5, red 132 * 31 / 255 = 16.05 gives 16 and
// blue 4 * 31 / 255 = 0.49 gives 0. One bit of alpha turns on at 128 and stays off at 127.
// X8R8G8B8 ignores the source alpha and stores 0xFF.
TEST_P(PixelConversion, PacksTheChannelsRounded) {
    const Conversion& c = GetParam();
    Image image = MakeImage(1, 1, true);
    const Rgba& p = c.pixel;
    image.Pixel(0, 0)[0] = static_cast<std::uint8_t>(p.r);
    image.Pixel(0, 0)[1] = static_cast<std::uint8_t>(p.g);
    image.Pixel(0, 0)[2] = static_cast<std::uint8_t>(p.b);
    image.Pixel(0, 0)[3] = static_cast<std::uint8_t>(p.a);
    // The filler shows up any write beyond the pixel: a 16-bit format must leave the last two
    // bytes as they are.
    BYTE bits[4] = {0xCD, 0xCD, 0xCD, 0xCD};
    ASSERT_TRUE(CanWriteFormat(c.format));
    WriteImage(image, c.format, bits, 4);
    const UINT size = DescribeFormat(c.format).bytesPerPixel;
    DWORD packed = 0;
    // Copies just the pixel's own bytes into a zeroed DWORD, so the filler stays out of the
    // comparison.
    std::memcpy(&packed, bits, size);
    EXPECT_EQ(packed, c.packed) << std::hex << packed;
    for (UINT i = size; i < 4; ++i)
        EXPECT_EQ(bits[i], 0xCD);
}

// The rounding keeps a channel within half a step of the narrower format: 255 / 31 / 2 for
// five bits, 255 / 63 / 2 for six, 255 / 15 / 2 for four.
INSTANTIATE_TEST_SUITE_P(
    Formats, PixelConversion,
    testing::Values(Conversion{D3DFMT_A8R8G8B8, {0x12, 0x34, 0x56, 0x78}, 0x78123456},
                    Conversion{D3DFMT_X8R8G8B8, {0x12, 0x34, 0x56, 0x00}, 0xFF123456},
                    Conversion{D3DFMT_R5G6B5, {255, 0, 0, 255}, 0xF800},
                    Conversion{D3DFMT_R5G6B5, {0, 255, 0, 255}, 0x07E0},
                    Conversion{D3DFMT_R5G6B5, {0, 0, 255, 0}, 0x001F},
                    Conversion{D3DFMT_R5G6B5, {132, 130, 4, 255}, 16u << 11 | 32u << 5 | 0},
                    Conversion{D3DFMT_A1R5G5B5, {255, 255, 255, 128}, 0xFFFF},
                    Conversion{D3DFMT_A1R5G5B5, {255, 255, 255, 127}, 0x7FFF},
                    Conversion{D3DFMT_A1R5G5B5, {8, 0, 0, 255}, 0x8000 | 1u << 10},
                    Conversion{D3DFMT_A4R4G4B4, {255, 136, 0, 119}, 7u << 12 | 15u << 8 | 8u << 4},
                    Conversion{D3DFMT_A4R4G4B4, {8, 9, 0, 255}, 0xF000 | 1u << 4}));

} // namespace
