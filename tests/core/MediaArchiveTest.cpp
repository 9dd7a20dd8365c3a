// The archive walk: name matching, memory reads, embedded resources, solid archives
// and the refusal of malformed archives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/MediaArchive.h"
#include "tests/core/ArchiveFixtures.h"
#include "tools/mediaarc/ArchiveWriter.h"

using namespace fixtures;

namespace {

// Builds small archives in memory and runs the archive reader over them, on good input first and
// on damaged input later. PackedArchive goes through ArchiveWriter, while RawArchive and
// StoredEntry let a test set single header fields or spoil bytes at known offsets. Extract looks
// an entry up by name and hands back the result, the bytes and whether a failure left the outputs
// cleared. The tests share just the constant kLand, which is both payload and expected value.
std::vector<std::uint8_t> Text(const std::string& s) {
    return {s.begin(), s.end()};
}

const std::vector<std::uint8_t> kLand = Text("height field bytes of the land, height field bytes again");

// Three files give five entries, because a folder gets an entry of its own in front of its first
// file: "Data" is written before Land.eld and is not written again for Map.emp. Map.emp stays
// last, which the solid, truncation and bit flip tests rely on.
std::vector<std::uint8_t> PackedArchive(bool solid = false) {
    ArchiveWriter writer(solid);
    writer.AddFile("Data\\Land.eld", kLand);
    writer.AddFile("texture\\Shadow.jpg",
                   Text("not really a jpeg, but bytes all the same, bytes all the same"));
    writer.AddFile("Data\\Map.emp", Text("map map map map map map map map map map map"));
    return writer.Finish();
}

TEST(EntryNames, MatchWithoutCaseAndWithAnySeparator) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Backslash, slash and underscore count as the same character, a dot does not. A missing last
    // letter or a trailing space makes the names differ, so neither prefixes nor padded names
    // match.
    const Case cases[] = {
        {"Data\\Land.eld", "Data/Land.eld", true},  {"Data\\Land.eld", "dAtA/lAnD.ElD", true},
        {"Data\\Land.eld", "Data_Land.eld", true},  {"texture\\Shadow.jpg", "Texture\\Shadow.jpg", true},
        {"Data\\Land.eld", "Data\\Land.el", false}, {"Data\\Land.eld", "Data\\Land.eld ", false},
        {"Data\\Land.eld", "Data.Land.eld", false}, {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareEntryNames(c.a, c.b) == 0, c.same) << c.a << " / " << c.b;
    char text[] = "Data\\land-1.eld";
    EXPECT_STREQ(UppercaseName(text), "DATA\\LAND-1.ELD");
}

TEST(MemoryFileReads, AreAllOrNothing) {
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    // The offset starts at 1, so three bytes are left. The request for 4 must fail without moving
    // the offset; the later request for 3 then starts at the value 2 and ends at offset 4.
    MemoryFile file{bytes, 4, 1};
    std::uint8_t out[8] = {};
    EXPECT_EQ(ReadMemoryFile(&file, out, 4), 0u);
    EXPECT_EQ(file.offset, 1u);
    EXPECT_EQ(ReadMemoryFile(&file, out, 0), 0u);
    EXPECT_EQ(ReadMemoryFile(&file, out, 0xFFFFFFFFu), 0u); // would wrap a 32-bit sum
    EXPECT_EQ(ReadMemoryFile(&file, out, 3), 3u);
    EXPECT_EQ(file.offset, 4u);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(ReadMemoryFile(&file, out, 1), 0u);
    MemoryFile missing;
    EXPECT_EQ(ReadMemoryFile(&missing, out, 1), 0u);
}

TEST(MediaData, FindsTheEmbeddedArchiveAndNothingElse) {
    MemoryFile file;
    LoadMediaData(&file, 452);
    ASSERT_NE(file.data, nullptr);
    EXPECT_EQ(Extract({file.data, file.data + file.size}, "LICENSE.TXT").bytes.size(), 107u);

    // The fields start with values other than zero, so the checks below prove that a failed lookup
    // resets all three of them. The pointer is just a marker here and its 9 bytes must not be
    // read.
    MemoryFile missing{reinterpret_cast<const std::uint8_t*>("x"), 9, 3};
    LoadMediaData(&missing, 453);
    EXPECT_EQ(missing.data, nullptr);
    EXPECT_EQ(missing.size, 0u);
    EXPECT_EQ(missing.offset, 0u);
    void* data = nullptr;
    // Starts at 1 so that the zero expected below must have been written by the failed call.
    std::uint32_t size = 1;
    EXPECT_EQ(ExtractFromArchive(&data, &size, "LICENSE.TXT", &missing, nullptr), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(ArchiveWalk, FindsEntriesByAnySpellingAndRepeatedly) {
    const std::vector<std::uint8_t> archive = PackedArchive();
    for (const char* name : {"Data/Land.eld", "DATA\\LAND.ELD", "data_land.eld"}) {
        const Extracted e = Extract(archive, name);
        EXPECT_EQ(e.result, 1) << name;
        EXPECT_EQ(e.bytes, kLand) << name;
    }
    const Extracted absent = Extract(archive, "Data/Sky.esb");
    EXPECT_EQ(absent.result, 0);
    EXPECT_TRUE(absent.nullWhenFailed);
    // A folder is found like a file but has no data. Result 1 with empty bytes therefore means
    // "present", and callers can't take an empty buffer for an absent entry.
    const Extracted folder = Extract(archive, "Data");
    EXPECT_EQ(folder.result, 1);
    EXPECT_TRUE(folder.bytes.empty());
}

TEST(ArchiveWalk, SolidArchiveDecodesTheEntriesInFront) {
    const std::vector<std::uint8_t> archive = PackedArchive(true);
    // The marker takes bytes 0 to 6 and the main header starts at 7 with a two-byte CRC and a type
    // byte, so its flags start at byte 10. Bit 0x08 marks the archive as solid.
    EXPECT_EQ(archive[10] & 0x08, 0x08);
    // The last entry is asked for first: its stream continues those of the entries in front, so
    // they have to be decoded to fill the window before it can be read.
    EXPECT_EQ(Extract(archive, "data/map.emp").bytes, Text("map map map map map map map map map map map"));
    EXPECT_EQ(Extract(archive, "Data/Land.eld").bytes, kLand);
}

TEST(ArchiveWalk, ListsEveryEntryWithItsFields) {
    const std::vector<std::uint8_t> archive = PackedArchive();
    MemoryFile file{archive.data(), static_cast<std::uint32_t>(archive.size()), 0};
    ArchiveEntry* list = nullptr;
    ASSERT_EQ(ListArchive(&file, &list), 5);
    std::vector<std::string> names;
    for (const ArchiveEntry* e = list; e; e = e->next)
        names.push_back(e->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Data", "Data\\Land.eld", "texture", "texture\\Shadow.jpg",
                                               "Data\\Map.emp"}));
    // In the file flags, the three bits 0xE0 all set mark a folder; the first entry is "Data".
    EXPECT_EQ(list->flags & 0xE0, 0xE0);
    EXPECT_EQ(list->next->unpackedSize, kLand.size());
    EXPECT_EQ(list->next->unpackVersion, 20);
    FreeArchiveList(list);
    const std::vector<std::uint8_t> junk(64, 0x41);
    MemoryFile bad{junk.data(), 64, 0};
    // A recognisable address that is not followed. It shows that a refused archive leaves the
    // caller's pointer as it was, unlike extraction, which clears its outputs.
    list = reinterpret_cast<ArchiveEntry*>(&file);
    EXPECT_EQ(ListArchive(&bad, &list), 0);
    EXPECT_EQ(list, reinterpret_cast<ArchiveEntry*>(&file));
}

TEST(ArchiveWalk, HeaderCrcIsNotChecked) {
    std::vector<std::uint8_t> archive = PackedArchive();
    // Bytes 7 and 8 hold the CRC of the main header, right after the marker. The XOR is not zero,
    // so both bytes are sure to change.
    for (std::size_t i = 7; i < 9; ++i)
        archive[i] ^= 0x5A;
    EXPECT_EQ(Extract(archive, "Data/Land.eld").result, 1);
}

TEST(ArchiveWalk, StoredEntriesAndTheAlternativeMarker) {
    std::vector<std::uint8_t> archive =
        RawArchive({StoredEntry("a.txt", Text("first")), StoredEntry("b.txt", kLand)});
    EXPECT_EQ(Extract(archive, "b.txt").bytes, kLand);
    // This marker is also seven bytes long, so the headers behind it keep their offsets.
    std::memcpy(archive.data(), "Qlorex!", 7);
    EXPECT_EQ(Extract(archive, "a.txt").bytes, Text("first"));
    // A solid archive skips stored entries in front of the wanted one.
    archive = RawArchive({StoredEntry("a.txt", Text("first")), StoredEntry("b.txt", kLand)}, 0x08);
    EXPECT_EQ(Extract(archive, "b.txt").bytes, kLand);
}

TEST(ArchiveWalk, NameLongerThan259CharactersIsCutAndItsDataFound) {
    // The stored name is cut to 259 characters for comparison, but the full 300 still count
    // towards the header's size. Were the data position taken from the cut name, the data would be
    // read 41 bytes too early.
    const std::string name(300, 'n');
    const std::vector<std::uint8_t> archive =
        RawArchive({StoredEntry(name, Text("behind a long name")), StoredEntry("b.txt", kLand)});
    EXPECT_EQ(Extract(archive, name.substr(0, 259).c_str()).bytes, Text("behind a long name"));
    EXPECT_EQ(Extract(archive, "b.txt").bytes, kLand);
}

// Each case breaks one thing; extraction must fail with a null buffer and size 0.
struct Malformed {
    const char* what;
    std::vector<std::uint8_t> archive;
    const char* name;
};

std::vector<Malformed> MalformedArchives() {
    const RawEntry good = StoredEntry("a.txt", kLand);
    std::vector<Malformed> cases;
    // Changes a copy of the good entry and builds the archive afterwards, so faults don't add up
    // from one case to the next.
    auto with = [&](const char* what, auto change, std::uint16_t mainFlags = 0) {
        RawEntry e = good;
        change(e);
        cases.push_back({what, RawArchive({e}, mainFlags), "a.txt"});
    };
    with("wrong CRC", [](RawEntry& e) { e.crc ^= 1; });
    with("unpacked size above packed", [](RawEntry& e) { e.unpackedSize += 1; });
    with("unpacked size below packed", [](RawEntry& e) { e.unpackedSize -= 1; });
    with("folder claiming 2 GiB", [](RawEntry& e) {
        e.flags |= 0xE0;
        e.unpackedSize = 0x80000000u;
    });
    with("unpack version 12", [](RawEntry& e) { e.version = 12; });
    with("unpack version 21", [](RawEntry& e) { e.version = 21; });
    with("header smaller than its name", [](RawEntry& e) { e.headerSizeDelta = -2; });
    // The header is 32 fixed bytes plus 5 for "a.txt", 37 in all; the delta brings it to 6, less
    // than the 7 bytes that every block header starts with.
    with("header size below 7", [](RawEntry& e) { e.headerSizeDelta = -32 - 5 + 6; });
    with("packed entry of 4 GiB from a few bytes", [](RawEntry& e) {
        e.method = 0x33;
        e.unpackedSize = 0xFFFFFFF0u;
    });
    with("packed entry expanding beyond any code", [](RawEntry& e) {
        e.method = 0x33;
        // For 56 packed bytes this claims 116481, one more than 56 times 2080.
        e.unpackedSize = static_cast<std::uint32_t>(e.packed.size() * 2080 + 1);
    });
    // The archive is solid and the entry says it continues a stream, but it is the first entry, so
    // there is no earlier window or table to continue from.
    with(
        "continues a solid stream with nothing before",
        [](RawEntry& e) {
            e.method = 0x33;
            e.flags |= 0x10;
        },
        0x08);
    with("continues a stream in a non-solid archive", [](RawEntry& e) {
        e.method = 0x33;
        e.flags |= 0x10;
    });
    std::vector<std::uint8_t> a = RawArchive({good});
    a[7 + 6] = 12; // main header size below 13
    cases.push_back({"main header size 12", a, "a.txt"});
    a = RawArchive({good});
    std::memcpy(a.data(), "RE~^", 4);
    cases.push_back({"older format marker", a, "a.txt"});
    a = RawArchive({good});
    a.resize(a.size() - 1);
    cases.push_back({"packed data past the end", a, "a.txt"});
    a = RawArchive({good});
    // The file header starts at 20, after the marker (7) and the main header (13), and its packed
    // size is at offsets 7 to 10, low byte first. Setting the lowest and highest byte turns 56
    // into 0x7F0000FF.
    a[20 + 7] = 0xFF; // packed size far beyond the data
    a[20 + 10] = 0x7F;
    cases.push_back({"packed size beyond the archive", a, "a.txt"});
    a = RawArchive({good});
    a.resize(15);
    cases.push_back({"cut inside the main header", a, "a.txt"});
    a = RawArchive({good});
    a[20 + 2] = 0x77;
    cases.push_back({"sub-block stops the walk", a, "a.txt"});
    // The archive is good here and the request is at fault: a null name makes the test ask for 260
    // letters, one more than the longest name that can match.
    cases.push_back({"name of 260 characters", RawArchive({good}), nullptr});
    cases.push_back({"empty data", {}, "a.txt"});
    return cases;
}

TEST(ArchiveWalk, MalformedArchivesFailCleanly) {
    const std::string longName(260, 'a');
    for (const Malformed& c : MalformedArchives()) {
        const Extracted e = Extract(c.archive, c.name ? c.name : longName.c_str());
        EXPECT_EQ(e.result, 0) << c.what;
        EXPECT_TRUE(e.nullWhenFailed) << c.what;
    }
}

TEST(ArchiveWalk, EveryTruncationFailsCleanly) {
    const std::vector<std::uint8_t> archive = PackedArchive();
    // The wanted entry is the last one, so each shorter length cuts either its own data or
    // something the walk needs to reach it.
    for (std::size_t size = 0; size < archive.size(); ++size) {
        const std::vector<std::uint8_t> cut(archive.begin(),
                                            archive.begin() + static_cast<std::ptrdiff_t>(size));
        const Extracted e = Extract(cut, "Data/Map.emp");
        EXPECT_EQ(e.result, 0) << size;
        EXPECT_TRUE(e.nullWhenFailed) << size;
    }
}

TEST(ArchiveWalk, BitFlipsNeverYieldWrongBytes) {
    const std::vector<std::uint8_t> archive = PackedArchive(true);
    const std::vector<std::uint8_t> wanted = Text("map map map map map map map map map map map");
    for (std::size_t bit = 0; bit < archive.size() * 8; ++bit) {
        std::vector<std::uint8_t> flipped = archive;
        flipped[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        const Extracted e = Extract(flipped, "Data/Map.emp");
        // Success is allowed, since some flips do no harm, such as one in the unchecked main
        // header CRC, but then the bytes must be exact.
        if (e.result == 1)
            EXPECT_EQ(e.bytes, wanted) << bit;
        else
            EXPECT_TRUE(e.nullWhenFailed) << bit;
    }
}

} // namespace
