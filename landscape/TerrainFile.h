// "Data/Land.eld", the terrain's grid file: the ground texture names, the extents, the grid
// size and one record per vertex, little-endian and without a header. The parser checks
// every count, length and index against the bytes it is given; the encoder writes exactly
// the bytes the parser reads back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/Win32Types.h"

// One vertex record: the texture-table index and the world position (y is the height).
struct TerrainFileCell {
    std::int32_t texture = 0;
    float x = 0, y = 0, z = 0;
};

struct TerrainFile {
    // The texture table holds 50 entries and entry 0 ("Black.bmp") is implicit.
    static constexpr int kMaxNames = 49;
    // A name and its terminating zero fit the table's 128 characters.
    static constexpr int kMaxNameLength = 127;
    // Far beyond any authored grid; keeps every buffer length of the mesh within 32 bits.
    static constexpr std::int64_t kMaxVertices = 1 << 20;

    std::vector<std::string> names; // table entries 1..N
    float extentX = 0, extentZ = 0;
    std::int32_t columns = 0, rows = 0;
    std::vector<TerrainFileCell> cells; // row 0 (largest z) first, column 0 first within a row
};

// S_OK with *out filled from the bytes; E_FAIL with *out untouched when the bytes are not a
// whole, sound grid: a name count outside 0..49, a name without its zero within 128 bytes,
// extents that are not finite and positive, fewer than 2 columns or rows, too many
// vertices, too few bytes for the cells, a position that is not finite, or a texture index
// outside 0..N. Bytes after the last cell are ignored.
HRESULT ParseTerrainFile(const std::uint8_t* bytes, std::uint32_t size, TerrainFile* out);

// The file's bytes; the cells are written as given (columns x rows of them).
std::vector<std::uint8_t> EncodeTerrainFile(const TerrainFile& file);
