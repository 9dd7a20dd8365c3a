// The packer: parse, tables and bitstream of RAR 2.0. Each block of input gets its
// own table set; its parse is the cheapest path through the literal and match
// choices under the code lengths of the previous pass.
#include "tools/mediaarc/RarEncoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "core/RarFormat.h"
#include "tools/mediaarc/HuffmanCode.h"
#include "tools/mediaarc/MatchFinder.h"

using namespace rar20;

namespace {

// Turns the bytes of an entry into a bitstream by trying several encodings from the same starting
// state and keeping the shortest. EncodeEntry puts the kept history before the new data, runs
// EncodeLz once and EncodeAudio for each channel count, and then adopts the winner's state.
// EncodeLz works in segments: BlockParser finds matches, ParseBlock refines parse and code lengths
// in turn, and SplitIntoBlocks decides where new tables pay. Both encoders write a block as table
// switch, table set and symbols, in that order, because the switch is coded in the outgoing
// tables. StreamState carries tables, remembered distances and audio state from block to block
// and, in a solid stream, from entry to entry.
constexpr std::uint32_t kMaxMatch = 257; // encodable both as a long match and a remembered distance
constexpr std::size_t kBlockSize = 1 << 17;
constexpr int kChainDepth = 128;
// A match this long is taken as good enough: neither the match search nor the parse branches
// inside it.
constexpr std::uint32_t kNiceLength = 128;
constexpr int kParsePasses = 3;
constexpr std::size_t kSplitSize = 1 << 14; // smallest block considered
constexpr int kBlockPasses = 2;
constexpr int kMaxCodeLength = 15;
// One more than MatchFinder::kMaxDistance, so the kept history covers every distance that can be
// coded.
constexpr std::size_t kHistory = 1 << 20;
constexpr std::uint32_t kInfinite = std::numeric_limits<std::uint32_t>::max();

using State = RarEncoder::StreamState;

constexpr std::array<std::uint8_t, 256> kLengthCodeOf = [] {
    std::array<std::uint8_t, 256> code{};
    for (std::uint32_t v = 0, c = 0; v < 256; ++v) {
        // One step per value is enough because the bases rise by at least one from code to code.
        // The bound of 27 keeps c + 1 inside the table.
        if (c < 27 && kLengthBase[c + 1] <= v) ++c;
        code[v] = static_cast<std::uint8_t>(c);
    }
    return code;
}();

// The length code of v = length minus the length of code value 0 (0 to 255).
int LengthCode(std::uint32_t v) {
    return kLengthCodeOf[v];
}

// Codes of up to 0x40000 have two per power of two; the last twelve are 0x10000 wide.
int DistanceCode(std::uint32_t v) {
    if (v < 4) return static_cast<int>(v);
    if (v >= kDistanceBase[36]) return 36 + static_cast<int>((v - kDistanceBase[36]) >> 16);
    // The highest set bit picks the pair of codes and the bit below it picks the half: 4 and 5
    // give code 4, 6 and 7 give code 5.
    const int top = 31 - __builtin_clz(v);
    return 2 * top + static_cast<int>((v >> (top - 1)) & 1);
}

// The parse tries every match length up to kAllLengths; beyond, where lengths share a
// code, only the longest of each code and the longest match (offset: the length of
// code value 0).
constexpr std::uint32_t kAllLengths = 32;
std::uint32_t NextLength(std::uint32_t length, std::uint32_t offset, std::uint32_t longest) {
    if (length < kAllLengths || length + 1 >= longest) return length + 1;
    // Lengths that share a code cost the same, so only the longest is worth a try. If a code
    // covers values 32 to 39, length 40 at offset 3 moves on to 42, the last length of that code.
    const int c = LengthCode(length + 1 - offset);
    const std::uint32_t codeEnd = (c == 27 ? 256 : kLengthBase[c + 1]) - 1 + offset;
    return std::max(length + 1, std::min(longest, codeEnd));
}

int ShortCode(std::uint32_t v) {
    int c = 7;
    // Expects v from 0 to 255, a distance less one. The scan stops at code 0 at the latest, whose
    // base is 0.
    while (kShortBase[c] > v)
        --c;
    return c;
}

// The remembered distances as the decoder keeps them.
struct Distances {
    // ptr counts on without being reduced and is masked on use. It points at the slot to write
    // next, which holds the oldest distance.
    std::uint32_t ring[4] = {};
    std::uint32_t ptr = 0;
    std::uint32_t lastDist = 0;
    std::uint32_t lastLength = 0;

