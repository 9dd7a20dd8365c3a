/*
 * Runs DeviceList against a fake Direct3D 8 whose adapters, modes and accepted formats are set up
 * before Create. Create enumerates them into entries and makes a first selection, which
 * SelectMode, ReadSettingsFile and FillDialog then change or show. The fake is passed through a
 * global pointer because the creation hook is a plain function, and error boxes go to a recorder
 * instead of the screen. The settings file is opened by its bare name, so those tests move the
 * process into a temporary folder.
 */
#include <gtest/gtest.h>

#include "core/LogFile.h"
#include "platform/win32/DialogHost.h"
#include "platform/win32/Dialogs.h"
#include "platform/win32/FakeDialogHost.h"
#include "platform/win32/MessageBox.h"
#include "shell/DeviceList.h"
#include "tests/shell/FakeDirect3D.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Copies the texts into strings, so they can be checked after the pointers given to the box are no
// longer valid.
struct ShownBox {
    std::string text, caption;
    UINT type;
};
// Global because the box host is a plain function with no place for a context. SetUp empties it,
// so a test sees only its own boxes.
std::vector<ShownBox> shownBoxes;

// Answers as if the user had pressed OK, so no test stops to wait for one.
int RecordBox(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    shownBoxes.push_back({text, caption, type});
    return IDOK;
}

FakeDirect3D* nextDirect3D = nullptr;
// Hands out the fake only for SDK version 220. If Create asked with another number it would get
// null and end in the error for missing Direct3D.
IDirect3D8* CreateFake(UINT sdkVersion) {
    return sdkVersion == 220 ? nextDirect3D : nullptr;
}

// The structure holds the refresh rate before the format, while the parameters have it last so
// that it can be left out.
D3DDISPLAYMODE Mode(UINT width, UINT height, D3DFORMAT format, UINT refresh = 60) {
    return {width, height, refresh, format};
}

// A usual card: 16- and 32-bit modes, some below the minimum, refresh-rate duplicates.
FakeAdapter UsualAdapter() {
    FakeAdapter a;
    // Six of these ten modes survive. Three are below the minimum of 640 x 400, one of them by a
    // single pixel in width and one by a single line, and 800 x 600 at 75 Hz repeats a mode
    // already found. The mode of exactly 640 x 400 is kept. They are out of order so that the
    // sorting shows.
    a.modes = {Mode(1024, 768, D3DFMT_X8R8G8B8), Mode(640, 480, D3DFMT_R5G6B5),
               Mode(800, 600, D3DFMT_X8R8G8B8),  Mode(800, 600, D3DFMT_X8R8G8B8, 75),
               Mode(640, 480, D3DFMT_X8R8G8B8),  Mode(320, 240, D3DFMT_X8R8G8B8),
               Mode(800, 600, D3DFMT_R5G6B5),    Mode(640, 400, D3DFMT_R5G6B5),
               Mode(639, 480, D3DFMT_R5G6B5),    Mode(800, 399, D3DFMT_X8R8G8B8)};
    a.deviceFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    a.depthFormats = {D3DFMT_D16, D3DFMT_D24X8};
    a.multisampleTypes = {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES};
    return a;
}

class DeviceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        shownBoxes.clear();
        // The former box host is remembered and put back in TearDown, so the recorder does not
        // stay behind for other tests.
        previousHost = SetMessageBoxHost(RecordBox);
        list.createDirect3D = CreateFake;
        // Points at a member of this fixture, so it is set again for each test and must not be
        // used after the test has ended.
        nextDirect3D = &fake;
    }
    void TearDown() override { SetMessageBoxHost(previousHost); }

    // Writes the first adapter's modes in list order as width, height and bits, for example
    // "640x480/16", so one comparison covers contents, order and count.
    std::vector<std::string> ModeTexts() const {
        std::vector<std::string> texts;
        const AdapterEntry& entry = list.adapters[0];
        for (std::uint32_t m = 0; m < entry.modeCount; ++m)
            texts.push_back(std::to_string(entry.modes[m].width) + "x" +
                            std::to_string(entry.modes[m].height) + "/" +
                            std::to_string(FormatBits(entry.modes[m].format)));
        return texts;
    }

    MessageBoxHost previousHost = nullptr;
    // Declared before the list, so the list is destroyed while the fake it may still point to
    // exists.
    FakeDirect3D fake;
    DeviceList list;
};

