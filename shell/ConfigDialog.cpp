// The configuration dialog's procedure: controls set from the settings, the settings changed by
// the controls, OK storing them and Cancel storing nothing; and the About box over it.
#include "shell/ConfigDialog.h"

#include "platform/win32/MessageBox.h"
#include "platform/win32/Shell.h"
#include "shell/SaverApp.h"

#include <cstdio>
#include <string>

namespace {

void SetCheck(HWND dialog, int id, int checked) {
    SendMessageA(GetDlgItem(dialog, id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Enable(HWND dialog, int id, bool enable) {
    EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE);
}

// The percent sign is doubled because snprintf would read a single one as the start of a format.
// The longest int still fits the 40 bytes: 15 characters of text, 11 of number, the sign and the
// closing zero make 28.
void ShowGamma(HWND dialog, int gamma) {
    char text[40];
    std::snprintf(text, sizeof text, "Gamma Control: %i%%", gamma);
    SetDlgItemTextA(dialog, ConfigControl::GammaLabel, text);
}

// The range goes in before the position because a trackbar clamps a position to the range it has
// at that moment. With the default range of 0 to 100, a gamma of 150 would be cut to 100.
void SetTrackbar(HWND dialog, int id, int low, int high, int position, int page) {
    HWND bar = GetDlgItem(dialog, id);
    // The low word carries the minimum and the high word the maximum, so both limits must fit 16
    // bits.
    SendMessageA(bar, TBM_SETRANGE, TRUE, MAKELONG(static_cast<WORD>(low), static_cast<WORD>(high)));
    SendMessageA(bar, TBM_SETPOS, TRUE, position);
    SendMessageA(bar, TBM_SETPAGESIZE, 0, page);
}

// The switch a check box of the dialog flips, or null.
std::int32_t* SwitchOf(SaverSettings& s, int id) {
    // The pointer leads into the live settings, which lets Command treat all these boxes alike;
    // null sends it on to its own switch. A box added here also needs a line in SetConfigControls,
    // or it opens without its stored state.
    switch (id) {
    case ConfigControl::ShowFps:
        return &s.ShowFPS;
    case ConfigControl::ShowTime:
        return &s.ShowTime;
    case ConfigControl::ExitOnMouseMove:
        return &s.ExitOnMouseMove;
    case ConfigControl::EnableSfx:
        return &s.SFX;
    case ConfigControl::EnableMusic:
        return &s.Music;
    case ConfigControl::UseDesktopSettings:
        return &s.UseDesktopSettings;
    default:
        return nullptr;
    }
}

// The selection's size and depth into the settings.
void CopySelection(SaverApp& app) {
    // Reads the copies that UpdateSelection makes, so a change to the adapter's entry must pass
    // through there first.
    app.settings.Width = static_cast<std::int32_t>(app.deviceList.width);
    app.settings.Height = static_cast<std::int32_t>(app.deviceList.height);
    app.settings.BitCount = FormatBits(app.deviceList.backBufferFormat);
}

// DeviceList::SelectMode with the stored mode, and the whole selection copied back.
void SelectModeFromSettings(SaverApp& app) {
    SaverSettings& s = app.settings;
    // SelectMode keeps the earlier choice for a value the adapter does not offer, so the settings
    // take back what is really selected. If 1024x768 is stored but not listed while 800x600 is
    // selected, the settings become 800x600.
    app.deviceList.SelectMode(s.Width, s.Height, s.BitCount, s.FSAA);
    CopySelection(app);
    s.FSAA = static_cast<std::int32_t>(app.deviceList.multisampleType);
}

// The changes are lost: the user hears where and why, and the program ends with status 1.
void TellSaveFailure(SaverApp& app, HWND dialog) {
    const std::string text = "The settings could not be saved to " + app.saveFailure + ".";
    MessageBoxA(dialog, text.c_str(), "Error!", MB_ICONERROR);
    app.errorShown = true;
}

// The controls' commands; true when the dialog has ended.
bool Command(SaverApp& app, HWND dialog, int id) {
    SaverSettings& settings = app.settings;
    // The setting leads and the box follows: the switch is flipped first and the check mark is
    // then set from it. A 0 becomes 1, and a nonzero value becomes 0.
    if (std::int32_t* flag = SwitchOf(settings, id)) {
        *flag = !*flag;
        SetCheck(dialog, id, *flag);
        // Computed after the flip, since the one volume slider serves both music and effects. With
        // both on, clicking effects off leaves sound true through Music; clicking music off as
        // well then disables the slider and its label.
        const bool sound = settings.Music || settings.SFX;
        if (id == ConfigControl::ShowTime) {
            Enable(dialog, ConfigControl::Clock24h, settings.ShowTime);
            Enable(dialog, ConfigControl::Clock12h, settings.ShowTime);
        } else if (id == ConfigControl::EnableSfx || id == ConfigControl::EnableMusic) {
            Enable(dialog, ConfigControl::MasterVolumeLabel, sound);
            Enable(dialog, ConfigControl::MasterVolume, sound);
        } else if (id == ConfigControl::UseDesktopSettings) {
            Enable(dialog, ConfigControl::VideoMode, !settings.UseDesktopSettings);
        }
        return false;
    }
    switch (id) {
    case ConfigControl::Clock24h:
    case ConfigControl::Clock12h:
        // The two clock boxes form a pair over one setting, so both are redrawn from it whichever
        // was clicked.
        settings.DigClock_24H = id == ConfigControl::Clock24h ? 1 : 0;
        SetCheck(dialog, ConfigControl::Clock24h, settings.DigClock_24H == 1);
        SetCheck(dialog, ConfigControl::Clock12h, settings.DigClock_24H == 0);
        return false;
    case ConfigControl::About:
        app.ShowAboutDialog();
        return false;
    case ConfigControl::RestoreDefaults:
        // Only memory changes here; storing waits for OK. The defaults must be in place before the
        // mode is selected, and the selection made before the lists are filled from it.
        // SetConfigControls comes last and shows the remaining settings.
        app.ResetExtraSettings();
        settings = DefaultSaverSettings;
        SelectModeFromSettings(app);
        app.deviceList.FillDialog(dialog);
        app.InitExtraControls(dialog);
        app.SetConfigControls(dialog);
        return false;
    case ConfigControl::Visit:
        ShellExecuteA(dialog, "open", MakerHomePage, nullptr, nullptr, SW_SHOWNORMAL);
        return false;
    case IDOK:
        // Cleared first so that a failure from an earlier attempt is not taken for one of this
        // attempt. A string still empty after both writes counts as success.
        app.saveFailure.clear();
        app.WriteSettings(settings);
        app.WriteExtraSettings();
        if (app.saveFailure.empty())
            app.log.Write("Write settings to reg complete.");
        else
            TellSaveFailure(app, dialog);
        app.log.Close();
        // The second argument becomes the result of ShowConfigDialog: 1 for OK, 2 for Cancel. The
        // dialog ends with 1 even when saving failed.
        EndDialog(dialog, 1);
        return true;
    case IDCANCEL:
        app.log.Close();
        EndDialog(dialog, 2);
        return true;
    default:
        return false;
    }
}

// A choice in a drop-down list; false when the list has no current item.
bool Selection(SaverApp& app, int id, HWND box) {
    SaverSettings& settings = app.settings;
    DeviceList& deviceList = app.deviceList;
    // CB_ERR means that nothing is selected, and only then is the result false, which makes
    // ConfigDialogMessage stop there. A list with an id not handled below still gives true, so its
    // message goes on to ExtraControlMessage.
    const LRESULT current = SendMessageA(box, CB_GETCURSEL, 0, 0);
    if (current == CB_ERR) return false;
    const LRESULT data = SendMessageA(box, CB_GETITEMDATA, static_cast<WPARAM>(current), 0);
    AdapterEntry& adapter = deviceList.Current();
    if (id == ConfigControl::VideoMode) {
        // The item data of the video-mode list is an index into adapter.modes. A value outside the
        // list changes nothing but still counts as handled.
        if (data < 0 || static_cast<std::uint32_t>(data) >= adapter.modeCount) return true;
        adapter.selectedMode = static_cast<std::uint32_t>(data);
        deviceList.UpdateSelection();
        CopySelection(app);
    } else if (id == ConfigControl::Antialiasing) {
        // The item data here is a rank among the supported types, not a position in the table.
        // With positions 0, 1 and 3 supported, data 2 reaches rank 2 at position 3, which is type
        // 4. An unsupported position is skipped before the increment, so it uses up no rank.
        LRESULT rank = -1;
        for (int k = 0; k < DeviceList::kMultisampleTypes; ++k) {
            if (!adapter.multisampleSupported[k] || ++rank != data) continue;
            adapter.multisampleType = DeviceList::MultisampleTypeAt(k);
            deviceList.UpdateSelection();
            settings.FSAA = static_cast<std::int32_t>(deviceList.multisampleType);
            break;
        }
    }
    return true;
}

} // namespace

// A dialog procedure is a plain function without an object, so it finds the application through
// CurrentSaverApp, which must be set before the dialog is opened.
INT_PTR ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return CurrentSaverApp->ConfigDialogMessage(dialog, message, wParam, lParam);
}

INT_PTR AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return CurrentSaverApp->AboutDialogMessage(dialog, message, wParam, lParam);
}

