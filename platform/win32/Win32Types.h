// Win32 base types, result codes and macros, with the sizes and values the system
// relies on (DWORD is 32 bits here although long is 64). Only what is used is declared.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using BOOL = int;
using FLOAT = float;
using HRESULT = std::int32_t;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;

// Each handle gets a struct of its own, so the compiler rejects an HWND where an HRSRC is wanted.
// The values may be counters, ids or addresses cast to the type, so they must not be dereferenced.
#define DECLARE_FM_HANDLE(name)                                                                              \
    struct name##__ {                                                                                        \
        int unused;                                                                                          \
    };                                                                                                       \
    using name = name##__*
DECLARE_FM_HANDLE(HWND);
DECLARE_FM_HANDLE(HINSTANCE);
DECLARE_FM_HANDLE(HRSRC);
DECLARE_FM_HANDLE(HGLOBAL);
DECLARE_FM_HANDLE(HKEY);
DECLARE_FM_HANDLE(HBITMAP);
DECLARE_FM_HANDLE(HICON);
DECLARE_FM_HANDLE(HCURSOR);
DECLARE_FM_HANDLE(HMONITOR);
#undef DECLARE_FM_HANDLE
using HMODULE = HINSTANCE;

// right and bottom lie just outside the area: the width is right - left, the height bottom - top.
struct RECT {
    LONG left, top, right, bottom;
};

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The cast makes the top bit the sign: 0x80004005 becomes -2147467259, which is what SUCCEEDED and
// FAILED test.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);

// S_FALSE (1) counts as success too, so comparing with S_OK is a stricter test.
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

constexpr WORD LOWORD(std::uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(std::uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
// Both halves are widened to unsigned 32 bits before the shift, since a WORD would be promoted to
// int and a high half from 0x8000 up would not fit. MAKELONG(0x000A, 0xFFFB) has the bits
// 0xFFFB000A.
constexpr LONG MAKELONG(WORD lo, WORD hi) {
    return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}

// An integer resource id travels in a pointer whose value is below 0x10000.
inline LPCSTR MAKEINTRESOURCEA(WORD id) {
    return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id));
}
// 0xFFFF is an id and 0x10000 is a pointer. Null passes as id 0, so callers that must refuse null
// test for it separately.
inline bool IS_INTRESOURCE(LPCSTR p) {
    return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0;
}
#define MAKEINTRESOURCE MAKEINTRESOURCEA
