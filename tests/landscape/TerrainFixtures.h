// Small terrain grids for the landscape tests: a grid described by a height and a texture
// function, turned into "Data/Land.eld" bytes, and a terrain loaded from them the way the
// scene loader hands it a block; the recording fixture the terrain tests share.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "landscape/Terrain.h"
#include "landscape/TerrainFile.h"
#include "tests/landscape/RecordingFixture.h"

// The recording fixture with the calls of its start cleared, so a test sees only its own.
class TerrainFixture : public RecordingFixture {
protected:
    void SetUp() override {
        RecordingFixture::SetUp();
        d3d.ClearCalls();
    }
};

using HeightFunction = std::function<float(float x, float z)>;
using TextureFunction = std::function<std::int32_t(int column, int row)>;

inline float FlatGround(float, float) {
    return 0.0f;
}
inline std::int32_t FirstTexture(int, int) {
    return 1;
}

// A grid at its nominal points, with the names "tex1.jpg" to "texN.jpg".
inline TerrainFile MakeGrid(int columns, int rows, float extentX, float extentZ, int names,
                            const HeightFunction& height = FlatGround,
                            const TextureFunction& texture = FirstTexture) {
    TerrainFile file;
    for (int k = 1; k <= names; ++k)
        file.names.push_back("tex" + std::to_string(k) + ".jpg");
    file.extentX = extentX;
    file.extentZ = extentZ;
    file.columns = columns;
    file.rows = rows;
    const float cellX = extentX / static_cast<float>(columns - 1),
                cellZ = extentZ / static_cast<float>(rows - 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const float x = -extentX / 2 + static_cast<float>(c) * cellX;
            const float z = extentZ / 2 - static_cast<float>(r) * cellZ;
            file.cells.push_back({texture(c, r), x, height(x, z), z});
        }
    return file;
}

// A malloc'd copy of the bytes, as ExtractFromArchive hands them out.
inline std::uint8_t* MallocCopy(const std::vector<std::uint8_t>& bytes) {
    auto* block = static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

inline HRESULT LoadBytes(Terrain& terrain, IDirect3DDevice8* device, const std::vector<std::uint8_t>& bytes) {
    return terrain.Load(device, "Data/Land.eld", MallocCopy(bytes), static_cast<std::uint32_t>(bytes.size()));
}

inline HRESULT LoadGrid(Terrain& terrain, IDirect3DDevice8* device, const TerrainFile& file) {
    return LoadBytes(terrain, device, EncodeTerrainFile(file));
}

// The example file of the format: one texture "grass.jpg", 100 x 100 units, 2 x 2 vertices
// of texture 1 at height 0 on their nominal points.
inline std::vector<std::uint8_t> ExampleLandFile() {
    return {0x01, 0x00, 0x00, 0x00, 0x67, 0x72, 0x61, 0x73, 0x73, 0x2e, 0x6a, 0x70, 0x67, 0x00, 0x00, 0x00,
            0xc8, 0x42, 0x00, 0x00, 0xc8, 0x42, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x48, 0xc2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0x42, 0x01, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x48, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0x42, 0x01, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x48, 0xc2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0xc2, 0x01, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x48, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0xc2};
}

// A 24-bit BMP file of one colour (0xRRGGBB), or of colour(x, y) per pixel.
inline std::vector<std::uint8_t> BmpFile(int width, int height,
                                         const std::function<std::uint32_t(int, int)>& colour) {
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const auto pixelBytes = static_cast<std::uint32_t>(rowBytes * height);
    std::vector<std::uint8_t> bytes(54 + pixelBytes, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t value) { std::memcpy(&bytes[at], &value, 4); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 54 + pixelBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, pixelBytes);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, y);
            std::uint8_t* p = &bytes[54 + static_cast<std::size_t>(height - 1 - y) * rowBytes + x * 3];
            p[0] = static_cast<std::uint8_t>(c);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c >> 16);
        }
    return bytes;
}

inline std::vector<std::uint8_t> FlatBmp(int width, int height, std::uint32_t colour) {
    return BmpFile(width, height, [colour](int, int) { return colour; });
}
