/*
 * Checks how ShellExecuteA starts the desktop's opener and which codes it returns on refusal.
 * SetUp places a fake opener first on PATH; it writes its arguments to the file named by
 * FM_OPENED, and Opened waits for that file and reads it back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win32/Shell.h"

namespace {

namespace fs = std::filesystem;

// Puts a fake xdg-open that records its arguments first on PATH.
class ShellExecuteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart.
        dir = fs::temp_directory_path() / ("fm-shell-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const fs::path opener = dir / "xdg-open";
        // The script ends each argument with a bar, which shows where one stops. It renames the
        // finished file into place, so Opened cannot read half of it.
        std::ofstream(opener)
            << "#!/bin/sh\nprintf '%s|' \"$@\" > \"$FM_OPENED.tmp\"\nmv \"$FM_OPENED.tmp\" \"$FM_OPENED\"\n";
        fs::permissions(opener, fs::perms::owner_all);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
        setenv("FM_OPENED", (dir / "opened").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        fs::remove_all(dir);
    }
    std::string Opened() {
        // The opener is a separate process, so this waits up to 500 * 10 ms = 5 seconds; after
        // that the result is empty.
        for (int i = 0; i < 500 && !fs::exists(dir / "opened"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(dir / "opened");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
    std::string oldPath;
};

// The handle is really a number: above 32 means success, anything lower is an error code.
std::uintptr_t Code(HINSTANCE result) {
    return reinterpret_cast<std::uintptr_t>(result);
}

} // namespace

TEST_F(ShellExecuteTest, OpenStartsTheOpenerWithTheAddressAlone) {
    // A blank or a quote in the address reaches the opener as one argument: no shell parses it.
    const char* address = "https://fernmoor.example/a b;\"c\"";
    EXPECT_GT(Code(ShellExecuteA(nullptr, "open", address, nullptr, nullptr, 1)), 32u);
    EXPECT_EQ(Opened(), std::string(address) + "|");
}

TEST_F(ShellExecuteTest, RefusesOtherVerbsAndEmptyFiles) {
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "print", "x", nullptr, nullptr, 1)),
              std::uintptr_t(SE_ERR_NOASSOC));
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", "", nullptr, nullptr, 1)), std::uintptr_t(SE_ERR_FNF));
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", nullptr, nullptr, nullptr, 1)), std::uintptr_t(SE_ERR_FNF));
}

TEST_F(ShellExecuteTest, NoOpenerIsAFailure) {
    // Replaces the whole PATH, so an opener installed on the system is not found either; TearDown
    // restores it.
    setenv("PATH", (dir / "empty").c_str(), 1);
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", "https://fernmoor.example/", nullptr, nullptr, 1)),
              std::uintptr_t(SE_ERR_FNF));
}
