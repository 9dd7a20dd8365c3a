// The registry as one text file. Each call reads the file afresh, so a change made by
// another process is seen at the next call; reading never writes. Changes of an open key
// wait until RegFlushKey or RegCloseKey, which merge them into the current file under a
// lock, touching only the lines of the values they set, and replace the file atomically
// (temporary file in the same folder, fsync, rename, fsync of the folder).
#include "platform/win32/Registry.h"

#include "platform/win32/RegistryText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using registry::FindValue;
using registry::Key;
using registry::SameName;
using registry::StoreText;
using registry::Value;

constexpr const char* kFileName = "user.reg";
constexpr const char* kLockName = ".user.reg.lock";
constexpr const char* kRootName = "HKEY_CURRENT_USER";
constexpr std::size_t kMaxNameLength = 16383;
// A save waits this long for another writer's lock before it gives up.
constexpr auto kLockPatience = std::chrono::seconds(3);

struct KeyHandle {
    std::string path;
    REGSAM access = 0;
    std::vector<Value> pending;
};

std::vector<std::unique_ptr<KeyHandle>> openKeys;
std::string folderOverride;
std::string storePath;
std::string lastFailure;

// Records why the store could not be used; returns code.
LONG Fail(LONG code, const std::string& reason) {
    lastFailure = reason;
    return code;
}

std::string WithError(const char* what) {
    return std::string(what) + " (" + std::strerror(errno) + ")";
}


// $HOME, or without it the home folder the password database gives the user; never the
// working folder. Empty when neither names an absolute folder.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry = {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return {};
    return found->pw_dir;
}

std::string StoreFolder() {
    if (!folderOverride.empty()) return folderOverride;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/fernmoor";
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config/fernmoor";
}

// Creates every missing folder of path, each private to the user.
bool MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

// ---- Reading ------------------------------------------------------------------------------

// What the store file holds. A missing file is an empty store, and so is anything but a
// regular file: it is opened without blocking, so a FIFO there cannot hang the reader.
struct StoreFile {
    StoreText text;
    bool other = false; // something that is not a regular file stands there
    mode_t mode = 0600;
};

bool ReadAll(int fd, std::string& bytes) {
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return true;
}

LONG ReadOpenStore(int fd, StoreFile& file) {
    struct stat info;
    if (fstat(fd, &info) != 0) return Fail(ERROR_READ_FAULT, WithError("it cannot be read"));
    if (!S_ISREG(info.st_mode)) {
        file.other = true;
        return ERROR_SUCCESS;
    }
    if (static_cast<std::size_t>(info.st_size) > registry::kMaxStoreBytes)
        return Fail(ERROR_BADDB, "it is larger than " + std::to_string(registry::kMaxStoreBytes) + " bytes");
    file.mode = info.st_mode & 07777;
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    if (!ReadAll(fd, bytes)) return Fail(ERROR_READ_FAULT, WithError("it cannot be read"));
    file.text = StoreText(std::move(bytes));
    return ERROR_SUCCESS;
}

LONG LoadStore(StoreFile& file) {
    const int fd = open(registry::StorePath(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ERROR_SUCCESS : Fail(ERROR_ACCESS_DENIED, WithError("it cannot be opened"));
    const LONG rc = ReadOpenStore(fd, file);
    close(fd);
    return rc;
}

// ---- Writing ------------------------------------------------------------------------------

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file a save replaces: user.reg, or the file its symbolic links lead to, so that a
// linked store stays linked.
std::string WriteTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        char link[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n < 0) break;
        link[n] = '\0';
        path = link[0] == '/' ? std::string(link) : path.substr(0, path.rfind('/') + 1) + link;
    }
    return path;
}

LONG SaveStore(const std::string& bytes, mode_t mode) {
    const std::string target = WriteTarget(registry::StorePath());
    const std::string folder = target.substr(0, target.rfind('/'));
    std::string temp = folder + "/.user.reg.XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC); // created 0600
    if (fd < 0) return Fail(ERROR_WRITE_FAULT, WithError("its folder cannot be written"));
    const bool written = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    const std::string writeError = WithError("it cannot be written");
    if (close(fd) != 0 || !written) {
        unlink(temp.c_str());
        return Fail(ERROR_WRITE_FAULT, writeError);
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const std::string renameError = WithError("it cannot be replaced");
        unlink(temp.c_str());
        return Fail(ERROR_WRITE_FAULT, renameError);
    }
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return ERROR_SUCCESS;
}

