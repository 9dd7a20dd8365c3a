// Hash-chain match finder over a byte buffer for the packer: for a position, the
// nearest match of each new best length, up to the 1 MiB window.
#pragma once

#include <cstdint>
#include <vector>

class MatchFinder {
public:
    struct Match {
        std::uint32_t length;
        std::uint32_t distance;
    };

    static constexpr std::uint32_t kMaxDistance = 0xFFFFF;

    MatchFinder(const std::uint8_t* data, std::size_t size, int chainDepth);

    // Positions must be inserted in order; Find looks only at inserted positions.
    void Insert(std::size_t pos);
    // Appends to out the matches at pos in increasing length (each the nearest of its
    // length), none longer than maxLength.
    void Find(std::size_t pos, std::uint32_t maxLength, std::vector<Match>& out) const;
    std::uint32_t MatchLength(std::size_t pos, std::uint32_t distance, std::uint32_t maxLength) const;

private:
    static constexpr int kHashBits = 17;
    static constexpr std::uint32_t kGoodLength = 32;
    static constexpr int kStepsAfterGood = 16;
    std::uint32_t Hash3(std::size_t pos) const;

    const std::uint8_t* data;
    std::size_t size;
    int depth;
    std::vector<std::int32_t> head3;
    std::vector<std::int32_t> head2;
    std::vector<std::int32_t> previous;
};
