// "Data/Land.eld": the example file loads as documented, Save writes back the bytes Load
// read, and a bad file is refused without touching the terrain already loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/d3d8/RecordingDevice.h"
#include "tests/landscape/TerrainFixtures.h"

namespace {

using ::testing::ElementsAre;

// A file that cannot be opened comes back as an empty vector, so a missing file shows up as a
// failed comparison with the expected bytes.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream closes when the function returns, so the bytes are on disk before a test hands the
// path to Load.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies with memcpy because fields such as the float at offset 14 are not aligned. Callers name T
// explicitly, so a literal like -1 overwrites exactly four bytes. Nothing checks the range: offset
// plus the size of T must stay within the vector.
template <class T> void Poke(std::vector<std::uint8_t>& bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

class TerrainFileTest : public TerrainFixture {
protected:
    void SetUp() override {
        TerrainFixture::SetUp();
        // The process id keeps test processes that run side by side out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("fm-terrain-" + std::to_string(getpid()));
    }
    void TearDown() override {
        // Does nothing for a test that never called Path, since remove_all accepts a folder that
        // does not exist.
        std::filesystem::remove_all(folder);
        TerrainFixture::TearDown();
    }

    // Creates the folder on first use but never the file itself, so the result can also stand for
    // a file that is absent.
    std::string Path(const char* name) {
        std::filesystem::create_directories(folder);
        return (folder / name).string();
    }

    Terrain terrain;
    std::filesystem::path folder;
};

TEST_F(TerrainFileTest, TheExampleFileLoadsAsDocumented) {
    const std::vector<std::uint8_t> bytes = ExampleLandFile();
    // 4 bytes of name count, 10 for "grass.jpg" and its zero, 16 for extents and grid size, then 4
    // cells of 16 bytes: 94.
    ASSERT_EQ(bytes.size(), 94u);
    ASSERT_EQ(LoadBytes(terrain, device, bytes), S_OK);

    // The file holds one name, but entry 0 is "Black.bmp", which is not in the file. File names
    // start at entry 1, which is what a cell's texture index of 1 refers to.
    EXPECT_EQ(terrain.textureCount, 2);
    EXPECT_STREQ(terrain.textures[0].name, "Black.bmp");
    EXPECT_STREQ(terrain.textures[1].name, "grass.jpg");
    EXPECT_EQ(terrain.textures[1].texture.index, -1);
    // Neither this value nor the repeat is stored in the file; a load sets them to 1 and 3.
    EXPECT_EQ(terrain.currentTexture, 1);
    EXPECT_EQ(terrain.textureRepeat, 3);
    EXPECT_EQ(terrain.columns, 2);
    EXPECT_EQ(terrain.rows, 2);
    EXPECT_EQ(terrain.extentX, 100.0f);
    EXPECT_EQ(terrain.extentZ, 100.0f);
    EXPECT_EQ(terrain.cellSizeX, 100.0f);
    EXPECT_EQ(terrain.cellSizeZ, 100.0f);
    ASSERT_EQ(terrain.cells.size(), 4u);
    // Cells run row by row: x grows with the column and z falls with the row, centred on the
    // origin, so an extent of 100 spans -50 to 50.
    const float expected[4][2] = {{-50, 50}, {50, 50}, {-50, -50}, {50, -50}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(terrain.cells[i].texture, 1);
        EXPECT_EQ(terrain.cells[i].x, expected[i][0]);
        EXPECT_EQ(terrain.cells[i].y, 0.0f);
        EXPECT_EQ(terrain.cells[i].z, expected[i][1]);
        EXPECT_EQ(terrain.cells[i].shade, 255);
    }
    EXPECT_EQ(terrain.selection.size(), 16u);
    EXPECT_EQ(terrain.selectionCount, 0);

    // Base then blend buffer for each of the two entries, room for one cell each; the one
    // cell's two triangles are opaque grass.
    EXPECT_THAT(d3d.CallTextsOn(device), ElementsAre("CreateVertexBuffer(216, 8, 338, 1, ptr)",
                                                     "CreateVertexBuffer(216, 8, 338, 1, ptr)",
                                                     "CreateVertexBuffer(216, 8, 338, 1, ptr)",
                                                     "CreateVertexBuffer(216, 8, 338, 1, ptr)"));
    // Counts triangles, two per cell; 2 x 2 vertices enclose a single cell.
    EXPECT_EQ(terrain.batches[1].baseCount, 2);
    EXPECT_EQ(terrain.batches[0].baseCount + terrain.batches[0].blendCount + terrain.batches[1].blendCount,
              0);
}

TEST_F(TerrainFileTest, SaveWritesBackTheBytesLoadRead) {
    const std::vector<std::uint8_t> example = ExampleLandFile();
    ASSERT_EQ(LoadBytes(terrain, device, example), S_OK);
    const std::string path = Path("Land.eld");
    ASSERT_EQ(terrain.Save(path.c_str()), S_OK);
    EXPECT_EQ(ReadFile(path), example);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A larger grid with several textures, moved vertices and heights survives both ways.
    TerrainFile grid = MakeGrid(
        7, 5, 600, 400, 3, [](float x, float z) { return 0.01f * x * z - 3.5f; },
        [](int c, int r) { return (c * 3 + r) % 4; });
    // With 7 columns, index 9 is column 2 of row 1 and index 20 is column 6 of row 2. Both leave
    // their nominal points, so a Load or Save that recomputed positions from the extents would
    // fail the comparison below.
    grid.cells[9].x += 12.25f;
    grid.cells[20].z -= 7.5f;
    const std::vector<std::uint8_t> bytes = EncodeTerrainFile(grid);
    ASSERT_EQ(LoadBytes(terrain, device, bytes), S_OK);
    ASSERT_EQ(terrain.Save(path.c_str()), S_OK);
    EXPECT_EQ(ReadFile(path), bytes);
    Terrain reloaded;
    ASSERT_EQ(reloaded.Load(device, path.c_str(), nullptr, 0), S_OK);
    EXPECT_EQ(reloaded.cells[9].x, terrain.cells[9].x);
    EXPECT_EQ(reloaded.cells[20].z, terrain.cells[20].z);
    EXPECT_STREQ(reloaded.textures[3].name, "tex3.jpg");
}

TEST_F(TerrainFileTest, SaveReportsAFileItCannotWriteAndKeepsTheOldOne) {
    EXPECT_EQ(terrain.Save(Path("empty.eld").c_str()), E_FAIL); // nothing loaded
    EXPECT_FALSE(std::filesystem::exists(Path("empty.eld")));

    // A loaded grid is needed here, otherwise the failures below would only repeat the refusal to
    // save an empty terrain.
    ASSERT_EQ(LoadBytes(terrain, device, ExampleLandFile()), S_OK);
    // Built without Path so that "missing" is not created and the file has no parent folder.
    EXPECT_EQ(terrain.Save((folder / "missing" / "Land.eld").c_str()), E_FAIL);
    // A folder in the way of the rename: the temporary file goes and the folder stays.
    const std::string blocked = Path("blocked");
    // The inner folder keeps "blocked" from being empty, so neither a rename nor a plain remove
    // can make it give way.
    std::filesystem::create_directories(blocked + "/inside");
    EXPECT_EQ(terrain.Save(blocked.c_str()), E_FAIL);
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    EXPECT_FALSE(std::filesystem::exists(blocked + ".tmp"));
}

TEST_F(TerrainFileTest, LoadReadsADiskFileWithoutABlock) {
    const std::string path = Path("disk.eld");
    WriteFile(path, ExampleLandFile());
    // A null block of size 0 makes Load read the path itself; LoadBytes passes a block instead.
    ASSERT_EQ(terrain.Load(device, path.c_str(), nullptr, 0), S_OK);
    EXPECT_EQ(terrain.cells.size(), 4u);

    Terrain missing;
    // Any value other than 1 will do: it proves that the failed Load sets the default again.
    missing.currentTexture = 7;
    EXPECT_EQ(missing.Load(device, Path("absent.eld").c_str(), nullptr, 0), E_FAIL);
    EXPECT_FALSE(missing.HasGrid());
    EXPECT_EQ(missing.currentTexture, 1);
    EXPECT_EQ(missing.textureRepeat, 3);
    EXPECT_EQ(missing.textureCount, 0);
}

TEST_F(TerrainFileTest, EveryTruncationOfTheFileIsRefused) {
    const std::vector<std::uint8_t> example = ExampleLandFile();
    for (std::size_t length = 0; length < example.size(); ++length) {
        TerrainFile file;
        // A marker that shows a refused parse leaves the caller's structure untouched.
        file.columns = 99;
        EXPECT_EQ(ParseTerrainFile(example.data(), static_cast<std::uint32_t>(length), &file), E_FAIL)
            << length;
        EXPECT_EQ(file.columns, 99);
    }
    std::vector<std::uint8_t> longer = example;
    // Bytes after the last cell are accepted but not kept: 97 bytes parse, and encoding gives the
    // original 94.
    longer.insert(longer.end(), {1, 2, 3});
    TerrainFile file;
    EXPECT_EQ(ParseTerrainFile(longer.data(), static_cast<std::uint32_t>(longer.size()), &file), S_OK);
    EXPECT_EQ(EncodeTerrainFile(file), example);
    EXPECT_EQ(ParseTerrainFile(nullptr, 94, &file), E_FAIL);
}

struct BadFile {
    const char* what;
    // Takes the whole vector by reference because some cases change its length as well as its
    // contents.
    std::function<void(std::vector<std::uint8_t>&)> spoil;
};

// Offsets in the example: N at 0, the name at 4..13, extents at 14 and 18, columns at 22,
// rows at 26, the first cell at 30 (texture, x, y, z).
TEST_F(TerrainFileTest, AnUnsoundFileIsRefusedAndTheLoadedTerrainKept) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Each case spoils one thing in a fresh example. Cells are 16 bytes apart, so 38 is the first
    // cell's height, 46 the second cell's texture and 58 its z. With one name, texture indices 0
    // and 1 are valid and 2 is the first beyond. Three rows would need 6 cells, 96 bytes, where
    // only 64 follow the header.
    const std::vector<BadFile> cases = {
        {"negative name count", [](auto& b) { Poke<std::int32_t>(b, 0, -1); }},
        {"name count beyond the table", [](auto& b) { Poke<std::int32_t>(b, 0, 50); }},
        {"more names than bytes", [](auto& b) { Poke<std::int32_t>(b, 0, 2); }},
        {"a name of 128 characters",
         [](auto& b) {
             // Swaps the 10 bytes of name and zero for 128 letters and a new zero at 132, leaving
             // the length as the only fault.
             b.erase(b.begin() + 4, b.begin() + 14);
             b.insert(b.begin() + 4, 128, 'a');
             b.insert(b.begin() + 132, 0);
         }},
        {"no zero after the name", [](auto& b) { b.resize(13); }},
        {"zero extent", [](auto& b) { Poke<float>(b, 14, 0.0f); }},
        {"negative extent", [](auto& b) { Poke<float>(b, 18, -100.0f); }},
        {"extent not a number", [&](auto& b) { Poke<float>(b, 14, nan); }},
        {"infinite extent", [&](auto& b) { Poke<float>(b, 18, infinity); }},
        {"one column", [](auto& b) { Poke<std::int32_t>(b, 22, 1); }},
        {"negative rows", [](auto& b) { Poke<std::int32_t>(b, 26, -2); }},
        {"a grid whose size overflows",
         [](auto& b) {
             // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would then pass a check
             // against the bytes available.
             Poke<std::int32_t>(b, 22, 65536);
             Poke<std::int32_t>(b, 26, 65536);
         }},
        {"more cells than bytes", [](auto& b) { Poke<std::int32_t>(b, 26, 3); }},
        {"texture index beyond the names", [](auto& b) { Poke<std::int32_t>(b, 30, 2); }},
        {"negative texture index", [](auto& b) { Poke<std::int32_t>(b, 46, -1); }},
        {"height not a number", [&](auto& b) { Poke<float>(b, 38, nan); }},
        {"infinite position", [&](auto& b) { Poke<float>(b, 58, -infinity); }},
    };
    // Differs from the example in grid size and name count, so a partly applied load would show in
    // the checks below.
    const TerrainFile kept = MakeGrid(3, 3, 200, 200, 2);
    ASSERT_EQ(LoadGrid(terrain, device, kept), S_OK);
    // Compared after each refusal, it catches both a released buffer of the kept terrain and a
    // leaked new one.
    const std::size_t buffers = d3d.LiveObjects();
    for (const BadFile& c : cases) {
        std::vector<std::uint8_t> bytes = ExampleLandFile();
        c.spoil(bytes);
        EXPECT_EQ(LoadBytes(terrain, device, bytes), E_FAIL) << c.what;
        EXPECT_EQ(terrain.columns, 3) << c.what;
        EXPECT_EQ(terrain.textureCount, 3) << c.what;
        EXPECT_EQ(terrain.cells.size(), 9u) << c.what;
        // 3 x 3 vertices make 4 cells, hence 8 triangles, all of texture 1.
        EXPECT_EQ(terrain.batches[1].baseCount, 8) << c.what;
        EXPECT_EQ(d3d.LiveObjects(), buffers) << c.what;
    }
}

TEST_F(TerrainFileTest, ALoadOverALoadedTerrainReplacesItAndItsBuffers) {
    ASSERT_EQ(LoadGrid(terrain, device, MakeGrid(4, 4, 300, 300, 3)), S_OK);
    // The pointers are collected first because the next load overwrites the batches. Three names
    // plus entry 0 give four batches with two buffers each.
    std::vector<IDirect3DVertexBuffer8*> old;
    for (int i = 0; i < 4; ++i)
        old.insert(old.end(), {terrain.batches[i].baseBuffer, terrain.batches[i].blendBuffer});
    terrain.selectionCount = 20;

    ASSERT_EQ(LoadBytes(terrain, device, ExampleLandFile()), S_OK);
    for (IDirect3DVertexBuffer8* buffer : old)
        EXPECT_TRUE(dynamic_cast<RecordingVertexBuffer*>(buffer)->Released());
    EXPECT_EQ(terrain.selectionCount, 0);
    EXPECT_EQ(terrain.selection.size(), 16u);
    EXPECT_EQ(terrain.textureCount, 2);
    // Entry 2 held "tex2.jpg" before; entries past the new count must be cleared along with their
    // buffers.
    EXPECT_STREQ(terrain.textures[2].name, "");
    EXPECT_EQ(terrain.batches[2].baseBuffer, nullptr);
}

TEST_F(TerrainFileTest, ANullDeviceLoadsTheGridWithoutAMesh) {
    ASSERT_EQ(LoadBytes(terrain, nullptr, ExampleLandFile()), S_OK);
    EXPECT_EQ(terrain.cells.size(), 4u);
    EXPECT_EQ(terrain.batches[1].baseBuffer, nullptr);
    // Without a device, building the mesh succeeds and leaves the counts at zero.
    EXPECT_EQ(terrain.BuildMesh(), S_OK);
    EXPECT_EQ(terrain.batches[1].baseCount, 0);
    float y = -1;
    // Heights come from the cells, so they work without a mesh. Flat ground at height 0 gives just
    // the lift of layer 0, 0.085.
    terrain.GetHeight(10, &y, 10, 0);
    EXPECT_FLOAT_EQ(y, 0.085f);
}

} // namespace
