/*
 * Checks the text a log file ends up with and the warning shown when it cannot be created. Each
 * test works in an empty directory named after itself, with a message box host that records boxes
 * in a shared list instead of showing them. SetUp clears the list and installs the host, and
 * TearDown restores the previous host and removes the directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/LogFile.h"
#include "platform/win32/MessageBox.h"

namespace {

struct Box {
    std::string text, caption;
    UINT type;
};
// Shared at namespace level because the host is a plain function and has no fixture to store into.
std::vector<Box> boxes;

int RecordBox(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    boxes.push_back({text, caption, type});
    return IDOK;
}

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        boxes.clear();
        previous = SetMessageBoxHost(RecordBox);
        dir = std::filesystem::temp_directory_path() /
              ("fm_log_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Removes what an interrupted earlier run may have left behind.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "Saver_Log.txt").string();
    }
    void TearDown() override {
        SetMessageBoxHost(previous);
        std::filesystem::remove_all(dir);
    }
    std::string Contents() const {
        // Binary mode keeps line ends as they are stored. Reading while the log is open shows just
        // what has been flushed.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    MessageBoxHost previous = nullptr;
    std::filesystem::path dir;
    std::string path;
};

} // namespace

TEST_F(LogFileTest, WholeLogHasHeaderLinesAndTrailer) {
    LogFile log;
    log.Open(path.c_str());
    log.Write("Create D3D complete");
    // Write adds a newline even when the text already ends with one, hence the empty line after
    // it.
    log.Write("ends with newline\n");
    EXPECT_EQ(Contents(), "Log started\n\nCreate D3D complete\nends with newline\n\n"); // flushed at once
    log.Close();
    EXPECT_EQ(Contents(), "Log started\n\nCreate D3D complete\nends with newline\n\n\nLog finished\n");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LogFileTest, OpenThenCloseLeavesTwoEmptyLines) {
    LogFile log;
    log.Open(path.c_str());
    log.Close();
    EXPECT_EQ(Contents(), "Log started\n\n\nLog finished\n");
}

TEST_F(LogFileTest, DisabledLogTouchesNothing) {
    LogFile log;
    // Set before Open, so no file is created at all.
    log.enabled = false;
    log.Open(path.c_str());
    log.Write("text");
    log.Close();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LogFileTest, WritesOutsideOpenAreDropped) {
    LogFile log;
    log.Write("before");
    log.Open(path.c_str());
    log.Write("during");
    log.Close();
    log.Write("after");
    // A second Close must not add another trailer.
    log.Close();
    EXPECT_EQ(Contents(), "Log started\n\nduring\n\nLog finished\n");
}

TEST_F(LogFileTest, SecondOpenFinishesTheFirstLogAndStartsAFreshOne) {
    LogFile log;
    log.Open(path.c_str());
    log.Write("first run");
    const std::string other = (dir / "other.txt").string();
    // Closes the first file properly, trailer included, before switching to the other.
    log.Open(other.c_str());
    std::ifstream first(path);
    std::stringstream s;
    s << first.rdbuf();
    EXPECT_EQ(s.str(), "Log started\n\nfirst run\n\nLog finished\n");
    log.Write("second run");
    log.Close();
    // Opening an existing log empties it, so "first run" is gone.
    log.Open(path.c_str());
    log.Close();
    EXPECT_EQ(Contents(), "Log started\n\n\nLog finished\n");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LogFileTest, UncreatableFileShowsTheWarningOnceAndStaysClosed) {
    LogFile log;
    // The directory "missing" is not created, so the file cannot be opened.
    const std::string bad = (dir / "missing" / "Saver_Log.txt").string();
    log.Open(bad.c_str());
    log.Write("lost");
    log.Close();
    // Write and Close on the unopened log stay silent, leaving the single box from Open.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Warning");
    EXPECT_EQ(boxes[0].caption, "Cant create log  file");
    EXPECT_EQ(boxes[0].type, MB_OK);
    EXPECT_FALSE(log.IsOpen());
}
