#include "sound/BassLibrary.h"

#include <cstdio>
#include <cstring>

#include "core/LogFile.h"
#include "platform/win32/Files.h"
#include "platform/win32/Library.h"
#include "platform/win32/Resources.h"

namespace bass {
#define FM_BASS_DEFINE_POINTER(name) decltype(&::name) name = nullptr;
FM_BASS_ENTRY_POINTS(FM_BASS_DEFINE_POINTER)
#undef FM_BASS_DEFINE_POINTER
} // namespace bass

namespace {

constexpr WORD kBassResource = 471;

HMODULE bassModule = nullptr;
char bassPath[MAX_PATH] = {};

void Report(LogFile* log, const char* text) {
    if (log) log->Write(text);
}

void ForgetEntryPoints() {
#define FM_BASS_CLEAR_POINTER(name) bass::name = nullptr;
    FM_BASS_ENTRY_POINTS(FM_BASS_CLEAR_POINTER)
#undef FM_BASS_CLEAR_POINTER
}

// Binds every entry point; names the first one missing in missing.
bool BindEntryPoints(HMODULE module, const char*& missing) {
#define FM_BASS_BIND_POINTER(name)                                                                           \
    bass::name = reinterpret_cast<decltype(bass::name)>(GetProcAddress(module, #name));                      \
    if (!bass::name) {                                                                                       \
        missing = #name;                                                                                     \
        return false;                                                                                        \
    }
    FM_BASS_ENTRY_POINTS(FM_BASS_BIND_POINTER)
#undef FM_BASS_BIND_POINTER
    return true;
}

bool WriteImage(const char* path, const void* data, DWORD size) {
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, data, size, &written, nullptr);
    return CloseHandle(file) && wrote && written == size;
}

void Discard() {
    if (bassModule) FreeLibrary(bassModule);
    bassModule = nullptr;
    ForgetEntryPoints();
    if (bassPath[0]) DeleteFileA(bassPath);
    bassPath[0] = '\0';
}

// A library still loaded when the process ends (a shutdown that never ran) is freed
// then, so its temporary file does not outlive the saver.
struct UnloadAtExit {
    ~UnloadAtExit() {
        if (bassModule && bass::BASS_Free) bass::BASS_Free();
        UnloadBassLibrary();
    }
} unloadAtExit;

} // namespace

bool LoadBassLibrary(LogFile* log) {
    if (bassModule) return true;
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(kBassResource), "BASS");
    const DWORD size = found ? SizeofResource(self, found) : 0;
    const void* image = found ? LockResource(LoadResource(self, found)) : nullptr;
    if (!image || size == 0) {
        Report(log, "Sound off: the sound library resource is missing.");
        return false;
    }
    char folder[MAX_PATH];
    const DWORD folderLength = GetTempPathA(MAX_PATH, folder);
    if (folderLength == 0 || folderLength >= MAX_PATH || GetTempFileNameA(folder, "bas", 0, bassPath) == 0) {
        bassPath[0] = '\0';
        Report(log, "Sound off: no temporary file for the sound library.");
        return false;
    }
    if (!WriteImage(bassPath, image, size)) {
        Discard();
        Report(log, "Sound off: the sound library could not be written to its temporary file.");
        return false;
    }
    bassModule = LoadLibraryA(bassPath);
    if (!bassModule) {
        Discard();
        Report(log, "Sound off: the sound library could not be loaded.");
        return false;
    }
    const char* missing = nullptr;
    if (!BindEntryPoints(bassModule, missing)) {
        Discard();
        char text[160];
        std::snprintf(text, sizeof text, "Sound off: the sound library lacks %s.", missing);
        Report(log, text);
        return false;
    }
    return true;
}

void UnloadBassLibrary() {
    if (bassModule) Discard();
}

bool BassLibraryLoaded() {
    return bassModule != nullptr;
}

const char* BassLibraryPath() {
    return bassPath;
}
