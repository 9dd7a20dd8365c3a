// The state of open dialogs and their controls, which every Win32 dialog call reads and
// changes, and the DialogHost that shows it: GTK 3 in the program, a headless fake in tests.
// The User* calls are what a user does; they act as Windows does and notify the procedure.
#pragma once

#include "platform/win32/DialogTemplate.h"
#include "platform/win32/Dialogs.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct DialogWindow;

struct DialogControl {
    DialogWindow* dialog = nullptr;
    DialogItemTemplate item;
    std::string text;
    bool enabled = true;
    bool visible = true;
    int check = 0;
    std::vector<std::pair<std::string, LPARAM>> entries; // combo box texts and item data
    int selection = -1;
    int rangeMin = 0, rangeMax = 100, position = 0, pageSize = 20;
    void* native = nullptr; // the host's widget

    HWND Handle() { return reinterpret_cast<HWND>(this); }
};

struct DialogWindow {
    int templateId = 0;
    DialogTemplate layout;
    HWND owner = nullptr;
    DLGPROC procedure = nullptr;
    std::string caption;
    std::vector<std::unique_ptr<DialogControl>> controls;
    bool ended = false;
    INT_PTR result = 0;
    void* native = nullptr; // the host's window

    HWND Handle() { return reinterpret_cast<HWND>(this); }
};

// Pixel size of the dialog units of a template's font: x = units * baseX / 4, y = units * baseY / 8.
struct DialogBaseUnits {
    int baseX = 6;
    int baseY = 13;
};

struct DialogPixelRect {
    int x, y, width, height;
};
DialogPixelRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy);

class DialogHost {
public:
    virtual ~DialogHost() = default;
    // Builds the native window, not yet shown; false when it cannot.
    virtual bool Create(DialogWindow& dialog) = 0;
    // Shows the dialog and handles the user until `dialog.ended`.
    virtual void RunModal(DialogWindow& dialog) = 0;
    virtual void Destroy(DialogWindow& dialog) = 0;
    // Shows a change made by a message; the user did nothing, so nothing is notified.
    virtual void Refresh(DialogControl& control) = 0;
    virtual void RefreshCaption(DialogWindow& dialog) = 0;
};

// Installs the host (null restores the GTK host) and returns the one it replaces.
DialogHost* SetDialogHost(DialogHost* host);
// The host in use; the GTK host unless another is installed.
DialogHost& CurrentDialogHost();
// The GTK 3 host (platform/win32/GtkDialogHost.cpp).
DialogHost& GtkDialogHostInstance();

// The dialog or control behind a handle, or null for anything else.
DialogWindow* FindDialog(HWND handle);
DialogControl* FindDialogControl(HWND handle);

// A click on a button: an auto check box toggles, an auto radio button checks itself and
// clears the other radio buttons of its group, then the dialog gets WM_COMMAND BN_CLICKED.
// Disabled or hidden controls ignore the user.
void UserClick(HWND control);
// A choice in a drop-down list: the selection moves, then CBN_SELENDOK and CBN_SELCHANGE.
void UserSelectItem(HWND control, int index);
// A trackbar action by scroll code: the thumb moves as Windows moves it (position is used by
// TB_THUMBTRACK and TB_THUMBPOSITION), then WM_HSCROLL. Keyboard and page actions and
// TB_THUMBPOSITION are followed by TB_ENDTRACK, as Windows sends them.
void UserScroll(HWND control, WORD code, int position);
// The close box or Escape: WM_COMMAND IDCANCEL, as the system's dialog manager sends it.
void UserCancel(HWND dialog);
