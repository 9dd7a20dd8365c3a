// build/tools/snapshot: pictures of the running show at two show times differ, a fixed seed
// gives the same picture again, a fixed view replaces the camera's, and bad arguments are
// refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/d3dx8/ImageDecoder.h"
#include "platform/win32/Files.h"

namespace {

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("fernmoor-snapshot-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    int Snapshot(const std::string& arguments, const std::string& into) {
        const std::string command = std::string(FM_SNAPSHOT) + " " + arguments + " -o " + (folder / into).string() +
                                    " >/dev/null 2>&1";
        return std::system(command.c_str());
    }

    Image Picture(const std::string& name) {
        std::vector<std::uint8_t> bytes;
        Image image;
        EXPECT_TRUE(ReadWholeFile((folder / name).c_str(), &bytes)) << name;
        EXPECT_TRUE(DecodeImage(bytes.data(), bytes.size(), &image)) << name;
        return image;
    }

    // The mean difference of the channels of two pictures of one size, 0..255.
    static double MeanDifference(const Image& a, const Image& b) {
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 0.0;
        double sum = 0.0;
        for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
        return sum / static_cast<double>(a.pixels.size());
    }

    std::filesystem::path folder;
};

TEST_F(SnapshotTest, PicturesAtTwoShowTimesDiffer) {
    ASSERT_EQ(Snapshot("--size 160x90 --seed 3 --at 2,50", "run"), 0);
    const Image early = Picture("run/2s.png");
    const Image late = Picture("run/50s.png");
    EXPECT_EQ(early.width, 160);
    EXPECT_EQ(early.height, 90);
    EXPECT_GT(MeanDifference(early, late), 4.0);
}

TEST_F(SnapshotTest, ASeedGivesTheSamePictureAgain) {
    ASSERT_EQ(Snapshot("--size 160x90 --seed 3 --at 12", "first"), 0);
    ASSERT_EQ(Snapshot("--size 160x90 --seed 3 --at 12", "second"), 0);
    EXPECT_EQ(MeanDifference(Picture("first/12s.png"), Picture("second/12s.png")), 0.0);
}

TEST_F(SnapshotTest, AFixedViewReplacesTheCamera) {
    ASSERT_EQ(Snapshot("--size 160x90 --seed 3 --at 12", "show"), 0);
    ASSERT_EQ(Snapshot("--size 160x90 --seed 3 --at 12 --view 0,300,0,0,500,-400", "up"), 0);
    ASSERT_EQ(Snapshot("--size 160x90 --seed 5 --at 12 --view 0,300,0,0,500,-400", "up-other-seed"), 0);
    EXPECT_GT(MeanDifference(Picture("show/12s.png"), Picture("up/12s.png")), 4.0);
    // Looking up into the sky from one place, high above the tufts (their scatter follows the
    // seed), the show's own camera plays no part.
    EXPECT_LT(MeanDifference(Picture("up/12s.png"), Picture("up-other-seed/12s.png")), 1.0);
}

TEST_F(SnapshotTest, RefusesBadArguments) {
    for (const char* arguments : {"--size 160 --seed 3 --at 1", "--size 160x90 --seed x --at 1",
                                  "--size 160x90 --at -1", "--size 160x90 --at 1 --view 1,2,3", "--at"}) {
        EXPECT_NE(Snapshot(arguments, "bad"), 0) << arguments;
        EXPECT_FALSE(std::filesystem::exists(folder / "bad" / "1s.png")) << arguments;
    }
}

} // namespace
