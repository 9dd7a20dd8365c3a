// The registry as one text file. Each call reads the file afresh, so a change made by
// another process is seen at the next call; changes of an open key wait until RegFlushKey
// or RegCloseKey, which merge them into the current file under a lock and replace the
// file atomically (temporary file in the same folder, fsync, rename, fsync of the folder).
#include "platform/win32/Registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kFileName = "user.reg";
constexpr const char* kLockName = ".user.reg.lock";
constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
constexpr const char* kRootName = "HKEY_CURRENT_USER";
constexpr std::size_t kMaxNameLength = 16383;

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Key {
    std::string path; // "HKEY_CURRENT_USER\Software\..."
    std::vector<Value> values;
};

struct Store {
    std::vector<Key> keys;
};

struct KeyHandle {
    std::string path;
    REGSAM access = 0;
    std::vector<Value> pending;
};

std::vector<std::unique_ptr<KeyHandle>> openKeys;
std::string folderOverride;
std::string storePath;

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lx = static_cast<unsigned char>(x), ly = static_cast<unsigned char>(y);
               return (lx >= 'A' && lx <= 'Z' ? lx + 32 : lx) == (ly >= 'A' && ly <= 'Z' ? ly + 32 : ly);
           });
}

template <typename T> T* FindByName(std::vector<T>& items, std::string_view name) {
    for (T& item : items) {
        if constexpr (requires { item.path; }) {
            if (SameName(item.path, name)) return &item;
        } else {
            if (SameName(item.name, name)) return &item;
        }
    }
    return nullptr;
}

void SetValue(std::vector<Value>& values, const Value& value) {
    if (Value* old = FindByName(values, value.name)) {
        old->type = value.type; // the name keeps the case it was first stored with
        old->data = value.data;
    } else
        values.push_back(value);
}

std::string StoreFolder() {
    if (!folderOverride.empty()) return folderOverride;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/fernmoor";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : ".") + "/.config/fernmoor";
}

// Creates every missing folder of path, each private to the user.
bool MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ---- Parsing ------------------------------------------------------------------------------

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && SameName(s.substr(0, prefix.size()), prefix);
}

// A quoted text with \\ and \" escapes at the front of s; s is advanced past it.
bool ParseQuoted(std::string_view& s, std::string& out) {
    if (s.empty() || s.front() != '"') return false;
    out.clear();
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        out += s[i];
    }
    return false;
}

// "hex:01,02" or "hex(4):..." data, already past the colon.
bool ParseHexBytes(std::string_view s, std::vector<BYTE>& out) {
    out.clear();
    s = Trim(s);
    while (!s.empty()) {
        if (s.size() < 2 || HexDigit(s[0]) < 0 || HexDigit(s[1]) < 0) return false;
        out.push_back(static_cast<BYTE>(HexDigit(s[0]) * 16 + HexDigit(s[1])));
        s = Trim(s.substr(2));
        if (s.empty()) break;
        if (s.front() != ',') return false;
        s = Trim(s.substr(1));
    }
    return true;
}

bool ParseData(std::string_view s, Value& value) {
    if (StartsWithNoCase(s, "dword:")) {
        s.remove_prefix(6);
        if (s.size() != 8) return false; // a line torn inside its digits is no value
        DWORD v = 0;
        for (char c : s) {
            if (HexDigit(c) < 0) return false;
            v = v * 16 + static_cast<DWORD>(HexDigit(c));
        }
        value.type = REG_DWORD;
        value.data = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                      static_cast<BYTE>(v >> 24)};
        return true;
    }
    if (!s.empty() && s.front() == '"') {
        std::string text;
        if (!ParseQuoted(s, text) || !Trim(s).empty()) return false;
        value.type = REG_SZ;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        return true;
    }
    if (StartsWithNoCase(s, "hex:")) {
        value.type = REG_BINARY;
        return ParseHexBytes(s.substr(4), value.data);
    }
    if (StartsWithNoCase(s, "hex(")) {
        s.remove_prefix(4);
        DWORD type = 0;
        std::size_t digits = 0;
        while (digits < s.size() && digits < 8 && HexDigit(s[digits]) >= 0)
            type = type * 16 + static_cast<DWORD>(HexDigit(s[digits++]));
        if (digits == 0 || s.substr(digits, 2) != "):") return false;
        value.type = type;
        return ParseHexBytes(s.substr(digits + 2), value.data);
    }
    return false;
}

// A line that cannot be read is skipped; so is a value outside any key.
void ParseStore(std::string_view text, Store& store) {
    Key* current = nullptr;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            current = nullptr;
            if (line.back() != ']' || line.size() < 3 || line[1] == '-') continue;
            const std::string path(line.substr(1, line.size() - 2));
            current = FindByName(store.keys, path);
            if (!current) {
                store.keys.push_back(Key{path, {}});
                current = &store.keys.back();
            }
            continue;
        }
        if (!current) continue;
        std::string_view rest = line;
        Value value;
        if (rest.front() == '@') {
            rest.remove_prefix(1);
        } else if (!ParseQuoted(rest, value.name)) {
            continue;
        }
        rest = Trim(rest);
        if (rest.empty() || rest.front() != '=') continue;
        if (ParseData(Trim(rest.substr(1)), value)) SetValue(current->values, value);
    }
}

