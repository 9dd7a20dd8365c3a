// The binding when the program's audio library cannot be used: built once with a fake
// library that lacks an entry point and once with no library resource at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shell/LandscapeApp.h"
#include "sound/BassLibrary.h"
#include "tests/sound/FakeBassTrace.h"
#include "tests/sound/TempFolder.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(BindingFailure, SoundStaysOffWithALogLineAndNoFileLeft) {
    TempFolder temp;
    FakeBass().Reset();
    LandscapeApp app;
    const std::string logPath = temp.Path() + "/log.txt";
    app.log.Open(logPath.c_str());
    app.StartSound();
    EXPECT_FALSE(BassLibraryLoaded());
    EXPECT_EQ(app.sound.enabled, 0);
    EXPECT_THAT(temp.Files(), ElementsAre("log.txt"));
    EXPECT_THAT(FakeBass().calls, IsEmpty());
    // The loads still took their indices, as entries that are not loaded.
    ASSERT_EQ(StreamList().size(), 1u);
    EXPECT_EQ(StreamList()[0].loaded, 0);
    app.StopSound();
    app.log.Close();
    const std::string log = ReadAll(logPath);
    EXPECT_THAT(log, HasSubstr(FM_EXPECTED_LOG_LINE "\n"));
    EXPECT_THAT(log, HasSubstr("\nSoundSys Init Comlete.\n"));
    EXPECT_THAT(temp.Files(), ElementsAre("log.txt"));
}

} // namespace
