/*
 * Parses .reg style text into keys and values and edits it line by line, so that lines not
 * concerned keep their exact bytes. StoreText holds the physical lines twice, raw in the file's
 * encoding with line ends and text as UTF-8 without them, and both must stay the same length and
 * order. Parse derives entries and keys from text; entries hold line indexes, so an edit makes
 * them stale until Parse runs again. SetValues rewrites a value's line, inserts one into its
 * section or appends a section, and Bytes joins raw back into the file.
 */
#include "platform/win32/RegistryText.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>

namespace registry {

namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr DWORD kDword = 4;
constexpr DWORD kText = 1;
constexpr DWORD kBinary = 3;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Gives -1 for anything but a hex digit, which the parsers use as their stop or failure test.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && SameName(s.substr(0, prefix.size()), prefix);
}

// ---- Reading values --------------------------------------------------------------------

// A quoted text with \\ and \" escapes at the front of s; s is advanced past it.
bool ParseQuoted(std::string_view& s, std::string& out) {
    if (s.empty() || s.front() != '"') return false;
    out.clear();
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        // A backslash makes the next character literal, whatever it is, so an escaped quote does
        // not end the text. On failure s is not advanced, though out may hold a partial text.
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        out += s[i];
    }
    return false;
}

// "hex:01,02" or "hex(4):..." data, already past the colon.
bool ParseHexBytes(std::string_view s, std::vector<BYTE>& out) {
    out.clear();
    s = Trim(s);
    // No data at all is a valid value of zero bytes, and a comma after the last byte is accepted.
    // A lone digit fails the whole value.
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

bool ParseDword(std::string_view s, Value& value) {
    if (s.size() != 8) return false; // a line torn inside its digits is no value
    DWORD v = 0;
    for (char c : s) {
        if (HexDigit(c) < 0) return false;
        v = v * 16 + static_cast<DWORD>(HexDigit(c));
    }
    value.type = kDword;
    // The bytes are stored low end first: dword:0000000a becomes 0A 00 00 00.
    value.data = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                  static_cast<BYTE>(v >> 24)};
    return true;
}

bool ParseTyped(std::string_view s, Value& value) {
    DWORD type = 0;
    std::size_t digits = 0;
    // At most eight digits are taken, so the type cannot overflow 32 bits; a ninth digit then
    // fails the test for "):". For "4):01" the type is 4 and the data one byte.
    while (digits < s.size() && digits < 8 && HexDigit(s[digits]) >= 0)
        type = type * 16 + static_cast<DWORD>(HexDigit(s[digits++]));
    if (digits == 0 || s.substr(digits, 2) != "):") return false;
    value.type = type;
    return ParseHexBytes(s.substr(digits + 2), value.data);
}

bool ParseData(std::string_view s, Value& value) {
    if (StartsWithNoCase(s, "dword:")) return ParseDword(s.substr(6), value);
    if (!s.empty() && s.front() == '"') {
        std::string text;
        if (!ParseQuoted(s, text) || !Trim(s).empty()) return false;
        value.type = kText;
        value.data.assign(text.begin(), text.end());
        // The quoted form leaves out the closing zero byte, so it is added here; FormatValue drops
        // it again when writing.
        value.data.push_back(0);
        return true;
    }
    if (StartsWithNoCase(s, "hex:")) {
        value.type = kBinary;
        return ParseHexBytes(s.substr(4), value.data);
    }
    if (StartsWithNoCase(s, "hex(")) return ParseTyped(s.substr(4), value);
    return false;
}

// A line "name"=data (or @=data for the unnamed value).
bool ParseValueLine(std::string_view line, Value& value) {
    // The line must not be empty, which Parse ensures. For @ the name is left alone, so value has
    // to arrive with an empty one.
    if (line.front() == '@') {
        line.remove_prefix(1);
    } else if (!ParseQuoted(line, value.name)) {
        return false;
    }
    line = Trim(line);
    if (line.empty() || line.front() != '=') return false;
    return ParseData(Trim(line.substr(1)), value);
}

// ---- Writing values --------------------------------------------------------------------

void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// Decides whether the quoted form can hold the data without loss: it must end in a zero byte and
// have no other zero or control character before it. Other text data is written as hex(1): bytes,
// so a missing closing zero stays missing.
bool IsPlainText(const std::vector<BYTE>& data) {
    if (data.empty() || data.back() != 0) return false;
    return std::all_of(data.begin(), data.end() - 1, [](BYTE b) { return b >= 0x20 && b != 0x7F; });
}

