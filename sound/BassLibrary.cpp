#include "sound/BassLibrary.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// Why the sound is off goes to the log and, for the user, to the standard error stream.
void SoundOff(LogFile* log, const std::string& why) {
    const std::string line = "Sound off: " + why;
    if (log) log->Write(line.c_str());
    std::fprintf(stderr, "fernmoor: sound is off: %s\n", why.c_str());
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

std::string ErrorText() {
    return std::string(" (") + std::strerror(errno) + ")";
}

// Writes the image to a new file "bas*.tmp" in folder, loads it and deletes the file at
// once: nothing needs its name after the load, so no copy outlives the saver, not even a
// killed one. A folder that cannot be written or is mounted without execution fails.
HMODULE LoadFromFolder(const std::string& folder, const void* image, DWORD size, std::string& why) {
    char path[MAX_PATH];
    if (GetTempFileNameA(folder.c_str(), "bas", 0, path) == 0) {
        why = folder + ": no temporary file" + ErrorText();
        return nullptr;
    }
    const bool written = WriteImage(path, image, size);
    const std::string writeError = ErrorText();
    HMODULE module = written ? LoadLibraryA(path) : nullptr;
    if (!module) why = folder + (written ? ": " + std::string(LastLoadError()) : ": cannot write" + writeError);
    DeleteFileA(path);
    return module;
}

// The temporary folder, else $XDG_RUNTIME_DIR, else an anonymous memory file; why says
// what each could not do.
HMODULE LoadImage(const void* image, DWORD size, std::string& why) {
    char temporary[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, temporary);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::vector<std::string> folders;
    if (length > 0 && length < MAX_PATH) folders.emplace_back(temporary);
    if (runtime && runtime[0] == '/') folders.emplace_back(runtime);
    for (const std::string& folder : folders) {
        std::string failed;
        if (HMODULE module = LoadFromFolder(folder, image, size, failed)) return module;
        why += failed + "; ";
    }
    if (HMODULE module = LoadLibraryFromMemory("bas", image, size)) return module;
    why += std::string("memory: ") + LastLoadError();
    return nullptr;
}

void Discard() {
    if (bassModule) FreeLibrary(bassModule);
    bassModule = nullptr;
    ForgetEntryPoints();
}

// A library still loaded when the process ends (a shutdown that never ran) is freed then.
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
        SoundOff(log, "the sound library resource is missing.");
        return false;
    }
    std::string why;
    bassModule = LoadImage(image, size, why);
    if (!bassModule) {
        SoundOff(log, "the sound library could not be loaded (" + why + ").");
        return false;
    }
    const char* missing = nullptr;
    if (!BindEntryPoints(bassModule, missing)) {
        Discard();
        SoundOff(log, std::string("the sound library lacks ") + missing + ".");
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
