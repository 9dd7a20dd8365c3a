// The configuration dialog against the headless dialog host, with the settings store in a
// temporary folder and a device list of three modes and three multisample types.
#include "RecordedBoxes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/win32/FakeDialogHost.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Resources.h"
#include "shell/ConfigDialog.h"
#include "shell/LandscapeApp.h"

namespace {

namespace fs = std::filesystem;
using namespace ConfigControl;

// Each test works on a registry folder of its own and on an adapter entry filled by hand, so no
// enumeration runs. The usual course is Store for the settings found at the start, Show with a
// script that plays the user, then Stored or StoreText for what was written.
class ConfigDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run side by side out of each other's folders.
        folder = fs::temp_directory_path() / ("fm-config-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // Redirects the registry before a key is opened, so the tests neither read nor change the
        // settings of the user who runs them.
        registry::SetFolder(folder.c_str());
        app.SetDefaults();
        app.instance = GetModuleHandleA(nullptr);
        AdapterEntry& adapter = app.deviceList.adapters[0];
        // The order matters: the dialog's mode list is expected to show these as entries 0, 1 and
        // 2, and the scripts pick them by those numbers. Entry 1 is the mode of the default
        // settings.
        const ModeEntry modes[] = {
            {640, 480, D3DFMT_R5G6B5}, {800, 600, D3DFMT_X8R8G8B8}, {1024, 768, D3DFMT_X8R8G8B8}};
        for (const ModeEntry& m : modes)
            adapter.modes[adapter.modeCount++] = m;
        // For two samples and more the index is the sample count less one, and index 0 means none.
        // Slot 2, three samples, stays unset, so four samples has index 3 here but is entry 2 in
        // the dialog's list.
        adapter.multisampleSupported[0] = adapter.multisampleSupported[1] = adapter.multisampleSupported[3] =
            1;
        app.deviceList.adapterCount = 1;
        app.deviceList.UpdateSelection();
    }
    void TearDown() override {
        registry::SetFolder(nullptr);
        fs::remove_all(folder);
    }

    // Runs the dialog with the script as the user; returns the dialog's result.
    INT_PTR Show(FakeDialogHost::Script script) {
        // A script has to end the dialog itself with a click on OK or Cancel. The result is then 1
        // for OK and 2 for Cancel.
        host.OnDialog(ConfigDialogTemplate, std::move(script));
        return app.ShowConfigDialog();
    }
    // Gives 0 when the value is absent, since the result of the query is not looked at and the
    // variable starts at 0. Flags are stored as 1 for off and 2 for on, so for them a 0 can only
    // mean that nothing was stored.
    static DWORD Stored(const char* name) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return 0;
        DWORD value = 0, size = sizeof value;
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        return value;
    }
    // Puts a setting in the store before the dialog opens. A flag must be given as 1 for off or 2
    // for on, not as 0 or 1.
    static void Store(const char* name, DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        // Brings the value to disk at once, because StoreText reads the files and not the registry
        // functions.
        RegFlushKey(key);
        RegCloseKey(key);
    }
    // Joins the contents of the regular files below the folder. Comparing this text before and
    // after a dialog reveals a write to any setting, not just to the ones a test thinks of.
    std::string StoreText() const {
        std::string text;
        for (const auto& file : fs::recursive_directory_iterator(folder)) {
            if (!file.is_regular_file()) continue;
            std::ifstream in(file.path());
            text += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return text;
    }

    fs::path folder;
    // Takes over the dialogs from its construction on, so no test has to install it. It is
    // declared before the app and therefore destroyed after it.
    FakeDialogHost host;
    LandscapeApp app;
};

// The check state comes back as 0 or 1, which lets the tests compare it with plain numbers and
// negate it.
LRESULT Checked(HWND dialog, int id) {
    return SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0);
}

// Asks the slider itself. Tests compare this with the number in the app's settings to see that the
// two agree.
LRESULT Position(HWND dialog, int id) {
    return SendDlgItemMessageA(dialog, id, TBM_GETPOS, 0, 0);
}

bool Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id));
}