    // k = 1 is the newest distance: after a push at ptr 4, ptr is 5 and Old(1) reads slot 0, where
    // that push went.
    std::uint32_t Old(int k) const { return ring[(ptr - static_cast<std::uint32_t>(k)) & 3]; }
    // Called for every kind of match, repeats included, so a reused distance enters the ring
    // again. Parse and Tokenize must both do this, or the distances they assume would drift apart.
    void Push(std::uint32_t distance, std::uint32_t length) {
        ring[ptr++ & 3] = distance;
        lastDist = distance;
        lastLength = length;
    }
};

Distances DistancesOf(const State& s) {
    Distances d;
    std::memcpy(d.ring, s.oldDist, sizeof d.ring);
    d.ptr = s.oldDistPtr;
    d.lastDist = s.lastDist;
    d.lastLength = s.lastLength;
    return d;
}

void StoreDistances(const Distances& d, State& s) {
    std::memcpy(s.oldDist, d.ring, sizeof d.ring);
    s.oldDistPtr = d.ptr;
    s.lastDist = d.lastDist;
    s.lastLength = d.lastLength;
}

// Long names a new distance and a length, Old reuses one of the four remembered distances with a
// new length, Short is a length of 2 at a distance of up to 256, and Last repeats both distance
// and length of the previous match.
enum class Kind : std::uint8_t { Literal, Long, Old, Short, Last };

struct Step {
    Kind kind = Kind::Literal;
    std::uint8_t k = 0; // remembered distance 1..4
    std::uint32_t length = 1;
    std::uint32_t distance = 0;
};

// One symbol of the literal/length table with its extra bits and the second code.
struct Token {
    std::uint16_t symbol;
    std::uint8_t table; // 0 none, 1 distance, 2 repeat length
    std::uint8_t sub;
    // bits1 and extra1 follow the main symbol, bits2 and extra2 follow the second code.
    std::uint8_t bits1, bits2;
    std::uint32_t extra1, extra2;
};

Token ToToken(const Step& s, std::uint8_t literal) {
    Token t{literal, 0, 0, 0, 0, 0, 0};
    switch (s.kind) {
    case Kind::Literal:
        break;
    case Kind::Last:
        t.symbol = kRepeatLast;
        break;
    case Kind::Old: {
        // The bonus is a length implied by the distance, so it is taken off before coding. The
        // parse offers no length below 2 plus the bonus, which keeps v from wrapping below zero.
        const std::uint32_t v = s.length - 2 - OldDistanceBonus(s.distance);
        const int c = LengthCode(v);
        t.symbol = static_cast<std::uint16_t>(kRepeatLast + s.k);
        t.table = 2;
        t.sub = static_cast<std::uint8_t>(c);
        t.bits2 = kLengthBits[c];
        t.extra2 = v - kLengthBase[c];
        break;
    }
    case Kind::Short: {
        const int c = ShortCode(s.distance - 1);
        // The symbol alone implies length 2, so only the distance, less one, needs extra bits.
        t.symbol = static_cast<std::uint16_t>(kShortDistance + c);
        t.bits1 = kShortBits[c];
        t.extra1 = s.distance - 1 - kShortBase[c];
        break;
    }
    case Kind::Long: {
        // Same scheme as for remembered distances, but the shortest length here is 3 plus the
        // bonus.
        const std::uint32_t v = s.length - 3 - LongMatchBonus(s.distance);
        const int c = LengthCode(v);
        const int dc = DistanceCode(s.distance - 1);
        t.symbol = static_cast<std::uint16_t>(kLongMatch + c);
        t.bits1 = kLengthBits[c];
        t.extra1 = v - kLengthBase[c];
        t.table = 1;
        t.sub = static_cast<std::uint8_t>(dc);
        t.bits2 = kDistanceBits[dc];
        t.extra2 = s.distance - 1 - kDistanceBase[dc];
        break;
    }
    }
    return t;
}

// Bits per symbol for the parse.
struct CostModel {
    std::uint32_t main[kLiteralCodes];
    std::uint32_t dist[kDistanceCodes];
    std::uint32_t rep[kRepeatCodes];
};

void CostsFromLengths(const std::uint8_t* lengths, int count, std::uint32_t* costs) {
    int longest = 0;
    for (int i = 0; i < count; ++i)
        longest = std::max<int>(longest, lengths[i]);
    // A length of 0 means that the symbol was unused, not that it is free. It gets a price a
    // little above the longest code, so the next parse can still choose it where it pays: with a
    // longest code of 9 it costs 11, and the cap is 17.
    const std::uint32_t unused = static_cast<std::uint32_t>(std::min(longest + 2, 17));
    for (int i = 0; i < count; ++i)
        costs[i] = lengths[i] ? lengths[i] : unused;
}

CostModel FirstGuess(const std::uint8_t* data, std::size_t n) {
    CostModel m;
    std::uint32_t histogram[256] = {};
    for (std::size_t i = 0; i < n; ++i)
        ++histogram[data[i]];
    for (int b = 0; b < 256; ++b) {
        // Adding 0.5 to each of the 256 counts adds 128 to the total and keeps p above zero. A
        // byte that fills a quarter of a full segment costs 2 bits; one that never occurs would
        // cost about 18 and is clamped to 15.
        const double p = (histogram[b] + 0.5) / (static_cast<double>(n) + 128.0);
        m.main[b] = static_cast<std::uint32_t>(std::clamp(-std::log2(p), 1.0, 15.0) + 0.5);
    }
    // Match symbols have no statistics before the first parse, so they start from flat prices;
    // later passes replace them with real code lengths.
    for (int s = 256; s < kLiteralCodes; ++s)
        m.main[s] = s < kShortDistance ? 6 : 8;
    std::fill(std::begin(m.dist), std::end(m.dist), 6u);
    std::fill(std::begin(m.rep), std::end(m.rep), 4u);
    return m;
}

struct BlockCode {
    std::vector<Token> tokens;
    // The literal/length, distance and repeat-length tables lie one after the other, the layout in
    // which the table set is written.
    std::uint8_t lengths[kMainTableSize];
    std::size_t bits; // tokens only
};

class BlockParser {
public:
    BlockParser(const std::uint8_t* buffer, std::size_t begin, std::size_t end, MatchFinder& finder)
        : data(buffer + begin), n(end - begin), finder(finder), origin(begin) {
        // Matches are searched once here and reused by every parse of the block. Those of position
        // i are matches[matchStart[i]] up to, but not including, matches[matchStart[i + 1]]; the
        // extra last entry closes the final range.
        matchStart.resize(n + 1);
        std::vector<MatchFinder::Match> found;
        std::size_t skipUntil = 0; // inside a long match the parse does not branch
        for (std::size_t i = 0; i < n; ++i) {
            matchStart[i] = static_cast<std::uint32_t>(matches.size());
            if (i >= skipUntil) {
                found.clear();
                const auto longest = static_cast<std::uint32_t>(std::min<std::size_t>(kMaxMatch, n - i));
                finder.Find(begin + i, longest, found);
                matches.insert(matches.end(), found.begin(), found.end());
                if (!found.empty() && found.back().length >= kNiceLength) skipUntil = i + found.back().length;
            }
            // Inserted after the search, so a position cannot match itself, and also inside
            // skipped stretches, so that later data can refer to them.
            finder.Insert(begin + i);
        }
        matchStart[n] = static_cast<std::uint32_t>(matches.size());
    }

