// The archive walk: marker, main header, blocks by their sizes, name matching, stored
// and packed entries, solid continuation and the CRC-32 check. Sizes and counts from
// the headers are checked against the archive before anything is allocated or read.
#include "core/MediaArchive.h"

#include <cstdlib>
#include <cstring>
#include <string.h>
#include <utility>

#include "core/Crc32.h"
#include "core/RarDecoder.h"
#include "platform/win32/Resources.h"

namespace {

constexpr std::uint8_t kRarMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
// Accepted in place of the marker above; what follows is read the same way.
constexpr char kAltMarker[7] = {'Q', 'l', 'o', 'r', 'e', 'x', '!'};
constexpr std::uint32_t kMainHeaderSize = 13;
constexpr std::uint32_t kFileHeaderSize = 32;
constexpr std::uint8_t kMainBlock = 0x73;
constexpr std::uint8_t kFileBlock = 0x74;
constexpr std::uint8_t kSubBlock = 0x77;
constexpr std::uint16_t kSolidArchive = 0x08;
constexpr std::uint16_t kEncrypted = 0x04;
constexpr std::uint16_t kContinuesSolid = 0x10;
constexpr std::uint16_t kDirectoryBits = 0x00E0;
constexpr std::uint16_t kHasDataSize = 0x8000;
constexpr std::uint8_t kStored = 0x30;
constexpr std::size_t kMaxName = 259;
constexpr std::size_t kMaxPassword = 255;
// Largest entry accepted, and the most one packed byte can expand to (eight 1-bit
// symbols of at most 260 bytes each).
constexpr std::uint32_t kMaxUnpackedSize = 256u << 20;
constexpr std::uint64_t kMaxExpansion = 8 * 260;

struct MainHeader {
    std::uint16_t crc = 0;
    std::uint8_t type = 0;
    std::uint16_t flags = 0;
    std::uint16_t size = 0;
};

// Filled field by field from the bytes, so padding does not matter, but the members must keep the
// order of the initializer in ReadArchiveHeader.
struct FileHeader {
    std::uint16_t crc = 0;
    std::uint8_t type = 0;
    std::uint16_t flags = 0;
    std::uint16_t size = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t unpackedSize = 0;
    std::uint8_t hostOs = 0;
    std::uint32_t fileCrc = 0;
    std::uint32_t fileTime = 0;
    std::uint8_t unpackVersion = 0;
    std::uint8_t method = 0;
    std::uint16_t nameSize = 0;
    std::uint32_t attributes = 0;
};

// Low byte first and from any alignment: 0x34, 0x12 gives 0x1234.
std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t Get32(const std::uint8_t* p) {
    // Each byte is widened before the shift, because a high byte shifted by 24 would overflow int.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// The process-wide reader state.
class ArchiveReader {
public:
    int Extract(void** outData, std::uint32_t* outSize, const char* entryName, MemoryFile* archive,
                const char* password);
    int List(MemoryFile* archive, ArchiveEntry** list);

private:
    // None covers the end of the archive as well as a malformed header; callers stop at anything
    // but File.
    enum class Block { None, File, SubBlock };

    int FindAndDecodeEntry();
    bool CheckArchiveMarker();
    std::uint32_t ReadArchiveHeader(std::uint8_t type);
    Block ReadArchiveBlock();
    bool DataInsideArchive() const;
    bool SizesPlausible() const;
    bool DecodeEntry(bool wanted);
    bool IsDirectory() const { return (file.flags & kDirectoryBits) == kDirectoryBits; }
    // explicit_bzero is used because a plain memset of memory not read again may be optimized
    // away.
    void WipePassword() { explicit_bzero(password, sizeof password); }

    MemoryFile* archive = nullptr;
    char wantedName[kMaxName + 1] = {};
    char password[kMaxPassword + 1] = {};
    MainHeader main;
    FileHeader file;
    char entryName[kMaxName + 1] = {};
    std::uint32_t blockStart = 0;
    // 64 bits wide, since a 32-bit offset plus the header and data sizes can pass 4 GB and must
    // not wrap.
    std::uint64_t nextBlock = 0;
    // Owned by the reader until Extract hands it to the caller or frees it.
    std::uint8_t* output = nullptr;
    // Points at the caller's outSize, which counts the bytes produced during decoding.
    std::uint32_t* outputPosition = nullptr;
    bool found = false;
    bool decodedInWalk = false; // an earlier entry of this walk left a stream to continue
    std::uint8_t* window = nullptr;
    RarDecoder decoder;
};

// Calls share this one state, so two of them must not overlap.
ArchiveReader reader;

bool ArchiveReader::CheckArchiveMarker() {
    std::uint8_t marker[7];
    if (ReadMemoryFile(archive, marker, 7) != 7) return false;
    if (std::memcmp(marker, kRarMarker, 7) != 0 && std::memcmp(marker, kAltMarker, 7) != 0) return false;
    // The size test keeps the later main.size - kMainHeaderSize from going below zero.
    return ReadArchiveHeader(kMainBlock) == kMainHeaderSize && main.size >= kMainHeaderSize;
}

std::uint32_t ArchiveReader::ReadArchiveHeader(std::uint8_t type) {
    std::uint8_t b[kFileHeaderSize];
    if (type == kMainBlock) {
        if (ReadMemoryFile(archive, b, kMainHeaderSize) != kMainHeaderSize) return 0;
        main = {Get16(b), b[2], Get16(b + 3), Get16(b + 5)};
        return kMainHeaderSize;
    }
    if (ReadMemoryFile(archive, b, kFileHeaderSize) != kFileHeaderSize) return 0;
    file = {Get16(b),      b[2],          Get16(b + 3), Get16(b + 5), Get32(b + 7),  Get32(b + 11), b[15],
            Get32(b + 16), Get32(b + 20), b[24],        b[25],        Get16(b + 26), Get32(b + 28)};
    return kFileHeaderSize;
}

// Moves to the next file header, skipping other blocks by their sizes; stops at a
// sub-block. Leaves the offset right after the (cut) name of a file header.
ArchiveReader::Block ArchiveReader::ReadArchiveBlock() {
    // Kept so that a sub-block, whose bytes are read into file, does not replace the last file
    // header.
    const FileHeader kept = file;
    for (;;) {
        // The header and data sizes count from here, not from the position after the header read.
        blockStart = archive->offset;
        if (ReadArchiveHeader(kFileBlock) == 0) return Block::None;
        // Seven bytes hold the fields common to the blocks: CRC, type, flags and size.
        if (file.size < 7) return Block::None;
        // A block at 20 with a 40-byte header and 100 packed bytes puts the next one at 160.
        // Without the flag, the bytes at the packed size's place are not counted as data.
        nextBlock =
            std::uint64_t(blockStart) + file.size + ((file.flags & kHasDataSize) ? file.packedSize : 0);
        if (nextBlock <= blockStart) return Block::None;
        if (file.type == kFileBlock) break;
        if (file.type == kSubBlock) {
            file = kept;
            archive->offset = blockStart;
            return Block::SubBlock;
        }
        // Must precede the cast, which would otherwise cut a large offset to 32 bits.
        if (nextBlock > archive->size) return Block::None;
        archive->offset = static_cast<std::uint32_t>(nextBlock);
    }
    // Longer names are cut to fit entryName with its terminator; the rest is passed over, because
    // data and next block are located from blockStart.
    const std::uint32_t nameSize = file.nameSize > kMaxName ? kMaxName : file.nameSize;
    // A header too small for its name would overlap name and data.
    if (file.size < kFileHeaderSize + file.nameSize) return Block::None;
    if (ReadMemoryFile(archive, entryName, nameSize) != nameSize) return Block::None;
    entryName[nameSize] = '\0';
    // Stores the cut length, which List uses to copy the name.
    file.nameSize = static_cast<std::uint16_t>(nameSize);
    return Block::File;
}

bool ArchiveReader::DataInsideArchive() const {
    return std::uint64_t(blockStart) + file.size + file.packedSize <= archive->size;
}

// The unpacked size must be one the packed data can produce.
bool ArchiveReader::SizesPlausible() const {
    if (file.method == kStored) return file.unpackedSize <= file.packedSize;
    // kMaxExpansion is 64-bit, so the product cannot wrap: 100 packed bytes allow at most 208000
    // unpacked ones.
    return file.unpackedSize <= kMaxUnpackedSize && file.unpackedSize <= kMaxExpansion * file.packedSize;
}

// Decodes the current entry, into output if it is the wanted one; otherwise only to carry a solid
// stream forward.
bool ArchiveReader::DecodeEntry(bool wanted) {
    if (file.unpackVersion < 13 || file.unpackVersion > 20) return false;
    // A password is ignored for entries not flagged as encrypted, so one password can serve a
    // mixed archive.
    const bool encrypted = password[0] != '\0' && (file.flags & kEncrypted);
    if (encrypted) decoder.cipher.SetCipherKey(password);
    // Data begins after the full header, which may be longer than what was read of it.
    archive->offset = blockStart + file.size;
    decoder.BeginEntry(archive, file.packedSize, encrypted ? file.unpackVersion : 0);
    if (file.method == kStored) {
        // A short copy is not reported here; the size comparison in FindAndDecodeEntry catches it.
        if (wanted) *outputPosition = decoder.CopyStoredBytes(output, file.unpackedSize);
        return true;
    }
    const bool continues = (file.flags & kContinuesSolid) != 0;
    if (continues && !decodedInWalk) return false; // nothing before it to continue
    UnpackOutput out;
    // Still null for entries before the wanted one, which is why wanted is passed along too.
    out.buffer = output;
    out.unpackedSize = file.unpackedSize;
    out.position = outputPosition;
    out.wanted = wanted;
    if (!decoder.UnpackEntry(out, continues)) return false;
    decodedInWalk = true;
    return true;
}

// Walks the blocks from the start and returns 1 for the first name that matches, if it decodes to
// the stated size and CRC. A failure at any step returns 0 and leaves the clean-up to Extract.
int ArchiveReader::FindAndDecodeEntry() {
    found = false;
    decodedInWalk = false;
    archive->offset = 0;
    if (!CheckArchiveMarker()) return 0;
    // Skips what the main header holds beyond the 13 bytes read; a size of 13 adds nothing.
    archive->offset += main.size - kMainHeaderSize;
    const bool solid = (main.flags & kSolidArchive) != 0;
    for (;;) {
        if (ReadArchiveBlock() != Block::File) return 0;
        if (!DataInsideArchive()) return 0;
        found = CompareEntryNames(wantedName, entryName) == 0;
        // Folders and empty entries hold no data and leave the stream as it is;
        // in a solid archive the entries before the wanted one are decoded into the window.
        const bool holdsData = !IsDirectory() && file.unpackedSize != 0;
        // Outside a solid archive the entries before the match are skipped. In a solid one, stored
        // entries are skipped too and do not touch the window.
        const bool decode = holdsData && (found || (solid && file.method != kStored));
        // Must come before the allocation, whose size is taken from the header.
        if ((decode || found) && !SizesPlausible()) return 0;
        if (found) {
            // At least one byte, so an empty entry succeeds with a non-null buffer and size 0.
            output = static_cast<std::uint8_t*>(std::malloc(holdsData ? file.unpackedSize : 1));
            *outputPosition = 0;
            if (!output) return 0;
        }
        if (decode) {
            // Allocated at the first entry that needs decoding and kept for the rest of the walk,
            // since a solid entry refers back to earlier output.
            if (!window) {
                // Not cleared: the decoder reads what a fresh stream has not written as zeros.
                window = static_cast<std::uint8_t*>(std::malloc(RarDecoder::kWindowSize));
                if (!window) return 0;
                decoder.AttachWindow(window);
            }
            if (!DecodeEntry(found)) return 0;
        }
        if (found) {
            if (*outputPosition != file.unpackedSize) return 0;
            // CRC-32 starts from all ones and is inverted at the end.
            const std::uint32_t crc = ~UpdateCrc32(0xFFFFFFFFu, output, file.unpackedSize);
            return crc == file.fileCrc ? 1 : 0;
        }
        // The cast loses nothing: DataInsideArchive has shown that the block ends within the
        // 32-bit archive size.
        archive->offset = static_cast<std::uint32_t>(nextBlock);
    }
}

// On success the caller owns *outData, which comes from malloc; on failure it is null and the size
// 0.
int ArchiveReader::Extract(void** outData, std::uint32_t* outSize, const char* name, MemoryFile* file_,
                           const char* passwordText) {
    *outData = nullptr;
    *outSize = 0;
    // At most 259 characters, so that the strcpy below fits wantedName with its terminator.
    if (!name || !file_ || strnlen(name, kMaxName + 1) > kMaxName) return 0;
    BuildCrcTable();
    std::strcpy(wantedName, name);
    archive = file_;
    WipePassword();
    // Copies no more than 255 characters into a buffer just zeroed, so the password stays
    // terminated.
    if (passwordText) std::memcpy(password, passwordText, strnlen(passwordText, kMaxPassword));
    output = nullptr;
    outputPosition = outSize;
    const int result = FindAndDecodeEntry();
    // The password and the cipher state are cleared whether or not extraction succeeded.
    WipePassword();
    decoder.cipher.Clear();
    std::free(window);
    window = nullptr;
    if (!result) {
        // A failed decode or CRC check can leave a partly filled buffer; without one this frees
        // null, which does nothing.
        std::free(output);
        output = nullptr;
        *outSize = 0;
    }
    *outData = output;
    output = nullptr;
    return result;
}

int ArchiveReader::List(MemoryFile* file_, ArchiveEntry** list) {
    BuildCrcTable();
    archive = file_;
    archive->offset = 0;
    if (!CheckArchiveMarker()) return 0;
    archive->offset += main.size - kMainHeaderSize;
    int count = 0;
    ArchiveEntry* first = nullptr;
    // tail points at the link to fill next, so nodes are appended in archive order without a
    // special case for the first.
    ArchiveEntry** tail = &first;
    while (ReadArchiveBlock() == Block::File) {
        auto* node = static_cast<ArchiveEntry*>(std::calloc(1, sizeof(ArchiveEntry)));
        char* copy = static_cast<char*>(std::malloc(file.nameSize + 1u));
        if (!node || !copy) {
            std::free(node);
            std::free(copy);
            // Out of memory ends the walk; the entries listed so far are still returned.
            break;
        }
        std::memcpy(copy, entryName, file.nameSize + 1u);
        *node = {copy,        file.nameSize,   file.packedSize, file.unpackedSize,
                 file.hostOs, file.fileCrc,    file.fileTime,   file.unpackVersion,
                 file.method, file.attributes, file.flags,      nullptr};
        *tail = node;
        tail = &node->next;
        ++count;
        // An entry whose data runs past the archive's end is still listed, but nothing after it
        // can be located.
        if (nextBlock > archive->size) break;
        archive->offset = static_cast<std::uint32_t>(nextBlock);
    }
    WipePassword();
    *list = first;
    return count;
}

} // namespace

void LoadMediaData(MemoryFile* file, std::uint16_t id) {
    // Emptied first, so that each early return leaves a file that ReadMemoryFile refuses to read.
    file->data = nullptr;
    file->size = 0;
    file->offset = 0;
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), "MediaData");
    if (!resource) return;
    HGLOBAL loaded = LoadResource(module, resource);
    if (!loaded) return;
    const DWORD size = SizeofResource(module, resource);
    const void* bytes = LockResource(loaded);
    if (!bytes) return;
    // Points into the module's own resource memory, which stays valid while the module is loaded
    // and must not be freed.
    file->data = static_cast<const std::uint8_t*>(bytes);
    file->size = size;
}

