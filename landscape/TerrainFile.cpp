// Reading and writing "Data/Land.eld"; reading goes through the shared bounds-checked reader.
#include "landscape/TerrainFile.h"

#include <cmath>

#include "show/ByteReader.h"

namespace {

bool ReadNames(ByteReader& reader, std::vector<std::string>* names) {
    std::int32_t count = 0;
    // The count is bounded before the loop, so a damaged value cannot drive up to two billion
    // reads.
    if (!reader.ReadI32(count) || count < 0 || count > TerrainFile::kMaxNames) return false;
    char name[TerrainFile::kMaxNameLength + 1];
    for (std::int32_t k = 0; k < count; ++k) {
        if (!reader.ReadName(name, sizeof name)) return false;
        names->emplace_back(name);
    }
    return true;
}

bool ReadGridSize(ByteReader& reader, TerrainFile* file) {
    if (!reader.ReadF32(file->extentX) || !reader.ReadF32(file->extentZ) || !reader.ReadI32(file->columns) ||
        !reader.ReadI32(file->rows))
        return false;
    // A lambda rather than a plain > 0 test, because infinity would pass that one.
    const auto positive = [](float extent) { return std::isfinite(extent) && extent > 0; };
    if (!positive(file->extentX) || !positive(file->extentZ)) return false;
    if (file->columns < 2 || file->rows < 2) return false;
    // Widened before multiplying, since the product of two 32-bit sizes may not fit in 32 bits.
    const std::int64_t vertices = std::int64_t{file->columns} * file->rows;
    // Each record is 16 bytes, an index and three floats, so a 100 x 100 grid needs 160000 bytes
    // left. Checking here keeps ReadCells from allocating for cells the file does not hold.
    return vertices <= TerrainFile::kMaxVertices && vertices * 16 <= reader.Remaining();
}

bool ReadCells(ByteReader& reader, TerrainFile* file) {
    file->cells.resize(static_cast<std::size_t>(file->columns) * static_cast<std::size_t>(file->rows));
    const auto textures = static_cast<std::int32_t>(file->names.size());
    for (TerrainFileCell& cell : file->cells) {
        if (!reader.ReadI32(cell.texture) || !reader.ReadF32(cell.x) || !reader.ReadF32(cell.y) ||
            !reader.ReadF32(cell.z))
            return false;
        // The bound is inclusive because entry 0 is not in names: with 3 names, indices 0 to 3 are
        // valid.
        if (cell.texture < 0 || cell.texture > textures) return false;
        if (!std::isfinite(cell.x) || !std::isfinite(cell.y) || !std::isfinite(cell.z)) return false;
    }
    return true;
}

// Copies the value's bytes as they lie in memory, so the file's little-endian order comes from the
// host's. T must be a plain number, not a type holding pointers.
template <class T> void Append(std::vector<std::uint8_t>& bytes, const T& value) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

} // namespace

HRESULT ParseTerrainFile(const std::uint8_t* bytes, std::uint32_t size, TerrainFile* out) {
    if (!bytes) return E_FAIL;
    ByteReader reader(bytes, size);
    // Parsed into a local first, which is what keeps *out untouched on failure.
    TerrainFile file;
    if (!ReadNames(reader, &file.names) || !ReadGridSize(reader, &file) || !ReadCells(reader, &file))
        return E_FAIL;
    *out = std::move(file);
    return S_OK;
}

std::vector<std::uint8_t> EncodeTerrainFile(const TerrainFile& file) {
    std::vector<std::uint8_t> bytes;
    Append(bytes, static_cast<std::int32_t>(file.names.size()));
    for (const std::string& name : file.names) {
        bytes.insert(bytes.end(), name.begin(), name.end());
        // ReadNames finds the end of a name by this zero; no length is stored.
        bytes.push_back(0);
    }
    Append(bytes, file.extentX);
    Append(bytes, file.extentZ);
    Append(bytes, file.columns);
    Append(bytes, file.rows);
    for (const TerrainFileCell& cell : file.cells) {
        Append(bytes, cell.texture);
        Append(bytes, cell.x);
        Append(bytes, cell.y);
        Append(bytes, cell.z);
    }
    return bytes;
}