    std::size_t Size() const { return n; }

    // The cheapest steps from from to to (offsets in the block) under model, starting
    // from the distances given.
    std::vector<Step> Parse(const CostModel& model, const Distances& start, std::size_t from,
                            std::size_t to) {
        const std::size_t count = to - from;
        // Node i stands for the first i bytes being coded. Every step leads forward, so when the
        // loop reaches i no cheaper way to it can turn up.
        std::vector<Node> nodes(count + 1);
        std::vector<Distances> states(count + 1);
        nodes[0].cost = 0;
        states[0] = start;
        std::size_t skipUntil = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                // The remembered distances depend on the path taken. Each node keeps those of its
                // cheapest arrival, rebuilt from the predecessor and the step that led here.
                states[i] = states[nodes[i].from];
                if (nodes[i].step.kind != Kind::Literal)
                    states[i].Push(nodes[i].step.distance, nodes[i].step.length);
            }
            // Positions inside a long match get their state above but start no steps, which saves
            // time in long runs.
            if (i < skipUntil) continue;
            const std::uint32_t base = nodes[i].cost;
            Relax(nodes, i, 1, base + model.main[data[from + i]], Step{});
            // No step may cross the end of the range, so a block stays decodable up to its
            // boundary and nodes[i + length] exists.
            const std::uint32_t maxLength =
                static_cast<std::uint32_t>(std::min<std::size_t>(kMaxMatch, count - i));
            const std::size_t pos = origin + from + i;
            const Distances& s = states[i];
            std::uint32_t longest = 0;
            // This symbol carries no length, so the whole previous length must match again and
            // fit; a partial match is no use.
            if (s.lastLength >= 2 && s.lastLength <= maxLength &&
                finder.MatchLength(pos, s.lastDist, s.lastLength) == s.lastLength)
                Relax(nodes, i, s.lastLength, base + model.main[kRepeatLast],
                      Step{Kind::Last, 0, s.lastLength, s.lastDist});
            for (int k = 1; k <= 4; ++k) {
                const std::uint32_t d = s.Old(k);
                // Zero is a slot not filled yet, and a distance already tried under a smaller k is
                // skipped.
                bool seen = d == 0;
                for (int j = 1; j < k && !seen; ++j)
                    seen = s.Old(j) == d;
                if (seen) continue;
                const std::uint32_t m = finder.MatchLength(pos, d, maxLength);
                longest = std::max(longest, m);
                const std::uint32_t bonus = OldDistanceBonus(d);
                const std::uint32_t symbolCost = base + model.main[kRepeatLast + k];
                // Lengths below 2 plus the bonus cannot be expressed for this distance, so the
                // loop starts there.
                for (std::uint32_t len = 2 + bonus; len <= m; len = NextLength(len, 2 + bonus, m)) {
                    const int c = LengthCode(len - 2 - bonus);
                    Relax(nodes, i, len, symbolCost + model.rep[c] + kLengthBits[c],
                          Step{Kind::Old, static_cast<std::uint8_t>(k), len, d});
                }
            }
            // Matches come in increasing length, and each one serves only the lengths the nearer
            // ones did not reach. With matches of length 3 at distance 10 and length 7 at distance
            // 500, lengths 2 and 3 use distance 10, and 4 to 7 use 500.
            std::uint32_t covered = 1;
            for (std::uint32_t j = matchStart[from + i]; j < matchStart[from + i + 1]; ++j) {
                const MatchFinder::Match& m = matches[j];
                const std::uint32_t d = m.distance;
                const std::uint32_t length = std::min(m.length, maxLength);
                const std::uint32_t bonus = LongMatchBonus(d);
                const int dc = DistanceCode(d - 1);
                const std::uint32_t distCost = model.dist[dc] + kDistanceBits[dc];
                for (std::uint32_t len = covered + 1; len <= length;
                     len = NextLength(len, 3 + bonus, length)) {
                    if (len == 2) {
                        // Moves on to length 3; a pair of bytes this far back has no short code.
                        if (d > 256) continue;
                        const int c = ShortCode(d - 1);
                        Relax(nodes, i, 2, base + model.main[kShortDistance + c] + kShortBits[c],
                              Step{Kind::Short, 0, 2, d});
                    } else if (len >= 3 + bonus) {
                        const int c = LengthCode(len - 3 - bonus);
                        Relax(nodes, i, len, base + model.main[kLongMatch + c] + kLengthBits[c] + distCost,
                              Step{Kind::Long, 0, len, d});
                    }
                }
                covered = std::max(covered, length);
            }
            longest = std::max(longest, covered);
            // The end of the longest match was offered as a step above, since NextLength stops
            // exactly at the longest length, so the parse can resume there with a reachable node.
            if (longest >= kNiceLength) skipUntil = i + longest;
        }
        std::vector<Step> steps;
        // The links point backwards, so the steps are collected from the end and then reversed.
        for (std::size_t i = count; i > 0; i = nodes[i].from)
            steps.push_back(nodes[i].step);
        std::reverse(steps.begin(), steps.end());
        return steps;
    }