int ExtractFromArchive(void** outData, std::uint32_t* outSize, const char* entryName, MemoryFile* archive,
                       const char* password) {
    return reader.Extract(outData, outSize, entryName, archive, password);
}

int ListArchive(MemoryFile* archive, ArchiveEntry** list) {
    return reader.List(archive, list);
}

void FreeArchiveList(ArchiveEntry* list) {
    while (list) {
        // Read before the node is freed. The name is a separate allocation.
        ArchiveEntry* next = list->next;
        std::free(list->name);
        std::free(list);
        list = next;
    }
}

std::uint32_t ReadMemoryFile(MemoryFile* file, void* dst, std::uint32_t count) {
    // All or nothing: at offset 90 of 100, a read of 20 returns 0 and does not move. Testing
    // offset against size first keeps the subtraction from wrapping.
    if (count == 0 || !file->data || file->offset > file->size || count > file->size - file->offset) return 0;
    std::memcpy(dst, file->data + file->offset, count);
    file->offset += count;
    return count;
}

// Changes only ASCII letters, in place, whatever the locale.
char* UppercaseName(char* text) {
    for (char* p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    return text;
}

// Ignores ASCII case and treats both slashes and the underscore as one character: data/a.png,
// DATA\A.PNG and data_a.png are equal. Only the first 511 characters count.
int CompareEntryNames(const char* a, const char* b) {
    char left[512];
    char right[512];
    for (auto [src, dst] : {std::pair{a, left}, std::pair{b, right}}) {
        std::size_t n = strnlen(src, 511);
        std::memcpy(dst, src, n);
        dst[n] = '\0';
        for (char* p = dst; *p; ++p)
            if (*p == '\\' || *p == '/') *p = '_';
        UppercaseName(dst);
    }
    return std::strcmp(left, right);
}
