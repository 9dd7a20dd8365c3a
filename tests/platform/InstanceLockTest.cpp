/*
 * Checks a lock on a file path that one holder at a time can keep, within a process and between
 * processes. Take(path, true) keeps the lock until its object or process ends, while Take(path,
 * false) only asks whether it is free. The fixture gives the tests a folder named after the
 * process ID.
 */
#include <gtest/gtest.h>

#include "platform/win32/InstanceLock.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Declared before path, because members are initialised in that order and path is built from
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fm-lock-" + std::to_string(getpid()));
    const std::string path = (folder / "saver.lock").string();
};

TEST_F(InstanceLockTest, AKeptLockRefusesEveryOtherTakerUntilItGoes) {
    {
        InstanceLock held;
        ASSERT_TRUE(held.Take(path, true));
        EXPECT_TRUE(held.Take(path, true)) << "the holder already has it";
        InstanceLock other;
        EXPECT_FALSE(other.Take(path, true));
        EXPECT_FALSE(other.Take(path, false));
    }
    InstanceLock after;
    EXPECT_TRUE(after.Take(path, true));
}

TEST_F(InstanceLockTest, AskingDoesNotKeepTheLock) {
    InstanceLock asker;
    ASSERT_TRUE(asker.Take(path, false));
    InstanceLock keeper;
    // The asker is still alive here, so it was not its destructor that freed the lock.
    EXPECT_TRUE(keeper.Take(path, true));
}

// The lock holds between processes, and a holder that is killed lets it go.
TEST_F(InstanceLockTest, AnotherProcessHoldsItUntilItEnds) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock held;
        const char taken = held.Take(path, true) ? '1' : '0';
        if (write(ready[1], &taken, 1) != 1) _exit(1);
        // The child sleeps here until SIGKILL, which runs no destructor, so only the end of the
        // process can release the lock.
        pause();
        _exit(0);
    }
    char taken = 0;
    // Blocks until the child has tried to take the lock, so the parent cannot get there first.
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    EXPECT_EQ(taken, '1');
    InstanceLock parent;
    EXPECT_FALSE(parent.Take(path, false));
    kill(child, SIGKILL);
    // Waits until the child is really gone, since kill returns before that.
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(parent.Take(path, true));
    close(ready[0]);
    close(ready[1]);
}

// Where no lock file can be made, nothing shows another instance.
TEST_F(InstanceLockTest, AFileThatCannotBeMadeRefusesNothing) {
    InstanceLock lock;
    EXPECT_TRUE(lock.Take((folder / "missing" / "saver.lock").string(), true));
}

} // namespace
