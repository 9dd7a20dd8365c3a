/*
 * Feeds whole command lines, program name included, to ParseCommandLine and checks both results:
 * the mode it returns and the parent window it leaves in the app. One parameterised test runs once
 * per row of a table, so another spelling of a switch needs only another row. A separate test pins
 * the exact bits that FloatBits gives for three floats.
 */
#include "shell/SaverApp.h"

#include <gtest/gtest.h>

namespace {

struct CommandLineCase {
    const char* line;
    SaverMode mode;
    std::uintptr_t parent;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, GivesModeAndParent) {
    SaverApp app;
    // Starts from 99, a number no row expects, so a parse that left the old parent in place would
    // fail even in the rows that expect 0.
    app.parentWindow = reinterpret_cast<HWND>(std::uintptr_t{99});
    const CommandLineCase& c = GetParam();
    EXPECT_EQ(app.ParseCommandLine(c.line), c.mode) << c.line;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(app.parentWindow), c.parent) << c.line;
}

// A parent number must fit 32 bits: 4294967295 is kept, while 4294967296 and 0x100000000 give 0
// instead of a cut-off value. Dashes and slashes inside the program's own path do not count as
// switches, quoted or not.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(CommandLineCase{"fernmoor", SaverMode::Configure, 0},
                      CommandLineCase{"fernmoor.scr", SaverMode::Configure, 0},
                      CommandLineCase{"", SaverMode::Configure, 0},
                      CommandLineCase{"fernmoor /s", SaverMode::FullScreen, 0},
                      CommandLineCase{"fernmoor /S", SaverMode::FullScreen, 0},
                      CommandLineCase{"fernmoor -x", SaverMode::FullScreen, 0},
                      CommandLineCase{"fernmoor -7", SaverMode::FullScreen, 0},
                      CommandLineCase{"fernmoor /", SaverMode::FullScreen, 0},
                      CommandLineCase{"fernmoor -", SaverMode::FullScreen, 0},
                      CommandLineCase{"fernmoor /t", SaverMode::WindowedTest, 0},
                      CommandLineCase{"fernmoor -T 55", SaverMode::WindowedTest, 0},
                      CommandLineCase{"fernmoor /c", SaverMode::Configure, 0},
                      CommandLineCase{"fernmoor /c:1234", SaverMode::Configure, 1234},
                      CommandLineCase{"fernmoor /C 77", SaverMode::Configure, 77},
                      CommandLineCase{"fernmoor /p 4660", SaverMode::Preview, 4660},
                      CommandLineCase{"fernmoor /p4660", SaverMode::Preview, 4660},
                      CommandLineCase{"fernmoor /p 0x1A00005", SaverMode::Preview, 0x1A00005},
                      CommandLineCase{"fernmoor /p 0x", SaverMode::Preview, 0},
                      CommandLineCase{"fernmoor /p", SaverMode::Preview, 0},
                      CommandLineCase{"fernmoor /p 4294967295", SaverMode::Preview, 4294967295u},
                      CommandLineCase{"fernmoor /p 4294967296", SaverMode::Preview, 0},
                      CommandLineCase{"fernmoor /p 99999999999999999999999", SaverMode::Preview, 0},
                      CommandLineCase{"fernmoor /p 0x100000000", SaverMode::Preview, 0},
                      CommandLineCase{"fernmoor /a 12", SaverMode::ChangePassword, 12},
                      CommandLineCase{"fernmoor /A", SaverMode::ChangePassword, 0},
                      CommandLineCase{"\"C:\\Saver -s\\fernmoor.scr\" /p 5", SaverMode::Preview, 5},
                      CommandLineCase{"\"C:\\Saver /s\\fernmoor.scr\"", SaverMode::Configure, 0},
                      CommandLineCase{"\"unterminated /s", SaverMode::Configure, 0},
                      CommandLineCase{"C:\\My-Saver\\fernmoor.scr", SaverMode::Configure, 0},
                      CommandLineCase{"fern-moor /t", SaverMode::WindowedTest, 0},
                      CommandLineCase{"fernmoor setup-/p 3", SaverMode::FullScreen, 0}));

// 2200 is 1.07421875 times 2 to the 11th, so its exponent field is 11 + 127 = 138 and the pattern
// is 0x45098000. Negative zero compares equal to zero as a float; only its bits show the sign.
TEST(FloatBits, KeepsThePattern) {
    EXPECT_EQ(FloatBits(1.0f), 0x3F800000u);
    EXPECT_EQ(FloatBits(2200.0f), 0x45098000u);
    EXPECT_EQ(FloatBits(-0.0f), 0x80000000u);
}

} // namespace
