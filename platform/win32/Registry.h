// The Win32 registry calls over one text store in .reg style, by default
// ${XDG_CONFIG_HOME:-$HOME/.config}/fernmoor/user.reg (without HOME, the home folder of the
// password database). Key and value names match without regard to case. Reading never
// writes; every change is committed by writing a new file, in which only the lines of the
// values set differ, and renaming it over the old one (or over a symbolic link's target).
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <cstdint>
#include <string>

using REGSAM = DWORD;
using PHKEY = HKEY*;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_OUTOFMEMORY = 14;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_READ_FAULT = 30;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_BADDB = 1009;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                     LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Commits the key's pending changes to the store.
LONG RegFlushKey(HKEY key);
// Commits what is pending, then frees the handle.
LONG RegCloseKey(HKEY key);

namespace registry {

// The folder that holds user.reg; null returns to the default. Tests point it at a
// temporary folder.
void SetFolder(const char* folder);
// The full path of the store file in use; empty when there is no home folder for it.
const char* StorePath();
// The folder of the store, made private to the user when missing; empty when it cannot be.
std::string MadeFolder();
// Why the store could not last be read or written, in words for the user.
const char* LastFailure();

// A store file larger than this is refused as a whole.
constexpr std::size_t kMaxStoreBytes = 1 << 20;

} // namespace registry
