// Files and temporary files as Win32 names them: GetTempPathA, GetTempFileNameA,
// CreateFileA, WriteFile, CloseHandle and DeleteFileA, on POSIX file descriptors.
// The temporary folder is $TMPDIR, or /tmp when it is unset or empty.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using HANDLE = void*;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

constexpr DWORD MAX_PATH = 260;
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;

// Copies the temporary folder, ending in "/", into buffer. Returns its length, or,
// when buffer holds fewer than length + 1 characters, the size needed; 0 on failure.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);

// Forms "<path>/<prefix, up to 3 characters><4 hex digits>.tmp" in tempFileName (at
// least MAX_PATH characters). With unique 0 it picks numbers until it creates a new,
// empty file that only this user may read or write, and returns the number; with a
// non-zero unique it only forms the name and returns unique. 0 on failure.
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName);

// Opens or creates a file. access: GENERIC_READ and/or GENERIC_WRITE; disposition:
// CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS or TRUNCATE_EXISTING. Sharing,
// security and template are ignored; a file created with FILE_ATTRIBUTE_TEMPORARY is
// private to this user. INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
// Writes all bytes; written (may be null) receives the count. FALSE on any failure.
BOOL WriteFile(HANDLE file, LPCVOID data, DWORD bytes, DWORD* written, void* overlapped);
BOOL CloseHandle(HANDLE handle);
BOOL DeleteFileA(LPCSTR fileName);

// All bytes of an existing file; false when it cannot be opened or read, or holds more
// than 256 MB (no file of ours comes near that).
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>* bytes);
// Creates or truncates the file and writes the bytes; false when it cannot be created,
// written or closed.
bool WriteWholeFile(const char* path, const void* data, std::size_t size);