// The call is modal: it returns when EndDialog has been called, with the value given there.
INT_PTR SaverApp::ShowConfigDialog() {
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(ConfigDialogTemplate), mainWindow, ConfigDialogProc, 0);
}

// By the time the About button can be pressed, WM_INITDIALOG has set mainWindow to the
// configuration dialog, so that dialog owns this box and is disabled while it is open.
INT_PTR SaverApp::ShowAboutDialog() {
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(AboutDialogTemplate), mainWindow, AboutDialogProc, 0);
}

// Messages other than initialization, OK and Cancel return FALSE, which leaves them to the
// dialog's default handling.
INT_PTR SaverApp::AboutDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 2);
        return TRUE;
    }
    return FALSE;
}

// Puts the settings into the controls, both at opening and after Restore Defaults. The settings
// must be final before the call, except that SFX may be cleared here.
void SaverApp::SetConfigControls(HWND dialog) {
    SetCheck(dialog, ConfigControl::ShowFps, settings.ShowFPS);
    SetCheck(dialog, ConfigControl::ShowTime, settings.ShowTime);
    SetCheck(dialog, ConfigControl::Clock24h, settings.DigClock_24H);
    SetCheck(dialog, ConfigControl::Clock12h, !settings.DigClock_24H);
    Enable(dialog, ConfigControl::Clock24h, settings.ShowTime);
    Enable(dialog, ConfigControl::Clock12h, settings.ShowTime);

    SetCheck(dialog, ConfigControl::ExitOnMouseMove, settings.ExitOnMouseMove);

    SetTrackbar(dialog, ConfigControl::Gamma, 10, 200, settings.GmCntrl, 1);
    ShowGamma(dialog, settings.GmCntrl);

    SetCheck(dialog, ConfigControl::EnableSfx, settings.SFX);
    // Without effects the box is hidden and the switch forced off. This has to come before the
    // volume controls are enabled below, so that they then depend on Music alone.
    if (hasSfx == 0) {
        settings.SFX = 0;
        ShowWindow(GetDlgItem(dialog, ConfigControl::EnableSfx), SW_HIDE);
    }

    SetCheck(dialog, ConfigControl::EnableMusic, settings.Music);
    SetCheck(dialog, ConfigControl::UseDesktopSettings, settings.UseDesktopSettings);
    Enable(dialog, ConfigControl::VideoMode, !settings.UseDesktopSettings);

    SetTrackbar(dialog, ConfigControl::MasterVolume, 1, 100, settings.MusicVolume, 10);
    Enable(dialog, ConfigControl::MasterVolume, settings.Music || settings.SFX);
    Enable(dialog, ConfigControl::MasterVolumeLabel, settings.Music || settings.SFX);
}