// Acts as the user does, so the dialog gets its notification and a hidden control stays out of
// reach. Setting a control by message would skip both.
void Click(HWND dialog, int id) {
    UserClick(GetDlgItem(dialog, id));
}

// The controls as the default settings show them.
void ExpectDefaults(HWND dialog) {
    EXPECT_EQ(Checked(dialog, ShowFps), 0);
    EXPECT_EQ(Checked(dialog, ShowTime), 1);
    EXPECT_EQ(Checked(dialog, Clock24h), 0);
    EXPECT_EQ(Checked(dialog, Clock12h), 1);
    EXPECT_EQ(Checked(dialog, ExitOnMouseMove), 1);
    EXPECT_EQ(Checked(dialog, EnableMusic), 1);
    EXPECT_EQ(Checked(dialog, EnableSfx), 1);
    EXPECT_EQ(Checked(dialog, UseDesktopSettings), 1);
    // The mode list can be used only while the desktop settings are off, and they are on by
    // default.
    EXPECT_FALSE(Enabled(dialog, VideoMode));
    EXPECT_EQ(Position(dialog, Gamma), 100);
    EXPECT_EQ(Position(dialog, MasterVolume), 100);
    // Gamma runs from 10 to 200, so its default of 100 lies inside the range, while the volume
    // starts at 1 and never shows 0.
    EXPECT_EQ(SendDlgItemMessageA(dialog, Gamma, TBM_GETRANGEMIN, 0, 0), 10);
    EXPECT_EQ(SendDlgItemMessageA(dialog, Gamma, TBM_GETRANGEMAX, 0, 0), 200);
    EXPECT_EQ(SendDlgItemMessageA(dialog, MasterVolume, TBM_GETRANGEMIN, 0, 0), 1);
    EXPECT_EQ(SendDlgItemMessageA(dialog, MasterVolume, TBM_GETPAGESIZE, 0, 0), 10);
    EXPECT_EQ(FindDialogControl(GetDlgItem(dialog, GammaLabel))->text, "Gamma Control: 100%");
    EXPECT_EQ(SendDlgItemMessageA(dialog, Antialiasing, CB_GETCURSEL, 0, 0), 0);
}

} // namespace

