#include <gtest/gtest.h>

#include "platform/win32/Registry.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kKey = "Software\\KESTREL Studio\\Fernmoor 3D Screensaver";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/fm-registry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        folder = root + "/config/fernmoor";
        registry::SetFolder(folder.c_str());
    }
    void TearDown() override {
        registry::SetFolder(nullptr);
        std::system(("rm -rf '" + root + "'").c_str());
    }

    void WriteStore(const std::string& text) {
        mkdir((root + "/config").c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        std::ofstream(registry::StorePath(), std::ios::binary) << text;
    }
    std::string ReadStore() {
        std::ifstream in(registry::StorePath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static HKEY Open(REGSAM access, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                  nullptr, &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }
    static LONG SetDword(HKEY key, const char* name, DWORD value) {
        return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    }
    // The value as the settings read it: 4 bytes into a zeroed DWORD.
    static DWORD QueryDword(HKEY key, const char* name, LONG* result = nullptr) {
        DWORD value = 0, size = 4;
        const LONG rc = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        if (result) *result = rc;
        return value;
    }

    std::string root, folder;
};

TEST_F(RegistryTest, CreateMakesThePrivateStoreAndTheKey) {
    DWORD disposition = 0;
    HKEY key = Open(KEY_READ, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_NE(ReadStore().find("[HKEY_CURRENT_USER\\Software\\KESTREL Studio\\Fernmoor 3D Screensaver]"),
              std::string::npos);

    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(registry::StorePath(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    key = Open(KEY_READ, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);
}

TEST_F(RegistryTest, ValuesRoundTripWithNamesInAnyCase) {
    HKEY key = Open(KEY_WRITE | KEY_READ);
    EXPECT_EQ(SetDword(key, "ShowFPS", 2), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(key, "SHOWFPS"), 2u) << "a pending change is visible through its own key";
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(key, "showfps", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\kestrel studio\\FERNMOOR 3D SCREENSAVER", 0,
                            KEY_READ, &again),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(again, "ShowFps"), 1u);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExA(again, "ShowFPS", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    RegCloseKey(again);
    EXPECT_NE(ReadStore().find("\"ShowFPS\"=dword:00000001"), std::string::npos);
}

TEST_F(RegistryTest, ErrorsOfTheCalls) {
    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &missing),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);

    HKEY key = Open(KEY_READ);
    EXPECT_EQ(SetDword(key, "Width", 1024), ERROR_ACCESS_DENIED);
    LONG rc = 0;
    EXPECT_EQ(QueryDword(key, "Width", &rc), 0u);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegFlushKey(key), ERROR_INVALID_HANDLE);

    key = Open(KEY_WRITE | KEY_READ);
    const BYTE eight[8] = {2, 0, 0, 0, 9, 9, 9, 9};
    ASSERT_EQ(RegSetValueExA(key, "BitCount", 0, REG_BINARY, eight, 8), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(key, "BitCount", &rc), 0u) << "a value too large leaves the buffer alone";
    EXPECT_EQ(rc, ERROR_MORE_DATA);
    EXPECT_EQ(RegSetValueExA(key, "two\nlines", 0, REG_DWORD, eight, 4), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryTest, TheParserSkipsWhatItCannotRead) {
    WriteStore("Windows Registry Editor Version 5.00\r\n"
               "\"Orphan\"=dword:00000007\n"
               "garbage line\n"
               "[HKEY_CURRENT_USER\\Software\\KESTREL Studio\\Fernmoor 3D Screensaver]\r\n"
               "\"ShowTime\"=dword:00000002\r\n"
               "\"Width\"=dword:zz\n"
               "\"Height\"=dword:123456789\n"
               "  \"BitCount\" = dword:00000010\n"
               "\"Say \\\"hi\\\"\"=\"text\"\n"
               "\"Blob\"=hex:01,02,0x\n"
               "\"Typed\"=hex(4):03,00,00,00\n"
               "; a comment\n"
               "\"Music\"=dword:0000000");
    HKEY key = Open(KEY_READ);
    LONG rc = 0;
    EXPECT_EQ(QueryDword(key, "ShowTime"), 2u);
    EXPECT_EQ(QueryDword(key, "BitCount"), 16u);
    EXPECT_EQ(QueryDword(key, "Typed"), 3u);
    for (const char* skipped : {"Orphan", "Width", "Height", "Blob", "Music"}) {
        QueryDword(key, skipped, &rc);
        EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND) << skipped;
    }
    char text[16] = {};
    DWORD type = 0, size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "say \"HI\"", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(text, "text");
    RegCloseKey(key);
}

TEST_F(RegistryTest, WritingKeepsEverythingElseAndReadsBackItsOwnOutput) {
    WriteStore("[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
               "\"ScreenSaveUsePassword\"=dword:00000001\n");
    HKEY first = Open(KEY_WRITE | KEY_READ);
    HKEY second = Open(KEY_WRITE | KEY_READ);
    SetDword(first, "Width", 1024);
    SetDword(second, "Height", 768);
    const BYTE odd[3] = {0, 0xFF, '\n'};
    RegSetValueExA(second, "Back\\slash \"quoted\"", 0, REG_BINARY, odd, 3);
    const char line[] = "two\nlines";
    RegSetValueExA(second, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(line), sizeof line);
    EXPECT_EQ(RegCloseKey(first), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(second), ERROR_SUCCESS);

    HKEY key = Open(KEY_READ);
    EXPECT_EQ(QueryDword(key, "Width"), 1024u);
    EXPECT_EQ(QueryDword(key, "Height"), 768u);
    BYTE bytes[8] = {};
    DWORD type = 0, size = sizeof bytes;
    ASSERT_EQ(RegQueryValueExA(key, "back\\SLASH \"Quoted\"", nullptr, &type, bytes, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], '\n');
    char text[16] = {};
    size = sizeof text;
    ASSERT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(text, line);
    RegCloseKey(key);

    HKEY desktop = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &desktop),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(desktop, "ScreenSaveUsePassword"), 1u);
    RegCloseKey(desktop);
}

