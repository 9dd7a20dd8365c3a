// The river's path file, little-endian without padding: an i32 path count, then per
// path the point count in the low 16 bits of 4 bytes, the texture file name up to its
// NUL (folder "Texture\"), the f32 texture length, the i32 closed flag (1 = closed) and
// the points (f32 x, y, z, width each). Load reads it, Save writes it back exactly.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/MediaArchive.h"
#include "core/TextureManager.h"
#include "landscape/River.h"

namespace {

constexpr const char* kTextureFolder = "Texture\\";
constexpr std::uint32_t kPointBytes = sizeof(RiverPoint);
static_assert(kPointBytes == 16);

// One path as the file holds it.
struct PathRecord {
    std::uint16_t pointCount = 0;
    char textureName[RiverPath::kMaxNameLength + 1] = {};
    float textureLength = 0.0f;
    bool closed = false;
    RiverPoint points[RiverPath::kMaxPoints] = {};
};

template <class T> bool ReadValue(MemoryFile& file, T& value) {
    return ReadMemoryFile(&file, &value, sizeof value) == sizeof value;
}

// A NUL-terminated name of at most kMaxNameLength characters, never read past the bytes.
bool ReadName(MemoryFile& file, char* name) {
    const std::uint32_t limit = std::min<std::uint32_t>(file.size - file.offset, RiverPath::kMaxNameLength + 1);
    const std::uint8_t* start = file.data + file.offset;
    const void* end = std::memchr(start, 0, limit);
    if (end == nullptr) return false;
    const std::uint32_t length = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(end) - start);
    std::memcpy(name, start, length + 1);
    file.offset += length + 1;
    return true;
}

bool ReadPath(MemoryFile& file, PathRecord& path) {
    std::uint32_t count = 0;
    std::int32_t closed = 0;
    if (!ReadValue(file, count)) return false;
    path.pointCount = static_cast<std::uint16_t>(count & 0xFFFF);
    if (path.pointCount > RiverPath::kMaxPoints || !ReadName(file, path.textureName)) return false;
    if (!ReadValue(file, path.textureLength) || !ReadValue(file, closed)) return false;
    path.closed = closed == 1;
    const std::uint32_t bytes = path.pointCount * kPointBytes;
    return bytes == 0 || ReadMemoryFile(&file, path.points, bytes) == bytes;
}

// Every path the counts promise (at most the river's 25), or false when the bytes run out.
bool ReadPaths(MemoryFile& file, std::vector<PathRecord>& records) {
    std::int32_t count = 0;
    if (!ReadValue(file, count) || count < 0) return false;
    records.resize(std::min(count, River::kMaxPaths));
    for (PathRecord& record : records)
        if (!ReadPath(file, record)) return false;
    return true;
}

// The path's texture from the scene archive; an empty record when it is not there.
TextureRecord LoadPathTexture(MemoryFile& archive, const char* name) {
    if (name[0] == 0) return TextureRecord();
    const std::string entry = std::string(kTextureFolder) + name;
    void* bytes = nullptr;
    std::uint32_t size = 0;
    if (ExtractFromArchive(&bytes, &size, entry.c_str(), &archive, kSceneArchivePassword) == 0)
        return TextureRecord();
    const OwnedBlock owned(static_cast<std::uint8_t*>(bytes));
    return Textures.LoadFromMemory(owned.get(), size, name, kTextureFolder, false);
}

template <class T> void Append(std::vector<std::uint8_t>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

void AppendPath(std::vector<std::uint8_t>& out, const RiverPath& path) {
    Append(out, static_cast<std::uint32_t>(path.pointCount));
    out.insert(out.end(), path.textureName, path.textureName + std::strlen(path.textureName) + 1);
    Append(out, path.textureLength);
    Append(out, static_cast<std::int32_t>(path.closed ? 1 : 0));
    const auto* points = reinterpret_cast<const std::uint8_t*>(path.points);
    out.insert(out.end(), points, points + path.pointCount * kPointBytes);
}

} // namespace

HRESULT River::Load(IDirect3DDevice8*, const char* name, void* block, std::uint32_t size) {
    if (block == nullptr && !ReadDataFile(name, &block, &size)) return E_FAIL;
    const OwnedBlock bytes(static_cast<std::uint8_t*>(block));
    MemoryFile file{bytes.get(), size, 0};
    std::vector<PathRecord> records;
    if (!ReadPaths(file, records)) return E_FAIL;
    MemoryFile archive;
    LoadMediaData(&archive, kSceneArchive);
    pathCount = static_cast<std::int32_t>(records.size());
    for (std::int32_t i = 0; i < pathCount; ++i) {
        const PathRecord& record = records[i];
        RiverPath& path = paths[i];
        path = RiverPath();
        path.pointCount = record.pointCount;
        std::memcpy(path.textureName, record.textureName, sizeof path.textureName);
        path.textureLength = record.textureLength;
        path.texture = LoadPathTexture(archive, record.textureName);
        path.closed = record.closed;
        std::copy(record.points, record.points + record.pointCount, path.points);
        path.segmentCount = (path.pointCount - 1) / 3;
    }
    selectedPath = pathCount > 0 ? 0 : -1;
    rebuildCountdown = 2;
    return 0;
}

HRESULT River::Save(const char* name) {
    std::vector<std::uint8_t> bytes;
    const std::int32_t count = std::clamp(pathCount, 0, kMaxPaths);
    Append(bytes, count);
    for (std::int32_t i = 0; i < count; ++i)
        AppendPath(bytes, paths[i]);
    return WriteDataFile(name, bytes.data(), bytes.size()) ? 0 : E_FAIL;
}
