/*
 * Checks a registry that lives in a text file in the .reg format, used through Win32-style calls.
 * A key is opened, values are set or queried through its handle, and RegFlushKey or RegCloseKey
 * brings pending changes to the file, so a save can still fail at the close. The fixture points
 * the store at a fresh folder; tests plant a file with WriteStore and compare it through
 * ReadStore. Besides round trips they cover odd input, foreign lines that must survive, failures
 * with their reasons, locking, and writers killed at work.
 */
#include <gtest/gtest.h>

#include "platform/win32/Registry.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kKey = "Software\\KESTREL Studio\\Fernmoor 3D Screensaver";

// The members are public because lambdas inside a test reach them through a RegistryTest
// reference, which protected access would not allow from the derived test class.
class RegistryTest : public ::testing::Test {
public:
    void SetUp() override {
        char pattern[] = "/tmp/fm-registry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // Neither config nor fernmoor exists yet, so a test can tell whether a call made them.
        folder = root + "/config/fernmoor";
        registry::SetFolder(folder.c_str());
    }
    void TearDown() override {
        // Null drops the override, and the store path comes from the environment again.
        registry::SetFolder(nullptr);
        std::system(("rm -rf '" + root + "'").c_str());
    }

    // Replaces the store with exactly this text. The mkdir results are ignored, because the
    // folders may exist from an earlier call in the same test.
    void WriteStore(const std::string& text) {
        mkdir((root + "/config").c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        std::ofstream(registry::StorePath(), std::ios::binary) << text;
    }
    // A store that is missing or cannot be opened reads as an empty text.
    std::string ReadStore() {
        std::ifstream in(registry::StorePath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Returns null if the create fails. It uses EXPECT because ASSERT cannot be used in a function
    // that returns a value, and it is static so that lambdas without a capture can call it.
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
    // Stores one value as the settings do: the key made for writing, the value set, the
    // key closed. The first failure's result.
    static LONG Save(const char* name, DWORD value) {
        HKEY key = nullptr;
        LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                  nullptr, &key, nullptr);
        if (rc != ERROR_SUCCESS) return rc;
        SetDword(key, name, value);
        return RegCloseKey(key);
    }
    // The value as the settings read it: 4 bytes into a zeroed DWORD.
    static DWORD QueryDword(HKEY key, const char* name, LONG* result = nullptr) {
        // A failed query leaves the 0 in place, so a caller that must tell a missing value from a
        // stored 0 has to pass result.
        DWORD value = 0, size = 4;
        const LONG rc = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        if (result) *result = rc;
        return value;
    }

    std::string root, folder;
};

TEST_F(RegistryTest, CreatingForReadingWritesNothingAndForWritingMakesThePrivateStore) {
    DWORD disposition = 0;
    HKEY key = Open(KEY_READ, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    struct stat info;
    EXPECT_NE(stat(folder.c_str(), &info), 0) << "reading made no folder and no file";

    // Still reported as new, because the create for reading above left nothing behind.
    key = Open(KEY_WRITE, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(ReadStore(), "Windows Registry Editor Version 5.00\n\n"
                           "[HKEY_CURRENT_USER\\Software\\KESTREL Studio\\Fernmoor 3D Screensaver]\n\n");
    // The folder is open to its owner only, and so is the file, without the execute bits.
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
    // The other spelling addresses the same value. The file keeps the first one, as the last check
    // of this test shows.
    EXPECT_EQ(SetDword(key, "showfps", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\kestrel studio\\FERNMOOR 3D SCREENSAVER", 0,
                            KEY_READ, &again),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(again, "ShowFps"), 1u);
    DWORD type = 0, size = 0;
    // Without a data buffer the query reports just the type and the size.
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
    // A handle that was closed is recognised as such, and both calls answer with an error.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegFlushKey(key), ERROR_INVALID_HANDLE);

    key = Open(KEY_WRITE | KEY_READ);
    // The first four bytes would read as 2. The 0 from the query therefore shows that a value too
    // large is not copied in part.
    const BYTE eight[8] = {2, 0, 0, 0, 9, 9, 9, 9};
    ASSERT_EQ(RegSetValueExA(key, "BitCount", 0, REG_BINARY, eight, 8), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(key, "BitCount", &rc), 0u) << "a value too large leaves the buffer alone";
    EXPECT_EQ(rc, ERROR_MORE_DATA);
    // The name shares one line of the file with its value, so a line break in it is refused.
    EXPECT_EQ(RegSetValueExA(key, "two\nlines", 0, REG_DWORD, eight, 4), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryTest, TheParserSkipsWhatItCannotRead) {
    // Orphan comes before any key line, zz is not hex, Height has nine digits and Music seven
    // instead of eight, and Blob ends in a bad byte. Each is skipped without losing the lines
    // after it. Spaces around the name and the equals sign are accepted, and both kinds of line
    // end may be mixed.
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
    // The digits after dword: are hex, so 00000010 is 16.
    EXPECT_EQ(QueryDword(key, "BitCount"), 16u);
    // hex(4) gives the bytes of a DWORD with the lowest first, so 03,00,00,00 is 3.
    EXPECT_EQ(QueryDword(key, "Typed"), 3u);
    for (const char* skipped : {"Orphan", "Width", "Height", "Blob", "Music"}) {
        QueryDword(key, skipped, &rc);
        EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND) << skipped;
    }
    char text[16] = {};
    DWORD type = 0, size = sizeof text;
    // The name is matched after its escaped quotes are resolved, and again in any case.
    EXPECT_EQ(RegQueryValueExA(key, "say \"HI\"", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(text, "text");
    RegCloseKey(key);
}

TEST_F(RegistryTest, WritingKeepsEverythingElseAndReadsBackItsOwnOutput) {
    WriteStore("[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
               "\"ScreenSaveUsePassword\"=dword:00000001\n");
    // Both keys are open before either one saves. The second close must add to what the first
    // wrote and not put back the file as it was at opening, or Width would be lost.
    HKEY first = Open(KEY_WRITE | KEY_READ);
    HKEY second = Open(KEY_WRITE | KEY_READ);
    SetDword(first, "Width", 1024);
    SetDword(second, "Height", 768);
    // A zero, a byte above ASCII and a line break would not survive as plain text, so they show
    // that binary data is encoded.
    const BYTE odd[3] = {0, 0xFF, '\n'};
    RegSetValueExA(second, "Back\\slash \"quoted\"", 0, REG_BINARY, odd, 3);
    const char line[] = "two\nlines";
    // sizeof counts the final null, so 10 bytes are stored. The line break is allowed here, in the
    // data, though not in a name.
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
    // The query before left its own result, 3, in size, so the room in the buffer has to be set
    // again.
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
    // One byte over the limit. The text is a single comment, so nothing but its size can be the
    // cause of the refusal.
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
    // The folder would have to lie below a regular file, so it cannot be made.
    registry::SetFolder((std::string(registry::StorePath()) + "/below").c_str());
    HKEY key = nullptr;
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
}

// UTF-16LE bytes, with the byte-order mark, of a text of UTF-16 code units.
std::string Utf16(std::u16string_view text) {
    // The mark FF FE says that the low byte of each unit comes first: a semicolon becomes 3B 00,
    // and the tree U+1F332 becomes its two surrogates D83C DF32, stored as 3C D8 32 DF.
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// A save rewrites the lines of the values it sets and adds those it lacks after the key's
// last value; every other byte stays as it was.
TEST_F(RegistryTest, ASaveKeepsEveryLineItDoesNotOwn) {
    struct Case {
        const char* name;
        // The store as planted, and what it must be after the save, byte for byte.
        std::string before, after;
    };
    // The save sets width to 1024, hex 400, and Height to 768, hex 300. In the first case the old
    // Width spans two lines and both are replaced, under the spelling the file had. Height goes in
    // after Blob with its continued line, the last value that could be read, and before the
    // unreadable lines. The Width of the other key stays. Added lines take the line end and
    // encoding of the file, and a plain line feed where there is none to follow.
    const Case cases[] = {
        {"comments, other keys, unreadable and continued lines, CRLF",
         "Windows Registry Editor Version 5.00\r\n\r\n"
         "; kept by hand\r\n"
         "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
         "\"Width\"=dword:00000001\r\n\r\n"
         "[HKEY_CURRENT_USER\\Software\\KESTREL Studio\\Fernmoor 3D Screensaver]\r\n"
         "\"Width\"=hex(4):20,03,\\\r\n  00,00\r\n"
         "  \"Blob\"=hex:01,02,\\\r\n  03\r\n"
         "not a value at all\r\n"
         "\"Unknown\"=dword:0000002a ; trailing words\r\n"
         "\r\n; the end",
         "Windows Registry Editor Version 5.00\r\n\r\n"
         "; kept by hand\r\n"
         "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
         "\"Width\"=dword:00000001\r\n\r\n"
         "[HKEY_CURRENT_USER\\Software\\KESTREL Studio\\Fernmoor 3D Screensaver]\r\n"
         "\"Width\"=dword:00000400\r\n"
         "  \"Blob\"=hex:01,02,\\\r\n  03\r\n"
         "\"Height\"=dword:00000300\r\n"
         "not a value at all\r\n"
         "\"Unknown\"=dword:0000002a ; trailing words\r\n"
         "\r\n; the end"},
        {"a key of its own at the end of a file without a last line end",
         "; only a comment",
         "; only a comment\n\n"
         "[HKEY_CURRENT_USER\\Software\\KESTREL Studio\\Fernmoor 3D Screensaver]\n"
         "\"width\"=dword:00000400\n\"Height\"=dword:00000300\n\n"},
        {"a UTF-16 export",
         Utf16(u"Windows Registry Editor Version 5.00\r\n\r\n"
               u"[HKEY_CURRENT_USER\\Software\\KESTREL Studio\\Fernmoor 3D Screensaver]\r\n"
               u"\"Width\"=dword:00000320\r\n\"Caf\u00e9 \U0001F332\"=\"cr\u00e8me\"\r\n\r\n"),
         Utf16(u"Windows Registry Editor Version 5.00\r\n\r\n"
               u"[HKEY_CURRENT_USER\\Software\\KESTREL Studio\\Fernmoor 3D Screensaver]\r\n"
               u"\"Width\"=dword:00000400\r\n\"Caf\u00e9 \U0001F332\"=\"cr\u00e8me\"\r\n"
               u"\"Height\"=dword:00000300\r\n\r\n")},
        {"a UTF-16 text that ends in a stray byte", Utf16(u"; cut") + "X",
         Utf16(u"; cut") + std::string("X\0", 2) +
             Utf16(u"\n\n[HKEY_CURRENT_USER\\Software\\KESTREL Studio\\Fernmoor 3D Screensaver]\n"
                   u"\"width\"=dword:00000400\n\"Height\"=dword:00000300\n\n")
                 .substr(2)},
    };
    // In the last case the lone X is completed with a zero byte to a whole UTF-16 unit before text
    // is added. The expected text needs the explicit length 2 to keep that zero, and substr(2)
    // drops the second byte-order mark.
    for (const Case& c : cases) {
        WriteStore(c.before);
        HKEY key = Open(KEY_READ | KEY_WRITE);
        SetDword(key, "width", 1024);
        SetDword(key, "Height", 768);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(ReadStore(), c.after) << c.name;
        // Opened again, so that the values come from the saved file and not from the pending
        // changes of the old handle.
        key = Open(KEY_READ);
        EXPECT_EQ(QueryDword(key, "Width"), 1024u) << c.name;
        EXPECT_EQ(QueryDword(key, "Height"), 768u) << c.name;
        RegCloseKey(key);
    }
}

TEST_F(RegistryTest, AUtf16ExportIsRead) {
    WriteStore(Utf16(u"Windows Registry Editor Version 5.00\r\n\r\n"
                     u"[HKEY_CURRENT_USER\\Software\\KESTREL Studio\\Fernmoor 3D Screensaver]\r\n"
                     u"\"ShowFPS\"=dword:00000002\r\n\"Name\"=\"cr\u00e8me\"\r\n"));
    HKEY key = Open(KEY_READ);
    EXPECT_EQ(QueryDword(key, "ShowFPS"), 2u);
    char text[16] = {};
    DWORD size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    // Text from a UTF-16 store comes back as UTF-8, where U+00E8 is the two bytes C3 A8.
    EXPECT_STREQ(text, "cr\xC3\xA8me");
    RegCloseKey(key);
}

// A FIFO would block a reader that opens it; it and a folder in the store's place read as
// no settings, and a save refuses to replace them.
TEST_F(RegistryTest, AFifoOrAFolderInTheStoresPlaceReadsAsNoSettings) {
    struct Case {
        const char* name;
        // Makes the object at the path and returns 0 on success. The lambdas capture nothing, so
        // they convert to plain function pointers.
        int (*make)(const char* path);
    };
    const Case cases[] = {{"FIFO", [](const char* path) { return mkfifo(path, 0600); }},
                          {"folder", [](const char* path) { return mkdir(path, 0700); }}};
    for (const Case& c : cases) {
        // The FIFO or folder of the last round has to go first, because WriteStore would block on
        // opening the one and fail on the other.
        std::system(("rm -rf '" + root + "/config'").c_str());
        WriteStore("");
        ASSERT_EQ(unlink(registry::StorePath()), 0);
        ASSERT_EQ(c.make(registry::StorePath()), 0) << c.name;
        // The read runs in a thread of its own, so that a read that blocks shows up as a timeout
        // and does not hang the test.
        auto reading = std::async(std::launch::async, [] {
            HKEY key = Open(KEY_READ);
            LONG rc = ERROR_SUCCESS;
            QueryDword(key, "Width", &rc);
            RegCloseKey(key);
            return rc;
        });
        if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Let the blocked reader go, so that the test can end.
            close(open(registry::StorePath(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << c.name << ": the read blocked";
        }
        EXPECT_EQ(reading.get(), ERROR_FILE_NOT_FOUND) << c.name;

        EXPECT_EQ(Save("Width", 1024), ERROR_ACCESS_DENIED) << c.name;
        EXPECT_STREQ(registry::LastFailure(), "it is not a regular file") << c.name;
        struct stat info;
        // lstat looks at the object itself, whatever stands in the store's place now.
        ASSERT_EQ(lstat(registry::StorePath(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode)) << c.name << " was replaced";
    }
}

TEST_F(RegistryTest, ASymlinkedStoreIsWrittenThroughToItsTarget) {
    WriteStore("");
    const std::string target = root + "/dotfiles/fernmoor.reg";
    mkdir((root + "/dotfiles").c_str(), 0700);
    std::ofstream(target) << "; mine\n";
    // A new store would get 0600, so 0644 after the save shows that the old permissions were
    // carried over.
    chmod(target.c_str(), 0644);
    ASSERT_EQ(unlink(registry::StorePath()), 0);
    // A relative link is resolved from the folder it stands in: two levels up from config/fernmoor
    // is root.
    ASSERT_EQ(symlink("../../dotfiles/fernmoor.reg", registry::StorePath()), 0);

    HKEY key = Open(KEY_READ | KEY_WRITE);
    SetDword(key, "Width", 1024);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    struct stat info;
    ASSERT_EQ(lstat(registry::StorePath(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "the target keeps its permissions";
    std::ifstream in(target);
    std::stringstream text;
    text << in.rdbuf();
    // The missing header line is not added to a file that already has text.
    EXPECT_EQ(text.str(), "; mine\n\n[HKEY_CURRENT_USER\\Software\\KESTREL Studio\\Fernmoor 3D Screensaver]\n"
                          "\"Width\"=dword:00000400\n\n");
}

TEST_F(RegistryTest, WithoutHomeTheFolderComesFromThePasswordDatabase) {
    // Drops the fixture's folder, or StorePath would not look at the environment.
    registry::SetFolder(nullptr);
    const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    const std::string savedConfig = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    const std::string path = registry::StorePath();
    // HOME is still unset here, so the password database is again the only source left.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    const std::string relative = registry::StorePath();
    // The environment is put back before the ASSERT below, which can leave the test early.
    if (!savedHome.empty()) setenv("HOME", savedHome.c_str(), 1);
    if (!savedConfig.empty()) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(path, std::string(user->pw_dir) + "/.config/fernmoor/user.reg");
    EXPECT_EQ(relative, path) << "a relative XDG_CONFIG_HOME is not used";
}

// Another writer that keeps the store's lock makes a save give up after a few seconds,
// with the reason, and the file as it was.
TEST_F(RegistryTest, ASaveGivesUpOnALockKeptByAnotherWriter) {
    WriteStore("; as it was\n");
    // This is the lock file that a save uses, next to the store. An flock belongs to the opened
    // file and not to the process, so this descriptor shuts out the save even though both are in
    // one process.
    const int other = open((folder + "/.user.reg.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    EXPECT_EQ(Save("Width", 1024), ERROR_WRITE_FAULT);
    EXPECT_STREQ(registry::LastFailure(), "another program kept it locked");
    EXPECT_EQ(ReadStore(), "; as it was\n");
    close(other);
}

// Each way a save can fail says why, and leaves what was there.
TEST_F(RegistryTest, ASaveThatFailsSaysWhy) {
    struct Case {
        const char* name;
        // Sets up the failure. The loop calls it after its clean-up, so it may also move the store
        // elsewhere.
        std::function<void(RegistryTest&)> arrange;
        const char* reason;
    };
    // The limit is 1024 * 1024 = 1048576 bytes. The third store is 10 bytes below it and loads,
    // but the key line and the value need more than those 10. This is a vector because one more
    // case may follow below.
    std::vector<Case> cases = {
        {"a parent that is a file",
         [](RegistryTest& t) {
             t.WriteStore("");
             registry::SetFolder((std::string(registry::StorePath()) + "/below").c_str());
         },
         "its folder cannot be made (Not a directory)"},
        {"an oversized store",
         [](RegistryTest& t) { t.WriteStore(std::string(registry::kMaxStoreBytes + 1, ';')); },
         "it is larger than 1048576 bytes"},
        {"a store the settings would make too large",
         [](RegistryTest& t) { t.WriteStore(std::string(registry::kMaxStoreBytes - 10, ';')); },
         "the settings would make it larger than 1048576 bytes"},
    };
    // Permissions do not hold the superuser back.
    WriteStore("");
    chmod(folder.c_str(), 0500);
    // The superuser passes this check in spite of mode 0500, and the case is then left out, since
    // the save would succeed.
    if (access(folder.c_str(), W_OK) != 0) {
        cases.push_back({"a read-only folder", [](RegistryTest& t) { chmod(t.folder.c_str(), 0500); },
                         "its folder cannot be written (Permission denied)"});
    }
    chmod(folder.c_str(), 0700);
    for (const Case& c : cases) {
        // Write permission comes back first, because rm cannot empty a folder that is read-only.
        // The folder is then set anew, since the first case points the store elsewhere.
        std::system(("chmod -R u+w '" + root + "'; rm -rf '" + root + "/config'").c_str());
        registry::SetFolder(folder.c_str());
        c.arrange(*this);
        // Read after arrange, so that it is the state the failing save finds. In the first case
        // there is no store at the path, and both reads give an empty text.
        const std::string before = ReadStore();
        EXPECT_NE(Save("Width", 1024), ERROR_SUCCESS) << c.name;
        EXPECT_STREQ(registry::LastFailure(), c.reason) << c.name;
        EXPECT_EQ(ReadStore(), before) << c.name;
    }
    // TearDown could not remove the contents of a read-only folder.
    chmod(folder.c_str(), 0700);
}

// A writer killed at any moment leaves the old file or the new one: every read sees
// one whole set of values.
TEST_F(RegistryTest, AKillDuringWritesNeverLeavesATornStore) {
    constexpr int kValues = 40;
    // Sets all the values to the same mark through one key, so that they reach the file together
    // in one close. A mixture of marks would then show a torn write.
    const auto writeSet = [](DWORD mark) {
        HKEY key = Open(KEY_WRITE);
        for (int i = 0; i < kValues; ++i)
            SetDword(key, ("Value" + std::to_string(i)).c_str(), mark);
        return RegCloseKey(key) == ERROR_SUCCESS;
    };
    // Mark 1 is the set that is there before any child runs.
    ASSERT_TRUE(writeSet(1));

    bool sawNewSet = false;
    for (int round = 0; round < 6; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The marks run 2, 4, 6 up to 1000 and then start again at 2, so a child never writes
            // 1 and its sets can be told from the first one.
            for (DWORD mark = 2;; mark = mark % 1000 + 2)
                writeSet(mark);
        }
        // Waits 5, 15, 25 and so on up to 55 ms, so that the kills fall at different points of the
        // writing.
        usleep(5000 + round * 10000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        HKEY key = Open(KEY_READ);
        // A missing value reads as 0, which is not a mark, so 0 means that the store was lost.
        const DWORD mark = QueryDword(key, "Value0");
        EXPECT_NE(mark, 0u);
        sawNewSet |= mark != 1;
        for (int i = 1; i < kValues; ++i)
            EXPECT_EQ(QueryDword(key, ("Value" + std::to_string(i)).c_str()), mark) << "round " << round;
        RegCloseKey(key);
    }
    // Without this the test would also pass if each child was killed before it had saved anything.
    EXPECT_TRUE(sawNewSet) << "the writer never got a set through";
}

} // namespace
