// mediaarc: lists, extracts, tests and packs the RAR 2.0 media archives. Extraction
// goes through ExtractFromArchive, the saver's own path.
//   mediaarc list ARCHIVE
//   mediaarc extract ARCHIVE NAME [-p PASSWORD] [-o FILE]
//   mediaarc test ARCHIVE [-p PASSWORD]
//   mediaarc pack OUT.rar [-C DIR] FILES...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/MediaArchive.h"
#include "tools/mediaarc/ArchiveWriter.h"

namespace {

// Returns 2 so that a command can pass it straight on as the exit status, distinct from the 1 of a
// command that ran and failed.
int Usage() {
    std::fprintf(stderr, "usage: mediaarc list ARCHIVE\n"
                         "       mediaarc extract ARCHIVE NAME [-p PASSWORD] [-o FILE]\n"
                         "       mediaarc test ARCHIVE [-p PASSWORD]\n"
                         "       mediaarc pack OUT.rar [-C DIR] FILES...\n");
    return 2;
}

// An empty file counts as a success with no bytes; only the caller decides whether that makes
// sense.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The size limit keeps the cast to 32 bits in LoadArchive lossless.
    return !in.bad() && bytes.size() <= 0xFFFFFFFFu;
}

// Options after the positional arguments: -p PASSWORD, -o FILE.
struct Options {
    std::vector<std::string> positional;
    // This and the two pointers below refer to argv itself, not to copies; null means the option
    // was not given.
    const char* password = nullptr;
    // With null, Extract writes to standard output.
    const char* output = nullptr;
    const char* directory = nullptr;
    bool ok = true;
};

// Options and positional arguments may be mixed in any order, and a repeated option keeps its last
// value. The argument after -p, -o or -C is taken as it is, even if it starts with a dash.
Options ParseOptions(int argc, char** argv, int first) {
    Options o;
    for (int i = first; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "-p") == 0 && hasValue) {
            o.password = argv[++i];
        } else if (std::strcmp(argv[i], "-o") == 0 && hasValue) {
            o.output = argv[++i];
        } else if (std::strcmp(argv[i], "-C") == 0 && hasValue) {
            o.directory = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            // An option without its value also ends here: in "extract a.rar x -p" the -p is last,
            // so hasValue is false. A lone "-" is positional.
            o.ok = false;
        } else {
            o.positional.push_back(argv[i]);
        }
    }
    return o;
}

// file points into bytes, so bytes must not be resized, nor the struct copied and the source
// dropped, while file is in use.
struct LoadedArchive {
    std::vector<std::uint8_t> bytes;
    MemoryFile file;
};

bool LoadArchive(const std::string& path, LoadedArchive& archive) {
    if (!ReadWholeFile(path, archive.bytes)) {
        std::fprintf(stderr, "mediaarc: cannot read %s\n", path.c_str());
        return false;
    }
    archive.file.data = archive.bytes.data();
    archive.file.size = static_cast<std::uint32_t>(archive.bytes.size());
    archive.file.offset = 0;
    return true;
}

int List(const Options& o) {
    if (o.positional.size() != 1) return Usage();
    LoadedArchive archive;
    if (!LoadArchive(o.positional[0], archive)) return 1;
    ArchiveEntry* list = nullptr;
    const int count = ListArchive(&archive.file, &list);
    for (const ArchiveEntry* e = list; e; e = e->next)
        std::printf("%s\t%u\t%u\t0x%02X\t0x%04X\n", e->name, e->packedSize, e->unpackedSize, e->method,
                    e->flags);
    // The entries are not touched after this; count is a separate number and outlives them.
    FreeArchiveList(list);
    if (count == 0) {
        std::fprintf(stderr, "mediaarc: %s holds no entries or is not an archive\n", o.positional[0].c_str());
        return 1;
    }
    return 0;
}

int Extract(const Options& o) {
    if (o.positional.size() != 2) return Usage();
    LoadedArchive archive;
    if (!LoadArchive(o.positional[0], archive)) return 1;
    void* data = nullptr;
    std::uint32_t size = 0;
    if (!ExtractFromArchive(&data, &size, o.positional[1].c_str(), &archive.file, o.password)) {
        std::fprintf(stderr, "mediaarc: cannot extract %s\n", o.positional[1].c_str());
        return 1;
    }
    // Opened only after the extraction succeeded, because "wb" truncates: a wrong name leaves an
    // existing output file as it was.
    FILE* out = o.output ? std::fopen(o.output, "wb") : stdout;
    bool ok = out && std::fwrite(data, 1, size, out) == size;
    // fclose stands before ok so that the file is closed even after a short write. Its result
    // counts too, since buffered bytes may reach the disk only here.
    if (out && o.output) ok = std::fclose(out) == 0 && ok;
    std::free(data);
    if (!ok) std::fprintf(stderr, "mediaarc: cannot write %s\n", o.output ? o.output : "the output");
    return ok ? 0 : 1;
}

int Test(const Options& o) {
    if (o.positional.size() != 1) return Usage();
    LoadedArchive archive;
    if (!LoadArchive(o.positional[0], archive)) return 1;
    ArchiveEntry* list = nullptr;
    ListArchive(&archive.file, &list);
    int passed = 0, failed = 0;
    for (const ArchiveEntry* e = list; e; e = e->next) {
        void* data = nullptr;
        std::uint32_t size = 0;
        const bool ok = ExtractFromArchive(&data, &size, e->name, &archive.file, o.password) == 1;
        // Runs for failures as well; std::free accepts the null that data starts with.
        std::free(data);
        std::printf("%s\t%s\t%u\n", ok ? "ok" : "FAILED", e->name, e->unpackedSize);
        (ok ? passed : failed)++;
    }
    FreeArchiveList(list);
    std::printf("%d passed, %d failed\n", passed, failed);
    // Requiring a pass makes an empty list fail instead of reporting success with nothing tested.
    return failed == 0 && passed > 0 ? 0 : 1;
}

// An archive with no files is valid: the scene archive starts out that way.
int Pack(const Options& o) {
    if (o.positional.empty()) return Usage();
    // The directory is used only for reading. With "-C media a.wav" the bytes come from
    // media/a.wav, but the name given to the writer is a.wav.
    const std::string dir = o.directory ? std::string(o.directory) + "/" : std::string();
    std::vector<ArchiveWriter::File> files;
    for (std::size_t i = 1; i < o.positional.size(); ++i) {
        files.push_back({o.positional[i], {}});
        // Every input is in memory before the output is opened, so an unreadable file leaves an
        // older archive untouched.
        if (!ReadWholeFile(dir + o.positional[i], files.back().bytes)) {
            std::fprintf(stderr, "mediaarc: cannot read %s\n", (dir + o.positional[i]).c_str());
            return 1;
        }
    }
    ArchiveWriter writer;
    writer.AddFiles(files);
    std::ofstream out(o.positional[0], std::ios::binary);
    const std::vector<std::uint8_t>& archive = writer.Finish();
    out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    // Closing first flushes the buffer, so the check below covers opening, writing and flushing
    // together.
    out.close();
    if (!out) {
        std::fprintf(stderr, "mediaarc: cannot write %s\n", o.positional[0].c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const Options o = ParseOptions(argc, argv, 2);
    // Checked before the command is looked up. An option that a command does not use is accepted
    // and ignored.
    if (!o.ok) return Usage();
    const std::string command = argv[1];
    if (command == "list") return List(o);
    if (command == "extract") return Extract(o);
    if (command == "test") return Test(o);
    if (command == "pack") return Pack(o);
    return Usage();
}