// Handles the shared controls first and then passes the message to ExtraControlMessage, whose
// result is returned. The early returns keep from it a dialog that has ended and a list with no
// selection.
INT_PTR SaverApp::ConfigDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        mainWindow = dialog;
        SetWindowTextA(dialog, ConfigDialogCaption);
        // The extra settings are reset before they are read, so a value the read does not supply
        // keeps its default. Reading comes before the mode selection and the filling of the
        // controls, since both work from these values.
        ReadSettings(settings);
        ResetExtraSettings();
        ReadExtraSettings();
        log.Write("Read settings from reg complete.");
        SelectModeFromSettings(*this);
        deviceList.FillDialog(dialog);
        log.Write("Video mode controls init complete.");
        InitExtraControls(dialog);
        log.Write("Dialog controls init complete.");
        SetConfigControls(dialog);
        log.Write("Def Dialog controls init complete.");
        log.Write("Create Config Window complete.");
        break;
    case WM_HSCROLL:
        // Both trackbars are read on every scroll code: the keyboard's steps and the end of
        // a drag move the thumb too, and OK must store what the sliders show.
        settings.MusicVolume = static_cast<std::int32_t>(
            SendDlgItemMessageA(dialog, ConfigControl::MasterVolume, TBM_GETPOS, 0, 0));
        // The slider runs from 10 to 200, so the position fits the single byte that holds it.
        settings.GmCntrl = static_cast<std::uint8_t>(
            SendDlgItemMessageA(dialog, ConfigControl::Gamma, TBM_GETPOS, 0, 0) & 0xFF);
        ShowGamma(dialog, settings.GmCntrl);
        break;
    case WM_COMMAND:
        if (Command(*this, dialog, LOWORD(wParam))) return TRUE;
        // In a command message the high word is the notification and the low word the control id;
        // lParam is the list's window, which Selection queries.
        if (HIWORD(wParam) == CBN_SELENDOK &&
            !Selection(*this, LOWORD(wParam), reinterpret_cast<HWND>(lParam)))
            return TRUE;
        break;
    default:
        break;
    }
    return ExtraControlMessage(dialog, message, wParam, lParam);
}
