// libFuzzer target over the grass's spot file: any bytes are read without harm, never more
// spots than the table holds, and what was read writes back to a file that reads the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "landscape/GrassFile.h"

namespace {

constexpr std::int32_t kMaxSpots = 150;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    // One spot past the table, which the reader must never write.
    GrassSpot spots[kMaxSpots + 1];
    std::memset(spots, 0xA5, sizeof spots);
    const GrassSpot guard = spots[kMaxSpots];
    std::int32_t count = -1;
    if (!ReadGrassFile(data, static_cast<std::uint32_t>(size), kMaxSpots, spots, &count)) return 0;
    if (count < 0 || count > kMaxSpots || std::memcmp(&spots[kMaxSpots], &guard, sizeof guard) != 0) std::abort();
    if (std::memcmp(spots, data + 4, count * sizeof(GrassSpot)) != 0) std::abort();
    const std::vector<std::uint8_t> written = WriteGrassFile(spots, count);
    GrassSpot again[kMaxSpots];
    std::int32_t againCount = -1;
    if (!ReadGrassFile(written.data(), static_cast<std::uint32_t>(written.size()), kMaxSpots, again, &againCount) ||
        againCount != count || std::memcmp(again, spots, count * sizeof(GrassSpot)) != 0)
        std::abort();
    return 0;
}
