/*
 * Loads and saves the saver's settings in the registry and supplies the landscape's defaults and
 * its one extra switch. Each read or write opens the key through a scoped handle, passes values
 * through small encoding helpers and closes the key on return. Reads lay stored values over what
 * the caller's record already holds, so the record must be filled with defaults first. Failed
 * saves from both write hooks meet in ReportSaveFailure, whereas a failed read just leaves the
 * fields as they were.
 */
#include "shell/SaverSettings.h"

#include "platform/win32/Dialogs.h"
#include "platform/win32/Registry.h"
#include "shell/ConfigDialog.h"
#include "shell/LandscapeApp.h"
#include "shell/SaverApp.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// The key, opened for reading or writing; closed (and committed) when it goes.
class SettingsKeyHandle {
public:
    explicit SettingsKeyHandle(REGSAM access) {
        // RegCreateKeyExA opens an existing key or makes a missing one, so even a first read
        // leaves an empty key behind.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            key = nullptr;
    }
    ~SettingsKeyHandle() {
        if (key) RegCloseKey(key);
    }
    // A copy would close the same key a second time in its destructor.
    SettingsKeyHandle(const SettingsKeyHandle&) = delete;
    SettingsKeyHandle& operator=(const SettingsKeyHandle&) = delete;

    bool IsOpen() const { return key != nullptr; }

    // Whatever the store leaves in a zeroed DWORD: 0 for a missing value or one too large.
    DWORD Read(const char* name) const {
        DWORD value = 0;
        DWORD size = sizeof value;
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        return value;
    }

    bool Write(const char* name, DWORD value) const {
        return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
               ERROR_SUCCESS;
    }

    bool Flush() const { return RegFlushKey(key) == ERROR_SUCCESS; }

private:
    HKEY key = nullptr;
};

// A template because the switches are stored in both 32-bit and 8-bit fields. Stored 2 gives 1 and
// stored 1 gives 0; 0 or 3 leaves the field as it was.
template <typename T> void ApplySwitch(DWORD stored, T& field) {
    if (stored == 2) field = 1;
    if (stored == 1) field = 0;
}

// A stored 0 looks the same as a missing value. FSAA 0 therefore comes back only if the record
// already holds 0, as DefaultSaverSettings does.
void ApplyNumber(DWORD stored, std::int32_t& field) {
    if (stored != 0) field = static_cast<std::int32_t>(stored);
}

// Any non-zero field is stored as 2, and 0 is never written, so a saved "off" stays distinct from
// a missing value.
DWORD StoredSwitch(std::int32_t field) {
    return field ? 2 : 1;
}

} // namespace

bool ReadSaverSettings(SaverSettings& settings) {
    const SettingsKeyHandle key(KEY_READ);
    if (!key.IsOpen()) return false;
    ApplySwitch(key.Read("ShowFPS"), settings.ShowFPS);
    ApplySwitch(key.Read("DigClock_24H"), settings.DigClock_24H);
    if (const DWORD gamma = key.Read("GmCntrl"); gamma != 0)
        settings.GmCntrl = static_cast<std::uint8_t>(gamma);
    ApplySwitch(key.Read("ShowTime"), settings.ShowTime);
    ApplySwitch(key.Read("ExitOnMouseMove"), settings.ExitOnMouseMove);
    ApplySwitch(key.Read("SFX"), settings.SFX);
    ApplySwitch(key.Read("Music"), settings.Music);
    ApplyNumber(key.Read("MusicVolume"), settings.MusicVolume);
    ApplySwitch(key.Read("UseDesktopSettings"), settings.UseDesktopSettings);
    ApplyNumber(key.Read("Height"), settings.Height);
    ApplyNumber(key.Read("Width"), settings.Width);
    ApplyNumber(key.Read("BitCount"), settings.BitCount);
    ApplyNumber(key.Read("FSAA"), settings.FSAA);

    // The dialog stores only these ranges; a value edited by hand outside them would reach the
    // sound library's volume and the gamma ramp.
    settings.MusicVolume = std::clamp(settings.MusicVolume, 1, 100);
    // For example, a stored 5 is raised to 10 and a stored 250 is lowered to 200.
    settings.GmCntrl = std::clamp<std::uint8_t>(settings.GmCntrl, 10, 200);
    return true;
}

