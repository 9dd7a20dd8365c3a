// DeviceList::FillDialog: the antialiasing and video-mode lists of the configuration dialog,
// each item carrying its number (the multisample type's rank, the mode's index) as item data.
#include "shell/DeviceList.h"

#include "platform/win32/Dialogs.h"
#include "shell/ConfigDialog.h"

#include <cstdio>

namespace {

// Rebuilds the two drop-down lists from the current adapter's entry. Each list is emptied and
// refilled through one helper that adds a text and attaches its number, and the item matching the
// adapter's present choice is selected as it goes in. UpdateSelection runs last, once both lists
// are complete.
LRESULT AddItem(HWND dialog, int id, const char* text, LPARAM data) {
    const LRESULT position = SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // CB_ADDSTRING returns where the item landed, which in a sorted list need not be the end, so
    // the data and the later selection both use that position.
    SendDlgItemMessageA(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(position), data);
    return position;
}

} // namespace

void DeviceList::FillDialog(HWND dialog) {
    const AdapterEntry& adapter = Current();
    SendDlgItemMessageA(dialog, ConfigControl::Antialiasing, CB_RESETCONTENT, 0, 0);
    LPARAM item = -1;
    for (int k = 0; k < kMultisampleTypes; ++k) {
        if (!adapter.multisampleSupported[k]) continue;
        // Only supported types are counted, so the number is a rank and not k: with k = 0 and 3
        // supported, "None" carries 0 and "4 samples" carries 1.
        ++item;
        char text[32];
        if (k == 0) {
            std::snprintf(text, sizeof text, "None");
        } else {
            std::snprintf(text, sizeof text, "%i samples", k + 1);
        }
        const LRESULT position = AddItem(dialog, ConfigControl::Antialiasing, text, item);
        if (MultisampleTypeAt(k) == adapter.multisampleType)
            SendDlgItemMessageA(dialog, ConfigControl::Antialiasing, CB_SETCURSEL,
                                static_cast<WPARAM>(position), 0);
    }
    SendDlgItemMessageA(dialog, ConfigControl::VideoMode, CB_RESETCONTENT, 0, 0);
    for (std::uint32_t m = 0; m < adapter.modeCount; ++m) {
        const ModeEntry& mode = adapter.modes[m];
        char text[64];
        std::snprintf(text, sizeof text, "%ld x %ld %s", static_cast<long>(mode.width),
                      static_cast<long>(mode.height), FormatBits(mode.format) == 32 ? "32 bits" : "16 bits");
        const LRESULT position = AddItem(dialog, ConfigControl::VideoMode, text, static_cast<LPARAM>(m));
        if (m == adapter.selectedMode)
            SendDlgItemMessageA(dialog, ConfigControl::VideoMode, CB_SETCURSEL, static_cast<WPARAM>(position),
                                0);
    }
    UpdateSelection();
}
