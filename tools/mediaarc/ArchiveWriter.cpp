// Archive container writing for mediaarc pack.
#include "tools/mediaarc/ArchiveWriter.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/Crc32.h"

namespace {

// Builds an archive in memory in one growing byte vector, so the order of calls is the order of
// entries. The constructor lays down the marker and main header; after that, each file passes
// through AddFiles, which packs it, then AddPacked, which chooses packed or stored data, then
// WriteEntry, which appends header and data. Folder entries come just before the first file that
// needs them. Outside a solid archive files are packed in parallel but still written in order; in
// a solid one they share one encoder and must be packed in sequence.
constexpr std::uint8_t kMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr std::uint16_t kHasDataSize = 0x8000;
constexpr std::uint16_t kDictionary1M = 0x0080;
constexpr std::uint16_t kDirectory = 0x00E0;
constexpr std::uint16_t kContinuesSolid = 0x0010;
constexpr std::uint16_t kSolidArchive = 0x0008;
constexpr std::uint8_t kStored = 0x30;
constexpr std::uint8_t kPacked = 0x33;
constexpr std::uint8_t kUnpackVersion = 20;
constexpr std::uint8_t kHostMsDos = 0;
constexpr std::uint32_t kFileTime = 0x5A210000; // a fixed DOS time keeps archives reproducible
constexpr std::uint32_t kAttributeFile = 0x20;
constexpr std::uint32_t kAttributeFolder = 0x10;

// Low byte first; bits above the low 16 are dropped, so callers must pass values that fit.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The header CRC is the low half of the CRC-32 of the header from its type byte on.
void SealHeader(std::vector<std::uint8_t>& out, std::size_t start) {
    // The CRC field's own two bytes are skipped. The range runs to the end of out, so a header
    // must be sealed before its data is appended.
    const std::uint32_t crc =
        ~UpdateCrc32(0xFFFFFFFFu, out.data() + start + 2, static_cast<std::uint32_t>(out.size() - start - 2));
    out[start] = std::uint8_t(crc);
    out[start + 1] = std::uint8_t(crc >> 8);
}

std::uint32_t Crc32Of(const std::vector<std::uint8_t>& bytes) {
    return ~UpdateCrc32(0xFFFFFFFFu, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

} // namespace

ArchiveWriter::ArchiveWriter(bool solidArchive) : solid(solidArchive) {
    BuildCrcTable();
    archive.assign(kMarker, kMarker + 7);
    const std::size_t start = archive.size();
    Put16(archive, 0);
    archive.push_back(0x73);
    Put16(archive, solid ? kSolidArchive : 0);
    // Size of this header: CRC 2, type 1, flags 2, size 2 and six reserved bytes make 13.
    Put16(archive, 13);
    Put16(archive, 0);
    Put32(archive, 0);
    SealHeader(archive, start);
}

void ArchiveWriter::AddFolders(const std::string& name) {
    // Every prefix that ends at a separator is a folder, parents first: "a\b\c.txt" gives "a" and
    // then "a\b". The set skips those already written.
    for (std::size_t sep = name.find('\\'); sep != std::string::npos; sep = name.find('\\', sep + 1)) {
        const std::string folder = name.substr(0, sep);
        if (!folders.insert(folder).second) continue;
        WriteEntry({folder, kHasDataSize | kDirectory, kStored, kAttributeFolder, 0, 0}, {});
    }
}

void ArchiveWriter::AddFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    AddFiles({{name, bytes}});
}

void ArchiveWriter::AddFiles(const std::vector<File>& files) {
    std::vector<std::vector<std::uint8_t>> packed(files.size());
    if (!solid) {
        // Entries of a non-solid archive are independent streams.
        std::atomic<std::size_t> next{0};
        // Each thread claims indices from the shared counter and writes only packed[i] for those
        // it claimed, so the presized vector needs no lock. The encoder is local because it
        // carries stream state.
        auto work = [&] {
            RarEncoder own;
            for (std::size_t i; (i = next++) < files.size();)
                if (!files[i].bytes.empty())
                    packed[i] = own.EncodeEntry(files[i].bytes.data(), files[i].bytes.size(), false);
        };
        // hardware_concurrency may return 0, hence the floor of one. The calling thread also
        // works, so the pool starts one thread fewer.
        const std::size_t threads =
            std::min<std::size_t>(files.size(), std::max(1u, std::thread::hardware_concurrency()));
        std::vector<std::thread> pool;
        for (std::size_t t = 1; t < threads; ++t)
            pool.emplace_back(work);
        work();
        for (std::thread& t : pool)
            t.join();
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Read before AddPacked sets streamStarted, so the first non-empty file of a solid archive
        // starts the stream without the flag.
        const bool continues = solid && streamStarted;
        if (solid && !files[i].bytes.empty())
            packed[i] = encoder.EncodeEntry(files[i].bytes.data(), files[i].bytes.size(), continues);
        AddPacked(files[i], packed[i], continues);
    }
}

void ArchiveWriter::AddPacked(const File& file, const std::vector<std::uint8_t>& packed, bool continues) {
    std::string name = file.name;
    std::replace(name.begin(), name.end(), '/', '\\');
    AddFolders(name);
    Entry entry{name,
                kHasDataSize | kDictionary1M,
                kStored,
                kAttributeFile,
                static_cast<std::uint32_t>(file.bytes.size()),
                Crc32Of(file.bytes)};
    // A solid stream keeps every file in it; elsewhere a file is stored when packing does not pay.
    if (!file.bytes.empty() && (solid || packed.size() < file.bytes.size())) {
        // An empty file never gets here: it is stored, gets no solid flag and does not start the
        // stream.
        entry.method = kPacked;
        if (continues) entry.flags |= kContinuesSolid;
        streamStarted = true;
        WriteEntry(entry, packed);
    } else {
        WriteEntry(entry, file.bytes);
    }
}

void ArchiveWriter::WriteEntry(const Entry& entry, const std::vector<std::uint8_t>& data) {
    const std::size_t start = archive.size();
    Put16(archive, 0);
    archive.push_back(0x74);
    Put16(archive, entry.flags);
    // The fixed fields take 32 bytes, and the name follows them.
    Put16(archive, static_cast<std::uint32_t>(32 + entry.name.size()));
    Put32(archive, static_cast<std::uint32_t>(data.size()));
    Put32(archive, entry.unpackedSize);
    archive.push_back(kHostMsDos);
    Put32(archive, entry.crc);
    Put32(archive, kFileTime);
    archive.push_back(kUnpackVersion);
    archive.push_back(entry.method);
    Put16(archive, static_cast<std::uint32_t>(entry.name.size()));
    Put32(archive, entry.attributes);
    archive.insert(archive.end(), entry.name.begin(), entry.name.end());
    SealHeader(archive, start);
    archive.insert(archive.end(), data.begin(), data.end());
}
