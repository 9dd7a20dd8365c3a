// LoadLibraryA, GetProcAddress and FreeLibrary over the dynamic loader. The module
// handle is dlopen's handle itself.
#include "platform/win32/Library.h"

#include <dlfcn.h>

HMODULE LoadLibraryA(LPCSTR path) {
    if (!path || !*path) return nullptr;
    return static_cast<HMODULE>(dlopen(path, RTLD_NOW | RTLD_LOCAL));
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (!module || !name) return nullptr;
    return reinterpret_cast<FARPROC>(dlsym(module, name));
}

BOOL FreeLibrary(HMODULE module) {
    if (!module) return FALSE;
    return dlclose(module) == 0 ? TRUE : FALSE;
}
