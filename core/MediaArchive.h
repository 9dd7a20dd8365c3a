// Media archives: the "MediaData" resources (RAR 2.0 archives) and the walk that finds
// one named entry, decodes it into a new malloc'd buffer and checks its CRC-32.
// The reader keeps one process-wide state: one extraction at a time, from one thread.
#pragma once

#include <cstdint>

#include "core/Records.h"

// One node of the list ListArchive builds.
struct ArchiveEntry {
    char* name;             // heap copy, zero-terminated, owned by the node
    std::uint16_t nameSize; // as read, at most 259
    std::uint32_t packedSize;
    std::uint32_t unpackedSize;
    std::uint8_t hostOs;
    std::uint32_t fileCrc;
    std::uint32_t fileTime;
    std::uint8_t unpackVersion;
    std::uint8_t method;
    std::uint32_t attributes;
    std::uint16_t flags;
    ArchiveEntry* next;
};

// The scene's archive (data files, textures, models, shaders) and its password text; no entry
// of it is encrypted.
constexpr std::uint16_t kSceneArchive = 453;
constexpr const char* kSceneArchivePassword = nullptr;

// Describes resource id of type "MediaData" as a MemoryFile; data stays null when missing.
void LoadMediaData(MemoryFile* file, std::uint16_t id);

// 1 when the entry was found, decoded and its CRC-32 matched: *outData is a malloc'd
// buffer of exactly *outSize bytes for the caller to free. 0 otherwise, with *outData
// null and *outSize 0. Names match without regard to case, and "\", "/" and "_" are
// the same character. password may be null.
int ExtractFromArchive(void** outData, std::uint32_t* outSize, const char* entryName, MemoryFile* archive,
                       const char* password);

// The number of file entries (folders included) in archive order, *list at the first.
int ListArchive(MemoryFile* archive, ArchiveEntry** list);
void FreeArchiveList(ArchiveEntry* list);

// All or nothing: count bytes from the offset, or 0 with nothing changed.
std::uint32_t ReadMemoryFile(MemoryFile* file, void* dst, std::uint32_t count);

int CompareEntryNames(const char* a, const char* b);
char* UppercaseName(char* text);