// Holds the store's lock file for one read-merge-write, so that two writers do not lose
// each other's changes. Another writer that keeps it too long makes this one give up.
class StoreLock {
public:
    StoreLock() {
        const std::string folder = StoreFolder();
        if (folder.empty()) {
            result = Fail(ERROR_WRITE_FAULT, "there is no home folder to keep it in");
            return;
        }
        if (!MakeFolders(folder)) {
            result = Fail(ERROR_WRITE_FAULT, WithError("its folder cannot be made"));
            return;
        }
        fd = open((folder + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            result = Fail(ERROR_WRITE_FAULT, WithError("its folder cannot be written"));
            return;
        }
        result = Wait();
    }
    ~StoreLock() {
        if (fd >= 0) close(fd);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    LONG Result() const { return result; }

private:
    LONG Wait() const {
        const auto giveUp = std::chrono::steady_clock::now() + kLockPatience;
        while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) return Fail(ERROR_WRITE_FAULT, WithError("it cannot be locked"));
            if (std::chrono::steady_clock::now() >= giveUp)
                return Fail(ERROR_WRITE_FAULT, "another program kept it locked");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ERROR_SUCCESS;
    }

    int fd = -1;
    LONG result = ERROR_SUCCESS;
};

// Makes sure the key exists in the file and merges values into it.
LONG Commit(const std::string& path, const std::vector<Value>& values, bool* created) {
    const StoreLock lock;
    if (lock.Result() != ERROR_SUCCESS) return lock.Result();
    StoreFile file;
    if (const LONG rc = LoadStore(file); rc != ERROR_SUCCESS) return rc;
    if (file.other) return Fail(ERROR_ACCESS_DENIED, "it is not a regular file");
    const bool exists = file.text.FindKey(path) != nullptr;
    if (created) *created = !exists;
    if (exists && values.empty()) return ERROR_SUCCESS;
    file.text.SetValues(path, values);
    if (file.text.Size() > registry::kMaxStoreBytes)
        return Fail(ERROR_OUTOFMEMORY, "the settings would make it larger than " +
                                           std::to_string(registry::kMaxStoreBytes) + " bytes");
    return SaveStore(file.text.Bytes(), file.mode);
}

bool IsRoot(HKEY key) {
    return key == HKEY_CURRENT_USER;
}

KeyHandle* FindHandle(HKEY key) {
    for (auto& handle : openKeys)
        if (reinterpret_cast<HKEY>(handle.get()) == key) return handle.get();
    return nullptr;
}

bool HasControlCharacter(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The full path of subKey below key; false for an unknown handle or an unusable name.
bool JoinPath(HKEY key, LPCSTR subKey, std::string& path) {
    if (IsRoot(key)) {
        path = kRootName;
    } else if (const KeyHandle* parent = FindHandle(key)) {
        path = parent->path;
    } else {
        return false;
    }
    std::string_view rest = subKey ? subKey : "";
    if (rest.size() > 4096 || HasControlCharacter(rest)) return false;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\\');
        const std::string_view part = rest.substr(0, end);
        if (!part.empty()) path += '\\' + std::string(part);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return true;
}

HKEY NewHandle(std::string path, REGSAM access) {
    openKeys.push_back(std::make_unique<KeyHandle>(KeyHandle{std::move(path), access, {}}));
    return reinterpret_cast<HKEY>(openKeys.back().get());
}

LONG FlushHandle(KeyHandle& handle) {
    if (handle.pending.empty()) return ERROR_SUCCESS;
    const LONG rc = Commit(handle.path, handle.pending, nullptr);
    if (rc == ERROR_SUCCESS) handle.pending.clear();
    return rc;
}

} // namespace

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                     PHKEY result, LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::string path;
    if (!JoinPath(key, subKey, path))
        return IsRoot(key) || FindHandle(key) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
    // A key made for reading only exists for this handle until something is stored in it:
    // reading never writes the file.
    bool created = false;
    StoreFile file;
    const LONG rc = access & KEY_SET_VALUE ? Commit(path, {}, &created) : LoadStore(file);
    if (rc != ERROR_SUCCESS) return rc;
    if (!(access & KEY_SET_VALUE)) created = !file.text.FindKey(path);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(std::move(path), access);
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::string path;
    if (!JoinPath(key, subKey, path))
        return IsRoot(key) || FindHandle(key) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
    StoreFile file;
    if (const LONG rc = LoadStore(file); rc != ERROR_SUCCESS) return rc;
    if (!file.text.FindKey(path)) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(std::move(path), access);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    KeyHandle* handle = FindHandle(key);
    if (!handle) return ERROR_INVALID_HANDLE;
    if ((handle->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    const std::string_view wanted = name ? name : "";

    StoreFile file;
    const Value* value = FindValue(handle->pending, wanted);
    if (!value) {
        if (const LONG rc = LoadStore(file); rc != ERROR_SUCCESS) return rc;
        const Key* stored = file.text.FindKey(handle->path);
        value = stored ? FindValue(stored->values, wanted) : nullptr;
    }
    if (!value) return ERROR_FILE_NOT_FOUND;

    if (type) *type = value->type;
    const auto needed = static_cast<DWORD>(value->data.size());
    if (!size) return ERROR_SUCCESS;
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data) std::copy(value->data.begin(), value->data.end(), data);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    KeyHandle* handle = FindHandle(key);
    if (!handle) return ERROR_INVALID_HANDLE;
    if ((handle->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    const std::string_view valueName = name ? name : "";
    if (valueName.size() > kMaxNameLength || HasControlCharacter(valueName) || (size && !data) ||
        size > registry::kMaxStoreBytes)
        return ERROR_INVALID_PARAMETER;
    Value value{std::string(valueName), type, {}};
    if (size) value.data.assign(data, data + size);
    registry::MergeValue(handle->pending, value);
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
    if (IsRoot(key)) return ERROR_SUCCESS;
    KeyHandle* handle = FindHandle(key);
    return handle ? FlushHandle(*handle) : ERROR_INVALID_HANDLE;
}

LONG RegCloseKey(HKEY key) {
    if (IsRoot(key)) return ERROR_SUCCESS;
    const auto found = std::find_if(openKeys.begin(), openKeys.end(), [key](const auto& handle) {
        return reinterpret_cast<HKEY>(handle.get()) == key;
    });
    if (found == openKeys.end()) return ERROR_INVALID_HANDLE;
    const LONG rc = FlushHandle(**found);
    openKeys.erase(found);
    return rc;
}

namespace registry {

void SetFolder(const char* folder) {
    folderOverride = folder ? folder : "";
}

const char* StorePath() {
    const std::string folder = StoreFolder();
    storePath = folder.empty() ? std::string() : folder + "/" + kFileName;
    return storePath.c_str();
}

std::string MadeFolder() {
    const std::string folder = StoreFolder();
    return !folder.empty() && MakeFolders(folder) ? folder : std::string();
}

const char* LastFailure() {
    return lastFailure.c_str();
}

} // namespace registry
