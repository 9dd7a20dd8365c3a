// libFuzzer target over the river's path file: any bytes are read without harm, never a
// path past the river's table or the point table, and what was read writes back to a file
// that reads the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "landscape/RiverFile.h"

namespace {

constexpr std::int32_t kMaxPaths = 25;

bool Same(const RiverPathRecord& a, const RiverPathRecord& b) {
    return a.pointCount == b.pointCount && std::strcmp(a.textureName, b.textureName) == 0 &&
           std::memcmp(&a.textureLength, &b.textureLength, sizeof a.textureLength) == 0 && a.closed == b.closed &&
           std::memcmp(a.points, b.points, a.pointCount * sizeof(RiverPoint)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    std::vector<RiverPathRecord> paths;
    if (!ReadRiverFile(data, static_cast<std::uint32_t>(size), kMaxPaths, &paths)) return 0;
    if (paths.size() > kMaxPaths) std::abort();
    for (const RiverPathRecord& path : paths)
        if (path.pointCount > RiverPathRecord::kMaxPoints ||
            std::strlen(path.textureName) > static_cast<std::size_t>(RiverPathRecord::kMaxNameLength))
            std::abort();
    const std::vector<std::uint8_t> written = WriteRiverFile(paths);
    std::vector<RiverPathRecord> again;
    if (!ReadRiverFile(written.data(), static_cast<std::uint32_t>(written.size()), kMaxPaths, &again)) std::abort();
    if (again.size() != paths.size()) std::abort();
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (!Same(paths[i], again[i])) std::abort();
    if (WriteRiverFile(again) != written) std::abort();
    return 0;
}