// Equal sizes show that the sort is stable: 800 x 600 at 32 bits was found before the 16-bit one
// and stays ahead of it, while at 640 x 480 the 16-bit mode came first.
TEST_F(DeviceListTest, EnumerationKeepsDistinctSortedModesOfUsableFormats) {
    FakeAdapter adapter = UsualAdapter();
    adapter.modes.push_back(Mode(1280, 1024, D3DFMT_A8R8G8B8)); // a format the device refuses
    fake.adapters = {adapter};
    ASSERT_EQ(list.Create(), 0);
    EXPECT_TRUE(shownBoxes.empty());
    EXPECT_EQ(list.adapterCount, 1u);

    // Sorted by width, then height; equal sizes keep the order in which they were found.
    EXPECT_EQ(ModeTexts(), (std::vector<std::string>{"640x400/16", "640x480/16", "640x480/32", "800x600/32",
                                                     "800x600/16", "1024x768/32"}));
    const AdapterEntry& entry = list.adapters[0];
    EXPECT_EQ(entry.d16Supported, 1);
    EXPECT_EQ(entry.d24x8Supported, 1);
    EXPECT_EQ(entry.d32Supported, 0);
    // Index 0 is no multisampling; above that the index is the sample count less one, so index 2
    // is three samples, which this adapter refuses.
    EXPECT_EQ(entry.multisampleSupported[0], 1);
    EXPECT_EQ(entry.multisampleSupported[1], 1);
    EXPECT_EQ(entry.multisampleSupported[2], 0);
    EXPECT_EQ(entry.multisampleSupported[3], 1);

    // The selection: the smallest mode, no multisampling, the deepest depth format that works.
    EXPECT_EQ(list.width, 640u);
    EXPECT_EQ(list.height, 400u);
    EXPECT_EQ(list.backBufferFormat, D3DFMT_R5G6B5);
    // D32 is not supported by this adapter, which makes D24X8 the deepest that works.
    EXPECT_EQ(list.depthFormat, D3DFMT_D24X8);
    EXPECT_EQ(list.multisampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(list.windowed, 0);
}

// The deepest format wins, in the order D32, D24X8, D16. The last row shows that D16 is also
// chosen when none of them is supported.
TEST_F(DeviceListTest, DepthFormatChoice) {
    const std::pair<std::vector<D3DFORMAT>, D3DFORMAT> cases[] = {
        {{D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32}, D3DFMT_D32},
        {{D3DFMT_D16}, D3DFMT_D16},
        {{}, D3DFMT_D16},
    };
    for (const auto& [formats, expected] : cases) {
        FakeAdapter adapter = UsualAdapter();
        adapter.depthFormats = formats;
        adapter.unmatchedDepthFormats = {D3DFMT_D32}; // passes the format check, fails the match
        // Only the first row has three formats, and it is the one in which D32 must pass both
        // checks.
        if (formats.size() == 3) adapter.unmatchedDepthFormats.clear();
        fake.adapters = {adapter};
        // A list of its own for each row, so that nothing found for the row before is carried
        // over.
        DeviceList fresh;
        fresh.createDirect3D = CreateFake;
        ASSERT_EQ(fresh.Create(), 0);
        EXPECT_EQ(fresh.depthFormat, expected) << formats.size() << " formats";
    }
}

// Of three adapters the first has only modes that are too small and the second accepts no format.
// The third must move up into entry 0, with no gap, but keep ordinal 2.
TEST_F(DeviceListTest, AnUnusableAdapterLeavesItsEntryToTheNextOne) {
    FakeAdapter small;
    small.modes = {Mode(320, 240, D3DFMT_X8R8G8B8), Mode(639, 480, D3DFMT_X8R8G8B8)};
    small.deviceFormats = {D3DFMT_X8R8G8B8};
    FakeAdapter refusing = UsualAdapter();
    refusing.deviceFormats.clear();
    FakeAdapter usable = UsualAdapter();
    // Marks this adapter, so that the check on the entry's caps proves they were read from the
    // third one.
    usable.devCaps = 0x40;
    fake.adapters = {small, refusing, usable};
    ASSERT_EQ(list.Create(), 0);
    EXPECT_EQ(list.adapterCount, 1u);
    EXPECT_EQ(list.adapters[0].ordinal, 2u) << "the entry keeps the number Direct3D knows the adapter by";
    EXPECT_EQ(list.adapters[0].caps.AdapterOrdinal, 2u);
    EXPECT_EQ(list.adapters[0].caps.DevCaps, 0x40u);
}

TEST_F(DeviceListTest, NoUsableAdapterIsReportedAndDirect3DReleased) {
    FakeAdapter refusing = UsualAdapter();
    refusing.deviceFormats.clear();
    fake.adapters = {refusing};
    EXPECT_EQ(list.Create(), DeviceListError::NoCompatibleDevice);
    EXPECT_EQ(list.direct3D, nullptr);
    // No reference may remain after the failure. Clearing the pointer alone would not show that
    // the object was released.
    EXPECT_EQ(fake.refs, 0);
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].text, "Could not find any compatible Direct3D\ndevices.");
    EXPECT_EQ(shownBoxes[0].caption, "Error!");
    EXPECT_EQ(shownBoxes[0].type, MB_ICONERROR);
}

