// The texture manager and the buffer pool on the OpenGL device, headless: images packed
// into an archive by mediaarc come out of ExtractFromArchive, load, and sample as the
// pictures they were; a pool quad covers exactly the viewport fraction asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/GeometryBufferPool.h"
#include "core/MediaArchive.h"
#include "core/TextureManager.h"
#include "tests/core/ImageFiles.h"
#include "tests/platform/d3d8/GlTestDevice.h"

namespace {

// The expected pixels are worked out from this value, so the fixture asserts at compile time that
// it equals the test device's size.
constexpr int kSide = 64; // the test device's back buffer
constexpr int kHalf = kSide / 2;
// Quadrant colours, top-left, top-right, bottom-left, bottom-right; each exact in 16 bits.
constexpr D3DCOLOR kQuadrants[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

D3DCOLOR QuadrantAt(int x, int y) {
    // The lower half adds 2 and the right half adds 1, so (40, 10) gives 0 + 1 and reads green
    // from index 1.
    return kQuadrants[(y < kHalf ? 0 : 2) + (x < kHalf ? 0 : 1)];
}

std::vector<std::uint8_t> QuadrantPicture() {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const D3DCOLOR colour = QuadrantAt(x, y);
            // D3DCOLOR holds red above green above blue, and the shifts turn that into R, G, B
            // byte order. The quadrant colours carry no alpha, so an opaque 0xFF is added.
            rgba.insert(rgba.end(),
                        {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                         static_cast<std::uint8_t>(colour), 0xFF});
        }
    return rgba;
}

class TextureRenderTest : public GlDeviceTest {
protected:
    static_assert(kSize == kSide);

    void SetUp() override {
        // The base class provides the device, so this has to run before the manager and the pool
        // attach to it.
        GlDeviceTest::SetUp();
        ASSERT_NE(device, nullptr);
        manager->AttachDevice(d3d, device, D3DFMT_X8R8G8B8, nullptr, 0);
        pool->AttachDevice(device, nullptr);
        pool->CreateVertexBuffer(quad, ScreenVertex::kFvf, 4);
        auto* vertices = static_cast<ScreenVertex*>(pool->LockVertexBuffer(quad.value));
        ASSERT_NE(vertices, nullptr);
        for (int i = 0; i < 4; ++i)
            vertices[i] = ScreenVertex(D3DXVECTOR3(0, 0, 0.99f), 0.5f, 0, 0, 0xFFFFFFFF);
        pool->UnlockVertexBuffer(quad.value);
    }

    void TearDown() override {
        // The device lets go of the texture and the vertex buffer first, then their owners release
        // them, and only then does the base class take the device down.
        device->SetTexture(0, nullptr);
        device->SetStreamSource(0, nullptr, 0);
        manager->ReleaseAll();
        pool->VertexSlot(quad.value).buffer->Release();
        GlDeviceTest::TearDown();
    }

    // Clears to black and draws the pool quad at (x, y, w, h) of the viewport with the texture.
    std::vector<D3DCOLOR> DrawQuad(const TextureRecord& texture, float x, float y, float w, float h) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        // Position and size are fractions of the viewport. White as vertex colour leaves the
        // texture's colours unchanged, and the corners 0, 0 to 1, 1 show the whole picture.
        pool->WriteScreenQuad(quad.value, x, y, w, h, 0xFFFFFFFF, 0, 0, 1, 1);
        pool->BindVertices(0, quad.value);
        // An empty record binds no texture, and the quad then comes out in its plain white vertex
        // colour.
        manager->Bind(0, texture);
        device->BeginScene();
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        device->EndScene();
        return Pixels();
    }

    std::unique_ptr<TextureManager> manager = std::make_unique<TextureManager>();
    std::unique_ptr<GeometryBufferPool> pool = std::make_unique<GeometryBufferPool>();
    SlotHandle quad;
};

