// The Win32 dialog calls over the dialog state of DialogHost.h. Open dialogs form a stack
// (modal dialogs nest); a handle is valid only while its dialog is on it.
#include "platform/win32/DialogHost.h"

#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <cstdio>

namespace {

// The last entry is the topmost dialog. The pointers are not owned: each refers to a local
// variable of a running DialogBoxParamA call, which adds and removes it.
std::vector<DialogWindow*> openDialogs;
// Not owned; null selects the GTK host.
DialogHost* installedHost = nullptr;

// The number when the name is an integer resource id, or 0 for a name given as text.
int TemplateNumber(LPCSTR name) {
    return IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<std::uintptr_t>(name)) : 0;
}

// Each control is allocated on its own because its address serves as its handle and must not
// change as the vector grows. Template order is kept, since the radio groups and the first tab
// stop depend on it.
void BuildControls(DialogWindow& dialog) {
    for (const DialogItemTemplate& item : dialog.layout.items) {
        auto control = std::make_unique<DialogControl>();
        control->dialog = &dialog;
        control->item = item;
        control->text = item.text;
        control->visible = (item.style & 0x10000000u) != 0; // WS_VISIBLE
        dialog.controls.push_back(std::move(control));
    }
}

// Calls the dialog procedure directly, so any state change or nested dialog it makes has happened
// by the time this returns. A dialog without a procedure yields 0.
LRESULT Notify(DialogWindow& dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return dialog.procedure ? dialog.procedure(dialog.Handle(), message, wParam, lParam) : 0;
}

// Packs the control id into the low word and the code into the high word. The id -1 arrives as
// 65535, because only 16 bits are sent.
void NotifyCommand(DialogControl& control, WORD code) {
    Notify(*control.dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control.item.id), code),
           reinterpret_cast<LPARAM>(control.Handle()));
}

// The user reaches only the topmost dialog: its owners are disabled while it is open.
bool Responsive(const DialogControl* control) {
    // The null test must come first. A control that was found belongs to an open dialog, so the
    // stack is not empty when back() is reached. Once EndDialog has been called, further user
    // input is ignored.
    return control && control->enabled && control->visible && !control->dialog->ended &&
           control->dialog == openDialogs.back();
}

// The controls from the previous WS_GROUP (or the first control) to the next one.
std::pair<std::size_t, std::size_t> GroupOf(const DialogWindow& dialog, std::size_t index) {
    // The result is a half-open range. With WS_GROUP on controls 1 and 4, index 3 walks back to 1
    // and forward to 4, giving {1, 4}. The forward search starts at index + 1, so a control that
    // opens a group does not also end it.
    std::size_t first = index;
    while (first > 0 && !(dialog.controls[first]->item.style & WS_GROUP))
        --first;
    std::size_t last = index + 1;
    while (last < dialog.controls.size() && !(dialog.controls[last]->item.style & WS_GROUP))
        ++last;
    return {first, last};
}

// Checks one radio button and clears the others in its group, refreshing only those that change.
// The index search has no end test: the control must be in its dialog's list, as any control from
// FindDialogControl is.
void CheckRadio(DialogControl& control) {
    DialogWindow& dialog = *control.dialog;
    std::size_t index = 0;
    while (dialog.controls[index].get() != &control)
        ++index;
    const auto [first, last] = GroupOf(dialog, index);
    for (std::size_t i = first; i < last; ++i) {
        DialogControl& other = *dialog.controls[i];
        if (other.item.kind != ControlKind::RadioButton) continue;
        const int check = &other == &control ? 1 : 0;
        if (other.check != check) {
            other.check = check;
            CurrentDialogHost().Refresh(other);
        }
    }
}

// std::clamp needs the low bound not to exceed the high one. If a range was set with its minimum
// above its maximum, say 10 and 5, the upper bound becomes 10 and the result is 10.
int Clamp(const DialogControl& bar, long value) {
    return static_cast<int>(std::clamp<long>(value, bar.rangeMin, std::max(bar.rangeMin, bar.rangeMax)));
}

LRESULT ButtonMessage(DialogControl& control, UINT message, WPARAM wParam) {
    switch (message) {
    case BM_GETCHECK:
        return control.check;
    case BM_SETCHECK:
        // Sets this button alone: other radio buttons in the group keep their state, and the
        // procedure is not notified.
        control.check = static_cast<int>(wParam);
        return 0;
    default:
        return 0;
    }
}

