// Resources embedded into the executable at build time (cmake/EmbedResources.cmake),
// found by type and id as Win32 finds them. Type names match without regard to case;
// the bytes are read-only and stay valid until the process ends.
#pragma once

#include "platform/win32/Win32Types.h"

inline const LPCSTR RT_BITMAP = MAKEINTRESOURCEA(2);
inline const LPCSTR RT_ICON = MAKEINTRESOURCEA(3);
inline const LPCSTR RT_DIALOG = MAKEINTRESOURCEA(5);
inline const LPCSTR RT_GROUP_ICON = MAKEINTRESOURCEA(14);

HMODULE GetModuleHandleA(LPCSTR moduleName);
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL loaded);
DWORD SizeofResource(HMODULE module, HRSRC resource);
