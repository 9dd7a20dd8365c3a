/*
 * Runs the Win32-style file calls against the real file system: the temp folder path, temp file
 * names, and creating, writing, closing and deleting files. Each test uses the TempDir fixture,
 * which redirects $TMPDIR to a folder of its own, so the returned paths can be compared with known
 * text. A test has to delete the files it makes, because the fixture's rmdir removes only an empty
 * folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/Files.h"

namespace {

// Points $TMPDIR at a fresh folder for the test and puts the old value back after.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied at once, since the setenv below may invalidate the pointer from
        // getenv. hadOld keeps an unset variable apart from one set to an empty text.
        if (const char* old = std::getenv("TMPDIR")) saved = old, hadOld = true;
        char pattern[] = "/tmp/fm_files_XXXXXX";
        // mkdtemp writes the chosen name over the X's, so pattern has to be a writable array and
        // holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld)
            setenv("TMPDIR", saved.c_str(), 1);
        else
            unsetenv("TMPDIR");
        rmdir(dir.c_str());
    }

    std::string dir, saved;
    bool hadOld = false;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(TempDir, TempPathFollowsTmpdirWithTrailingSlash) {
    char buffer[MAX_PATH];
    const std::string expected = dir + "/";
    // Success returns the length without the null. The folder name has 20 characters, so 21 with
    // the slash, and the too small buffer below gets 22 as its answer.
    EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), expected.size());
    EXPECT_EQ(buffer, expected);
    // Too small a buffer: the size needed, the null included, and nothing written.
    char small[4] = "xyz";
    EXPECT_EQ(GetTempPathA(sizeof small, small), expected.size() + 1);
    EXPECT_STREQ(small, "xyz");
}

TEST_F(TempDir, TempPathFallsBackToTmp) {
    char buffer[MAX_PATH];
    // An empty TMPDIR counts the same as one that is not set.
    for (bool empty : {false, true}) {
        if (empty)
            setenv("TMPDIR", "", 1);
        else
            unsetenv("TMPDIR");
        EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), 5u);
        EXPECT_STREQ(buffer, "/tmp/");
    }
}

TEST_F(TempDir, TempFileNameCreatesNewPrivateFilesWithThePrefix) {
    char folder[MAX_PATH], first[MAX_PATH], second[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const UINT a = GetTempFileNameA(folder, "bas", 0, first);
    // The first file still exists here, so the second call has to find another name.
    const UINT b = GetTempFileNameA(folder, "bas", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_STRNE(first, second);
    for (const char* name : {first, second}) {
        const std::string s = name;
        // rfind from position 0 can match only at the start, which makes this a prefix check. It
        // also shows that a folder already ending in a slash gets no second one.
        EXPECT_EQ(s.rfind(dir + "/bas", 0), 0u) << s;
        EXPECT_EQ(s.substr(s.size() - 4), ".tmp") << s;
        struct stat st {};
        ASSERT_EQ(stat(name, &st), 0) << s;
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(DeleteFileA(name), TRUE);
    }
}

TEST_F(TempDir, TempFileNameWithANumberOnlyFormsTheName) {
    char name[MAX_PATH];
    // A number other than 0 goes into the name as upper-case hex and comes back as the result. No
    // file is made, and the missing slash after the folder is added.
    EXPECT_EQ(GetTempFileNameA(dir.c_str(), "basic", 0x1A2B, name), 0x1A2Bu);
    EXPECT_EQ(std::string(name), dir + "/bas1A2B.tmp"); // at most three prefix characters
    EXPECT_NE(access(name, F_OK), 0);
}

TEST_F(TempDir, TempFileNameFailsInAMissingFolderOrForTooLongAName) {
    char name[MAX_PATH];
    EXPECT_EQ(GetTempFileNameA((dir + "/missing").c_str(), "bas", 0, name), 0u);
    // The folder alone fills MAX_PATH characters, which leaves no room for a file name in the
    // buffer.
    const std::string deep(MAX_PATH, 'd');
    EXPECT_EQ(GetTempFileNameA(deep.c_str(), "bas", 0, name), 0u);
}

TEST_F(TempDir, CreateWriteCloseAndDelete) {
    const std::string path = dir + "/file.bin";
    // The longer text comes first: 21 bytes, then 5. Without truncation the second round would
    // read back 16 old bytes after "short".
    for (const std::string& content : {std::string("first, longer content"), std::string("short")}) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        ASSERT_NE(file, nullptr);
        DWORD written = 0;
        EXPECT_EQ(WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr),
                  TRUE);
        EXPECT_EQ(written, content.size());
        EXPECT_EQ(CloseHandle(file), TRUE);
        EXPECT_EQ(ReadAll(path), content); // CREATE_ALWAYS truncates what was there
    }
    // The file of the last round is still there, so CREATE_NEW has to refuse it.
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(DeleteFileA(path.c_str()), TRUE);
    EXPECT_EQ(DeleteFileA(path.c_str()), FALSE);
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST_F(TempDir, BadHandlesAndPathsFail) {
    EXPECT_EQ(
        CreateFileA((dir + "/missing/file").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA((dir + "/file").c_str(), GENERIC_WRITE, 0, nullptr, 99, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // Starts at 7, so that the 0 below shows the failing call cleared the count itself.
    DWORD written = 7;
    EXPECT_EQ(WriteFile(INVALID_HANDLE_VALUE, "x", 1, &written, nullptr), FALSE);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(WriteFile(nullptr, "x", 1, nullptr, nullptr), FALSE);
    EXPECT_EQ(CloseHandle(INVALID_HANDLE_VALUE), FALSE);
    EXPECT_EQ(CloseHandle(nullptr), FALSE);
    EXPECT_EQ(DeleteFileA(nullptr), FALSE);
}

} // namespace
