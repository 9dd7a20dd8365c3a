// The text of the settings store as it lies on disk: its lines kept byte for byte, what
// they say read into keys and values, and edits that replace or add only the lines of
// the values they set. Plain bytes (UTF-8 or ANSI) and UTF-16LE with its byte-order mark,
// as Windows' registry editor exports, are read and written back in their own encoding.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

struct Value {
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct Key {
    std::string path; // "HKEY_CURRENT_USER\Software\..."
    std::vector<Value> values;
};

// Key and value names match without regard to (ASCII) case.
bool SameName(std::string_view a, std::string_view b);

// The value of that name among values, or null.
template <typename Values> auto FindValue(Values& values, std::string_view name) -> decltype(&values.front()) {
    for (auto& value : values)
        if (SameName(value.name, name)) return &value;
    return nullptr;
}

// Adds value, or replaces the type and data of the one of its name (which keeps the case
// it was first given with).
void MergeValue(std::vector<Value>& values, const Value& value);

class StoreText {
public:
    StoreText() = default;
    // The bytes of a store file; lines that cannot be read are kept and skipped.
    explicit StoreText(std::string bytes);

    // A key given in several sections gathers their values; of a value given twice the
    // later one counts. Null when the text has no such key.
    const Key* FindKey(std::string_view path) const;
    // Stores each value in the key: a value the key has is rewritten where it stands, a
    // new one goes after the key's last value, a new key to the end of the text. With no
    // values only a missing key is added.
    void SetValues(const std::string& path, const std::vector<Value>& values);
    // The whole text in its encoding.
    std::string Bytes() const;
    std::size_t Size() const;

private:
    enum class Encoding { Bytes, Utf16 };
    enum class EntryKind { Other, Header, Value };
    // One logical line: physical lines first to last (a value continued with "\").
    struct Entry {
        std::size_t first, last;
        EntryKind kind;
        std::string path;      // of the header, or of the section the value is in
        std::string valueName; // for a value
    };

    void Parse();
    void SetValue(const std::string& path, const Value& value);
    void AddKey(const std::string& path, const std::string& firstLine);
    void InsertLine(std::size_t at, const std::string& text);
    void EndLastLine();
    std::string Encode(std::string_view text) const;

    Encoding encoding = Encoding::Bytes;
    std::string terminator = "\n";
    std::vector<std::string> raw;  // the physical lines as found, with their line ends
    std::vector<std::string> text; // the same decoded to UTF-8, without line ends
    std::vector<Entry> entries;
    std::vector<Key> keys;
};

} // namespace registry
