// libFuzzer target over the terrain's grid file: any bytes are refused or parsed into a
// sound grid, and a parsed grid encodes back to exactly the bytes it was read from.
#include "landscape/TerrainFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    TerrainFile file;
    if (FAILED(ParseTerrainFile(data, static_cast<std::uint32_t>(size), &file))) return 0;
    if (file.cells.size() != static_cast<std::size_t>(file.columns) * static_cast<std::size_t>(file.rows))
        std::abort();
    for (const TerrainFileCell& cell : file.cells)
        if (cell.texture < 0 || cell.texture > static_cast<std::int32_t>(file.names.size())) std::abort();
    const std::vector<std::uint8_t> bytes = EncodeTerrainFile(file);
    if (bytes.size() > size || std::memcmp(bytes.data(), data, bytes.size()) != 0) std::abort();
    return 0;
}
