// LoadLibraryA, GetProcAddress and FreeLibrary over the dynamic loader. The module
// handle is dlopen's handle itself; a library held in memory is loaded from a memfd.
#include "platform/win32/Library.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Written only when a load fails; a later success leaves the old text in place.
std::string lastLoadError;

HMODULE Open(const char* path) {
    // RTLD_NOW makes an unresolved function fail the load here instead of at its first call.
    // RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded later.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* error = dlerror();
        lastLoadError = error ? error : "the library cannot be loaded";
    }
    return static_cast<HMODULE>(module);
}

// A write may take only part of the data: if 4096 of 10000 bytes go through, the next one starts
// at offset 4096 with 5904 left.
bool WriteAll(int fd, const void* data, DWORD size) {
    const auto* bytes = static_cast<const char*>(data);
    DWORD done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<DWORD>(n);
    }
    return true;
}

} // namespace

HMODULE LoadLibraryA(LPCSTR path) {
    if (!path || !*path) {
        lastLoadError = "no library named";
        return nullptr;
    }
    return Open(path);
}

HMODULE LoadLibraryFromMemory(LPCSTR name, const void* image, DWORD size) {
    const int fd = memfd_create(name ? name : "", MFD_CLOEXEC);
    if (fd < 0) {
        lastLoadError = std::string("no memory file (") + std::strerror(errno) + ")";
        return nullptr;
    }
    HMODULE module = nullptr;
    if (WriteAll(fd, image, size)) {
        char path[64];
        // dlopen wants a path, so descriptor 5 becomes "/proc/self/fd/5". It must stay open until
        // Open returns.
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        module = Open(path);
    } else {
        lastLoadError = std::string("the memory file cannot be written (") + std::strerror(errno) + ")";
    }
    close(fd); // a loaded library keeps its own mapping
    return module;
}

// The pointer is good only until the next failed load changes the string.
const char* LastLoadError() {
    return lastLoadError.c_str();
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (!module || !name) return nullptr;
    return reinterpret_cast<FARPROC>(dlsym(module, name));
}

BOOL FreeLibrary(HMODULE module) {
    if (!module) return FALSE;
    // dlclose drops one reference; the library stays loaded while others remain.
    return dlclose(module) == 0 ? TRUE : FALSE;
}