TEST_F(RegistryTest, AnOversizedStoreIsRefusedAndLeftAlone) {
    const std::string big(registry::kMaxStoreBytes + 1, ';');
    WriteStore(big);
    HKEY key = nullptr;
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(ReadStore().size(), big.size());
}

TEST_F(RegistryTest, AStoreThatCannotBeWrittenReportsIt) {
    WriteStore("");
    registry::SetFolder((std::string(registry::StorePath()) + "/below").c_str());
    HKEY key = nullptr;
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
}

// A writer killed at any moment leaves the old file or the new one: every read sees
// one whole set of values.
TEST_F(RegistryTest, AKillDuringWritesNeverLeavesATornStore) {
    constexpr int kValues = 40;
    const auto writeSet = [](DWORD mark) {
        HKEY key = Open(KEY_WRITE);
        for (int i = 0; i < kValues; ++i)
            SetDword(key, ("Value" + std::to_string(i)).c_str(), mark);
        return RegCloseKey(key) == ERROR_SUCCESS;
    };
    ASSERT_TRUE(writeSet(1));

    bool sawNewSet = false;
    for (int round = 0; round < 6; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (DWORD mark = 2;; mark = mark % 1000 + 2)
                writeSet(mark);
        }
        usleep(5000 + round * 10000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        HKEY key = Open(KEY_READ);
        const DWORD mark = QueryDword(key, "Value0");
        EXPECT_NE(mark, 0u);
        sawNewSet |= mark != 1;
        for (int i = 1; i < kValues; ++i)
            EXPECT_EQ(QueryDword(key, ("Value" + std::to_string(i)).c_str()), mark) << "round " << round;
        RegCloseKey(key);
    }
    EXPECT_TRUE(sawNewSet) << "the writer never got a set through";
}

} // namespace