private:
    struct Node {
        std::uint32_t cost = kInfinite;
        std::uint32_t from = 0;
        Step step;
    };

    static void Relax(std::vector<Node>& nodes, std::size_t i, std::uint32_t length, std::uint32_t cost,
                      const Step& step) {
        Node& target = nodes[i + length];
        // On equal cost the earlier offer stays, so a literal or a remembered distance wins over a
        // new distance from the same position.
        if (cost < target.cost) {
            target.cost = cost;
            target.from = static_cast<std::uint32_t>(i);
            target.step = step;
        }
    }

    const std::uint8_t* data;
    std::size_t n;
    MatchFinder& finder;
    // Offset of the block in the whole buffer; data is relative to the block, but the finder needs
    // absolute positions.
    std::size_t origin;
    std::vector<MatchFinder::Match> matches;
    std::vector<std::uint32_t> matchStart;
};

// Code lengths of the three tables from the tokens; the table switch stays codable.
void LengthsFromTokens(std::span<const Token> tokens, std::uint8_t* lengths) {
    std::vector<std::uint32_t> main(kLiteralCodes, 0), dist(kDistanceCodes, 0), rep(kRepeatCodes, 0);
    for (const Token& t : tokens) {
        ++main[t.symbol];
        if (t.table == 1) ++dist[t.sub];
        if (t.table == 2) ++rep[t.sub];
    }
    // The next block is announced with this symbol in these tables, so it needs a code even though
    // no token uses it.
    main[kTableSwitch] = std::max<std::uint32_t>(main[kTableSwitch], 1);
    const auto a = BuildCodeLengths(main, kMaxCodeLength);
    const auto b = BuildCodeLengths(dist, kMaxCodeLength);
    const auto c = BuildCodeLengths(rep, kMaxCodeLength);
    std::copy(a.begin(), a.end(), lengths);
    std::copy(b.begin(), b.end(), lengths + kLiteralCodes);
    std::copy(c.begin(), c.end(), lengths + kLiteralCodes + kDistanceCodes);
}

std::size_t TokenBits(std::span<const Token> tokens, const std::uint8_t* lengths) {
    std::size_t bits = 0;
    for (const Token& t : tokens) {
        // Must count the same fields that WriteTokens writes, because blocks and encodings are
        // chosen by this sum.
        bits += lengths[t.symbol] + t.bits1 + t.bits2;
        if (t.table == 1) bits += lengths[kLiteralCodes + t.sub];
        if (t.table == 2) bits += lengths[kLiteralCodes + kDistanceCodes + t.sub];
    }
    return bits;
}

