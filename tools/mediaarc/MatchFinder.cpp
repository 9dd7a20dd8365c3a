// Hash chains of three-byte prefixes, and the last position of each two-byte prefix
// for the short-distance matches of length 2.
#include "tools/mediaarc/MatchFinder.h"

#include <cstring>

// Finds earlier copies of the bytes at a position in a buffer that it does not own and that must
// outlive it. Insert records positions in the head tables and links each to the previous one with
// the same hash, so a chain runs from newest to oldest. Find walks that chain and lets MatchLength
// compare the real bytes, since different prefixes can share a hash. A position should be searched
// before it is inserted, or it would find itself at distance 0. Positions are kept as 32-bit
// values, with -1 for none.
MatchFinder::MatchFinder(const std::uint8_t* bytes, std::size_t count, int chainDepth)
    : data(bytes), size(count), depth(chainDepth), head3(1u << kHashBits, -1), head2(1u << 16, -1),
      previous(count, -1) {}

std::uint32_t MatchFinder::Hash3(std::size_t pos) const {
    const std::uint32_t v =
        std::uint32_t(data[pos]) << 16 | std::uint32_t(data[pos + 1]) << 8 | data[pos + 2];
    return (v * 2654435761u) >> (32 - kHashBits);
}

void MatchFinder::Insert(std::size_t pos) {
    // The last positions lack the bytes for a prefix; the last but one still enters the two-byte
    // table.
    if (pos + 2 > size) return;
    head2[data[pos] << 8 | data[pos + 1]] = static_cast<std::int32_t>(pos);
    if (pos + 3 > size) return;
    const std::uint32_t h = Hash3(pos);
    previous[pos] = head3[h];
    head3[h] = static_cast<std::int32_t>(pos);
}

std::uint32_t MatchFinder::MatchLength(std::size_t pos, std::uint32_t distance,
                                       std::uint32_t maxLength) const {
    // The distance may be shorter than the match, so that the copy overlaps itself. The caller
    // keeps pos + maxLength inside the buffer.
    if (distance == 0 || distance > pos) return 0;
    const std::uint8_t* a = data + pos;
    const std::uint8_t* b = a - distance;
    std::uint32_t n = 0;
    for (; n + 8 <= maxLength; n += 8) { // eight bytes at a time; the first differing byte ends it
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        // On a little-endian machine the lowest set bit lies in the first differing byte: bit 17
        // means two equal bytes.
        if (x != y) return n + static_cast<std::uint32_t>(__builtin_ctzll(x ^ y) / 8);
    }
    while (n < maxLength && a[n] == b[n])
        ++n;
    return n;
}

void MatchFinder::Find(std::size_t pos, std::uint32_t maxLength, std::vector<Match>& out) const {
    if (maxLength > size - pos) maxLength = static_cast<std::uint32_t>(size - pos);
    if (maxLength < 2) return;
    std::uint32_t best = 1;
    const std::int32_t near = head2[data[pos] << 8 | data[pos + 1]];
    // head2 is indexed by the exact two bytes, so this match has at least length 2.
    if (near >= 0 && pos - near <= 256) {
        const auto distance = static_cast<std::uint32_t>(pos - near);
        best = MatchLength(pos, distance, maxLength);
        out.push_back({best, distance});
        if (best >= maxLength) return;
    }
    if (maxLength < 3) return;
    std::int32_t candidate = head3[Hash3(pos)];
    for (int steps = depth; candidate >= 0 && steps > 0; --steps) {
        const auto distance = static_cast<std::uint32_t>(pos - candidate);
        // Older candidates are only farther away, so the walk can end here.
        if (distance > kMaxDistance) break;
        // A longer match must also agree at offset best; this one byte rejects most candidates
        // cheaply.
        if (data[candidate + best] == data[pos + best]) {
            const std::uint32_t length = MatchLength(pos, distance, maxLength);
            if (length > best) {
                best = length;
                out.push_back({length, distance});
                if (length >= maxLength) break;
                // A good match found: look only a little further for a longer one.
                if (length >= kGoodLength && steps > kStepsAfterGood) steps = kStepsAfterGood;
            }
        }
        candidate = previous[candidate];
    }
}
