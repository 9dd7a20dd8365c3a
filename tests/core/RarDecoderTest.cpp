// The decoder on hand-written bit streams: matches reaching before the output,
// overlapping copies, table switches, and streams that must be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/RarCipher.h"
#include "tests/core/ArchiveFixtures.h"

using namespace fixtures;

namespace {

// Feeds the decoder bit streams composed symbol by symbol. StreamWriter emits tables, literals and
// matches, PackedArchiveOf wraps the finished bits as the only entry of an archive, and Decode
// extracts it with size and CRC taken from the expected bytes. Refusal shows as result 0 with
// cleared outputs. The last two tests cover the cipher, whose key setup needs the CRC table built
// first.
std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// The claimed size is separate from the content, so a test can promise more bytes than its stream
// yields.
std::vector<std::uint8_t> PackedArchiveOf(StreamWriter& stream, const std::vector<std::uint8_t>& content,
                                          std::uint32_t unpackedSize) {
    RawEntry e;
    e.name = "e.bin";
    e.packed = stream.bits.Finish();
    e.unpackedSize = unpackedSize;
    e.crc = Crc(content);
    return RawArchive({e});
}

Extracted Decode(StreamWriter& stream, const std::vector<std::uint8_t>& content) {
    return Extract(PackedArchiveOf(stream, content, static_cast<std::uint32_t>(content.size())), "e.bin");
}

TEST(RarDecoder, MatchBeforeTheStartOfAFreshStreamGivesZeros) {
    // From 0x40000 on a long match is two longer; the largest distances wrap to just
    // ahead of the write position.
    for (std::uint32_t distance : {100u, 0xFFFFFu, 0x100000u}) {
        StreamWriter s;
        s.TableSet();
        s.Literal('A');
        s.Match3(distance);
        // One literal and a match of 3 make 4 bytes, or 6 with the two extra. With the write
        // position at 1 in a 1 MiB window, distance 0x100000 lands on position 1 itself and
        // 0xFFFFF on position 2; both are still zero in a fresh window.
        std::vector<std::uint8_t> expected(distance >= 0x40000 ? 6 : 4, 0);
        expected[0] = 'A';
        EXPECT_EQ(Decode(s, expected).bytes, expected) << distance;
    }
}

TEST(RarDecoder, DistanceOneRepeatsTheLastByte) {
    StreamWriter s;
    s.TableSet();
    s.Literal('x');
    s.Match3(1);
    s.Literal('y');
    // Two back from the end of "xxxxy" the copy takes "x", "y" and then the "x" it has just
    // written, so the source overlaps the output.
    s.Match3(2);
    EXPECT_EQ(Decode(s, Bytes("xxxxyxyx")).bytes, Bytes("xxxxyxyx"));
}

TEST(RarDecoder, CloseAndLongMatchesRepeatTheirSourceByteByByte) {
    // Every distance up to a little more than a word, at lengths around the word sizes.
    StreamWriter s;
    s.TableSet();
    std::vector<std::uint8_t> expected;
    for (char c : std::string("abcdefghijklmnopq")) {
        s.Literal(static_cast<std::uint8_t>(c));
        expected.push_back(static_cast<std::uint8_t>(c));
    }
    for (std::uint32_t distance = 1; distance <= 17; ++distance)
        for (std::uint32_t length : {3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 40u, 258u}) {
            s.Match(length, distance);
            // The model appends one byte at a time, so the source index moves along and reaches
            // bytes of the same match whenever length exceeds distance.
            for (std::uint32_t i = 0; i < length; ++i)
                expected.push_back(expected[expected.size() - distance]);
            // Without it a run such as distance 1 would leave equal bytes behind, and a copy from
            // the wrong place could pass unseen. The sum is cut to a byte: 17 + 258 = 275 becomes
            // 19.
            s.Literal(static_cast<std::uint8_t>(distance + length)); // a fresh byte between matches
            expected.push_back(static_cast<std::uint8_t>(distance + length));
        }
    EXPECT_EQ(Decode(s, expected).bytes, expected);
}

TEST(RarDecoder, TableSwitchInsideAnEntryContinuesWithTheNewTables) {
    for (bool keep : {false, true}) {
        StreamWriter s;
        s.TableSet();
        s.Literal('a');
        s.Symbol(rar20::kTableSwitch);
        s.TableSet(keep); // kept lengths with zero deltas, or the same lengths afresh
        s.Literal('b');
        // Distance 2 reaches "a", written before the switch, so new tables must leave the window
        // alone.
        s.Match3(2);
        EXPECT_EQ(Decode(s, Bytes("ababa")).bytes, Bytes("ababa")) << keep;
    }
}

TEST(RarDecoder, LastMatchPastTheUnpackedSizeIsRefused) {
    StreamWriter s;
    s.TableSet();
    s.Literal('x');
    s.Match3(1);
    // The stream yields four bytes and the entry claims two. Those first two are right and so is
    // their CRC, so only the overrun can cause the refusal.
    const Extracted e = Decode(s, Bytes("xx"));
    EXPECT_EQ(e.result, 0);
    EXPECT_TRUE(e.nullWhenFailed);
}

TEST(RarDecoder, RepeatCodeAtTheFirstLengthIsRefused) {
    // Read as a repeat of zero lengths, the rest would make a valid table for "A".
    StreamWriter s;
    s.bits.Put(0, 2);
    for (int i = 0; i < rar20::kBitLengthCodes; ++i)
        s.bits.Put(5, 4); // every bit-length symbol has 5 bits: its code is its number
    // Symbol 16 repeats the previous length, here 3 times, as its two extra bits are 0. At the
    // first position there is no previous length.
    s.bits.Put(16, 5);
    s.bits.Put(0, 2);
    std::vector<std::uint8_t> lengths(rar20::kMainTableSize, 0);
    for (int i = 3; i < rar20::kMainTableSize; ++i) {
        lengths[i] =
            i < rar20::kLiteralCodes ? 9 : (i < rar20::kLiteralCodes + rar20::kDistanceCodes ? 6 : 5);
        s.bits.Put(lengths[i], 5);
    }
    // Lengths 0 to 2 are zero and the literals from 3 on all have 9 bits, so the code of "A" (65)
    // is 65 - 3 = 62.
    s.bits.Put(CanonicalCodes(lengths.data(), rar20::kLiteralCodes)['A'], 9);
    EXPECT_EQ(Decode(s, Bytes("A")).result, 0);
}

TEST(RarDecoder, SymbolsThatProduceNothingEndWithTheInput) {
    StreamWriter switches;
    switches.TableSet();
    for (int i = 0; i < 200; ++i) {
        switches.Symbol(rar20::kTableSwitch);
        switches.TableSet(true);
    }
    StreamWriter repeats; // the last match, of length 0, again and again
    repeats.TableSet();
    for (int i = 0; i < 5000; ++i)
        repeats.Symbol(rar20::kRepeatLast);
    for (StreamWriter* s : {&switches, &repeats}) {
        // No symbol in either stream adds a byte towards the claimed 1000, so decoding can stop
        // only because the input runs out.
        const Extracted e = Extract(PackedArchiveOf(*s, {}, 1000), "e.bin");
        EXPECT_EQ(e.result, 0);
        EXPECT_TRUE(e.nullWhenFailed);
    }
}

TEST(RarDecoder, StoredEncryptedEntryOfPartialBlockStaysInsideItsBuffer) {
    const std::vector<std::uint8_t> content = Bytes("twenty bytes of text");
    std::vector<std::uint8_t> packed = content;
    // The cipher works on blocks of 16, so 20 bytes are padded to 32. The entry was sized from the
    // plain content, and the decoder must hand back 20 bytes, not 32.
    packed.resize(32, 0);
    BuildCrcTable();
    RarCipher cipher;
    cipher.SetCipherKey("pw");
    cipher.EncryptCipherBlock(packed.data());
    cipher.EncryptCipherBlock(packed.data() + 16);
    RawEntry e = StoredEntry("s.txt", content);
    e.packed = packed;
    e.flags |= 0x04;
    const std::vector<std::uint8_t> archive = RawArchive({e});
    EXPECT_EQ(Extract(archive, "s.txt", "pw").bytes, content);
    EXPECT_EQ(Extract(archive, "s.txt", "px").result, 0);
}

TEST(RarCipher, DecryptsWhatItEncrypts) {
    BuildCrcTable();
    // Each block changes the key state of the cipher that handled it, so encrypting and decrypting
    // need separate objects that see the same blocks in the same order. Three rounds show that
    // they stay in step.
    RarCipher a, b;
    a.SetCipherKey("a longer password, with blanks and digits 123");
    b.SetCipherKey("a longer password, with blanks and digits 123");
    std::uint8_t block[16], original[16];
    for (int i = 0; i < 16; ++i)
        block[i] = original[i] = static_cast<std::uint8_t>(i * 37);
    for (int round = 0; round < 3; ++round) {
        a.EncryptCipherBlock(block);
        EXPECT_NE(std::memcmp(block, original, 16), 0);
        b.DecryptCipherBlock(block);
        EXPECT_EQ(std::memcmp(block, original, 16), 0) << round;
    }
}

} // namespace