// The symbols of the bit-length code that describe lengths (relative to previous).
struct LengthSymbol {
    std::uint8_t symbol, bits;
    std::uint8_t extra;
};

std::vector<LengthSymbol> RunLengthCode(const std::uint8_t* lengths, const std::uint8_t* previous, int size) {
    std::vector<LengthSymbol> out;
    for (int i = 0; i < size;) {
        const int l = lengths[i];
        int run = 1;
        // The limits follow from the extra bits: 11 + 127 = 138 zeros with 7 bits, and 3 + 3 = 6
        // repeats with 2 bits.
        const int limit = l == 0 ? 138 : 6;
        // A nonzero run can only repeat the length just coded, so its first length is written by
        // itself. A 4 followed by five 5s gives a single symbol for the first 5 and then symbol 16
        // with extra 1 for the other four. At index 0 there is nothing to repeat, and -1 matches
        // no length.
        const int ref = l == 0 ? 0 : (i > 0 ? lengths[i - 1] : -1);
        if (l == 0 || l == ref) {
            while (i + run < size && run < limit && lengths[i + run] == l)
                ++run;
        }
        if (l == 0 && run >= 11) {
            // Twenty zeros become one symbol 18 with extra 9.
            out.push_back({18, 7, static_cast<std::uint8_t>(run - 11)});
        } else if (l == 0 && run >= 3) {
            run = std::min(run, 10);
            out.push_back({17, 3, static_cast<std::uint8_t>(run - 3)});
        } else if (l != 0 && l == ref && run >= 3) {
            out.push_back({16, 2, static_cast<std::uint8_t>(run - 3)});
        } else {
            // Short runs go one length at a time, as the difference to the previous set modulo 16:
            // from 5 to 3 is 14, and 5 + 14 is 3 again modulo 16.
            run = 1;
            out.push_back({static_cast<std::uint8_t>((l - previous[i]) & 15), 0, 0});
        }
        i += run;
    }
    return out;
}

struct TableSetCode {
    bool keep;
    std::vector<LengthSymbol> symbols;
    std::vector<std::uint8_t> bitLengths;
    std::size_t bits;
};

TableSetCode PlanTableSet(const std::uint8_t* lengths, int size, const std::uint8_t* previous, bool keep) {
    TableSetCode plan{keep, RunLengthCode(lengths, previous, size), {}, 0};
    std::vector<std::uint32_t> freq(kBitLengthCodes, 0);
    for (const LengthSymbol& s : plan.symbols)
        ++freq[s.symbol];
    plan.bitLengths = BuildCodeLengths(freq, kMaxCodeLength);
    // Each length of the bit-length code takes a fixed 4 bits, which is why 15 is the longest
    // allowed. The few flag bits are left out, as they are the same for both plans.
    plan.bits = 4 * kBitLengthCodes;
    for (const LengthSymbol& s : plan.symbols)
        plan.bits += plan.bitLengths[s.symbol] + s.bits;
    return plan;
}

// Writes a table set and makes it the stream's current one.
void WriteTableSet(const std::uint8_t* lengths, int size, bool audio, int channels, State& state,
                   BitWriter& out) {
    static const std::uint8_t zeros[257 * 4] = {};
    // The same lengths are planned twice, against zeros and against the previous set, and the
    // smaller plan is written; on a tie the fresh one. Similar neighbouring blocks gain from the
    // second, since equal lengths become zeros that run together.
    const TableSetCode fresh = PlanTableSet(lengths, size, zeros, false);
    const TableSetCode kept = PlanTableSet(lengths, size, state.previousLengths, true);
    const TableSetCode& plan = kept.bits < fresh.bits ? kept : fresh;
    out.Put(audio ? 1 : 0, 1);
    out.Put(plan.keep ? 1 : 0, 1);
    if (audio) out.Put(static_cast<std::uint32_t>(channels - 1), 2);
    // The decoder needs this small code first, as the lengths that follow are written in it.
    for (std::uint8_t l : plan.bitLengths)
        out.Put(l, 4);
    const std::vector<std::uint32_t> codes = CanonicalCodes(plan.bitLengths.data(), kBitLengthCodes);
    for (const LengthSymbol& s : plan.symbols) {
        out.Put(codes[s.symbol], plan.bitLengths[s.symbol]);
        if (s.bits) out.Put(s.extra, s.bits);
    }
    // A set may fill only part of the array, so without keep the rest must be cleared too;
    // otherwise a later, larger set would be coded against lengths the decoder no longer has.
    if (!plan.keep) std::memset(state.previousLengths, 0, sizeof state.previousLengths);
    std::memcpy(state.previousLengths, lengths, static_cast<std::size_t>(size));
    std::memcpy(state.codeLengths, lengths, static_cast<std::size_t>(size));
    state.haveTables = true;
    state.audioMode = audio;
    if (audio) {
        state.channelCount = channels;
        // Fewer channels than before can leave the current one out of range, and encoding then
        // restarts at channel 0.
        if (state.currentChannel >= channels) state.currentChannel = 0;
    }
}

