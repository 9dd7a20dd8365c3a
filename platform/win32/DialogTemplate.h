// Dialog templates in the text form of a resource script (DIALOG/DIALOGEX, STYLE, EXSTYLE,
// CAPTION, FONT, then CONTROL lines between BEGIN and END), embedded as RT_DIALOG resources.
// Parsing is strict: an unknown word, a bad number or an overlong text fails the template.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>
#include <vector>

// Window and control styles that templates name (Win32 values).
constexpr DWORD WS_GROUP = 0x00020000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000u;
constexpr DWORD DS_SYSMODAL = 0x0002u;
constexpr DWORD DS_SETFONT = 0x0040u;
constexpr DWORD DS_MODALFRAME = 0x0080u;
constexpr DWORD DS_CENTER = 0x0800u;
constexpr DWORD BS_PUSHBUTTON = 0x0u;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1u;
constexpr DWORD BS_AUTOCHECKBOX = 0x3u;
constexpr DWORD BS_GROUPBOX = 0x7u;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9u;
constexpr DWORD BS_TYPEMASK = 0xFu;
constexpr DWORD SS_LEFT = 0x0u;
constexpr DWORD SS_CENTER = 0x1u;
constexpr DWORD SS_BITMAP = 0xEu;
constexpr DWORD SS_TYPEMASK = 0x1Fu;
constexpr DWORD SS_SUNKEN = 0x1000u;
constexpr DWORD CBS_DROPDOWNLIST = 0x3u;
constexpr DWORD TBS_NOTICKS = 0x10u;

enum class ControlKind { PushButton, CheckBox, RadioButton, GroupBox, Label, Bitmap, ComboBox, Trackbar };

struct DialogItemTemplate {
    std::string text; // for a bitmap "#id" of its RT_BITMAP resource
    int id = -1;
    std::string className;
    DWORD style = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    ControlKind kind = ControlKind::Label;
};

struct DialogTemplate {
    bool extended = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    std::string caption;
    int pointSize = 8;
    std::string fontName;
    std::vector<DialogItemTemplate> items;
};

// Reads the text of one template. On failure `error` says where and why and `out` is unusable.
bool ParseDialogTemplate(const char* text, std::size_t size, DialogTemplate* out, std::string* error);
// Finds and reads the RT_DIALOG resource `name` of the module.
bool LoadDialogTemplate(HINSTANCE instance, LPCSTR name, DialogTemplate* out, std::string* error);
// The bitmap resource id of an SS_BITMAP control's text "#id", or 0.
int BitmapResourceId(const DialogItemTemplate& item);