TEST_F(DeviceListTest, NoDirect3DIsReported) {
    // Makes the creation hook return null, as when Direct3D is not there.
    nextDirect3D = nullptr;
    EXPECT_EQ(list.Create(), DeviceListError::NoDirect3D);
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].text,
              "Could not initialize Direct3D. You may\nwant to check that the latest version "
              "of\nDirectX is correctly installed on your\nsystem.");
}

TEST_F(DeviceListTest, ErrorTexts) {
    // The codes are written unsigned because most of them do not fit a signed int, and are cast
    // where they are passed. The last two rows show that a code with no text of its own, 0
    // included, gets the general message.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x82000004u,
         "This program cannot run in a desktop\nwindow with the current display settings.\nPlease "
         "change your desktop settings to a\n16- or 32-bit display mode and re-run this\nprogram."},
        {0x8200000Au,
         "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up."},
        {0x8200000Cu, "Could not reset the Direct3D device."},
        {0x8876017Cu, "Not enough video memory."},
        {0x8007000Eu, "Not enough memory."},
        {0x82000002u, "Generic application error."},
        {0u, "Generic application error."},
    };
    for (const auto& [code, text] : cases) {
        shownBoxes.clear();
        // The code comes back unchanged, so a caller can report an error and return it in one
        // step.
        EXPECT_EQ(list.ReportError(static_cast<int>(code)), static_cast<int>(code));
        ASSERT_EQ(shownBoxes.size(), 1u);
        EXPECT_EQ(shownBoxes[0].text, text) << std::hex << code;
    }
}