// A missing file is an empty store.
LONG LoadStore(Store& store) {
    store.keys.clear();
    const int fd = open(registry::StorePath(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return ERROR_READ_FAULT;
    }
    if (static_cast<std::size_t>(info.st_size) > registry::kMaxStoreBytes) {
        close(fd);
        std::fprintf(stderr, "registry: %s is too large, refused\n", registry::StorePath());
        return ERROR_BADDB;
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    text.resize(got);
    ParseStore(text, store);
    return ERROR_SUCCESS;
}

// ---- Writing ------------------------------------------------------------------------------

void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

bool IsPlainText(const std::vector<BYTE>& data) {
    if (data.empty() || data.back() != 0) return false;
    return std::all_of(data.begin(), data.end() - 1, [](BYTE b) { return b >= 0x20 && b != 0x7F; });
}

void AppendValue(std::string& out, const Value& value) {
    char buffer[32];
    AppendQuoted(out, value.name);
    out += '=';
    if (value.type == REG_DWORD && value.data.size() == 4) {
        const DWORD v = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                        (static_cast<DWORD>(value.data[3]) << 24);
        std::snprintf(buffer, sizeof buffer, "dword:%08x", v);
        out += buffer;
    } else if (value.type == REG_SZ && IsPlainText(value.data)) {
        AppendQuoted(
            out, std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
    } else {
        if (value.type == REG_BINARY) {
            out += "hex:";
        } else {
            std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
            out += buffer;
        }
        for (std::size_t i = 0; i < value.data.size(); ++i) {
            std::snprintf(buffer, sizeof buffer, i ? ",%02x" : "%02x", value.data[i]);
            out += buffer;
        }
    }
    out += '\n';
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

LONG SaveStore(const Store& store) {
    std::string text = std::string(kHeader) + "\n\n";
    for (const Key& key : store.keys) {
        text += '[' + key.path + "]\n";
        for (const Value& value : key.values)
            AppendValue(text, value);
        text += '\n';
    }
    if (text.size() > registry::kMaxStoreBytes) return ERROR_OUTOFMEMORY;

    const std::string folder = StoreFolder();
    std::string temp = folder + "/.user.reg.XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC); // created 0600
    if (fd < 0) return ERROR_WRITE_FAULT;
    const bool written = WriteAll(fd, text) && fsync(fd) == 0;
    if (close(fd) != 0 || !written || rename(temp.c_str(), registry::StorePath()) != 0) {
        unlink(temp.c_str());
        return ERROR_WRITE_FAULT;
    }
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return ERROR_SUCCESS;
}

// Holds the store's lock file for one read-merge-write, so that two writers do not
// lose each other's changes.
class StoreLock {
public:
    StoreLock() {
        const std::string folder = StoreFolder();
        if (!MakeFolders(folder)) return;
        fd = open((folder + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~StoreLock() {
        if (fd >= 0) close(fd);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool Held() const { return fd >= 0; }

private:
    int fd = -1;
};

// Makes sure the key exists in the file and merges values into it.
LONG Commit(const std::string& path, const std::vector<Value>& values, bool* created) {
    StoreLock lock;
    if (!lock.Held()) return ERROR_WRITE_FAULT;
    Store store;
    if (const LONG rc = LoadStore(store); rc != ERROR_SUCCESS) return rc;
    Key* key = FindByName(store.keys, path);
    if (created) *created = !key;
    if (key && values.empty()) return ERROR_SUCCESS;
    if (!key) {
        store.keys.push_back(Key{path, {}});
        key = &store.keys.back();
    }
    for (const Value& value : values)
        SetValue(key->values, value);
    return SaveStore(store);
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
    Store store;
    if (const LONG rc = LoadStore(store); rc != ERROR_SUCCESS) return rc;
    bool created = false;
    if (!FindByName(store.keys, path)) {
        if (const LONG rc = Commit(path, {}, &created); rc != ERROR_SUCCESS) return rc;
    }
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
    Store store;
    if (const LONG rc = LoadStore(store); rc != ERROR_SUCCESS) return rc;
    if (!FindByName(store.keys, path)) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(std::move(path), access);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    KeyHandle* handle = FindHandle(key);
    if (!handle) return ERROR_INVALID_HANDLE;
    if ((handle->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    const std::string_view wanted = name ? name : "";

    Store store;
    const Value* value = FindByName(handle->pending, wanted);
    if (!value) {
        if (const LONG rc = LoadStore(store); rc != ERROR_SUCCESS) return rc;
        Key* stored = FindByName(store.keys, handle->path);
        value = stored ? FindByName(stored->values, wanted) : nullptr;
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
    SetValue(handle->pending, value);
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
    storePath = StoreFolder() + "/" + kFileName;
    return storePath.c_str();
}

} // namespace registry