// A folder with the three pictures, packed by mediaarc; the archive read into memory.
class ArchivedPictures {
public:
    // Each early return leaves bytes empty, which is how a test learns that the setup failed.
    ArchivedPictures() {
        char pattern[] = "/tmp/fm-render-XXXXXX";
        if (!mkdtemp(pattern)) return;
        // Stored before the first file is written, so the destructor also clears up after a failed
        // pack.
        folder = pattern;
        std::filesystem::create_directory(folder + "/Texture");
        const std::vector<std::uint8_t> picture = QuadrantPicture();
        const bool written = WriteJpegFile(folder + "/Texture/quadrants.jpg", kSide, kSide, picture) &&
                             WriteTgaFile(folder + "/Texture/quadrants.tga", kSide, kSide, picture) &&
                             WriteBmpFile(folder + "/Texture/quadrants.bmp", kSide, kSide, picture);
        const std::string archive = folder + "/pictures.rar";
        // The -C option makes the picture paths relative to the folder, so the archive entries are
        // named Texture/... without the temporary path.
        const std::string command = std::string(FM_MEDIAARC) + " pack " + archive + " -C " + folder +
                                    " Texture/quadrants.jpg Texture/quadrants.tga Texture/quadrants.bmp";
        if (!written || std::system(command.c_str()) != 0) return;
        std::ifstream in(archive, std::ios::binary);
        const std::vector<char> read{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        bytes.assign(read.begin(), read.end());
    }
    ~ArchivedPictures() {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    // The entry's bytes, extracted as the scene loaders do.
    std::vector<std::uint8_t> Extract(const char* name) {
        MemoryFile file;
        // The archive is only lent to the MemoryFile; bytes still owns it.
        file.data = bytes.data();
        file.size = static_cast<std::uint32_t>(bytes.size());
        void* data = nullptr;
        std::uint32_t size = 0;
        // A result of 1 means success. The buffer then belongs to this function, which copies it
        // and gives it back with free.
        if (ExtractFromArchive(&data, &size, name, &file, "") != 1) return {};
        std::vector<std::uint8_t> entry(static_cast<std::uint8_t*>(data),
                                        static_cast<std::uint8_t*>(data) + size);
        std::free(data);
        return entry;
    }

    std::string folder;
    std::vector<std::uint8_t> bytes;
};

TEST_F(TextureRenderTest, ArchivedPicturesSampleAsThePictures) {
    ArchivedPictures archive;
    ASSERT_FALSE(archive.bytes.empty()) << "mediaarc packed the pictures";
    struct Case {
        const char* entry;
        const char* name;
        int tolerance; // JPEG is lossy
    };
    // The entry names mix slashes, backslashes and letter case on purpose, since the lookup has to
    // ignore those differences. The TGA must match exactly: its name ends in a, so it keeps its
    // own format, while the other two names allow compression.
    const Case cases[] = {{"Texture\\quadrants.jpg", "quadrants.jpg", 12},
                          {"Texture/QUADRANTS.TGA", "quadrants.tga", 0},
                          {"texture\\quadrants.bmp", "quadrants.bmp", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = archive.Extract(c.entry);
        ASSERT_FALSE(bytes.empty());
        const TextureRecord record = manager->LoadFromMemory(
            bytes.data(), static_cast<std::uint32_t>(bytes.size()), c.name, "Texture\\", false);
        ASSERT_TRUE(manager->Entry(record.index).loaded);

        const std::vector<D3DCOLOR> pixels = DrawQuad(record, 0, 0, 1, 1);
        int wrong = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Texels on either side of a quadrant border may blend; keep to the inside.
                const bool nearBorder = std::abs(x - kHalf) < 2 || std::abs(y - kHalf) < 2;
                if (nearBorder) continue;
                // The count goes up only for a wrong pixel, because && skips the right side
                // otherwise. All wrong pixels are counted, but just the first four are printed.
                if (!ColourNear(pixels[y * kSide + x], QuadrantAt(x, y), c.tolerance) && wrong++ < 4)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << pixels[y * kSide + x];
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(TextureRenderTest, AScreenQuadCoversExactlyTheFractionAskedFor) {
    struct Case {
        float x, y, w, h;
    };
    // The fractions are multiples of 1/16, so on 64 pixels they fall on whole pixels and the casts
    // lose nothing. The first case covers columns 16 to 47 and rows 32 to 47.
    const Case cases[] = {{0.25f, 0.5f, 0.5f, 0.25f}, {0, 0, 1, 1}, {0.125f, 0.0625f, 0.75f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const std::vector<D3DCOLOR> pixels = DrawQuad(TextureRecord(), c.x, c.y, c.w, c.h);
        const int left = static_cast<int>(c.x * kSide), right = static_cast<int>((c.x + c.w) * kSide);
        const int top = static_cast<int>(c.y * kSide), bottom = static_cast<int>((c.y + c.h) * kSide);
        int wrong = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // The left and top edges belong to the quad and the right and bottom ones do not,
                // so quads placed side by side neither overlap nor leave a gap.
                const bool inside = x >= left && x < right && y >= top && y < bottom;
                const D3DCOLOR expected = inside ? 0xFFFFFF : 0x000000;
                if ((pixels[y * kSide + x] & 0xFFFFFF) != expected && wrong++ < 4)
                    ADD_FAILURE() << "pixel " << x << ", " << y
                                  << (inside ? " should be white" : " should be black");
            }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
