// Archive benchmark: on the payloads of the real RAR 2.0 test archives, prints our
// packed sizes against the original archiver's and gzip -6 (zlib level 6, gzip
// format), encode throughput, and decode throughput of ExtractFromArchive against
// zlib's inflate on the same payloads.
//   archive_bench [SECONDS_PER_MEASUREMENT]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/MediaArchive.h"
#include "tools/mediaarc/ArchiveWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Takes each payload through the same steps: LoadPayload unpacks it from its fixture archive,
// ArchiveWriter and zlib pack the bytes again, and both results are decoded under TimePerRun. The
// bytes kept in the Payload are the common input of both packers and the reference that zlib's
// output is compared with. Each row is printed as soon as it is measured and then added to the
// totals, apart from the last row. A payload that cannot be extracted ends the program with status
// 1.
struct Payload {
    const char* archive;
    const char* entry;
    const char* label;
    Bytes bytes;
    std::uint32_t originalPacked = 0; // the original archiver's packed size
};

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

MemoryFile FileOver(const Bytes& bytes) {
    return {bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
}

// Listing the archive gives the packed size and extraction gives the bytes. A name the listing
// does not match leaves originalPacked at 0, and the result depends on the extraction alone.
bool LoadPayload(Payload& p) {
    const Bytes archive = ReadFile(std::string(FM_FIXTURES_DIR) + "/rar20/" + p.archive);
    MemoryFile file = FileOver(archive);
    ArchiveEntry* list = nullptr;
    ListArchive(&file, &list);
    // The walk goes on after a match, so of several entries with the same name the last one sets
    // the size.
    for (const ArchiveEntry* e = list; e; e = e->next)
        if (CompareEntryNames(e->name, p.entry) == 0) p.originalPacked = e->packedSize;
    FreeArchiveList(list);
    void* data = nullptr;
    std::uint32_t size = 0;
    if (!ExtractFromArchive(&data, &size, p.entry, &file, nullptr)) return false;
    // The extracted block is malloc'd and belongs to the caller; copying it into the vector lets
    // it be freed right here.
    p.bytes.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    std::free(data);
    return true;
}

// Runs work until seconds have passed; returns the seconds per run.
template <typename Work> double TimePerRun(double seconds, Work work) {
    int runs = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    // The test comes after the work, so runs is at least 1 at the division, even when seconds is
    // 0.
    do {
        work();
        ++runs;
        // The last run is counted whole: with 0.5 s asked and 0.2 s a run, three runs take 0.6 s
        // and give 0.2 s each.
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    return elapsed / runs;
}

Bytes Gzip6(const Bytes& in) {
    z_stream z{};
    // Window bits of 15 mean a 32 KiB window; the added 16 makes zlib write a gzip header and
    // trailer instead of its own.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound must follow deflateInit2, whose settings it depends on. A buffer of that size
    // lets one deflate call with Z_FINISH complete the stream.
    Bytes out(deflateBound(&z, in.size()) + 32);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The caller sizes out to the full unpacked length beforehand. The function never grows it, so
// repeated timed runs write to the same memory.
void Gunzip(const Bytes& in, Bytes& out) {
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END means the whole stream was decoded and its gzip checksum matched.
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) std::fprintf(stderr, "archive_bench: inflate failed\n");
    inflateEnd(&z);
}

// Takes the size from the head of the list, which is enough for an archive made with a single
// AddFile; an empty list gives 0.
std::uint32_t PackedSizeOfOnlyEntry(const Bytes& archive) {
    MemoryFile file = FileOver(archive);
    ArchiveEntry* list = nullptr;
    ListArchive(&file, &list);
    const std::uint32_t size = list ? list->packedSize : 0;
    FreeArchiveList(list);
    return size;
}

// A megabyte here is 10^6 bytes: 5,000,000 bytes in 0.5 s give 10.
double Mbps(std::size_t bytes, double seconds) {
    return bytes / seconds / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    // atof returns 0 for text that is not a number, and each measurement then makes a single run.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    // Keep the repeated WAV in the last row, because the totals leave a row out by its position.
    std::vector<Payload> payloads = {
        {"mixed-exe-jpg-txt.rar", "exe\\test.exe", "program"},
        {"mixed-exe-jpg-txt.rar", "jpg\\test.jpg", "JPEG"},
        {"mixed-exe-jpg-txt.rar", "????.txt", "text"},
        {"wav-multimedia.rar", "BoatModernEnglish.wav", "WAV (multimedia)"},
        {"wav-regular.rar", "BoatModernEnglish.wav", "WAV (regular)"},
    };
    std::printf("%-17s %8s %9s %8s %8s %7s %7s %9s %9s %9s %6s\n", "payload", "bytes", "original", "ours",
                "gzip-6", "ours/or", "ours/gz", "enc MB/s", "dec MB/s", "zlib MB/s", "ratio");
    std::size_t totalBytes = 0, totalOriginal = 0, totalOurs = 0, totalGzip = 0;
    double totalEncode = 0, totalDecode = 0, totalInflate = 0;
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        Payload& p = payloads[i];
        if (!LoadPayload(p)) {
            std::fprintf(stderr, "archive_bench: cannot extract %s from %s\n", p.entry, p.archive);
            return 1;
        }
        Bytes archive;
        // Building the writer is part of the timed work. Each run replaces archive, and the last
        // one is left for the size and decode steps.
        const double encode = TimePerRun(seconds, [&] {
            ArchiveWriter writer;
            writer.AddFile("payload", p.bytes);
            archive = writer.Finish();
        });
        const std::uint32_t ours = PackedSizeOfOnlyEntry(archive);
        // The MemoryFile points into archive's bytes, so archive must stay unchanged while the
        // decode runs.
        MemoryFile file = FileOver(archive);
        const double decode = TimePerRun(seconds, [&] {
            void* data = nullptr;
            std::uint32_t size = 0;
            if (!ExtractFromArchive(&data, &size, "payload", &file, nullptr)) std::fprintf(stderr, "bad\n");
            std::free(data);
        });
        const Bytes gz = Gzip6(p.bytes);
        Bytes out(p.bytes.size());
        const double inflate = TimePerRun(seconds, [&] { Gunzip(gz, out); });
        // Compared once, outside the timing, on what the last run left in out.
        if (out != p.bytes) std::fprintf(stderr, "archive_bench: inflate gave other bytes\n");
        std::printf("%-17s %8zu %9u %8u %8zu %7.3f %7.3f %9.2f %9.1f %9.1f %6.2f\n", p.label, p.bytes.size(),
                    p.originalPacked, ours, gz.size(), double(ours) / p.originalPacked,
                    double(ours) / gz.size(), Mbps(p.bytes.size(), encode), Mbps(p.bytes.size(), decode),
                    Mbps(p.bytes.size(), inflate), inflate / decode);
        if (i + 1 == payloads.size()) continue; // the WAV counts once, as the multimedia archive has it
        totalBytes += p.bytes.size();
        totalOriginal += p.originalPacked;
        totalOurs += ours;
        totalGzip += gz.size();
        // Adding seconds per run makes the total speed all bytes over all time, so slow payloads
        // weigh more than in a mean of the speeds.
        totalEncode += encode;
        totalDecode += decode;
        totalInflate += inflate;
    }
    std::printf("%-17s %8zu %9zu %8zu %8zu %7.3f %7.3f %9.2f %9.1f %9.1f %6.2f\n", "total (4 files)",
                totalBytes, totalOriginal, totalOurs, totalGzip, double(totalOurs) / totalOriginal,
                double(totalOurs) / totalGzip, Mbps(totalBytes, totalEncode), Mbps(totalBytes, totalDecode),
                Mbps(totalBytes, totalInflate), totalInflate / totalDecode);
    std::printf(
        "ratio = our decode speed / zlib inflate speed; original = packed size by the RAR 2.x archiver\n");
    return 0;
}
