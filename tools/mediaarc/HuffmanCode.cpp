// Huffman code construction for the packer.
#include "tools/mediaarc/HuffmanCode.h"

#include <algorithm>
#include <functional>
#include <queue>

namespace {

// Plain Huffman lengths (unbounded) by merging the two lightest nodes.
std::vector<int> HuffmanDepths(const std::vector<std::uint64_t>& weights) {
    const int n = static_cast<int>(weights.size());
    // Leaves are 0 to n-1 and merged nodes are numbered from n up. At most n-1 merges happen, so
    // 2n slots are enough; -1 marks the root.
    std::vector<int> parent(2 * n, -1);
    using Node = std::pair<std::uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> heap;
    for (int i = 0; i < n; ++i)
        heap.push({weights[i], i});
    int next = n;
    while (heap.size() > 1) {
        const Node a = heap.top();
        heap.pop();
        const Node b = heap.top();
        heap.pop();
        parent[a.second] = parent[b.second] = next;
        heap.push({a.first + b.first, next++});
    }
    // A leaf's code length is the number of parent links between it and the root.
    std::vector<int> depth(n, 0);
    for (int i = 0; i < n; ++i)
        for (int p = parent[i]; p >= 0; p = parent[p])
            ++depth[i];
    return depth;
}

} // namespace

std::vector<std::uint8_t> BuildCodeLengths(const std::vector<std::uint32_t>& frequencies, int maxLength) {
    std::vector<std::uint8_t> lengths(frequencies.size(), 0);
    std::vector<int> used;
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        if (frequencies[i] != 0) used.push_back(static_cast<int>(i));
    if (used.empty()) return lengths;
    // A lone symbol would be the root with depth 0, and a code of no bits cannot be written.
    if (used.size() == 1) {
        lengths[used[0]] = 1;
        return lengths;
    }
    // Flatten the weights until the longest code fits.
    std::vector<std::uint64_t> weights;
    for (int s : used)
        weights.push_back(frequencies[s]);
    for (;;) {
        const std::vector<int> depth = HuffmanDepths(weights);
        if (*std::max_element(depth.begin(), depth.end()) <= maxLength) {
            for (std::size_t i = 0; i < used.size(); ++i)
                lengths[used[i]] = static_cast<std::uint8_t>(depth[i]);
            return lengths;
        }
        // Halving and adding one narrows the ratios: 1000 and 1 become 501 and 2. Repeated, all
        // weights settle at 2 or 3, which gives an almost balanced tree, so the loop ends as long
        // as maxLength can hold such a tree.
        for (auto& w : weights)
            w = (w + 1) / 2 + 1;
    }
}

std::vector<std::uint32_t> CanonicalCodes(const std::uint8_t* lengths, int count) {
    std::uint32_t lengthCount[16] = {};
    for (int i = 0; i < count; ++i)
        ++lengthCount[lengths[i] & 15];
    // Unused symbols take no code space; counting them would shift the first code of length 1.
    lengthCount[0] = 0;
    std::uint32_t next[16] = {};
    std::uint32_t code = 0;
    // The first code of each length follows the last one of the length before, with a zero bit
    // appended. Lengths {2, 1, 2} give next[1] = 0 and next[2] = 2, so the codes are 10, 0 and 11.
    for (int i = 1; i < 16; ++i) {
        code = (code + lengthCount[i - 1]) << 1;
        next[i] = code;
    }
    std::vector<std::uint32_t> codes(count, 0);
    for (int i = 0; i < count; ++i)
        if (lengths[i] != 0) codes[i] = next[lengths[i]]++;
    return codes;
}
