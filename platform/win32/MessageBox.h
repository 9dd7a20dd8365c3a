// MessageBoxA: a modal message with a caption. The host that shows it is replaceable:
// the shell installs a windowed one, tests install a recorder; the default writes
// "caption: text" to the standard error stream and answers IDOK at once.
#pragma once

#include "platform/win32/Win32Types.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

using MessageBoxHost = int (*)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Installs host (null restores the default) and returns the one it replaces.
MessageBoxHost SetMessageBoxHost(MessageBoxHost host);