TEST_F(ConfigDialogTest, OpensWithTheStoredSettingsAndCancelWritesNothing) {
    // A stored 2 is on and a stored 1 is off. The values below differ from the defaults wherever a
    // control is checked for them, so a dialog that ignored the store would fail.
    Store("ShowFPS", 2);
    Store("DigClock_24H", 2);
    Store("GmCntrl", 150);
    Store("MusicVolume", 40);
    Store("UseDesktopSettings", 1);
    // No BitCount is stored, so the default of 32 bits remains and the size matches the third
    // mode, 1024 x 768 at 32 bits, which is entry 2.
    Store("Width", 1024);
    Store("Height", 768);
    Store("SFX", 1);
    Store("Music", 1);
    const std::string before = StoreText();
    const INT_PTR result = Show([this](HWND dialog) {
        // While the dialog runs, the app's main window is the dialog.
        EXPECT_EQ(app.mainWindow, dialog);
        EXPECT_EQ(FindDialog(dialog)->caption, "Fernmoor 3D Screensaver Configuration");
        EXPECT_EQ(Checked(dialog, ShowFps), 1);
        EXPECT_EQ(Checked(dialog, Clock24h), 1);
        EXPECT_EQ(Checked(dialog, Clock12h), 0);
        EXPECT_EQ(Position(dialog, Gamma), 150);
        EXPECT_EQ(FindDialogControl(GetDlgItem(dialog, GammaLabel))->text, "Gamma Control: 150%");
        EXPECT_EQ(Position(dialog, MasterVolume), 40);
        EXPECT_EQ(Checked(dialog, UseDesktopSettings), 0);
        EXPECT_TRUE(Enabled(dialog, VideoMode));
        // Music and effects both off: the volume and its label are disabled.
        EXPECT_FALSE(Enabled(dialog, MasterVolume));
        EXPECT_FALSE(Enabled(dialog, MasterVolumeLabel));
        EXPECT_EQ(SendDlgItemMessageA(dialog, VideoMode, CB_GETCOUNT, 0, 0), 3);
        EXPECT_EQ(SendDlgItemMessageA(dialog, VideoMode, CB_GETCURSEL, 0, 0), 2);
        // One setting is changed before the Cancel, so the unchanged store shows that the change
        // was dropped and not just that there was nothing to write.
        Click(dialog, ShowFps);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(StoreText(), before);
}

// Runs the dialog once per box, from the defaults. Showing the frame rate is off by default, so
// one click stores 2; the other five are on, so one click stores 1.
TEST_F(ConfigDialogTest, EveryCheckBoxFlipsItsSettingAndOkStoresIt) {
    struct Case {
        int id;
        const char* value;
        DWORD stored; // after one click from the defaults
    };
    const Case cases[] = {
        {ShowFps, "ShowFPS", 2}, {ShowTime, "ShowTime", 1}, {ExitOnMouseMove, "ExitOnMouseMove", 1},
        {EnableSfx, "SFX", 1},   {EnableMusic, "Music", 1}, {UseDesktopSettings, "UseDesktopSettings", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // One app serves all the passes, so the click of the pass before has to be undone in its
        // settings as well as in the store.
        app.settings = DefaultSaverSettings;
        EXPECT_EQ(Show([&](HWND dialog) {
                      const LRESULT before = Checked(dialog, c.id);
                      Click(dialog, c.id);
                      EXPECT_EQ(Checked(dialog, c.id), !before);
                      Click(dialog, IDOK);
                  }),
                  1);
        EXPECT_EQ(Stored(c.value), c.stored);
        // An empty folder for the next pass keeps the values this OK wrote from being loaded as
        // its starting point.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    EXPECT_EQ(Stored("ShowFPS"), 0u); // the store really was emptied between the cases
}

// OK that cannot store the settings says so in a box that names the file and the reason,
// writes no "complete." line, and ends the program with status 1.
TEST_F(ConfigDialogTest, OkThatCannotSaveTellsTheUserWhereAndWhy) {
    struct Case {
        const char* name;
        // Called with the path of the store file in a freshly made, empty folder, and brings about
        // the state that makes saving fail.
        std::function<void(const fs::path& store)> arrange;
        const char* reason;
    };
    // The oversized store is 1048577 bytes long, a single byte over the limit named in the
    // message.
    std::vector<Case> cases = {
        {"user.reg is a folder", [](const fs::path& store) { fs::create_directories(store); },
         "it is not a regular file"},
        {"user.reg is over the size limit",
         [](const fs::path& store) { std::ofstream(store) << std::string(registry::kMaxStoreBytes + 1, ';'); },
         "it is larger than 1048576 bytes"},
    };
    // Permissions do not hold the superuser back.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // Tries the effect of the permissions first: where the folder can still be written after
    // losing its write permission, the read-only case could not fail as expected and is left out.
    if (access(folder.c_str(), W_OK) != 0) {
        cases.push_back({"a read-only folder",
                         [this](const fs::path&) {
                             // Write permission is taken away only here, after the loop has made
                             // the folder anew.
                             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
                         },
                         "its folder cannot be written (Permission denied)"});
    }
    // The probe above left the folder read-only, and the first two cases need to create their
    // store in it.
    fs::permissions(folder, fs::perms::owner_all);
    // The log lies beside the folder, not in it, because the folder is emptied for each case and
    // is read-only in one of them.
    const fs::path logPath = fs::temp_directory_path() / ("fm-config-log-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path store = folder / "user.reg";
        c.arrange(store);
        ClearRecordedBoxes();
        // The recorder is in place only while the dialog runs, and the former host is put back
        // before the checks.
        const MessageBoxHost previous = SetMessageBoxHost(RecordBoxes);
        // Cleared for each pass, so the check below cannot succeed on the flag set by the case
        // before.
        app.errorShown = false;
        app.log.Open(logPath.c_str());
        const INT_PTR result = Show([](HWND dialog) { Click(dialog, IDOK); });
        SetMessageBoxHost(previous);
        // Comes before the checks and the next pass, so that the read-only folder can be rebuilt.
        fs::permissions(folder, fs::perms::owner_all);
        // The dialog still ends with the result of OK; that saving failed is told by errorShown,
        // not by this number.
        EXPECT_EQ(result, 1) << c.name;
        // A recorded box reads as caption, colon, text. Comparing the whole list also fails if a
        // second box was shown.
        EXPECT_EQ(recordedBoxes, std::vector<std::string>{"Error!: The settings could not be saved to " +
                                                          store.string() + ": " + c.reason + "."})
            << c.name;
        EXPECT_EQ(recordedBoxTypes, std::vector<UINT>{MB_ICONERROR}) << c.name;
        EXPECT_TRUE(app.errorShown) << c.name;
        std::ifstream in(logPath);
        const std::string log{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(log.find("Cant write settings to reg!\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("Write settings to reg complete."), std::string::npos) << log;
    }
    fs::remove(logPath);
}

TEST_F(ConfigDialogTest, ControlsThatDependOnOthers) {
    Show([this](HWND dialog) {
        // The clock is shown by default, so this click turns it off and greys both hour formats;
        // the next one brings them back.
        Click(dialog, ShowTime);
        EXPECT_FALSE(Enabled(dialog, Clock24h));
        EXPECT_FALSE(Enabled(dialog, Clock12h));
        EXPECT_EQ(Checked(dialog, Clock12h), 1); // the check stays
        Click(dialog, ShowTime);
        EXPECT_TRUE(Enabled(dialog, Clock24h));

        // The volume serves music and effects together. It stays usable with music off, is
        // disabled once effects are off too, and returns as soon as one of them is on.
        Click(dialog, EnableMusic);
        EXPECT_TRUE(Enabled(dialog, MasterVolume));
        Click(dialog, EnableSfx);
        EXPECT_FALSE(Enabled(dialog, MasterVolume));
        EXPECT_FALSE(Enabled(dialog, MasterVolumeLabel));
        Click(dialog, EnableSfx);
        EXPECT_TRUE(Enabled(dialog, MasterVolume));
        EXPECT_TRUE(Enabled(dialog, MasterVolumeLabel));

        Click(dialog, UseDesktopSettings); // off: the mode list opens
        EXPECT_TRUE(Enabled(dialog, VideoMode));
        // Entry 0 is 640 x 480 at 16 bits, and choosing it changes the app's settings at once,
        // before OK.
        UserSelectItem(GetDlgItem(dialog, VideoMode), 0);
        EXPECT_EQ(app.settings.Width, 640);
        EXPECT_EQ(app.settings.BitCount, 16);
        Click(dialog, UseDesktopSettings); // on again: the size stays as chosen
        EXPECT_FALSE(Enabled(dialog, VideoMode));
        EXPECT_EQ(app.settings.Width, 640);

        Click(dialog, Clock24h);
        EXPECT_EQ(app.settings.DigClock_24H, 1);
        EXPECT_EQ(Checked(dialog, Clock12h), 0);
        Click(dialog, IDOK);
    });
    // What is left after all the clicks: music was clicked once and is off, stored as 1, while
    // effects were clicked three times in pairs of off and on and end up as 2.
    EXPECT_EQ(Stored("DigClock_24H"), 2u);
    EXPECT_EQ(Stored("Width"), 640u);
    EXPECT_EQ(Stored("Height"), 480u);
    EXPECT_EQ(Stored("BitCount"), 16u);
    EXPECT_EQ(Stored("Music"), 1u);
    EXPECT_EQ(Stored("SFX"), 2u);
}

// Does not fix where each scroll code puts the thumb. It requires that the setting equals the
// slider's position right after the scroll and that OK stores that same number.
TEST_F(ConfigDialogTest, VolumeFollowsTheSliderByEveryScrollCode) {
    const WORD codes[] = {TB_LINEUP,     TB_LINEDOWN, TB_PAGEUP, TB_PAGEDOWN, TB_THUMBPOSITION,
                          TB_THUMBTRACK, TB_TOP,      TB_BOTTOM, TB_ENDTRACK};
    for (WORD code : codes) {
        SCOPED_TRACE(code);
        // Kept outside the script because the slider can no longer be asked once the dialog has
        // closed.
        LRESULT shown = 0;
        Show([&](HWND dialog) {
            HWND bar = GetDlgItem(dialog, MasterVolume);
            SendMessageA(bar, TBM_SETPOS, TRUE, 50); // the thumb moved by code: no notification
            // The 73 matters for the thumb codes, which carry a position; the line and page codes
            // move on from the 50 set above.
            UserScroll(bar, code, 73);
            shown = Position(dialog, MasterVolume);
            EXPECT_EQ(app.settings.MusicVolume, shown);
            Click(dialog, IDOK);
        });
        EXPECT_EQ(Stored("MusicVolume"), static_cast<DWORD>(shown));
    }
}

TEST_F(ConfigDialogTest, GammaSliderShowsItsValue) {
    Show([this](HWND dialog) {
        UserScroll(GetDlgItem(dialog, Gamma), TB_THUMBTRACK, 150);
        EXPECT_EQ(FindDialogControl(GetDlgItem(dialog, GammaLabel))->text, "Gamma Control: 150%");
        EXPECT_EQ(app.settings.GmCntrl, 150);
        // A line step goes up by one from the current position, 150 to 151, and the 0 passed here
        // has no effect on it. The label has to follow both kinds of movement.
        UserScroll(GetDlgItem(dialog, Gamma), TB_LINEDOWN, 0);
        EXPECT_EQ(FindDialogControl(GetDlgItem(dialog, GammaLabel))->text, "Gamma Control: 151%");
        Click(dialog, IDOK);
    });
    EXPECT_EQ(Stored("GmCntrl"), 151u);
}

// The store begins with two values that are not the defaults. Restoring must change the controls
// and the app's settings but leave those two in the file.
TEST_F(ConfigDialogTest, RestoreDefaultsResetsTheControlsWithoutWriting) {
    Store("ShowFPS", 2);
    Store("GmCntrl", 60);
    const std::string before = StoreText();
    Show([&](HWND dialog) {
        // Has to be the first step, since the mode list is disabled until the desktop settings are
        // off.
        Click(dialog, UseDesktopSettings);
        UserSelectItem(GetDlgItem(dialog, VideoMode), 2);
        UserSelectItem(GetDlgItem(dialog, Antialiasing), 2);
        Click(dialog, Clock24h);
        // Moves the volume one page of 10 down from its default of 100, so that restoring has
        // something to put back.
        UserScroll(GetDlgItem(dialog, MasterVolume), TB_PAGEUP, 0);
        Click(dialog, RestoreDefaults);
        EXPECT_EQ(StoreText(), before);
        ExpectDefaults(dialog);
        // Compares the whole structure, and so also settings that ExpectDefaults does not look at.
        EXPECT_TRUE(app.settings == DefaultSaverSettings);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(StoreText(), before);
}

// What is stored is the number of samples, not the place in the list: entry 1 is "2 samples" and
// gives an FSAA of 2.
TEST_F(ConfigDialogTest, AntialiasingChoiceIsStoredOnOk) {
    Show([](HWND dialog) {
        HWND box = GetDlgItem(dialog, Antialiasing);
        ASSERT_EQ(SendMessageA(box, CB_GETCOUNT, 0, 0), 3);
        EXPECT_EQ(FindDialogControl(box)->entries[1].first, "2 samples");
        UserSelectItem(box, 1);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(Stored("FSAA"), 2u);
}

// Effects are on by default, which would be stored as 2. The expected 1 means that a program
// without effects writes them as off.
TEST_F(ConfigDialogTest, NoSoundEffectsHidesTheirBoxAndStoresThemOff) {
    app.hasSfx = 0;
    Show([](HWND dialog) {
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, EnableSfx)));
        Click(dialog, EnableSfx); // hidden: the user cannot reach it
        Click(dialog, IDOK);
    });
    EXPECT_EQ(Stored("SFX"), 1u);
}

TEST_F(ConfigDialogTest, AboutBoxRunsOverTheDialog) {
    INT_PTR about = 0;
    host.OnDialog(AboutDialogTemplate, [](HWND dialog) { Click(dialog, IDOK); });
    Show([&](HWND dialog) {
        Click(dialog, ConfigControl::About);
        // Reached only when the click has returned, which is after the About box has run and
        // closed on top of this dialog.
        about = 1;
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(about, 1);
    // The dialogs are listed in the order in which they opened. The extra brackets keep the macro
    // from splitting its argument at the comma inside the braces.
    ASSERT_EQ(host.Shown(), (std::vector<int>{ConfigDialogTemplate, AboutDialogTemplate}));
    EXPECT_EQ(host.Owners()[0], nullptr);
    EXPECT_NE(host.Owners()[1], nullptr); // the configuration dialog owns the About box
    EXPECT_TRUE(host.LeftOpen().empty());
}

TEST_F(ConfigDialogTest, AboutBoxEndsWithOkOrCancel) {
    for (int button : {IDOK, IDCANCEL}) {
        INT_PTR result = 0;
        host.OnDialog(AboutDialogTemplate, [button](HWND dialog) {
            // Sends the command straight to the dialog procedure, so both results can be tested
            // whatever buttons the template has.
            AboutDialogProc(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(button), BN_CLICKED), 0);
        });
        Show([&](HWND dialog) {
            result = app.ShowAboutDialog();
            Click(dialog, IDCANCEL);
        });
        // The same numbers as for the configuration dialog: 1 for OK, 2 for Cancel.
        EXPECT_EQ(result, button == IDOK ? 1 : 2);
    }
}

TEST_F(ConfigDialogTest, VisitOpensTheMakersPage) {
    const fs::path opener = folder / "bin" / "xdg-open";
    fs::create_directories(opener.parent_path());
    // A script takes the place of xdg-open and writes its first argument to a file. It writes
    // under another name and then renames, so the waiting loop below never finds a half-written
    // address.
    std::ofstream(opener)
        << "#!/bin/sh\nprintf '%s' \"$1\" > \"$FM_OPENED.tmp\" && mv \"$FM_OPENED.tmp\" \"$FM_OPENED\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The script's folder goes first in the search path, which makes it win over an installed
    // xdg-open. The rest of the path stays, as the script itself needs mv.
    setenv("PATH", (opener.parent_path().string() + ":" + path).c_str(), 1);
    setenv("FM_OPENED", (folder / "opened").c_str(), 1);
    Show([](HWND dialog) {
        Click(dialog, Visit);
        Click(dialog, IDCANCEL);
    });
    setenv("PATH", path.c_str(), 1);
    // The opener is a separate process that may finish after the dialog, so this waits for its
    // file, at most 500 times 10 ms or about five seconds.
    for (int i = 0; i < 500 && !fs::exists(folder / "opened"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(folder / "opened");
    const std::string opened((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(opened, MakerHomePage);
    EXPECT_NE(opened.find(".example/"), std::string::npos);
}

TEST_F(ConfigDialogTest, DeviceListFillsBothListsWithTextsAndItemData) {
    Show([](HWND dialog) {
        const DialogControl* modes = FindDialogControl(GetDlgItem(dialog, VideoMode));
        const DialogControl* samples = FindDialogControl(GetDlgItem(dialog, Antialiasing));
        ASSERT_EQ(modes->entries.size(), 3u);
        EXPECT_EQ(modes->entries[0].first, "640 x 480 16 bits");
        EXPECT_EQ(modes->entries[1].first, "800 x 600 32 bits");
        // The item data of a mode is its index in the adapter's mode array.
        EXPECT_EQ(modes->entries[2].second, 2);
        EXPECT_EQ(modes->selection, 1); // the stored 800 x 600 at 32 bits
        ASSERT_EQ(samples->entries.size(), 3u);
        const char* texts[] = {"None", "2 samples", "4 samples"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(samples->entries[i].first, texts[i]);
            EXPECT_EQ(samples->entries[i].second, i); // the rank among the supported types
        }
        Click(dialog, IDCANCEL);
    });
}