// The symbol that tells the decoder a new table set follows, in the current tables.
void WriteTableSwitch(const State& state, BitWriter& out) {
    // Must run before WriteTableSet, which overwrites the lengths and the mode read here. In audio
    // mode each channel has its own table, and the decoder expects the symbol in that of the
    // channel whose turn it is.
    if (state.audioMode) {
        const std::uint8_t* lengths = state.codeLengths + state.currentChannel * kAudioCodes;
        out.Put(CanonicalCodes(lengths, kAudioCodes)[kAudioTableSwitch], lengths[kAudioTableSwitch]);
    } else {
        out.Put(CanonicalCodes(state.codeLengths, kLiteralCodes)[kTableSwitch],
                state.codeLengths[kTableSwitch]);
    }
}

void WriteTokens(const std::vector<Token>& tokens, const std::uint8_t* lengths, BitWriter& out) {
    const auto main = CanonicalCodes(lengths, kLiteralCodes);
    const auto dist = CanonicalCodes(lengths + kLiteralCodes, kDistanceCodes);
    const auto rep = CanonicalCodes(lengths + kLiteralCodes + kDistanceCodes, kRepeatCodes);
    for (const Token& t : tokens) {
        // The order is fixed: main code, its extra bits, second code, its extra bits. A different
        // order would make the decoder read one field as another.
        out.Put(main[t.symbol], lengths[t.symbol]);
        if (t.bits1) out.Put(t.extra1, t.bits1);
        if (t.table == 1) out.Put(dist[t.sub], lengths[kLiteralCodes + t.sub]);
        if (t.table == 2) out.Put(rep[t.sub], lengths[kLiteralCodes + kDistanceCodes + t.sub]);
        if (t.bits2) {
            // Distance extras reach 16 bits; Put takes up to 24.
            out.Put(t.extra2, t.bits2);
        }
    }
}

// Tokens of a parse, advancing the distances as the decoder will.
std::vector<Token> Tokenize(const std::vector<Step>& steps, const std::uint8_t* data, Distances& d,
                            std::vector<std::uint32_t>* positions = nullptr) {
    std::vector<Token> tokens;
    tokens.reserve(steps.size());
    std::size_t pos = 0;
    for (const Step& s : steps) {
        // Offsets count from the start of the parsed range and let SplitIntoBlocks turn token
        // indices into byte positions.
        if (positions) positions->push_back(static_cast<std::uint32_t>(pos));
        tokens.push_back(ToToken(s, data[pos]));
        // On return d holds the distances after the last step, the starting point for the next
        // block.
        if (s.kind != Kind::Literal) d.Push(s.distance, s.length);
        pos += s.length;
    }
    return tokens;
}

// The best of a few parses of [from, to), each under the code lengths of the one before.
BlockCode ParseBlock(BlockParser& parser, const std::uint8_t* data, CostModel model, const Distances& start,
                     std::size_t from, std::size_t to, int passes, Distances& end,
                     std::vector<std::uint32_t>* positions = nullptr) {
    BlockCode best;
    // The highest value makes the first pass always count as better, so end and positions are set
    // whenever passes is at least 1.
    best.bits = std::numeric_limits<std::size_t>::max();
    for (int pass = 0; pass < passes; ++pass) {
        Distances d = start;
        BlockCode code;
        std::vector<std::uint32_t> at;
        code.tokens =
            Tokenize(parser.Parse(model, start, from, to), data + from, d, positions ? &at : nullptr);
        LengthsFromTokens(code.tokens, code.lengths);
        code.bits = TokenBits(code.tokens, code.lengths);
        // A pass can also come out worse, since its prices come from the code lengths of an
        // earlier one. Tokens, end distances and positions are replaced together, so they always
        // belong to the same parse.
        if (code.bits < best.bits) {
            best = std::move(code);
            end = d;
            if (positions) *positions = std::move(at);
        }
        // Prices come from the best pass so far, not necessarily from the last one.
        CostsFromLengths(best.lengths, kLiteralCodes, model.main);
        CostsFromLengths(best.lengths + kLiteralCodes, kDistanceCodes, model.dist);
        CostsFromLengths(best.lengths + kLiteralCodes + kDistanceCodes, kRepeatCodes, model.rep);
    }
    return best;
}

