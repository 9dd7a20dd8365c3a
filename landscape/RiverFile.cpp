// Reads and writes the river's path file.
#include "landscape/RiverFile.h"

#include <algorithm>
#include <cstring>

#include "core/MediaArchive.h"

namespace {

// Copies the file's bytes straight into the value, so the little-endian layout must match the
// machine's own. A short read gives false, which ends the parse.
template <class T> bool ReadValue(MemoryFile& file, T& value) {
    return ReadMemoryFile(&file, &value, sizeof value) == sizeof value;
}

// A NUL-terminated name of at most kMaxNameLength characters, never read past the bytes.
bool ReadName(MemoryFile& file, char* name) {
    // The search window is the smaller of the bytes left and 128, the longest name plus its NUL.
    // With 10 bytes left only those 10 are searched, and a name without a NUL in the window fails.
    const std::uint32_t limit =
        std::min<std::uint32_t>(file.size - file.offset, RiverPathRecord::kMaxNameLength + 1);
    const std::uint8_t* start = file.data + file.offset;
    const void* end = limit == 0 ? nullptr : std::memchr(start, 0, limit);
    if (end == nullptr) return false;
    const std::uint32_t length = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(end) - start);
    std::memcpy(name, start, length + 1);
    file.offset += length + 1;
    return true;
}

bool ReadPath(MemoryFile& file, RiverPathRecord& path) {
    std::uint32_t count = 0;
    std::int32_t closed = 0;
    if (!ReadValue(file, count)) return false;
    // Only the low half counts: 0x00010004 means 4 points. The limit check that follows must come
    // before the points are read, because it keeps them inside the fixed array.
    path.pointCount = static_cast<std::uint16_t>(count & 0xFFFF);
    if (path.pointCount > RiverPathRecord::kMaxPoints || !ReadName(file, path.textureName)) return false;
    if (!ReadValue(file, path.textureLength) || !ReadValue(file, closed)) return false;
    path.closed = closed == 1;
    const std::uint32_t bytes = path.pointCount * static_cast<std::uint32_t>(sizeof(RiverPoint));
    // A path without points is complete here, so nothing more is read for it.
    return bytes == 0 || ReadMemoryFile(&file, path.points, bytes) == bytes;
}

template <class T> void Append(std::vector<std::uint8_t>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

} // namespace

bool ReadRiverFile(const std::uint8_t* bytes, std::uint32_t size, std::int32_t maxPaths,
                   std::vector<RiverPathRecord>* paths) {
    MemoryFile file{bytes, size, 0};
    std::int32_t count = 0;
    if (!ReadValue(file, count) || count < 0) return false;
    // Drops whatever the caller's vector held. A count of 30 with maxPaths 25 gives 25 records. On
    // a later failure the vector keeps the records parsed so far, so its contents count only when
    // the result is true.
    paths->assign(static_cast<std::size_t>(std::min(count, maxPaths)), RiverPathRecord());
    for (RiverPathRecord& path : *paths)
        if (!ReadPath(file, path)) return false;
    return true;
}

std::vector<std::uint8_t> WriteRiverFile(const std::vector<RiverPathRecord>& paths) {
    std::vector<std::uint8_t> out;
    Append(out, static_cast<std::int32_t>(paths.size()));
    for (const RiverPathRecord& path : paths) {
        Append(out, static_cast<std::uint32_t>(path.pointCount));
        out.insert(out.end(), path.textureName, path.textureName + std::strlen(path.textureName) + 1);
        Append(out, path.textureLength);
        Append(out, static_cast<std::int32_t>(path.closed ? 1 : 0));
        const auto* points = reinterpret_cast<const std::uint8_t*>(path.points);
        // Writes just the points in use, 16 bytes each, matching the count written above.
        out.insert(out.end(), points, points + path.pointCount * sizeof(RiverPoint));
    }
    return out;
}
