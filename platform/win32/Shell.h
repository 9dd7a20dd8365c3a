// ShellExecuteA with the "open" verb: the desktop's opener (xdg-open, found on PATH) is
// started for the file or address, detached, without a shell between.
#pragma once

#include "platform/win32/Win32Types.h"

constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_NOASSOC = 31;

// Returns a value above 32 when the opener was started, else SE_ERR_FNF (no file, or no
// opener could be started) or SE_ERR_NOASSOC (a verb other than "open").
HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int showCommand);
