// The Win32 file calls on POSIX descriptors. A HANDLE carries its descriptor plus
// one, so that neither null nor INVALID_HANDLE_VALUE is ever a valid file.
#include "platform/win32/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Descriptor 0 becomes handle 1 and descriptor 3 becomes handle 4; a failed open must be caught
// before this, since -1 would turn into null.
HANDLE FromDescriptor(int fd) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1);
}

// Undoes the shift of one. Null gives -1 and INVALID_HANDLE_VALUE gives -2, so both come back as
// -1, the one value callers test for; a value too large for an int is refused as well.
int ToDescriptor(HANDLE handle) {
    const auto value = reinterpret_cast<std::intptr_t>(handle) - 1;
    return value < 0 || value > 0x7FFFFFFF ? -1 : static_cast<int>(value);
}

// The -1 for an unknown disposition can't be mistaken for real flags, which are not negative. An
// access with neither read nor write opens read-only.
int OpenFlags(DWORD access, DWORD disposition) {
    int flags = O_CLOEXEC;
    const bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
        return flags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING:
        return flags;
    case OPEN_ALWAYS:
        return flags | O_CREAT;
    case TRUNCATE_EXISTING:
        return flags | O_TRUNC;
    default:
        return -1;
    }
}

// Windows starts its search for a free number at a varying point; so do we.
unsigned SearchStart() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned>(now.tv_nsec / 1000) ^ static_cast<unsigned>(getpid());
}

// Path "/tmp", prefix "abcd" and number 0x1002A give "/tmp/abc2A.tmp": a slash is added if needed,
// three prefix characters are kept, and the low 16 bits are printed without padding.
bool FormName(LPCSTR path, LPCSTR prefix, unsigned number, LPSTR out) {
    std::string name = path;
    if (!name.empty() && name.back() != '/') name += '/';
    name.append(prefix, strnlen(prefix, 3));
    char digits[16];
    std::snprintf(digits, sizeof digits, "%X.tmp", number & 0xFFFF);
    name += digits;
    // The terminator needs a place too, so 259 characters is the longest name that fits; out is
    // left untouched when the name is refused.
    if (name.size() >= MAX_PATH) return false;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return true;
}

} // namespace

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    const char* env = std::getenv("TMPDIR");
    std::string path = env && *env ? env : "/tmp";
    if (path.back() != '/') path += '/';
    const auto length = static_cast<DWORD>(path.size());
    // For "/tmp/" a buffer of 5 returns 6, the size needed, and a buffer of 6 returns 5, the
    // length copied. A result below bufferLength therefore means success.
    if (!buffer || bufferLength < length + 1) return length + 1;
    std::memcpy(buffer, path.c_str(), length + 1);
    return length;
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
    if (!pathName || !tempFileName) return 0;
    if (!prefix) prefix = "";
    if (unique != 0) return FormName(pathName, prefix, unique, tempFileName) ? unique : 0;
    const unsigned start = SearchStart();
    for (unsigned i = 0; i < 0x10000; ++i) {
        const unsigned number = (start + i) & 0xFFFF;
        // Zero is the failure result, so it can't also be a file's number; the loop still tries
        // the other 65535 numbers once each.
        if (number == 0) continue;
        if (!FormName(pathName, prefix, number, tempFileName)) return 0;
        // O_EXCL makes the test for an existing file and its creation one step, so two processes
        // can't both take the same name.
        const int fd = open(tempFileName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return number;
        }
        // Only a taken name is worth another number; a missing or unwritable folder would fail the
        // same way for each of them.
        if (errno != EEXIST) return 0;
    }
    return 0;
}

HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD, void*, DWORD disposition, DWORD flagsAndAttributes,
                   HANDLE) {
    const int flags = OpenFlags(access, disposition);
    if (!fileName || flags < 0) return INVALID_HANDLE_VALUE;
    // The mode matters only when open creates the file, and the process umask still removes bits
    // from it.
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_TEMPORARY) ? 0600 : 0666;
    const int fd = open(fileName, flags, mode);
    return fd < 0 ? INVALID_HANDLE_VALUE : FromDescriptor(fd);
}

BOOL WriteFile(HANDLE file, LPCVOID data, DWORD bytes, DWORD* written, void*) {
    if (written) *written = 0;
    const int fd = ToDescriptor(file);
    if (fd < 0 || (!data && bytes)) return FALSE;
    const auto* p = static_cast<const char*>(data);
    DWORD done = 0;
    while (done < bytes) {
        const ssize_t n = write(fd, p + done, bytes - done);
        // A signal arrived before any byte was written, so the same part is tried again. A short
        // write also loops, going on from done.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return done == bytes ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE handle) {
    const int fd = ToDescriptor(handle);
    return fd >= 0 && close(fd) == 0 ? TRUE : FALSE;
}

BOOL DeleteFileA(LPCSTR fileName) {
    return fileName && unlink(fileName) == 0 ? TRUE : FALSE;
}

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>* bytes) {
    constexpr long kMaxFileBytes = 256L * 1024 * 1024;
    if (!path) return false;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    bool read = std::fseek(file, 0, SEEK_END) == 0;
    const long size = read ? std::ftell(file) : -1;
    // The size is checked before the resize, so an oversized file costs no memory. A failed seek
    // or tell arrives here as -1.
    read = size >= 0 && size <= kMaxFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (read) {
        bytes->resize(static_cast<std::size_t>(size));
        // An empty file succeeds with an empty vector. After a short read the vector already has
        // its new size, so its contents count only when the result is true.
        read = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    }
    std::fclose(file);
    return read;
}

bool WriteWholeFile(const char* path, const void* data, std::size_t size) {
    if (!path) return false;
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // fclose comes first in the condition so that it runs even after a failed write. It also
    // flushes buffered data, so a full disk may show up only here.
    return std::fclose(file) == 0 && written;
}