void AppendHex(std::string& out, const Value& value) {
    char buffer[32];
    if (value.type == kBinary) {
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

std::string FormatValue(const Value& value) {
    std::string out;
    AppendQuoted(out, value.name);
    out += '=';
    // A dword of any other length than four bytes falls through to the hex(4): form, which keeps
    // its bytes as they are.
    if (value.type == kDword && value.data.size() == 4) {
        // The top byte is made unsigned before the shift, since a byte of 0x80 or more shifted by
        // 24 would not fit a signed int.
        const DWORD v = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                        (static_cast<DWORD>(value.data[3]) << 24);
        char buffer[16];
        // Padded to eight digits because ParseDword refuses any other length.
        std::snprintf(buffer, sizeof buffer, "dword:%08x", v);
        out += buffer;
    } else if (value.type == kText && IsPlainText(value.data)) {
        AppendQuoted(out,
                     std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
    } else {
        AppendHex(out, value);
    }
    return out;
}

// ---- Encodings ---------------------------------------------------------------------------

// The line end a physical line finishes with ("\r\n" or "\n", in its encoding), or
// nothing for a last line without one.
std::string_view LineEnd(std::string_view line, bool utf16) {
    static constexpr std::string_view kByteEnds[] = {"\r\n", "\n"};
    // The lengths are given explicitly because these ends contain zero bytes, at which a plain
    // literal would be cut short. In both lists the longer end comes first; otherwise "\r\n" would
    // match as "\n" and leave its "\r" in the line.
    static constexpr std::string_view kUtf16Ends[] = {{"\r\0\n\0", 4}, {"\n\0", 2}};
    // UTF-16 lines start on whole code units; one of odd length has a stray last byte.
    if (utf16 && line.size() % 2 != 0) return {};
    for (std::string_view end : utf16 ? kUtf16Ends : kByteEnds) {
        if (line.size() >= end.size() && line.substr(line.size() - end.size()) == end)
            return line.substr(line.size() - end.size());
    }
    return {};
}

// A line ending in "\" goes on in the next one.
bool RunsOn(std::string_view line) {
    line = Trim(line);
    return !line.empty() && line.back() == '\\';
}

// A template so that it serves const and mutable lists alike. The pointer leads into the vector
// and is invalid once a key is added.
template <typename Keys> auto FindKeyIn(Keys& keys, std::string_view path) -> decltype(&keys.front()) {
    const auto found = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return SameName(k.path, path); });
    return found == keys.end() ? nullptr : &*found;
}

// Each piece keeps its line end, so joining the pieces gives the input back exactly, including a
// last line without an end or a stray odd byte.
std::vector<std::string> SplitLines(const std::string& bytes, bool utf16) {
    std::vector<std::string> lines;
    const std::size_t step = utf16 ? 2 : 1;
    std::size_t start = 0;
    for (std::size_t at = 0; at + step <= bytes.size(); at += step) {
        // In UTF-16 a 0x0A byte counts only as the low half of a unit whose high half is zero;
        // U+010A, stored as 0A 01, is no line end.
        if (bytes[at] != '\n' || (utf16 && bytes[at + 1] != '\0')) continue;
        lines.push_back(bytes.substr(start, at + step - start));
        start = at + step;
    }
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three-byte example: U+20AC gives E2, 82, AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16LE code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes) {
    std::string out;
    const auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            // The units D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i
            // skips the second unit of the pair.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// The length of the UTF-8 sequence that lead starts, 1 for a byte that starts none.
int SequenceLength(unsigned char lead) {
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead < 0xE0) return 2;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xF0 && lead < 0xF5) return 4;
    return 1;
}