LRESULT ComboMessage(DialogControl& control, UINT message, WPARAM wParam, LPARAM lParam) {
    // Taken before any change, so the count that CB_ADDSTRING returns is the index of the new
    // entry.
    const auto count = static_cast<LRESULT>(control.entries.size());
    // Narrowing to int first makes -1 negative whether the caller passed it as 32 or 64 bits.
    const auto index = static_cast<LRESULT>(static_cast<int>(wParam));
    switch (message) {
    case CB_ADDSTRING:
        control.entries.emplace_back(lParam ? reinterpret_cast<const char*>(lParam) : "", 0);
        return count;
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return control.selection;
    case CB_RESETCONTENT:
        control.entries.clear();
        control.selection = -1;
        return 0;
    case CB_SETCURSEL:
        // An index outside the list, -1 included, clears the selection and returns CB_ERR.
        control.selection = index >= 0 && index < count ? static_cast<int>(index) : -1;
        return control.selection >= 0 ? control.selection : CB_ERR;
    case CB_GETITEMDATA:
        return index >= 0 && index < count ? control.entries[index].second : CB_ERR;
    case CB_SETITEMDATA:
        if (index < 0 || index >= count) return CB_ERR;
        control.entries[index].second = lParam;
        return 0;
    default:
        return 0;
    }
}

// The program's side of a trackbar: positions are clamped as for the user, but no WM_HSCROLL is
// sent.
LRESULT TrackbarMessage(DialogControl& control, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
    case TBM_GETPOS:
        return control.position;
    case TBM_GETRANGEMIN:
        return control.rangeMin;
    case TBM_GETRANGEMAX:
        return control.rangeMax;
    case TBM_GETPAGESIZE:
        return control.pageSize;
    case TBM_SETPOS:
        control.position = Clamp(control, static_cast<LONG>(lParam));
        return 0;
    case TBM_SETRANGE:
        // Both limits are packed into lParam as signed 16-bit halves: 0x0064FFF6 gives a minimum
        // of -10 and a maximum of 100.
        control.rangeMin = static_cast<std::int16_t>(LOWORD(static_cast<WPARAM>(lParam)));
        control.rangeMax = static_cast<std::int16_t>(HIWORD(static_cast<WPARAM>(lParam)));
        // Must follow both assignments, so that the old position is fitted to the complete new
        // range.
        control.position = Clamp(control, control.position);
        return 0;
    case TBM_SETPAGESIZE: {
        const int previous = control.pageSize;
        control.pageSize = static_cast<int>(lParam);
        return previous;
    }
    default:
        return 0;
    }
}

} // namespace

DialogPixelRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
    // Rounds to the nearest pixel with halves away from zero, since plain division would cut
    // towards zero. With baseX 6, 7 units give (42 + 2) / 4 = 11, and -7 units give -11.
    auto scale = [](int v, int base, int div) { return (v * base + (v >= 0 ? div / 2 : -div / 2)) / div; };
    return {scale(x, units.baseX, 4), scale(y, units.baseY, 8), scale(cx, units.baseX, 4),
            scale(cy, units.baseY, 8)};
}

// The returned pointer may be null, meaning the GTK host; passing it back restores the earlier
// state. The caller keeps ownership of the host.
DialogHost* SetDialogHost(DialogHost* host) {
    DialogHost* previous = installedHost;
    installedHost = host;
    return previous;
}

DialogHost& CurrentDialogHost() {
    return installedHost ? *installedHost : GtkDialogHostInstance();
}

// The handle is only compared, never dereferenced, so any value may be passed in.
DialogWindow* FindDialog(HWND handle) {
    for (DialogWindow* dialog : openDialogs)
        if (dialog->Handle() == handle) return dialog;
    return nullptr;
}

// Searches every open dialog, not just the topmost, so a procedure can still change controls of
// the dialogs beneath it.
DialogControl* FindDialogControl(HWND handle) {
    if (!handle) return nullptr;
    for (DialogWindow* dialog : openDialogs)
        for (auto& control : dialog->controls)
            if (control->Handle() == handle) return control.get();
    return nullptr;
}