// Bits of a run of tokens coded with its own tables, the table set included.
std::size_t RunCost(std::span<const Token> tokens) {
    static const std::uint8_t zeros[kMainTableSize] = {};
    std::uint8_t lengths[kMainTableSize];
    LengthsFromTokens(tokens, lengths);
    // Measured against zeros, so that the cost of a run does not depend on which block comes
    // before it.
    return TokenBits(tokens, lengths) + PlanTableSet(lengths, kMainTableSize, zeros, false).bits;
}

// Block boundaries (token indices) for a segment's tokens: pieces of about
// kSplitSize bytes, merged with a neighbour while one table set for both is cheaper.
std::vector<std::size_t> SplitIntoBlocks(const std::vector<Token>& tokens,
                                         const std::vector<std::uint32_t>& at) {
    std::vector<std::size_t> bounds = {0};
    // A boundary can only fall between tokens. With 16384-byte pieces, a token at 16380 that
    // covers 10 bytes stays in the first, and the token at 16390 opens the second.
    for (std::size_t t = 1; t < tokens.size(); ++t)
        if (at[t] / kSplitSize != at[bounds.back()] / kSplitSize) bounds.push_back(t);
    bounds.push_back(tokens.size());
    auto cost = [&](std::size_t a, std::size_t b) {
        return RunCost(std::span<const Token>(tokens.data() + bounds[a], bounds[b] - bounds[a]));
    };
    std::vector<std::size_t> costs;
    // costs[i] belongs to the block from bounds[i] to bounds[i + 1]; merging has to keep the two
    // lists in step.
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
        costs.push_back(cost(i, i + 1));
    while (bounds.size() > 2) {
        std::size_t bestPair = 0;
        long bestGain = 0;
        std::size_t bestCost = 0;
        // Each round tries all neighbouring pairs and merges only the one that saves most, until
        // no merge saves a bit.
        for (std::size_t i = 0; i + 2 < bounds.size(); ++i) {
            const std::size_t merged = cost(i, i + 2);
            const long gain = static_cast<long>(costs[i] + costs[i + 1]) - static_cast<long>(merged);
            if (gain > bestGain) {
                bestGain = gain;
                bestPair = i;
                bestCost = merged;
            }
        }
        if (bestGain <= 0) break;
        // Removing the boundary between the two blocks joins them; the merged cost takes the first
        // slot and the second is dropped.
        bounds.erase(bounds.begin() + static_cast<std::ptrdiff_t>(bestPair) + 1);
        costs[bestPair] = bestCost;
        costs.erase(costs.begin() + static_cast<std::ptrdiff_t>(bestPair) + 1);
    }
    return bounds;
}

void WriteBlock(const BlockCode& code, State& state, BitWriter& out) {
    // The first block of a stream has no tables in which a switch could be coded, so it starts
    // directly with its table set.
    if (state.haveTables) WriteTableSwitch(state, out);
    WriteTableSet(code.lengths, kMainTableSize, false, 1, state, out);
    WriteTokens(code.tokens, code.lengths, out);
}

void EncodeLz(const std::uint8_t* buffer, std::size_t begin, std::size_t end, State& state, BitWriter& out) {
    MatchFinder finder(buffer, end, kChainDepth);
    // Earlier bytes of a solid stream are only made findable, not coded again. Positions beyond
    // the window are left out because no distance reaches them.
    for (std::size_t p = begin > kHistory ? begin - kHistory : 0; p < begin; ++p)
        finder.Insert(p);
    for (std::size_t segment = begin; segment < end; segment += kBlockSize) {
        const std::size_t segmentEnd = std::min(end, segment + kBlockSize);
        const std::uint8_t* data = buffer + segment;
        // One finder serves all segments, and each parser inserts its own positions as it is
        // built, so segments must be handled in order.
        BlockParser parser(buffer, segment, segmentEnd, finder);
        const Distances start = DistancesOf(state);
        Distances d;
        std::vector<std::uint32_t> at;
        const BlockCode whole = ParseBlock(parser, data, FirstGuess(data, parser.Size()), start, 0,
                                           parser.Size(), kParsePasses, d, &at);
        // The parse of the whole segment serves as a draft: its tokens show where the statistics
        // change.
        const std::vector<std::size_t> bounds = SplitIntoBlocks(whole.tokens, at);
        // Two bounds mean a single block, so the draft is already the result.
        if (bounds.size() == 2) {
            WriteBlock(whole, state, out);
            StoreDistances(d, state);
            continue;
        }
        // Each block parsed again under its own tables.
        d = start;
        for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
            const std::size_t from = at[bounds[b]];
            // The last bound is one past the last token and has no offset of its own, so the
            // segment's size stands in.
            const std::size_t to = bounds[b + 1] < at.size() ? at[bounds[b + 1]] : parser.Size();
            CostModel model;
            std::uint8_t lengths[kMainTableSize];
            // Prices start from the draft's tokens in this range, closer to the block than a first
            // guess, so fewer passes are used.
            LengthsFromTokens(
                std::span<const Token>(whole.tokens.data() + bounds[b], bounds[b + 1] - bounds[b]), lengths);
            CostsFromLengths(lengths, kLiteralCodes, model.main);
            CostsFromLengths(lengths + kLiteralCodes, kDistanceCodes, model.dist);
            CostsFromLengths(lengths + kLiteralCodes + kDistanceCodes, kRepeatCodes, model.rep);
            Distances blockEnd;
            WriteBlock(ParseBlock(parser, data, model, d, from, to, kBlockPasses, blockEnd), state, out);
            // The next block must start from the distances this one really left, which may differ
            // from those of the draft.
            d = blockEnd;
        }
        StoreDistances(d, state);
    }
}

