// Reading and writing "Data/Land.eld" through one bounds-checked cursor.
#include "landscape/TerrainFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

class ByteReader {
public:
    ByteReader(const std::uint8_t* bytes, std::uint32_t size) : bytes(bytes), size(size) {}

    template <class T> bool Read(T* value) {
        if (size - offset < sizeof(T)) return false;
        std::memcpy(value, bytes + offset, sizeof(T));
        offset += sizeof(T);
        return true;
    }

    // A zero-terminated text of at most maxLength characters before its zero.
    bool ReadName(std::string* name, std::uint32_t maxLength) {
        const std::uint32_t window = std::min(size - offset, maxLength + 1);
        const void* zero = std::memchr(bytes + offset, 0, window);
        if (!zero) return false;
        const auto length =
            static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(zero) - (bytes + offset));
        name->assign(reinterpret_cast<const char*>(bytes + offset), length);
        offset += length + 1;
        return true;
    }

    std::uint32_t Remaining() const { return size - offset; }

private:
    const std::uint8_t* bytes;
    std::uint32_t size;
    std::uint32_t offset = 0;
};

bool ReadNames(ByteReader& reader, std::vector<std::string>* names) {
    std::int32_t count = 0;
    if (!reader.Read(&count) || count < 0 || count > TerrainFile::kMaxNames) return false;
    names->resize(static_cast<std::size_t>(count));
    for (std::string& name : *names)
        if (!reader.ReadName(&name, TerrainFile::kMaxNameLength)) return false;
    return true;
}

bool ReadGridSize(ByteReader& reader, TerrainFile* file) {
    if (!reader.Read(&file->extentX) || !reader.Read(&file->extentZ) || !reader.Read(&file->columns) ||
        !reader.Read(&file->rows))
        return false;
    const auto positive = [](float extent) { return std::isfinite(extent) && extent > 0; };
    if (!positive(file->extentX) || !positive(file->extentZ)) return false;
    if (file->columns < 2 || file->rows < 2) return false;
    const std::int64_t vertices = std::int64_t{file->columns} * file->rows;
    return vertices <= TerrainFile::kMaxVertices && vertices * 16 <= reader.Remaining();
}

bool ReadCells(ByteReader& reader, TerrainFile* file) {
    file->cells.resize(static_cast<std::size_t>(file->columns) * static_cast<std::size_t>(file->rows));
    const auto textures = static_cast<std::int32_t>(file->names.size());
    for (TerrainFileCell& cell : file->cells) {
        if (!reader.Read(&cell.texture) || !reader.Read(&cell.x) || !reader.Read(&cell.y) ||
            !reader.Read(&cell.z))
            return false;
        if (cell.texture < 0 || cell.texture > textures) return false;
        if (!std::isfinite(cell.x) || !std::isfinite(cell.y) || !std::isfinite(cell.z)) return false;
    }
    return true;
}

template <class T> void Append(std::vector<std::uint8_t>& bytes, const T& value) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

} // namespace

HRESULT ParseTerrainFile(const std::uint8_t* bytes, std::uint32_t size, TerrainFile* out) {
    if (!bytes) return E_FAIL;
    ByteReader reader(bytes, size);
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