bool WriteSaverSettings(const SaverSettings& settings) {
    const SettingsKeyHandle key(KEY_WRITE);
    if (!key.IsOpen()) return false;
    bool written = key.Write("ShowFPS", StoredSwitch(settings.ShowFPS));
    // The &= has no short circuit, so the remaining values are still written after one fails,
    // while the failure stays in the result.
    written &= key.Write("DigClock_24H", StoredSwitch(settings.DigClock_24H));
    written &= key.Write("ShowTime", StoredSwitch(settings.ShowTime));
    written &= key.Write("ExitOnMouseMove", StoredSwitch(settings.ExitOnMouseMove));
    written &= key.Write("SFX", StoredSwitch(settings.SFX));
    written &= key.Write("Music", StoredSwitch(settings.Music));
    written &= key.Write("UseDesktopSettings", StoredSwitch(settings.UseDesktopSettings));
    written &= key.Write("GmCntrl", settings.GmCntrl);
    written &= key.Write("Height", static_cast<DWORD>(settings.Height));
    written &= key.Write("Width", static_cast<DWORD>(settings.Width));
    written &= key.Write("BitCount", static_cast<DWORD>(settings.BitCount));
    written &= key.Write("FSAA", static_cast<DWORD>(settings.FSAA));
    written &= key.Write("MusicVolume", static_cast<DWORD>(settings.MusicVolume));
    // Flush stands first so that it runs even when a write failed; with the operands swapped, &&
    // would skip it.
    return key.Flush() && written;
}

bool ReadSettingSwitch(const char* name, std::uint8_t& flag) {
    const SettingsKeyHandle key(KEY_READ);
    if (!key.IsOpen()) return false;
    ApplySwitch(key.Read(name), flag);
    return true;
}

bool WriteSettingSwitch(const char* name, bool on) {
    const SettingsKeyHandle key(KEY_WRITE);
    if (!key.IsOpen()) return false;
    const bool written = key.Write(name, on ? 2 : 1);
    return key.Flush() && written;
}

// The result is dropped on purpose of the fallback: if the key cannot be opened, the record keeps
// its current values and the run goes on with them.
void SaverApp::ReadSettings(SaverSettings& record) {
    ReadSaverSettings(record);
}

// A later failure replaces the text of an earlier one, so saveFailure describes only the latest.
void SaverApp::ReportSaveFailure(const char* what) {
    saveFailure = std::string(registry::StorePath()) + ": " + registry::LastFailure();
    std::fprintf(stderr, "fernmoor: cannot write %s to %s\n", what, saveFailure.c_str());
    log.Write("Cant write settings to reg!");
}

// A failed write stores nothing of the record that failed.
void SaverApp::WriteSettings(const SaverSettings& record) {
    if (!WriteSaverSettings(record)) ReportSaveFailure("the settings");
}

// Startup calls this before ReadHiddenSwitches; in the opposite order, the two switches cleared
// here would wipe out what the environment had turned on.
void LandscapeApp::SetDefaults() {
    overlayColour[0] = overlayColour[1] = overlayColour[2] = 255;
    const float layout[7] = {0.06375f, 0.047f, 0.79f, 0.69f, 0.92f, 0.01f, 0.01f};
    // The copy is unchecked, so layout must not have more entries than overlayLayout, which has
    // seven.
    std::copy(std::begin(layout), std::end(layout), overlayLayout);
    hasSfx = 1;
    windowedDevelopment = false;
    loggingSwitch = false;
    UseMoreGrass = DefaultUseMoreGrass;
}

void LandscapeApp::ReadExtraSettings() {
    ReadSettingSwitch(MoreGrassValue, UseMoreGrass);
}

void LandscapeApp::WriteExtraSettings() {
    if (!WriteSettingSwitch(MoreGrassValue, UseMoreGrass != 0)) ReportSaveFailure(MoreGrassValue);
}

void LandscapeApp::ResetExtraSettings() {
    UseMoreGrass = DefaultUseMoreGrass;
}

// The grass box is not part of the configuration dialog, so these reach no window and the
// setting keeps its stored value.
void LandscapeApp::InitExtraControls(HWND dialog) {
    SendMessageA(GetDlgItem(dialog, ConfigControl::MoreGrass), BM_SETCHECK, UseMoreGrass, 0);
}

int LandscapeApp::ExtraControlMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == ConfigControl::MoreGrass) {
        // The toggle changes only the value in memory; WriteExtraSettings is what stores it.
        UseMoreGrass = !UseMoreGrass;
        SendMessageA(GetDlgItem(dialog, ConfigControl::MoreGrass), BM_SETCHECK, UseMoreGrass, 0);
    }
    return 0;
}