// The code point of the UTF-8 sequence at s[i], advancing i; a byte that starts no valid
// sequence stands for itself (as in Latin-1).
std::uint32_t NextCodePoint(std::string_view s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const int length = SequenceLength(lead);
    bool whole = length > 1 && i + static_cast<std::size_t>(length) <= s.size();
    for (int k = 1; whole && k < length; ++k)
        whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (!whole) {
        ++i;
        return lead;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    std::uint32_t c = lead & (0x7Fu >> length);
    for (int k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    i += static_cast<std::size_t>(length);
    return c;
}

std::string Utf8ToUtf16(std::string_view s) {
    std::string out;
    const auto put = [&](std::uint32_t unit) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    };
    for (std::size_t i = 0; i < s.size();) {
        const std::uint32_t c = NextCodePoint(s, i);
        if (c < 0x10000) {
            put(c);
        } else {
            // The reverse of the pairing in Utf16ToUtf8: 0x1F600 less 0x10000 is 0xF600, which
            // splits into D83D and DE00.
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

} // namespace

// Folds only A to Z, independent of the locale; bytes outside ASCII must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lx = static_cast<unsigned char>(x), ly = static_cast<unsigned char>(y);
               return (lx >= 'A' && lx <= 'Z' ? lx + 32 : lx) == (ly >= 'A' && ly <= 'Z' ? ly + 32 : ly);
           });
}

void MergeValue(std::vector<Value>& values, const Value& value) {
    Value* old = FindValue(values, value.name);
    if (!old) {
        values.push_back(value);
        return;
    }
    // The older entry keeps its place and the spelling of its name; only type and data change.
    old->type = value.type;
    old->data = value.data;
}

StoreText::StoreText(std::string bytes) {
    const bool utf16 = std::string_view(bytes).substr(0, 2) == kUtf16Mark;
    encoding = utf16 ? Encoding::Utf16 : Encoding::Bytes;
    raw = SplitLines(bytes, utf16);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        std::string_view line = raw[i];
        line.remove_suffix(LineEnd(line, utf16).size());
        const std::string_view mark = utf16 ? kUtf16Mark : kUtf8Mark;
        // The mark is taken off text only, so that a section header on the first line is
        // recognised. It stays in raw and is therefore saved again.
        if (i == 0 && line.substr(0, mark.size()) == mark) line.remove_prefix(mark.size());
        text.push_back(utf16 ? Utf16ToUtf8(line) : std::string(line));
    }
    // New lines end as the text's first line does.
    const auto ended = std::find_if(raw.begin(), raw.end(),
                                    [&](const std::string& line) { return !LineEnd(line, utf16).empty(); });
    // "\r\n" takes four bytes in UTF-16 and two otherwise. In all other cases terminator keeps its
    // initial value.
    if (ended != raw.end() && LineEnd(*ended, utf16).size() == (utf16 ? 4u : 2u)) terminator = "\r\n";
    Parse();
}

void StoreText::Parse() {
    entries.clear();
    keys.clear();
    bool inKey = false;
    std::string section;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t last = i;
        std::string line(Trim(text[i]));
        // A line ending in "\" goes on in the next one, unless that starts a section.
        while (RunsOn(line) && last + 1 < text.size() && !Trim(text[last + 1]).empty() &&
               Trim(text[last + 1]).front() != '[') {
            // The backslash is dropped and the next line joined without its indentation, so
            // "hex:01,\" and "  02" read as "hex:01,02". The entry then spans both physical lines.
            line.pop_back();
            line += Trim(text[++last]);
        }
        Entry entry{i, last, EntryKind::Other, {}, {}};
        i = last + 1;
        if (line.empty() || line.front() == ';') {
            entries.push_back(entry);
            continue;
        }
        if (line.front() == '[') {
            entry.kind = EntryKind::Header;
            // A "[-...]" line, "[]" or a header without its closing bracket opens no key, so the
            // lines below it are kept but not read as values. It still counts as a Header entry,
            // which ends the section before it.
            inKey = line.back() == ']' && line.size() >= 3 && line[1] != '-';
            section = inKey ? line.substr(1, line.size() - 2) : std::string();
            entry.path = section;
            // Sections that repeat a path share one Key, spelled as in the first of them.
            if (inKey && !FindKey(section)) keys.push_back(Key{section, {}});
            entries.push_back(entry);
            continue;
        }
        Value value;
        if (inKey && ParseValueLine(line, value)) {
            entry.kind = EntryKind::Value;
            entry.path = section;
            entry.valueName = value.name;
            // The key exists whenever inKey is set. A repeated name replaces the earlier data, so
            // the last line wins.
            MergeValue(FindKeyIn(keys, section)->values, value);
        }
        entries.push_back(entry);
    }
}

const Key* StoreText::FindKey(std::string_view path) const {
    return FindKeyIn(keys, path);
}

