// Reads and writes the grass's spot file.
#include "landscape/GrassFile.h"

#include <algorithm>
#include <cstring>

// Both directions copy the records as raw memory, so GrassSpot's layout is the file's layout. The
// reader makes its checks before it writes to the caller's table.
bool ReadGrassFile(const std::uint8_t* bytes, std::uint32_t size, std::int32_t maxSpots, GrassSpot* spots,
                   std::int32_t* count) {
    std::int32_t stored = 0;
    if (size < sizeof stored) return false;
    std::memcpy(&stored, bytes, sizeof stored);
    if (stored < 0) return false;
    const std::int32_t kept = std::min(stored, maxSpots);
    const std::uint64_t recordBytes = static_cast<std::uint64_t>(kept) * sizeof(GrassSpot);
    // The size check above keeps this subtraction from wrapping. Ten kept spots need 160 bytes: a
    // file of 164 passes, one of 163 fails.
    if (recordBytes > size - sizeof stored) return false;
    std::memcpy(spots, bytes + sizeof stored, static_cast<std::size_t>(recordBytes));
    *count = kept;
    return true;
}

std::vector<std::uint8_t> WriteGrassFile(const GrassSpot* spots, std::int32_t count) {
    std::vector<std::uint8_t> out(sizeof count + static_cast<std::size_t>(count) * sizeof(GrassSpot));
    std::memcpy(out.data(), &count, sizeof count);
    if (count > 0) std::memcpy(out.data() + sizeof count, spots, static_cast<std::size_t>(count) * sizeof(GrassSpot));
    return out;
}
