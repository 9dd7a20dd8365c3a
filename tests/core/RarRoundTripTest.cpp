// Our packer against the decoder: every kind of content packs and extracts exactly,
// alone and in solid archives.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/core/ArchiveFixtures.h"
#include "tools/mediaarc/ArchiveWriter.h"

using namespace fixtures;

namespace {

// Generates content of several kinds, packs it with ArchiveWriter and expects Extract to return
// the same bytes, for single files and for a solid archive. Other tests look into the packed
// archive at fixed offsets to see which method and mode the packer chose. The generators use fixed
// seeds, so each run packs the same data, and Contents gathers them in an order that the solid
// test indexes.
std::vector<std::uint8_t> Random(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<std::uint8_t>(rng());
    return v;
}

std::vector<std::uint8_t> Text(std::size_t n) {
    const char* words[] = {"forest ", "river ",  "sky ",   "the ", "grass ",
                           "smoke ",  "camera ", "track ", "\n"};
    std::mt19937 rng(7);
    std::vector<std::uint8_t> v;
    while (v.size() < n) {
        // Nine words in random order give many repeated strings but no fixed period; the resize
        // below may cut the last word short.
        const std::string w = words[rng() % 9];
        v.insert(v.end(), w.begin(), w.end());
    }
    v.resize(n);
    return v;
}

// Like a program: structured records with small variations and some noise.
std::vector<std::uint8_t> Binary(std::size_t n) {
    std::mt19937 rng(11);
    std::vector<std::uint8_t> v;
    while (v.size() < n) {
        const std::uint32_t r = rng();
        const std::uint8_t rec[] = {0x8B,
                                    0x45,
                                    static_cast<std::uint8_t>(r & 0x1C),
                                    0xE8,
                                    static_cast<std::uint8_t>(r >> 8),
                                    static_cast<std::uint8_t>(r >> 16),
                                    0,
                                    0,
                                    0x89,
                                    0x45,
                                    0xF8};
        // One draw feeds several fields from separate bits: the lowest two choose the record's
        // length, bits 2 to 4 and 8 to 23 its variable bytes. A quarter of the records stop after
        // 5 bytes, so the rest don't stay on a fixed 11-byte grid.
        v.insert(v.end(), rec, rec + (r % 4 == 0 ? 5 : 11));
    }
    v.resize(n);
    return v;
}

// Interleaved 8-bit channels of slow waves with a little noise.
std::vector<std::uint8_t> Audio(std::size_t frames, int channels) {
    std::mt19937 rng(3);
    std::vector<std::uint8_t> v;
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            // The waves stay within 115 of zero, so with the noise the samples lie between 13 and
            // 245 and don't wrap around a byte. Each channel has its own frequency, which makes
            // neighbouring bytes a poor guide and the byte one frame back a good one.
            const double x = 90 * std::sin(f * (0.013 + 0.007 * c)) + 25 * std::sin(f * 0.11 + c);
            v.push_back(static_cast<std::uint8_t>(128 + static_cast<int>(x) + static_cast<int>(rng() % 3)));
        }
    return v;
}

struct Content {
    const char* what;
    std::vector<std::uint8_t> bytes;
};

// The text must stay at index 2, because the solid archive test adds it a second time by that
// index.
std::vector<Content> Contents() {
    return {
        {"empty", {}},
        {"one byte", {0x42}},
        {"text", Text(20000)},
        {"binary", Binary(30000)},
        {"random", Random(5000, 1)},
        {"zeros across several blocks", std::vector<std::uint8_t>(300000, 0)},
        {"audio, 1 channel", Audio(6000, 1)},
        {"audio, 2 channels", Audio(6000, 2)},
        {"audio, 3 channels", Audio(6000, 3)},
        {"audio, 4 channels", Audio(6000, 4)},
    };
}

TEST(RarRoundTrip, EveryKindOfContentComesBackExactly) {
    for (const Content& c : Contents()) {
        ArchiveWriter writer;
        writer.AddFile("media\\item.bin", c.bytes);
        const Extracted e = Extract(writer.Finish(), "media/item.bin");
        EXPECT_EQ(e.result, 1) << c.what;
        EXPECT_EQ(e.bytes, c.bytes) << c.what;
    }
}