void StoreText::SetValues(const std::string& path, const std::vector<Value>& values) {
    // With no values the call only makes sure that the section exists. Otherwise SetValue creates
    // it as needed, and each edit ends in Parse, so the next value sees current indexes.
    if (values.empty() && !FindKey(path)) AddKey(path, {});
    for (const Value& value : values)
        SetValue(path, value);
}

void StoreText::SetValue(const std::string& path, const Value& value) {
    // The last line of the value counts when it is read, so that is the one rewritten.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (e->kind != EntryKind::Value || !SameName(e->path, path) || !SameName(e->valueName, value.name))
            continue;
        Value named = value;
        // The name keeps the spelling it has in the file, even when the caller's differs in case.
        named.name = e->valueName;
        const std::string line = FormatValue(named);
        // Copied into a string because LineEnd returns a view into the raw line erased below. A
        // last line without an end stays without one.
        const std::string end(LineEnd(raw[e->last], encoding == Encoding::Utf16));
        const auto first = static_cast<std::ptrdiff_t>(e->first);
        const auto past = static_cast<std::ptrdiff_t>(e->last + 1);
        // A value spread over several physical lines shrinks to a single one.
        raw.erase(raw.begin() + first, raw.begin() + past);
        text.erase(text.begin() + first, text.begin() + past);
        raw.insert(raw.begin() + first, Encode(line) + end);
        text.insert(text.begin() + first, line);
        // Parse rebuilds entries and so invalidates the iterator e; the loop must not continue
        // after it.
        Parse();
        return;
    }
    // A new value goes into the key's last section, after its last value that does not
    // run on into the next line.
    for (std::size_t h = entries.size(); h-- > 0;) {
        if (entries[h].kind != EntryKind::Header || !SameName(entries[h].path, path)) continue;
        // Without a value in the section the new line goes straight below the header, ahead of
        // comments and unreadable lines.
        std::size_t after = entries[h].last;
        for (std::size_t e = h + 1; e < entries.size() && entries[e].kind != EntryKind::Header; ++e) {
            if (entries[e].kind == EntryKind::Value && !RunsOn(text[entries[e].last]))
                after = entries[e].last;
        }
        InsertLine(after + 1, FormatValue(value));
        Parse();
        return;
    }
    AddKey(path, FormatValue(value));
}

// A new section at the end, after an empty line; a new text begins with the header.
void StoreText::AddKey(const std::string& path, const std::string& firstLine) {
    if (raw.empty()) {
        InsertLine(0, kHeader);
        InsertLine(1, "");
    } else if (!Trim(text.back()).empty()) {
        // The empty line also stops a last line ending in a backslash from running on into what
        // follows.
        InsertLine(raw.size(), "");
    }
    InsertLine(raw.size(), "[" + path + "]");
    if (!firstLine.empty()) InsertLine(raw.size(), firstLine);
    InsertLine(raw.size(), "");
    Parse();
}

void StoreText::InsertLine(std::size_t at, const std::string& line) {
    // Without this, a line appended after an unfinished last line would merge with it.
    if (at > 0 && at == raw.size()) EndLastLine();
    raw.insert(raw.begin() + static_cast<std::ptrdiff_t>(at), Encode(line) + Encode(terminator));
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), line);
}

// A text whose last line has no line end gets one before anything follows it; in UTF-16
// a stray last byte is made a whole code unit first, so that what follows stays aligned.
void StoreText::EndLastLine() {
    const bool utf16 = encoding == Encoding::Utf16;
    if (raw.empty() || !LineEnd(raw.back(), utf16).empty()) return;
    if (utf16 && raw.back().size() % 2 != 0) raw.back() += '\0';
    raw.back() += Encode(terminator);
}

std::string StoreText::Encode(std::string_view line) const {
    return encoding == Encoding::Utf16 ? Utf8ToUtf16(line) : std::string(line);
}

std::string StoreText::Bytes() const {
    std::string out;
    for (const std::string& line : raw)
        out += line;
    return out;
}

// Counts bytes in the file's encoding, so it equals the length of Bytes() without building the
// string; Commit checks it against the size limit before saving.
std::size_t StoreText::Size() const {
    std::size_t size = 0;
    for (const std::string& line : raw)
        size += line.size();
    return size;
}

} // namespace registry
