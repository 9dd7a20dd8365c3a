// Real RAR 2.0 archives made by the original archiver: every entry of every one
// extracts through ExtractFromArchive with its CRC-32.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Crc32.h"
#include "core/MediaArchive.h"

namespace {

// Reads archives from the vectors directory into memory, lists their entries and extracts them by
// name, checking size and CRC-32 against the entry's own header. The parameterised test does this
// for a table of archives; two plain tests compare two packings of one sound and try wrong
// passwords. ReadVector owns the bytes and FileOver only points at them, so the vector has to
// outlive the MemoryFile.
std::vector<std::uint8_t> ReadVector(const std::string& name) {
    std::ifstream in(std::string(FM_VECTORS_DIR) + "/rar20/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

MemoryFile FileOver(const std::vector<std::uint8_t>& bytes) {
    MemoryFile file;
    file.data = bytes.data();
    file.size = static_cast<std::uint32_t>(bytes.size());
    return file;
}

struct VectorCase {
    const char* archive;
    const char* password;
    int entries;
};

// Instances run under the prefix given at the instantiation, Rar20/VectorArchives, so the plain
// tests named VectorArchives below form a separate suite without parameters.
class VectorArchives : public ::testing::TestWithParam<VectorCase> {};

TEST_P(VectorArchives, EveryEntryExtractsWithItsCrc) {
    const VectorCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = ReadVector(c.archive);
    // A file that can't be opened reads as an empty vector, so this stops the test with the
    // archive's name before the listing.
    ASSERT_FALSE(bytes.empty()) << c.archive;
    MemoryFile file = FileOver(bytes);
    ArchiveEntry* list = nullptr;
    ASSERT_EQ(ListArchive(&file, &list), c.entries);
    for (const ArchiveEntry* e = list; e; e = e->next) {
        void* data = nullptr;
        std::uint32_t size = 0;
        // The same MemoryFile serves the listing and each extraction with no reset in between, so
        // the walk must not depend on the offset left by the call before.
        EXPECT_EQ(ExtractFromArchive(&data, &size, e->name, &file, c.password), 1) << e->name;
        EXPECT_EQ(size, e->unpackedSize) << e->name;
        BuildCrcTable();
        // The running CRC starts with all bits set and is inverted at the end; the header stores
        // the finished value.
        EXPECT_EQ(~UpdateCrc32(0xFFFFFFFFu, data, size), e->fileCrc) << e->name;
        // The caller owns the extracted buffer and releases it with free; the list has its own
        // release function, called once its names and CRCs are no longer needed.
        std::free(data);
    }
    FreeArchiveList(list);
}

INSTANTIATE_TEST_SUITE_P(Rar20, VectorArchives,
                         ::testing::Values(VectorCase{"mixed-exe-jpg-txt.rar", nullptr, 5},
                                           VectorCase{"wav-regular.rar", nullptr, 2},
                                           VectorCase{"wav-multimedia.rar", nullptr, 2},
                                           VectorCase{"encrypted-password.rar", "password", 1}));

TEST(VectorArchives, MultimediaAndRegularPackingGiveTheSameWave) {
    const std::vector<std::uint8_t> regular = ReadVector("wav-regular.rar");
    const std::vector<std::uint8_t> multimedia = ReadVector("wav-multimedia.rar");
    MemoryFile a = FileOver(regular), b = FileOver(multimedia);
    void* left = nullptr;
    void* right = nullptr;
    std::uint32_t leftSize = 0, rightSize = 0;
    ASSERT_EQ(ExtractFromArchive(&left, &leftSize, "boatmodernenglish.WAV", &a, nullptr), 1);
    ASSERT_EQ(ExtractFromArchive(&right, &rightSize, "BoatModernEnglish.wav", &b, nullptr), 1);
    ASSERT_EQ(leftSize, 56464u);
    // Must hold before the comparison, which reads leftSize bytes from both buffers.
    ASSERT_EQ(rightSize, leftSize);
    EXPECT_EQ(std::memcmp(left, right, leftSize), 0);
    std::free(left);
    std::free(right);
}

TEST(VectorArchives, EncryptedEntryNeedsItsPassword) {
    const std::vector<std::uint8_t> bytes = ReadVector("encrypted-password.rar");
    MemoryFile file = FileOver(bytes);
    // The cast gives the braces one element type; a bare nullptr beside string literals would not
    // compile. "Password" and "passwore" differ from the right one in a single letter.
    for (const char* wrong : {static_cast<const char*>(nullptr), "", "Password", "passwore"}) {
        // A pointer and a size that are plainly not cleared, so the checks below see the failed
        // call write both.
        void* data = reinterpret_cast<void*>(1);
        std::uint32_t size = 7;
        EXPECT_EQ(ExtractFromArchive(&data, &size, "SECRET.TXT", &file, wrong), 0);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
    }
    void* data = nullptr;
    std::uint32_t size = 0;
    ASSERT_EQ(ExtractFromArchive(&data, &size, "secret.txt", &file, "password"), 1);
    ASSERT_EQ(size, 87u);
    std::free(data);
}

} // namespace
