// Writes RAR 2.0 archives that the media archive walk reads: marker, main header,
// folder entries, then one file header per file with its packed (method 0x33) or
// stored (0x30) data. Header CRCs are true; names are kept with "\" separators.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/mediaarc/RarEncoder.h"

class ArchiveWriter {
public:
    // A solid archive packs every file into one continuing stream.
    explicit ArchiveWriter(bool solid = false);

    struct File {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };

    // Adds the folders of name (not yet added) and then the file.
    void AddFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
    // Adds the files in order; outside a solid archive they are packed on all cores.
    void AddFiles(const std::vector<File>& files);
    // The complete archive.
    const std::vector<std::uint8_t>& Finish() const { return archive; }

private:
    struct Entry {
        std::string name;
        std::uint16_t flags;
        std::uint8_t method;
        std::uint32_t attributes;
        std::uint32_t unpackedSize;
        std::uint32_t crc;
    };

    void AddFolders(const std::string& name);
    void AddPacked(const File& file, const std::vector<std::uint8_t>& packed, bool continues);
    void WriteEntry(const Entry& entry, const std::vector<std::uint8_t>& data);

    std::vector<std::uint8_t> archive;
    bool solid;
    bool streamStarted = false;
    std::set<std::string> folders;
    RarEncoder encoder;
};