void EncodeAudio(const std::uint8_t* data, std::size_t size, int channels, State& state, BitWriter& out) {
    for (std::size_t blockBegin = 0; blockBegin < size; blockBegin += kBlockSize) {
        const std::size_t blockEnd = std::min(size, blockBegin + kBlockSize);
        // WriteTableSet resets an out-of-range channel in the same way. The counts below must use
        // that same channel, or a delta could end up in a table that gives it no code.
        const int firstChannel = state.currentChannel >= channels ? 0 : state.currentChannel;
        RarAudioPredictor predictor = state.predictor;
        std::vector<std::uint16_t> deltas(blockEnd - blockBegin);
        std::vector<std::vector<std::uint32_t>> freq(channels, std::vector<std::uint32_t>(kAudioCodes, 0));
        int channel = firstChannel;
        for (std::size_t i = blockBegin; i < blockEnd; ++i) {
            // The predictor adapts with every byte, so each byte goes through it once and in
            // order; the deltas are kept for writing after the tables are known.
            deltas[i - blockBegin] = static_cast<std::uint16_t>(predictor.Encode(channel, data[i]));
            ++freq[channel][deltas[i - blockBegin]];
            channel = channel + 1 == channels ? 0 : channel + 1;
        }
        std::uint8_t lengths[kAudioCodes * kMaxChannels];
        for (int c = 0; c < channels; ++c) {
            // Any channel may be the current one when the next block begins, so each table needs a
            // code for the switch.
            freq[c][kAudioTableSwitch] = std::max<std::uint32_t>(freq[c][kAudioTableSwitch], 1);
            const auto l = BuildCodeLengths(freq[c], kMaxCodeLength);
            std::copy(l.begin(), l.end(), lengths + c * kAudioCodes);
        }
        if (state.haveTables) WriteTableSwitch(state, out);
        WriteTableSet(lengths, kAudioCodes * channels, true, channels, state, out);
        std::vector<std::vector<std::uint32_t>> codes;
        for (int c = 0; c < channels; ++c)
            codes.push_back(CanonicalCodes(lengths + c * kAudioCodes, kAudioCodes));
        // Read again only now, after WriteTableSet may have reset it.
        channel = state.currentChannel;
        for (std::uint16_t delta : deltas) {
            out.Put(codes[channel][delta], lengths[channel * kAudioCodes + delta]);
            channel = channel + 1 == channels ? 0 : channel + 1;
        }
        // A block need not end on a full round: 131072 bytes over 3 channels, begun at channel 0,
        // leave channel 2 next.
        state.currentChannel = channel;
        state.predictor = predictor;
    }
}

} // namespace

std::vector<std::uint8_t> RarEncoder::EncodeEntry(const std::uint8_t* data, std::size_t size,
                                                  bool continuesStream) {
    // A new stream forgets tables, distances, audio state and history, so that it can be decoded
    // without the entries before it.
    if (!continuesStream) {
        stream = StreamState{};
        history.clear();
    }
    std::vector<std::uint8_t> buffer = history;
    buffer.insert(buffer.end(), data, data + size);
    const std::size_t begin = history.size();

    // Each attempt works on its own copy of the state, so a rejected one leaves no trace in the
    // stream.
    State best = stream;
    BitWriter bestOut;
    EncodeLz(buffer.data(), begin, buffer.size(), best, bestOut);
    // Audio-like data: bytes that follow from their channel's previous bytes.
    if (size >= 256) {
        // Very short entries skip these trials. On equal size the earlier result stays, so LZ wins
        // ties, and then the smaller channel count.
        for (int channels = 1; channels <= kMaxChannels; ++channels) {
            State trial = stream;
            BitWriter out;
            EncodeAudio(data, size, channels, trial, out);
            if (out.BitCount() < bestOut.BitCount()) {
                best = trial;
                bestOut = std::move(out);
            }
        }
    }
    stream = best;
    // The history holds raw bytes whichever encoding won, so a later entry can refer back to
    // audio-coded data too. Only the last 1 MiB is kept.
    const std::size_t keep = std::min(buffer.size(), kHistory);
    history.assign(buffer.end() - static_cast<std::ptrdiff_t>(keep), buffer.end());
    return bestOut.Finish();
}
