/*
 * Checks how saver settings travel between a SaverSettings struct and the registry store, with a
 * fresh temporary folder standing behind the store for each test. Raw values go in through the
 * registry calls or as hand-written text, the settings functions read them, and the struct is
 * compared; in the other direction a save is checked through raw reads and the store's text. The
 * expectations fix the stored form of a switch: 1 is off, 2 is on, and another value leaves the
 * field as it was. Since a read changes just the fields it finds usable values for, what the
 * struct held beforehand is part of each expectation.
 */
#include <gtest/gtest.h>

#include "platform/win32/Dialogs.h"
#include "platform/win32/Registry.h"
#include "shell/LandscapeApp.h"
#include "shell/SaverSettings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/fm-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        registry::SetFolder(folder.c_str());
    }
    void TearDown() override {
        // The folder setting is shared by the whole process, so it is cleared before the directory
        // it names is deleted.
        registry::SetFolder(nullptr);
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    // Writes one raw value of any type and length, including forms a save would not produce. It
    // returns void because ASSERT_EQ leaves the function with a plain return; such a failure ends
    // this helper, not the calling test.
    static void Store(const char* name, DWORD type, std::vector<BYTE> data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
        ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    // Splits the number into little-endian bytes, the layout of REG_DWORD: 300 is 0x12C and
    // becomes 2C 01 00 00.
    static void StoreDword(const char* name, DWORD v) {
        Store(name, REG_DWORD,
              {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
               static_cast<BYTE>(v >> 24)});
    }
    // Reads a value past the settings code, so that the encoding itself can be checked. The result
    // starts at 0 and stays there if the query delivers nothing; no expectation in these tests is
    // 0, so a missing value cannot pass for a stored one.
    static DWORD Stored(const char* name) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, SettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
        DWORD value = 0, size = 4;
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        return value;
    }
    // Binary mode keeps the bytes as they are, which the exact text comparisons depend on.
    std::string StoreText() const {
        std::ifstream in(registry::StorePath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string folder;
};

struct StoredCase {
    const char* name;
    DWORD type;
    std::vector<BYTE> data; // empty with REG_NONE: not stored at all
    // A pointer to member lets one loop check whichever field the row names.
    std::int32_t SaverSettings::*field;
    std::int32_t expected;
};

std::vector<BYTE> Dword(DWORD v) {
    return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
            static_cast<BYTE>(v >> 24)};
}

// The rows cover the limits of what counts as a usable value. A switch is compared as a whole
// number, so 0x102 is not taken for 2 although its low byte is 2. The type matters less than the
// bytes: a single binary byte 2 turns ShowFPS on, while the text "2" holds the byte 0x32 and five
// bytes are too many for a DWORD. A Width of 0 keeps 800, and a volume of 0xFFFFFFFF ends at the
// lower bound 1, as -1 would.
TEST_F(SettingsStoreTest, StoredValuesAndWhatIsRead) {
    const StoredCase cases[] = {
        {"ShowTime", REG_NONE, {}, &SaverSettings::ShowTime, 1},
        {"ShowTime", REG_DWORD, Dword(0), &SaverSettings::ShowTime, 1},
        {"ShowTime", REG_DWORD, Dword(1), &SaverSettings::ShowTime, 0},
        {"ShowTime", REG_DWORD, Dword(2), &SaverSettings::ShowTime, 1},
        {"ShowTime", REG_DWORD, Dword(3), &SaverSettings::ShowTime, 1},
        {"ShowFPS", REG_DWORD, Dword(2), &SaverSettings::ShowFPS, 1},
        {"ShowFPS", REG_DWORD, Dword(0x102), &SaverSettings::ShowFPS, 0},
        {"ShowFPS", REG_SZ, {'2', 0}, &SaverSettings::ShowFPS, 0},
        {"ShowFPS", REG_BINARY, {2}, &SaverSettings::ShowFPS, 1},
        {"ShowFPS", REG_BINARY, {2, 0, 0, 0, 0}, &SaverSettings::ShowFPS, 0},
        {"UseDesktopSettings", REG_DWORD, Dword(1), &SaverSettings::UseDesktopSettings, 0},
        {"ExitOnMouseMove", REG_DWORD, Dword(1), &SaverSettings::ExitOnMouseMove, 0},
        {"Music", REG_DWORD, Dword(1), &SaverSettings::Music, 0},
        {"SFX", REG_DWORD, Dword(1), &SaverSettings::SFX, 0},
        {"Width", REG_DWORD, Dword(0), &SaverSettings::Width, 800},
        {"Width", REG_DWORD, Dword(1024), &SaverSettings::Width, 1024},
        {"Height", REG_DWORD, Dword(768), &SaverSettings::Height, 768},
        {"BitCount", REG_DWORD, Dword(16), &SaverSettings::BitCount, 16},
        {"FSAA", REG_DWORD, Dword(0), &SaverSettings::FSAA, 0},
        {"FSAA", REG_DWORD, Dword(4), &SaverSettings::FSAA, 4},
        {"MusicVolume", REG_DWORD, Dword(55), &SaverSettings::MusicVolume, 55},
        {"MusicVolume", REG_DWORD, Dword(300), &SaverSettings::MusicVolume, 100},
        {"MusicVolume", REG_DWORD, Dword(0xFFFFFFFF), &SaverSettings::MusicVolume, 1},
    };
    for (const StoredCase& c : cases) {
        // Empties the store between rows; otherwise the value of an earlier row would still be
        // read in a later one.
        std::system(("rm -rf '" + folder + "'/*").c_str());
        if (c.type != REG_NONE) Store(c.name, c.type, c.data);
        // Starting from the defaults makes an ignored value visible as the default of its field.
        SaverSettings settings = DefaultSaverSettings;
        ASSERT_TRUE(ReadSaverSettings(settings));
        EXPECT_EQ(settings.*c.field, c.expected)
            << c.name << " stored as type " << c.type << ", " << c.data.size() << " bytes";
    }
}

// A stored 0 counts as unset and keeps the default 100. Otherwise the low byte is taken and then
// held within 10 to 200: 300 is 0x12C, its low byte 0x2C is 44, and 256 has the low byte 0, which
// is raised to 10. The zero test therefore looks at the whole number, before the cut to a byte.
TEST_F(SettingsStoreTest, GammaTakesTheLowByteWithinItsRange) {
    const std::pair<DWORD, int> cases[] = {{0, 100}, {150, 150}, {300, 44}, {256, 10}, {5, 10}, {250, 200}};
    for (const auto& [stored, expected] : cases) {
        StoreDword("GmCntrl", stored);
        SaverSettings settings = DefaultSaverSettings;
        ASSERT_TRUE(ReadSaverSettings(settings));
        EXPECT_EQ(settings.GmCntrl, expected) << "stored " << stored;
    }
}

// Reading never writes: a missing key keeps the defaults and the store is not created.
TEST_F(SettingsStoreTest, AnEmptyKeyKeepsTheDefaultsAndWritesNothing) {
    SaverSettings settings = DefaultSaverSettings;
    // A missing key counts as a successful read, unlike a store that cannot be opened at all.
    ASSERT_TRUE(ReadSaverSettings(settings));
    EXPECT_EQ(settings, DefaultSaverSettings);
    std::uint8_t grass = 1;
    ASSERT_TRUE(ReadSettingSwitch(MoreGrassValue, grass));
    EXPECT_FALSE(std::filesystem::exists(registry::StorePath()));
}

// A store kept by hand: reading it changes no byte, and a save rewrites only the lines of
// the values it owns, keeping the comment and the key it does not know.
TEST_F(SettingsStoreTest, AReadLeavesTheStoreAsItIsAndASaveKeepsWhatItDoesNotOwn) {
    const std::string before = "Windows Registry Editor Version 5.00\n\n"
                               "; my saver, my settings\n"
                               "[HKEY_CURRENT_USER\\Software\\KESTREL Studio\\Fernmoor 3D Screensaver]\n"
                               "\"ShowFPS\"=dword:00000002\n"
                               "\"Tweak\"=\"kept\"\n\n";
    std::ofstream(registry::StorePath(), std::ios::binary) << before;
    // The time stamp catches a rewrite with identical bytes, which the text comparison alone would
    // miss.
    const auto written = std::filesystem::last_write_time(registry::StorePath());
    SaverSettings settings = DefaultSaverSettings;
    ASSERT_TRUE(ReadSaverSettings(settings));
    EXPECT_EQ(settings.ShowFPS, 1);
    EXPECT_EQ(StoreText(), before);
    EXPECT_EQ(std::filesystem::last_write_time(registry::StorePath()), written);

    settings.ShowFPS = 0;
    ASSERT_TRUE(WriteSaverSettings(settings));
    const std::string after = StoreText();
    // Searching backwards from position 0 can match just at the start, so a result of 0 means
    // "begins with". ShowFPS changes from 2 to 1 on its own line, the unknown Tweak stays behind
    // it, and values that had no line yet follow after that.
    EXPECT_EQ(after.rfind("Windows Registry Editor Version 5.00\n\n; my saver, my settings\n[HKEY_CURRENT_USER"
                          "\\Software\\KESTREL Studio\\Fernmoor 3D Screensaver]\n\"ShowFPS\"=dword:00000001\n"
                          "\"Tweak\"=\"kept\"\n\"DigClock_24H\"=dword:00000001\n",
                          0),
              0u)
        << after;
    // Numbers are written as eight hexadecimal digits, so the default volume 100 appears as
    // 00000064.
    EXPECT_TRUE(after.ends_with("\"FSAA\"=dword:00000000\n\"MusicVolume\"=dword:00000064\n\n")) << after;
}

TEST_F(SettingsStoreTest, WriteThenReadBack) {
    SaverSettings written = DefaultSaverSettings;
    written.ShowFPS = 1;
    written.ExitOnMouseMove = 0;
    written.Music = 0;
    written.MusicVolume = 40;
    written.Width = 1280;
    written.Height = 1024;
    written.BitCount = 16;
    written.FSAA = 4;
    written.UseDesktopSettings = 0;
    written.GmCntrl = 180;
    ASSERT_TRUE(WriteSaverSettings(written));

    // The raw values show the switch encoding at work: ShowFPS 1 is stored as 2, Music 0 as 1,
    // while plain numbers such as Width are stored unchanged.
    EXPECT_EQ(Stored("ShowFPS"), 2u);
    EXPECT_EQ(Stored("DigClock_24H"), 1u);
    EXPECT_EQ(Stored("Music"), 1u);
    EXPECT_EQ(Stored("GmCntrl"), 180u);
    EXPECT_EQ(Stored("Width"), 1280u);

    SaverSettings read = DefaultSaverSettings;
    ASSERT_TRUE(ReadSaverSettings(read));
    EXPECT_EQ(read, written);

    // Writing the defaults over it: the switches come back, a stored FSAA of 0 leaves the field.
    ASSERT_TRUE(WriteSaverSettings(DefaultSaverSettings));
    // Reading into the old values instead of the defaults reveals which fields a read leaves
    // alone: FSAA is stored as 0 and so remains 4.
    read = written;
    ASSERT_TRUE(ReadSaverSettings(read));
    SaverSettings expected = DefaultSaverSettings;
    expected.FSAA = written.FSAA;
    EXPECT_EQ(read, expected);
}

TEST_F(SettingsStoreTest, TheGrassSwitch) {
    std::uint8_t grass = DefaultUseMoreGrass;
    ASSERT_TRUE(ReadSettingSwitch(MoreGrassValue, grass));
    EXPECT_EQ(grass, 1);
    ASSERT_TRUE(WriteSettingSwitch(MoreGrassValue, false));
    EXPECT_EQ(Stored("UseMoreGrass"), 1u);
    ASSERT_TRUE(ReadSettingSwitch(MoreGrassValue, grass));
    EXPECT_EQ(grass, 0);
    // 7 is neither 1 nor 2, so the flag keeps the 0 it had from the read before, and does not
    // return to its default 1.
    StoreDword("UseMoreGrass", 7);
    ASSERT_TRUE(ReadSettingSwitch(MoreGrassValue, grass));
    EXPECT_EQ(grass, 0);
}

TEST_F(SettingsStoreTest, AStoreTornByHandKeepsWhatIsWhole) {
    SaverSettings written = DefaultSaverSettings;
    written.ShowFPS = 1;
    written.Width = 1024;
    ASSERT_TRUE(WriteSaverSettings(written));
    std::string text = StoreText();
    const std::size_t width = text.find("\"Width\"=dword:");
    ASSERT_NE(width, std::string::npos);
    // The name, equals sign and "dword:" take 14 characters, so this leaves three of the eight
    // digits. Everything saved after Width is lost with them.
    text.resize(width + 17); // inside the digits of "Width"
    // The junk line has bytes that are not valid text and an unpaired bracket and quote. BitCount
    // follows without a final newline and must still be read, as hexadecimal 10, which is 16.
    text += "\n\xff\xfe junk [ \"\n\"BitCount\"=dword:00000010";
    std::ofstream(registry::StorePath(), std::ios::binary | std::ios::trunc) << text;

    SaverSettings read = DefaultSaverSettings;
    ASSERT_TRUE(ReadSaverSettings(read));
    EXPECT_EQ(read.ShowFPS, 1);
    EXPECT_EQ(read.Width, 800) << "a value torn inside its digits is skipped";
    EXPECT_EQ(read.BitCount, 16);
    EXPECT_EQ(read.FSAA, DefaultSaverSettings.FSAA);

    text.resize(width + 14); // "Width"=dword: with no digits
    std::ofstream(registry::StorePath(), std::ios::binary | std::ios::trunc) << text;
    read = DefaultSaverSettings;
    ASSERT_TRUE(ReadSaverSettings(read));
    EXPECT_EQ(read.ShowFPS, 1);
    EXPECT_EQ(read.Width, 800);

    ASSERT_TRUE(WriteSaverSettings(written)) << "a torn store is replaced by a whole one";
    read = DefaultSaverSettings;
    ASSERT_TRUE(ReadSaverSettings(read));
    EXPECT_EQ(read.Width, 1024);
}

TEST_F(SettingsStoreTest, AKeyThatCannotBeOpenedChangesNothing) {
    std::ofstream(folder + "/plain-file") << "x";
    // A path below a regular file cannot be created or opened whatever rights the test runs with,
    // so the failure does not depend on the user.
    registry::SetFolder((folder + "/plain-file/fernmoor").c_str());
    SaverSettings settings = DefaultSaverSettings;
    // A width other than the default, so that a failed read which reset the struct would be
    // noticed.
    settings.Width = 1234;
    EXPECT_FALSE(ReadSaverSettings(settings));
    EXPECT_EQ(settings.Width, 1234);
    EXPECT_FALSE(WriteSaverSettings(settings));
    std::uint8_t grass = 1;
    EXPECT_FALSE(WriteSettingSwitch(MoreGrassValue, false));
    EXPECT_FALSE(ReadSettingSwitch(MoreGrassValue, grass));
    EXPECT_EQ(grass, 1);
}

// Calls the hooks directly on an app that was never started. Write, reset and read run in that
// order to show that a reset touches memory alone: the flag goes back to 1, yet the next read
// still finds the stored "off".
TEST_F(SettingsStoreTest, TheLandscapeHooks) {
    LandscapeApp app;
    app.UseMoreGrass = 0;
    app.hasSfx = 0;
    app.SetDefaults();
    EXPECT_EQ(app.UseMoreGrass, 1);
    EXPECT_EQ(app.hasSfx, 1);
    EXPECT_FLOAT_EQ(app.overlayLayout[0], 0.06375f);
    EXPECT_FLOAT_EQ(app.overlayLayout[2], 0.79f);
    EXPECT_FLOAT_EQ(app.overlayLayout[3], 0.69f);
    EXPECT_EQ(app.settings, DefaultSaverSettings);

    app.UseMoreGrass = 0;
    app.WriteExtraSettings();
    EXPECT_EQ(Stored("UseMoreGrass"), 1u);
    app.ResetExtraSettings();
    EXPECT_EQ(app.UseMoreGrass, 1);
    app.ReadExtraSettings();
    EXPECT_EQ(app.UseMoreGrass, 0);

    // The dialog has no grass box: the calls reach no window, a click id still flips the flag.
    app.InitExtraControls(nullptr);
    // The flag was 0 after the read, so one click on id 1112 makes it 1. The two calls after it
    // vary the id and then the message, and neither may flip it again. The result is 0 in all
    // three cases.
    EXPECT_EQ(app.ExtraControlMessage(nullptr, WM_COMMAND, 1112, 0), 0);
    EXPECT_EQ(app.UseMoreGrass, 1);
    EXPECT_EQ(app.ExtraControlMessage(nullptr, WM_COMMAND, 1111, 0), 0);
    EXPECT_EQ(app.ExtraControlMessage(nullptr, WM_INITDIALOG, 1112, 0), 0);
    EXPECT_EQ(app.UseMoreGrass, 1);

    app.settings.ShowFPS = 1;
    app.WriteSettings(app.settings);
    SaverSettings read = DefaultSaverSettings;
    app.ReadSettings(read);
    EXPECT_EQ(read.ShowFPS, 1);
}

} // namespace
