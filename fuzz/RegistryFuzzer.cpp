// libFuzzer target over the settings store: any bytes as user.reg are read without harm,
// and a value written over them reads back.
#include "platform/win32/Registry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A folder in memory for the store, removed when the run ends.
char folder[] = "/dev/shm/fm-registry-fuzz-XXXXXX";

const char* Folder() {
    // The static initialiser runs once per process, so all inputs share one folder. mkdtemp fills
    // in the X's of the array in place, which is why it must be writable and why SetFolder comes
    // after it.
    static const bool made = [] {
        if (!mkdtemp(folder)) std::abort();
        registry::SetFolder(folder);
        std::atexit([] { std::filesystem::remove_all(folder); });
        return true;
    }();
    return made ? folder : nullptr;
}

DWORD Query(HKEY key, const char* name) {
    // Starting from 0 makes a failed query that writes nothing return 0, which can't pass for the
    // 2 checked below.
    DWORD value = 0, size = sizeof value;
    RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = std::string(Folder()) + "/user.reg";
    // Mode "wb" truncates, so no bytes of a longer earlier input stay behind in the file.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    constexpr const char* kKey = "Software\\KESTREL Studio\\Fernmoor 3D Screensaver";
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 0;
    for (const char* name : {"ShowFPS", "GmCntrl", "Width", "", "UseMoreGrass"})
        Query(key, name);
    // A null data pointer asks for the value's length alone.
    DWORD needed = 0;
    RegQueryValueExA(key, "FSAA", nullptr, nullptr, nullptr, &needed);

    const DWORD two = 2;
    RegSetValueExA(key, "ShowFPS", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof two);
    if (RegCloseKey(key) != ERROR_SUCCESS) return 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) std::abort();
    // Value names ignore case, so the lower-case spelling must find the 2 stored as "ShowFPS",
    // here through a newly opened handle.
    if (Query(key, "showfps") != 2) std::abort();
    RegCloseKey(key);
    return 0;
}
