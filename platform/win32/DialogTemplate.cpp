// Reads dialog templates written as resource-script text: a small tokenizer and one
// line-oriented reader. Comments start with "//" and run to the end of the line.
#include "platform/win32/DialogTemplate.h"

#include "platform/win32/Resources.h"

#include <cctype>
#include <strings.h>

namespace {

// Longest quoted text in bytes, counted after doubled quotes are joined.
constexpr std::size_t kMaxText = 255;
constexpr std::size_t kMaxItems = 64;
// Bound on dialog-unit coordinates: positions may run from minus this to plus this, sizes from 0.
constexpr long kMaxUnits = 2000;

struct StyleName {
    const char* name;
    DWORD value;
};

// The only names Style accepts, matched with exact case. Window, dialog and control styles share
// one table, so the parser does not check that a name suits the place where it is used. Names with
// the value 0, such as SS_LEFT, are valid but add no bits.
constexpr StyleName kStyles[] = {
    {"WS_POPUP", 0x80000000u},
    {"WS_CHILD", 0x40000000u},
    {"WS_VISIBLE", 0x10000000u},
    {"WS_CAPTION", 0x00C00000u},
    {"WS_BORDER", WS_BORDER},
    {"WS_SYSMENU", 0x00080000u},
    {"WS_VSCROLL", WS_VSCROLL},
    {"WS_GROUP", WS_GROUP},
    {"WS_TABSTOP", WS_TABSTOP},
    {"WS_EX_CONTROLPARENT", WS_EX_CONTROLPARENT},
    {"DS_SYSMODAL", DS_SYSMODAL},
    {"DS_SETFONT", DS_SETFONT},
    {"DS_MODALFRAME", DS_MODALFRAME},
    {"DS_CENTER", DS_CENTER},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON},
    {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
    {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
    {"BS_GROUPBOX", BS_GROUPBOX},
    {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
    {"SS_LEFT", SS_LEFT},
    {"SS_CENTER", SS_CENTER},
    {"SS_BITMAP", SS_BITMAP},
    {"SS_SUNKEN", SS_SUNKEN},
    {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
    {"TBS_NOTICKS", TBS_NOTICKS},
};

// No grammar rule accepts Bad, so an unreadable character or a malformed text or number fails
// whatever rule meets it.
enum class Token { End, Word, Number, String, Comma, Bar, Bad };

// Splits the text into tokens on demand. It keeps pointers into the caller's buffer, which must
// outlive it, and never needs a terminator because each read is preceded by a check against end_.
class Reader {
public:
    Reader(const char* text, std::size_t size) : p_(text), end_(text + size) {}

    // The first character after blanks decides the kind of token. Value() is cleared on each call,
    // so a caller that needs the previous word must copy it first.
    Token Next() {
        SkipBlanks();
        value_.clear();
        if (p_ >= end_) return Token::End;
        const char c = *p_;
        if (c == ',' || c == '|') {
            ++p_;
            return c == ',' ? Token::Comma : Token::Bar;
        }
        if (c == '"') return ReadString();
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return ReadNumber();
        // The cast matters: the character tests are undefined for negative values, which bytes
        // above 127 can have where char is signed.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (p_ < end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '_'))
                value_ += *p_++;
            return Token::Word;
        }
        return Token::Bad;
    }
    const std::string& Value() const { return value_; }
    long Number() const { return number_; }
    int Line() const { return line_; }

private:
    void SkipBlanks() {
        while (p_ < end_) {
            if (*p_ == '\n') {
                ++line_;
                ++p_;
            } else if (std::isspace(static_cast<unsigned char>(*p_))) {
                ++p_;
            } else if (*p_ == '/' && p_ + 1 < end_ && p_[1] == '/') {
                // Stops at the line break without taking it, so the outer loop still counts the
                // line.
                while (p_ < end_ && *p_ != '\n')
                    ++p_;
            } else {
                break;
            }
        }
    }
    // A quoted text; "" inside stands for one quote. No line breaks, at most kMaxText bytes.
    Token ReadString() {
        ++p_;
        while (p_ < end_) {
            const char c = *p_++;
            // The line counter has not moved yet, so the error names the line of the unfinished
            // text.
            if (c == '\n' || c == '\0') return Token::Bad;
            if (c == '"') {
                // A doubled quote skips one and falls through to store the other: "a""b" yields
                // a"b.
                if (p_ < end_ && *p_ == '"') {
                    ++p_;
                } else {
                    return Token::String;
                }
            }
            // Tested only when another byte is to be stored, so a text of exactly 255 bytes can
            // still be closed.
            if (value_.size() >= kMaxText) return Token::Bad;
            value_ += c;
        }
        return Token::Bad;
    }
    Token ReadNumber() {
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        long n = 0;
        int digits = 0;
        while (p_ < end_ && std::isdigit(static_cast<unsigned char>(*p_))) {
            // Six digits at most, leading zeros included, which keeps n far from overflow. The
            // range that a field allows is checked later by Number.
            if (++digits > 6) return Token::Bad;
            n = n * 10 + (*p_++ - '0');
        }
        if (digits == 0) return Token::Bad;
        number_ = negative ? -n : n;
        return Token::Number;
    }

    const char* p_;
    const char* end_;
    std::string value_;
    long number_ = 0;
    int line_ = 1;
};

// A recursive-descent parser with one token of lookahead. token_ is the token not yet consumed:
// each rule tests it, takes its value and only then advances. A rule returns false once Fail has
// recorded the reason, and callers pass that straight up, so the first fault is the one reported.
class Parser {
public:
    Parser(const char* text, std::size_t size, std::string* error) : in_(text, size), error_(error) {}

    bool Parse(DialogTemplate* out) {
        *out = DialogTemplate{};
        Advance();
        if (!IsWord("DIALOG") && !IsWord("DIALOGEX")) return Fail("expected DIALOG or DIALOGEX");
        out->extended = IsWord("DIALOGEX");
        Advance();
        if (!Rectangle(&out->x, &out->y, &out->cx, &out->cy)) return false;
        // The header statements may come in any order or be absent. A repeated one replaces the
        // earlier value, since Style starts again from 0 and the others assign.
        while (token_ == Token::Word && !IsWord("BEGIN")) {
            // Copied because Advance clears the reader's value.
            const std::string key = in_.Value();
            Advance();
            if (key == "STYLE") {
                if (!Style(&out->style)) return false;
            } else if (key == "EXSTYLE") {
                if (!Style(&out->exStyle)) return false;
            } else if (key == "CAPTION") {
                if (!Text(&out->caption)) return false;
            } else if (key == "FONT") {
                long points = 0;
                if (!Number(&points, 1, 72) || !Comma() || !Text(&out->fontName)) return false;
                out->pointSize = static_cast<int>(points);
            } else {
                return Fail("unknown statement " + key);
            }
        }
        if (!IsWord("BEGIN")) return Fail("expected BEGIN");
        Advance();
        while (IsWord("CONTROL")) {
            // Checked before the item is read, so 64 controls pass and the 65th CONTROL word
            // fails.
            if (out->items.size() >= kMaxItems) return Fail("too many controls");
            DialogItemTemplate item;
            Advance();
            if (!Item(&item)) return false;
            out->items.push_back(item);
        }
        if (!IsWord("END")) return Fail("expected CONTROL or END");
        Advance();
        // Blanks and comments may still follow END because the reader skips them; any other token
        // is refused.
        if (token_ != Token::End) return Fail("text after END");
        return true;
    }

private:
    void Advance() { token_ = in_.Next(); }
    bool IsWord(const char* word) const { return token_ == Token::Word && in_.Value() == word; }
    // Returns false so that a rule can report and leave in one statement. The line is that of the
    // lookahead token: a comma missing at the end of a line is reported where the next token was
    // found.
    bool Fail(const std::string& why) {
        if (error_) *error_ = "line " + std::to_string(in_.Line()) + ": " + why;
        return false;
    }
    bool Comma() {
        if (token_ != Token::Comma) return Fail("expected a comma");
        Advance();
        return true;
    }
    // Both limits are inclusive, and the target is written only when the number is accepted.
    bool Number(long* n, long low, long high) {
        if (token_ != Token::Number) return Fail("expected a number");
        if (in_.Number() < low || in_.Number() > high) return Fail("number out of range");
        *n = in_.Number();
        Advance();
        return true;
    }
    bool Text(std::string* text) {
        if (token_ != Token::String) return Fail("expected a quoted text");
        *text = in_.Value();
        Advance();
        return true;
    }
    // Four numbers with commas between them, as in 10, 20, 100, 50. Only the first two, the
    // position, may be negative; nothing is stored unless all four are valid.
    bool Rectangle(int* x, int* y, int* cx, int* cy) {
        long v[4] = {};
        for (int i = 0; i < 4; ++i) {
            if (i > 0 && !Comma()) return false;
            if (!Number(&v[i], i < 2 ? -kMaxUnits : 0, kMaxUnits)) return false;
        }
        *x = static_cast<int>(v[0]);
        *y = static_cast<int>(v[1]);
        *cx = static_cast<int>(v[2]);
        *cy = static_cast<int>(v[3]);
        return true;
    }
    // Names joined by "|".
    bool Style(DWORD* style) {
        *style = 0;
        for (;;) {
            if (token_ != Token::Word) return Fail("expected a style name");
            const StyleName* found = nullptr;
            for (const StyleName& s : kStyles)
                if (in_.Value() == s.name) found = &s;
            if (!found) return Fail("unknown style " + in_.Value());
            *style |= found->value;
            Advance();
            if (token_ != Token::Bar) return true;
            // After a bar the loop demands another name, so a trailing "|" is an error.
            Advance();
        }
    }
    // One control after its CONTROL word: text, id, class, style, rectangle. The chain stops at
    // the first part that fails, keeping that part's message. The id -1 is allowed for controls
    // that need no number of their own.
    bool Item(DialogItemTemplate* item) {
        long id = 0;
        if (!Text(&item->text) || !Comma() || !Number(&id, -1, 65535) || !Comma() ||
            !Text(&item->className) || !Comma() || !Style(&item->style) || !Comma() ||
            !Rectangle(&item->x, &item->y, &item->cx, &item->cy))
            return false;
        item->id = static_cast<int>(id);
        return Kind(item);
    }
    // Maps class and style to the kind that the dialog calls switch on, so it must run after both
    // were read. Class names ignore case, unlike keywords and style names.
    bool Kind(DialogItemTemplate* item) {
        const char* cls = item->className.c_str();
        if (strcasecmp(cls, "Button") == 0) {
            // The low four bits hold one type number, not separate flags, so they are compared as
            // a whole: 3 is an auto check box although its bits include those of 1, the default
            // push button.
            switch (item->style & BS_TYPEMASK) {
            case BS_PUSHBUTTON:
            case BS_DEFPUSHBUTTON:
                item->kind = ControlKind::PushButton;
                return true;
            case BS_AUTOCHECKBOX:
                item->kind = ControlKind::CheckBox;
                return true;
            case BS_AUTORADIOBUTTON:
                item->kind = ControlKind::RadioButton;
                return true;
            case BS_GROUPBOX:
                item->kind = ControlKind::GroupBox;
                return true;
            default:
                return Fail("unsupported button style");
            }
        }
        if (strcasecmp(cls, "Static") == 0) {
            // The mask drops modifiers such as SS_SUNKEN, so a sunken label is still a label.
            const DWORD type = item->style & SS_TYPEMASK;
            if (type == SS_BITMAP) {
                // Checked here so that a bitmap control in a parsed template has a usable resource
                // id.
                if (BitmapResourceId(*item) == 0) return Fail("a bitmap control needs the text \"#id\"");
                item->kind = ControlKind::Bitmap;
                return true;
            }
            if (type != SS_LEFT && type != SS_CENTER) return Fail("unsupported static style");
            item->kind = ControlKind::Label;
            return true;
        }
        if (strcasecmp(cls, "ComboBox") == 0) {
            // The low two bits select the combo box type; other styles such as WS_VSCROLL lie
            // above them and are ignored here.
            if ((item->style & 0x3u) != CBS_DROPDOWNLIST) return Fail("only drop-down lists are supported");
            item->kind = ControlKind::ComboBox;
            return true;
        }
        if (strcasecmp(cls, "msctls_trackbar32") == 0) {
            item->kind = ControlKind::Trackbar;
            return true;
        }
        return Fail("unknown control class " + item->className);
    }

    Reader in_;
    std::string* error_;
    Token token_ = Token::End;
};

} // namespace

// A null text or target is refused without a message; faults in the text itself are described in
// error when the caller supplies one.
bool ParseDialogTemplate(const char* text, std::size_t size, DialogTemplate* out, std::string* error) {
    if (!text || !out) return false;
    return Parser(text, size, error).Parse(out);
}

bool LoadDialogTemplate(HINSTANCE instance, LPCSTR name, DialogTemplate* out, std::string* error) {
    HRSRC found = FindResourceA(instance, name, RT_DIALOG);
    if (!found) {
        if (error) *error = "no such dialog resource";
        return false;
    }
    // The resource size bounds the text, so the resource needs no terminator. A null pointer from
    // LockResource is refused by ParseDialogTemplate.
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(instance, found)));
    return ParseDialogTemplate(bytes, SizeofResource(instance, found), out, error);
}

int BitmapResourceId(const DialogItemTemplate& item) {
    const std::string& t = item.text;
    // A "#" and one to five digits, so the sum is at most 99999 and fits an int.
    if (t.size() < 2 || t.size() > 6 || t[0] != '#') return 0;
    int id = 0;
    for (std::size_t i = 1; i < t.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return 0;
        id = id * 10 + (t[i] - '0');
    }
    // "#104" gives 104, while "#70000" exceeds 16 bits and gives 0. "#0" gives 0 as well, so it
    // counts as no id.
    return id <= 65535 ? id : 0;
}