// The packed data of the single file entry of a one-file archive.
std::vector<std::uint8_t> PackedDataOf(const std::vector<std::uint8_t>& bytes) {
    ArchiveWriter writer;
    writer.AddFile("x", bytes);
    const std::vector<std::uint8_t>& a = writer.Finish();
    // Marker and main header take 20 bytes, the fixed part of the file header 32 and the name "x"
    // one, so the data starts at 53. A name with a folder would put another entry in front and
    // shift this.
    const std::size_t data = 20 + 32 + 1;
    // The method byte is at offset 25 of the file header. It must say packed (0x33): stored data
    // has no table header, and the callers read mode bits from the first byte.
    EXPECT_EQ(a[20 + 25], 0x33);
    return {a.begin() + static_cast<std::ptrdiff_t>(data), a.end()};
}

TEST(RarRoundTrip, AudioLikeDataUsesTheMultimediaModeAndTextDoesNot) {
    for (int channels = 1; channels <= 4; ++channels) {
        const std::vector<std::uint8_t> packed = PackedDataOf(Audio(8000, channels));
        ASSERT_FALSE(packed.empty());
        EXPECT_EQ(packed[0] & 0x80, 0x80) << channels;               // multimedia table set
        // The count is stored less one in bits 4 and 5. A first byte of 0xB0 gives 3 there, which
        // means 4 channels.
        EXPECT_EQ(((packed[0] >> 4) & 3) + 1, channels) << channels; // its channel count
    }
    EXPECT_EQ(PackedDataOf(Text(8000))[0] & 0x80, 0);
}

TEST(RarRoundTrip, RandomBytesAreStored) {
    ArchiveWriter writer;
    // Random bytes offer nothing to match or to code shorter, so the packer must fall back to
    // method 0x30, plain storing.
    writer.AddFile("r", Random(4000, 2));
    EXPECT_EQ(writer.Finish()[20 + 25], 0x30);
}

TEST(RarRoundTrip, EntryLongerThanTheWindowWraps) {
    // Matches reach back about 1 MiB, so the window wraps while they are copied.
    const std::vector<std::uint8_t> part = Random(600000, 5);
    std::vector<std::uint8_t> bytes = part;
    bytes.insert(bytes.end(), part.begin(), part.end());
    ArchiveWriter writer;
    writer.AddFile("big", bytes);
    const std::vector<std::uint8_t>& archive = writer.Finish();
    // The random first half can't shrink, so the limit of 660000 for 1200000 bytes holds only if
    // the second half is coded as matches 600000 bytes back.
    EXPECT_LT(archive.size(), part.size() + part.size() / 10);
    const Extracted e = Extract(archive, "big");
    EXPECT_EQ(e.result, 1);
    // Comparing inside EXPECT_TRUE keeps a failure from printing over a million byte values.
    EXPECT_TRUE(e.bytes == bytes);
}

TEST(RarRoundTrip, SolidArchiveOfSeveralEntries) {
    const std::vector<Content> contents = Contents();
    ArchiveWriter writer(true);
    for (std::size_t i = 0; i < contents.size(); ++i)
        writer.AddFile("solid\\" + std::to_string(i), contents[i].bytes);
    // Later entries repeat earlier ones: the stream's window serves them.
    writer.AddFile("solid\\text again", contents[2].bytes);
    const std::vector<std::uint8_t>& archive = writer.Finish();
    for (std::size_t i = 0; i < contents.size(); ++i) {
        // Each lookup starts a fresh extraction, so a later entry is reached by decoding those in
        // front of it again.
        const Extracted e = Extract(archive, ("solid/" + std::to_string(i)).c_str());
        EXPECT_EQ(e.result, 1) << contents[i].what;
        EXPECT_TRUE(e.bytes == contents[i].bytes) << contents[i].what;
    }
    const Extracted again = Extract(archive, "solid/text again");
    EXPECT_TRUE(again.bytes == contents[2].bytes);
    MemoryFile file{archive.data(), static_cast<std::uint32_t>(archive.size()), 0};
    ArchiveEntry* list = nullptr;
    ListArchive(&file, &list);
    const ArchiveEntry* last = list;
    while (last->next)
        last = last->next;
    // The 20000 bytes of text shrink below 64 only if they are copied from the first text, at most
    // 415000 bytes back and still inside the window. An archive whose stream restarted at each
    // entry could not reach this.
    EXPECT_LT(last->packedSize, 64u);
    // Bit 0x10 tells the decoder to keep window and tables from the entry before instead of
    // starting afresh.
    EXPECT_EQ(last->flags & 0x10, 0x10);
    FreeArchiveList(list);
}

} // namespace