// Runs a dialog from template to result and returns only when it is over. A template that cannot
// be loaded or a window that cannot be created gives -1 before the procedure is called. The dialog
// lives in this stack frame, so its handles and controls stay valid through every notification and
// end with this call.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC procedure, LPARAM initParam) {
    DialogWindow dialog;
    std::string error;
    if (!LoadDialogTemplate(instance, name, &dialog.layout, &error)) {
        std::fprintf(stderr, "DialogBoxParamA: dialog %d: %s\n", TemplateNumber(name), error.c_str());
        return -1;
    }
    dialog.templateId = TemplateNumber(name);
    dialog.owner = owner;
    dialog.procedure = procedure;
    dialog.caption = dialog.layout.caption;
    BuildControls(dialog);

    // Fetched once, so the host that created the window also runs and destroys it, even if another
    // is installed meanwhile.
    DialogHost& host = CurrentDialogHost();
    if (!host.Create(dialog)) return -1;
    // Must come before WM_INITDIALOG, because the procedure's calls on the dialog and its controls
    // find them through this stack. It follows Create, so a failure there leaves nothing to
    // remove.
    openDialogs.push_back(&dialog);
    // The first control with WS_TABSTOP is offered as the focus in wParam; the procedure's answer
    // is not used.
    HWND focus = nullptr;
    for (auto& control : dialog.controls)
        if (!focus && (control->item.style & WS_TABSTOP)) focus = control->Handle();
    Notify(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), initParam);
    // A procedure may call EndDialog during WM_INITDIALOG, and the dialog is then never run.
    if (!dialog.ended) host.RunModal(dialog);
    // Dialogs opened by the procedure have already removed themselves, so the last entry is this
    // one. Removing it before Destroy makes its handles unknown, and events raised while the
    // window is torn down find no control.
    openDialogs.pop_back();
    host.Destroy(dialog);
    return dialog.result;
}

BOOL EndDialog(HWND handle, INT_PTR result) {
    DialogWindow* dialog = FindDialog(handle);
    if (!dialog) return FALSE;
    // Only marks the dialog. The window and controls remain until RunModal sees the flag and
    // DialogBoxParamA cleans up, so the procedure may go on using them after this call.
    dialog->ended = true;
    dialog->result = result;
    return TRUE;
}

HWND GetDlgItem(HWND handle, int id) {
    DialogWindow* dialog = FindDialog(handle);
    if (!dialog) return nullptr;
    // If several controls share an id, as labels with -1 may, the first in template order is
    // returned.
    for (auto& control : dialog->controls)
        if (control->item.id == id) return control->Handle();
    return nullptr;
}

// Passes the message to the handler for the control's kind. Push buttons, labels, group boxes and
// bitmaps answer 0, and so does a dialog handle, whose procedure is not called.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogControl* control = FindDialogControl(window);
    if (!control) return 0;
    LRESULT result = 0;
    switch (control->item.kind) {
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        result = ButtonMessage(*control, message, wParam);
        break;
    case ControlKind::ComboBox:
        result = ComboMessage(*control, message, wParam, lParam);
        break;
    case ControlKind::Trackbar:
        result = TrackbarMessage(*control, message, wParam, lParam);
        break;
    default:
        break;
    }
    // Runs after every message to a control, queries included, so a host's Refresh must cope with
    // being called when nothing changed.
    CurrentDialogHost().Refresh(*control);
    return result;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    // An unknown id gives a null handle, which SendMessageA answers with 0.
    return SendMessageA(GetDlgItem(dialog, id), message, wParam, lParam);
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    return SetWindowTextA(GetDlgItem(dialog, id), text);
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    const char* value = text ? text : "";
    // A handle may be a dialog or a control, so both lookups are tried; a dialog changes its
    // caption, a control its text.
    if (DialogWindow* dialog = FindDialog(window)) {
        dialog->caption = value;
        CurrentDialogHost().RefreshCaption(*dialog);
        return TRUE;
    }
    DialogControl* control = FindDialogControl(window);
    if (!control) return FALSE;
    control->text = value;
    CurrentDialogHost().Refresh(*control);
    return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    DialogControl* control = FindDialogControl(window);
    if (!control) return FALSE;
    const bool wasDisabled = !control->enabled;
    control->enabled = enable != FALSE;
    CurrentDialogHost().Refresh(*control);
    // Returns the earlier state, not success: TRUE means the control was disabled before the call.
    // Dialog handles are not handled and give FALSE.
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    const DialogControl* control = FindDialogControl(window);
    return control && control->enabled;
}