// The mode and the sample count are matched independently, so one of them can change while the
// other is refused.
TEST_F(DeviceListTest, SelectModeChangesOnlyWhatMatches) {
    FakeAdapter adapter = UsualAdapter();
    fake.adapters = {adapter};
    ASSERT_EQ(list.Create(), 0);

    list.SelectMode(800, 600, 32, 2);
    EXPECT_EQ(list.width, 800u);
    EXPECT_EQ(list.backBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(list.multisampleType, D3DMULTISAMPLE_2_SAMPLES);

    // The mode changes from 32 to 16 bits in the same call that leaves the samples at two.
    list.SelectMode(800, 600, 16, 3); // 3 samples refused: the type stays
    EXPECT_EQ(list.backBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(list.multisampleType, D3DMULTISAMPLE_2_SAMPLES);

    // The reverse case: the size is unknown and the mode stays, but 0 samples is supported and
    // replaces the two.
    list.SelectMode(1920, 1080, 32, 0); // no such mode: the mode stays
    EXPECT_EQ(list.width, 800u);
    EXPECT_EQ(list.backBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(list.multisampleType, D3DMULTISAMPLE_NONE);
}

// The size alone is not enough for a match. 800 x 600 exists at 16 bits, but 32 were asked for, so
// the first selection of 640 x 400 remains.
TEST_F(DeviceListTest, WithoutA32BitModeTheStoredDepthIsNotFound) {
    FakeAdapter adapter = UsualAdapter();
    adapter.deviceFormats = {D3DFMT_R5G6B5};
    fake.adapters = {adapter};
    ASSERT_EQ(list.Create(), 0);
    EXPECT_EQ(ModeTexts(), (std::vector<std::string>{"640x400/16", "640x480/16", "800x600/16"}));
    list.SelectMode(800, 600, 32, 0);
    EXPECT_EQ(list.width, 640u);
    EXPECT_EQ(list.height, 400u);
    EXPECT_EQ(FormatBits(list.backBufferFormat), 16);
}

// Exceeds each limit of the list at once: formats per adapter, modes per format and number of
// adapters. The surplus is dropped and Create still succeeds.
TEST_F(DeviceListTest, MoreThanTheListsHoldIsCut) {
    FakeAdapter manyFormats; // 30 formats of 3 modes each: the first 20 formats are kept
    FakeAdapter manyModes;   // 200 modes of one format: the first 100 are kept
    for (FakeAdapter* a : {&manyFormats, &manyModes})
        a->depthFormats = {D3DFMT_D16};
    for (UINT i = 0; i < 30; ++i) {
        // Makes 30 different format numbers, 200 to 229, as the test needs more than 20 that the
        // fake accepts.
        const auto format = static_cast<D3DFORMAT>(200 + i);
        manyFormats.deviceFormats.push_back(format);
        for (UINT w = 0; w < 3; ++w)
            manyFormats.modes.push_back(Mode(640 + w * 8, 480 + i, format));
    }
    manyModes.deviceFormats = {D3DFMT_X8R8G8B8};
    for (UINT i = 0; i < 200; ++i)
        manyModes.modes.push_back(Mode(640 + i, 480, D3DFMT_X8R8G8B8));
    // Fourteen adapters take turns, the even ones with many formats and the odd ones with many
    // modes, so entries 0 and 1 show one of each.
    for (int i = 0; i < 14; ++i)
        fake.adapters.push_back(i % 2 ? manyModes : manyFormats);

    ASSERT_EQ(list.Create(), 0);
    EXPECT_EQ(list.adapterCount, static_cast<std::uint32_t>(DeviceList::kMaxAdapters));
    // Twenty formats of three modes each leave 60 of the 90 modes.
    EXPECT_EQ(list.adapters[0].modeCount, 3u * DeviceList::kMaxWorkingFormats);
    EXPECT_EQ(list.adapters[1].modeCount, static_cast<std::uint32_t>(DeviceList::kMaxWorkingModes));
    // The widths rise by one from 640, so the hundredth and last mode kept is 640 + 99 = 739 wide.
    EXPECT_EQ(list.adapters[1].modes[99].width, 739u);
    // None of these adapters is skipped, so the last entry holds ordinal 9 and the four after it
    // are dropped.
    EXPECT_EQ(list.adapters[DeviceList::kMaxAdapters - 1].ordinal, 9u);
}

// Handles no message, which leaves the filling and the closing of the dialog to the script.
INT_PTR QuietDialog(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

TEST_F(DeviceListTest, TheDialogsComboBoxes) {
    fake.adapters = {UsualAdapter()};
    ASSERT_EQ(list.Create(), 0);
    // Four samples has the type number 4 but is the third supported type, so the box must select
    // entry 2.
    list.SelectMode(800, 600, 32, 4);
    using Entries = std::vector<std::pair<std::string, LPARAM>>;
    FakeDialogHost host;
    // Shows that the script ran to its end, because a failed ASSERT inside it leaves only the
    // script and not the test.
    bool filled = false;
    host.OnDialog(2003, [&](HWND dialog) {
        list.FillDialog(dialog);
        const DialogControl* antialiasing = FindDialogControl(GetDlgItem(dialog, 1047));
        const DialogControl* modes = FindDialogControl(GetDlgItem(dialog, 1011));
        ASSERT_NE(antialiasing, nullptr);
        ASSERT_NE(modes, nullptr);
        EXPECT_EQ(antialiasing->entries, (Entries{{"None", 0}, {"2 samples", 1}, {"4 samples", 2}}));
        EXPECT_EQ(antialiasing->selection, 2);
        EXPECT_EQ(modes->entries, (Entries{{"640 x 400 16 bits", 0},
                                           {"640 x 480 16 bits", 1},
                                           {"640 x 480 32 bits", 2},
                                           {"800 x 600 32 bits", 3},
                                           {"800 x 600 16 bits", 4},
                                           {"1024 x 768 32 bits", 5}}));
        EXPECT_EQ(modes->selection, 3);
        filled = true;
        EndDialog(dialog, IDOK);
    });
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(2003), nullptr, QuietDialog, 0), IDOK);
    EXPECT_TRUE(filled);
    // Filling the boxes must not alter the selection it displays.
    EXPECT_EQ(list.multisampleType, D3DMULTISAMPLE_4_SAMPLES);
}

// Adds a temporary working folder and an enumerated adapter. The working folder belongs to the
// whole process, so tests of this kind cannot share it with others running at the same time.
class DeviceListFileTest : public DeviceListTest {
protected:
    void SetUp() override {
        // Has to come first: it installs the fake that Create uses further down.
        DeviceListTest::SetUp();
        char pattern[] = "/tmp/fm-devicelist-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        previous = here;
        ASSERT_EQ(chdir(folder.c_str()), 0);
        FakeAdapter adapter = UsualAdapter();
        // With D32 available, Create selects it. A later D24X8 or D16 can then only come from the
        // settings.
        adapter.depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32};
        fake.adapters = {adapter};
        ASSERT_EQ(list.Create(), 0);
    }
    void TearDown() override {
        // The process leaves the folder before it is deleted, so that later tests do not start in
        // one that no longer exists.
        EXPECT_EQ(chdir(previous.c_str()), 0);
        std::system(("rm -rf '" + folder + "'").c_str());
        DeviceListTest::TearDown();
    }
    // A file that is missing reads as an empty string.
    static std::string ReadText(const char* name) {
        std::ifstream in(name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string folder, previous;
};

// Create had selected 640 x 400 at 16 bits with D32 and no samples, so each value checked here
// must have been changed by the defaults.
TEST_F(DeviceListFileTest, WithoutGameIniTheDefaultsAreChosenAndWritten) {
    list.ReadSettingsFile();
    EXPECT_EQ(list.width, 800u);
    EXPECT_EQ(list.height, 600u);
    EXPECT_EQ(list.backBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(list.multisampleType, D3DMULTISAMPLE_2_SAMPLES);
    EXPECT_EQ(list.depthFormat, D3DFMT_D24X8);
    // The defaults are written to game.txt and not to game.ini, with the keys spelled exactly as
    // they are read.
    EXPECT_EQ(ReadText("game.txt"),
              "FullScreen=1\nHeigth=600\nWidth=800\nBitCount=32\nZBuffer_Depth=24\nMultiSampleType=2\n");
}

TEST_F(DeviceListFileTest, GameIniSelects) {
    std::ofstream("game.ini") << "FullScreen=0\nHeigth=480\nWidth=640\nBitCount=16\nZBuffer_Depth=80\n"
                                 "MultiSampleType=4\n";
    list.ReadSettingsFile();
    // The list keeps the opposite of the file's flag: FullScreen=0 gives windowed 1.
    EXPECT_EQ(list.windowed, 1);
    EXPECT_EQ(list.width, 640u);
    EXPECT_EQ(list.height, 480u);
    EXPECT_EQ(list.backBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(list.depthFormat, D3DFMT_D16);
    EXPECT_EQ(list.multisampleType, D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_FALSE(std::ifstream("game.txt").good()) << "only the defaults are written";
}

TEST_F(DeviceListFileTest, AShortOrOverlongGameIniChangesOnlyWhatItHolds) {
    // Moves the selection away from what Create chose, so that falling back to the first mode
    // would be noticed.
    list.SelectMode(800, 600, 32, 2);
    // The height has 5000 digits, and the keys for depth and samples are absent. The selection has
    // to come through unchanged, even with a width of 640 at the end.
    std::ofstream("game.ini") << "FullScreen=1 Heigth=" << std::string(5000, '7') << " Width=640";
    list.ReadSettingsFile();
    EXPECT_EQ(list.width, 800u);
    EXPECT_EQ(list.height, 600u);
    EXPECT_EQ(list.depthFormat, D3DFMT_D32);
    EXPECT_EQ(list.multisampleType, D3DMULTISAMPLE_2_SAMPLES);
    EXPECT_EQ(list.windowed, 0);
}

// Stands outside the fixture, so it points the global at its own fake before Create runs.
TEST(DeviceListLog, CreateWritesItsLines) {
    char pattern[] = "/tmp/fm-devicelist-log-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/Saver_Log.txt";
    FakeDirect3D fake;
    fake.adapters = {UsualAdapter()};
    nextDirect3D = &fake;
    LogFile log;
    log.Open(path.c_str());
    DeviceList list;
    list.createDirect3D = CreateFake;
    list.log = &log;
    ASSERT_EQ(list.Create(), 0);
    // Closes the log before reading it, so that its lines are in the file.
    log.Close();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The first letter in the log is the single byte D1, not an ASCII C. The escape ends before
    // the r, which is no hex digit.
    EXPECT_NE(text.str().find("\xD1reate D3D complete\nEnumerate Device List complete\n"), std::string::npos);
    std::system(("rm -rf '" + std::string(pattern) + "'").c_str());
}

} // namespace
