// Loading shared libraries and resolving their functions by name, as Win32's
// LoadLibraryA/GetProcAddress/FreeLibrary do, on dlopen/dlsym/dlclose. Windows-only
// components such as "PASSWORD.CPL" and "MPR.DLL" do not exist here and fail to load.
#pragma once

#include "platform/win32/Win32Types.h"

// A generic function pointer; callers cast it to the function's real type.
using FARPROC = void (*)();

// Loads the library at path (a path with a "/" is opened as it is; a bare name is
// searched for as the dynamic loader searches). Null when it cannot be loaded.
HMODULE LoadLibraryA(LPCSTR path);
// Loads a library from its image in memory through an anonymous memory file called
// name, so that no file of it exists anywhere. Null when that cannot be made or loaded.
HMODULE LoadLibraryFromMemory(LPCSTR name, const void* image, DWORD size);
// Why the last load failed, in the loader's words.
const char* LastLoadError();
// The named function of a loaded library, null when the library lacks it.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