BOOL ShowWindow(HWND window, int command) {
    DialogControl* control = FindDialogControl(window);
    if (!control) return FALSE;
    const bool wasVisible = control->visible;
    // Every command other than SW_HIDE shows the control. The return value is the visibility it
    // had before.
    control->visible = command != SW_HIDE;
    CurrentDialogHost().Refresh(*control);
    return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
    const DialogControl* control = FindDialogControl(window);
    return control && control->visible;
}

// The new check state is stored and shown before BN_CLICKED goes out, so a procedure that asks
// with BM_GETCHECK gets the state after the click.
void UserClick(HWND handle) {
    DialogControl* control = FindDialogControl(handle);
    if (!Responsive(control)) return;
    switch (control->item.kind) {
    case ControlKind::CheckBox:
        control->check = control->check ? 0 : 1;
        CurrentDialogHost().Refresh(*control);
        break;
    case ControlKind::RadioButton:
        CheckRadio(*control);
        break;
    case ControlKind::PushButton:
        break;
    // Other kinds leave here without a notification.
    default:
        return;
    }
    NotifyCommand(*control, BN_CLICKED);
}

void UserSelectItem(HWND handle, int index) {
    DialogControl* control = FindDialogControl(handle);
    if (!Responsive(control) || control->item.kind != ControlKind::ComboBox) return;
    // An index outside the list is ignored and keeps the present selection, unlike CB_SETCURSEL,
    // which clears it.
    if (index < 0 || index >= static_cast<int>(control->entries.size())) return;
    control->selection = index;
    CurrentDialogHost().Refresh(*control);
    NotifyCommand(*control, CBN_SELENDOK);
    // The procedure may end the dialog on the first code, and the second is then withheld. The
    // control can still be read here because the dialog outlives its own notifications.
    if (!control->dialog->ended) NotifyCommand(*control, CBN_SELCHANGE);
}

void UserScroll(HWND handle, WORD code, int position) {
    DialogControl* bar = FindDialogControl(handle);
    if (!Responsive(bar) || bar->item.kind != ControlKind::Trackbar) return;
    long target = bar->position;
    switch (code) {
    case TB_LINEUP:
        target -= 1;
        break;
    case TB_LINEDOWN:
        target += 1;
        break;
    case TB_PAGEUP:
        target -= bar->pageSize;
        break;
    case TB_PAGEDOWN:
        target += bar->pageSize;
        break;
    case TB_THUMBPOSITION:
    case TB_THUMBTRACK:
        target = position;
        break;
    case TB_TOP:
        target = bar->rangeMin;
        break;
    case TB_BOTTOM:
        target = bar->rangeMax;
        break;
    // The thumb stays where it is, but the procedure is still told.
    case TB_ENDTRACK:
        break;
    default:
        return;
    }
    // The single place where the move is limited: from 95 a page of 20 aims at 115 and stops at
    // 100 in a range of 0 to 100.
    bar->position = Clamp(*bar, target);
    CurrentDialogHost().Refresh(*bar);
    DialogWindow& dialog = *bar->dialog;
    const auto barParam = reinterpret_cast<LPARAM>(bar->Handle());
    const bool thumb = code == TB_THUMBPOSITION || code == TB_THUMBTRACK;
    // Only the two thumb codes carry a position, and it is the clamped one; for the others the
    // high word is 0 and the procedure has to ask with TBM_GETPOS.
    Notify(dialog, WM_HSCROLL, MAKEWPARAM(code, thumb ? static_cast<WORD>(bar->position) : 0), barParam);
    // TB_THUMBTRACK is a drag still in progress and TB_ENDTRACK is itself the end, so neither is
    // followed by another. A dialog ended by the first message gets no second one.
    if (code != TB_THUMBTRACK && code != TB_ENDTRACK && !dialog.ended)
        Notify(dialog, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), barParam);
}

// Only asks the procedure to cancel; the dialog stays open unless the procedure calls EndDialog. A
// dialog beneath another ignores the request, and lParam is null when the template has no IDCANCEL
// control.
void UserCancel(HWND handle) {
    DialogWindow* dialog = FindDialog(handle);
    if (!dialog || dialog->ended) return;
    if (dialog != openDialogs.back()) return;
    Notify(*dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
           reinterpret_cast<LPARAM>(GetDlgItem(handle, IDCANCEL)));
}
