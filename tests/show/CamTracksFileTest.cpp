// The camera track file and its text form: what a file holds, what a bad file is refused
// for, and that a refused file changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "tests/show/TrackFixtures.h"

namespace {

// Filler for points whose target flag is not 1. Loading does not take a target from such points.
const D3DXVECTOR3 kNoTarget(0, 0, 0);

// Two tracks: an open one of 4 points whose first key point has a target, and a closed
// creature loop of 7 points. Unless clean, the first count field carries junk in its upper
// half and two flag bytes hold 2, as a writer of ours never stores them.
TrackFileBytes TwoTrackFile(bool clean = false) {
    TrackFileBytes file;
    file.Int(2);
    // The low 16 bits hold the count of 4, and the junk above them must not change it.
    file.Track(clean ? 4u : 0xBEEF0004u, 0, 0, 0);
    file.Point({0, 10, 0}, 1, {5, 6, 7}, 0.5f, 3.0f);
    file.Point({10, 10, 0}, 0, kNoTarget, 0, 0);
    file.Point({20, 10, 0}, 0, kNoTarget, 0, 0);
    // This point has the flag byte 2, which must read as no target.
    file.Point({30, 10, 0}, clean ? 0 : 2, kNoTarget, 1.5f, 0);
    file.Track(7, 1, 1, clean ? 0 : 2);
    // The points end at (6, 0, 0), away from their start, so a loaded track that is closed got
    // that from its flag and not from comparing its ends.
    for (int i = 0; i < 7; ++i) file.Point({float(i), 0, float(i % 2)}, 0, kNoTarget, 1.0f, 0);
    return file;
}

// The process id keeps test programs that run side by side from writing each other's files. The
// same name gives the same path within one process, and the caller removes the file.
std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("fernmoor-tracks-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// The counts are asserted before the loops that depend on them, so points beyond the shorter track
// are not compared. A failed assertion leaves this helper but not the test that called it.
void ExpectSameTracks(const CamTracks& a, const CamTracks& b) {
    ASSERT_EQ(a.trackCount, b.trackCount);
    for (int t = 0; t < a.trackCount; ++t) {
        const CamTrack& x = a.tracks[t];
        const CamTrack& y = b.tracks[t];
        ASSERT_EQ(x.pointCount, y.pointCount) << "track " << t;
        EXPECT_EQ(x.closed, y.closed);
        EXPECT_EQ(x.notInShow, y.notInShow);
        EXPECT_EQ(x.fixedViewpoints, y.fixedViewpoints);
        EXPECT_EQ(x.segmentCount, y.segmentCount);
        for (int i = 0; i < x.pointCount; ++i) {
            const TrackPoint& p = x.points[i];
            const TrackPoint& q = y.points[i];
            EXPECT_FLOAT_EQ(p.position.x, q.position.x);
            EXPECT_FLOAT_EQ(p.position.y, q.position.y);
            EXPECT_FLOAT_EQ(p.position.z, q.position.z);
            EXPECT_EQ(p.hasTarget, q.hasTarget);
            // Without a target the stored one is left over from earlier use and may differ between
            // equal tracks.
            if (p.hasTarget) {
                EXPECT_FLOAT_EQ(p.target.x, q.target.x);
                EXPECT_FLOAT_EQ(p.target.z, q.target.z);
            }
            EXPECT_FLOAT_EQ(p.speed, q.speed);
            EXPECT_FLOAT_EQ(p.pause, q.pause);
        }
    }
}

// Given a block, Load reads from memory and the path need not exist. Both tracks are checked,
// since a wrong size for one field of the first would shift all that follows it.
TEST(CamTracksFile, ReadsEveryFieldOfTheBlock) {
    const TrackFileBytes file = TwoTrackFile();
    auto set = std::make_unique<CamTracks>();
    // Moved off 0 first, so that the reset by Load can be seen.
    set->currentTrack = 1;
    ASSERT_EQ(set->Load(nullptr, "Data/Cam_Tracks.evd", file.Block(file.Bytes().size()),
                        static_cast<std::uint32_t>(file.Bytes().size())),
              0);
    ASSERT_EQ(set->trackCount, 2);
    EXPECT_EQ(set->currentTrack, 0);
    const CamTrack& open = set->tracks[0];
    EXPECT_EQ(open.pointCount, 4); // the upper half of the count field is not read
    // Neighbouring segments share a point, so 4 points make one segment and the 7 of the loop make
    // two.
    EXPECT_EQ(open.segmentCount, 1);
    EXPECT_EQ(open.closed, 0);
    EXPECT_EQ(open.points[0].hasTarget, 1);
    EXPECT_FLOAT_EQ(open.points[0].target.y, 6.0f);
    EXPECT_FLOAT_EQ(open.points[0].pause, 3.0f);
    EXPECT_FLOAT_EQ(open.points[0].speed, 0.5f);
    EXPECT_EQ(open.points[3].hasTarget, 0); // only the byte 1 sets a flag
    EXPECT_FLOAT_EQ(open.points[3].speed, 1.5f);
    // Load also measures the segments, which the file does not need to hold: four points in line
    // from x = 0 to 30 give 30.
    EXPECT_NEAR(open.segmentLengths[0], 30.0f, 1e-3f);
    const CamTrack& loop = set->tracks[1];
    EXPECT_EQ(loop.pointCount, 7);
    EXPECT_EQ(loop.segmentCount, 2);
    EXPECT_EQ(loop.closed, 1);
    EXPECT_EQ(loop.notInShow, 1);
    // The byte in the file is 2, which does not set this flag.
    EXPECT_EQ(loop.fixedViewpoints, 0);
    EXPECT_FLOAT_EQ(loop.points[6].position.x, 6.0f);
}

// Load writes into the tracks in place and skips the target when the flag is not set. The old 10
// survives although the file was built with zeros for this point, so code must check hasTarget
// before it uses a target.
TEST(CamTracksFile, APointWithoutTargetKeepsItsOldTarget) {
    const TrackFileBytes file = TwoTrackFile();
    auto set = std::make_unique<CamTracks>();
    set->tracks[0].points[1].target = D3DXVECTOR3(8, 9, 10);
    ASSERT_EQ(set->Load(nullptr, "x", file.Block(file.Bytes().size()), std::uint32_t(file.Bytes().size())), 0);
    EXPECT_EQ(set->tracks[0].points[1].hasTarget, 0);
    EXPECT_FLOAT_EQ(set->tracks[0].points[1].target.z, 10.0f);
}

// Every shorter block than the whole file is refused, and the loaded set stays as it was.
TEST(CamTracksFile, EveryTruncationIsRefusedWithNothingChanged) {
    const TrackFileBytes file = TwoTrackFile();
    const auto size = static_cast<std::uint32_t>(file.Bytes().size());
    // The set starts with a track of its own, so a load that fails halfway would leave a visible
    // change.
    auto set = std::make_unique<CamTracks>();
    AddTrack(*set, StraightTrack({{{0, 0, 0}}, {{50, 0, 0}}}));
    auto before = std::make_unique<CamTracks>(*set);
    // Runs from an empty block to one byte short of the whole, which cuts the data inside each
    // field in turn. Load can meet this only if it finds the fault before it changes the set.
    for (std::uint32_t n = 0; n < size; ++n) {
        ASSERT_EQ(set->Load(nullptr, "x", file.Block(n), n), E_FAIL) << n << " bytes";
        ExpectSameTracks(*set, *before);
    }
}

struct BadFile {
    const char* name;
    TrackFileBytes bytes;
};

// Writes as many points as the low half of the count field says, so the block is complete and a
// refusal is not due to missing data. The tested speed and pause go into the first point, and the
// later ones get 1 and 0.
TrackFileBytes OneTrack(std::uint32_t countField, float x, float speed, float pause) {
    TrackFileBytes file;
    file.Int(1).Track(countField, 0, 0, 0);
    file.Point({x, 0, 0}, 0, kNoTarget, speed, pause);
    for (std::uint32_t i = 1; i < (countField & 0xFFFF); ++i) file.Point({x + float(i), 0, 0}, 0, kNoTarget, 1, 0);
    return file;
}

// The limits are 50 tracks and 150 points. 0x00010097 has 0x97, or 151, in its low half, so it is
// refused by the same part of the field that is read as the count.
TEST(CamTracksFile, RefusesCountsAndValuesOutsideTheSet) {
    TrackFileBytes tooManyTracks;
    tooManyTracks.Int(51);
    // Tracks without points keep the block complete, which leaves their number as the reason for
    // the refusal.
    for (int i = 0; i < 51; ++i) tooManyTracks.Track(0, 0, 0, 0);
    TrackFileBytes negativeCount;
    negativeCount.Int(-1);
    const BadFile cases[] = {
        {"51 tracks", tooManyTracks},
        {"a negative track count", negativeCount},
        {"151 points", OneTrack(151, 0, 1, 0)},
        {"a count whose low half is 151", OneTrack(0x00010097u, 0, 1, 0)},
        {"a position that is not a number", OneTrack(4, std::nanf(""), 1, 0)},
        {"an infinite speed", OneTrack(4, 0, INFINITY, 0)},
        {"a negative pause", OneTrack(4, 0, 1, -1)},
    };
    for (const BadFile& c : cases) {
        auto set = std::make_unique<CamTracks>();
        // Gives each case a loaded track to lose: its 4 points must still be there afterwards.
        AddTrack(*set, StraightTrack({{{0, 0, 0}}, {{50, 0, 0}}}));
        const auto size = static_cast<std::uint32_t>(c.bytes.Bytes().size());
        EXPECT_EQ(set->Load(nullptr, "x", c.bytes.Block(size), size), E_FAIL) << c.name;
        EXPECT_EQ(set->trackCount, 1) << c.name;
        EXPECT_EQ(set->tracks[0].pointCount, 4) << c.name;
    }
}

// Both limits are themselves allowed, and data after the last track is ignored.
TEST(CamTracksFile, TakesTheLargestSetAndTrailingBytes) {
    TrackFileBytes file;
    file.Int(50);
    for (int t = 0; t < 50; ++t) {
        file.Track(150, 0, 0, 0);
        for (int i = 0; i < 150; ++i) file.Point({float(i), float(t), 0}, 0, kNoTarget, 1, 0);
    }
    file.Int(12345);
    auto set = std::make_unique<CamTracks>();
    const auto size = static_cast<std::uint32_t>(file.Bytes().size());
    ASSERT_EQ(set->Load(nullptr, "x", file.Block(size), size), 0);
    EXPECT_EQ(set->trackCount, 50);
    EXPECT_EQ(set->tracks[49].pointCount, 150);
    // 49 segments use 3 x 49 + 1 = 148 points. The two left over are kept as points but make no
    // segment.
    EXPECT_EQ(set->tracks[49].segmentCount, 49);
    // The last point of the last track carries its track number as y, which shows that reading did
    // not slip on the way.
    EXPECT_FLOAT_EQ(set->tracks[49].points[149].position.y, 49.0f);
}

// Save writes from the loaded values and not from the bytes it was given, so the junk half and the
// flag bytes of 2 come out as plain counts and zeros. That is why the saved file is compared with
// the clean form.
TEST(CamTracksFile, SaveWritesWhatLoadReads) {
    const TrackFileBytes file = TwoTrackFile();
    auto set = std::make_unique<CamTracks>();
    const auto size = static_cast<std::uint32_t>(file.Bytes().size());
    ASSERT_EQ(set->Load(nullptr, "x", file.Block(size), size), 0);
    const std::string path = TempPath("saved.evd");
    ASSERT_EQ(set->Save(path.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, TwoTrackFile(true).Bytes());
    auto reread = std::make_unique<CamTracks>();
    // Without a block, Load opens the path itself.
    ASSERT_EQ(reread->Load(nullptr, path.c_str(), nullptr, 0), 0);
    ExpectSameTracks(*reread, *set);
    std::filesystem::remove(path);
}

// A missing file and a folder that cannot be written to both end in E_FAIL, and the set stays
// empty.
TEST(CamTracksFile, DiskFailuresAreReported) {
    auto set = std::make_unique<CamTracks>();
    EXPECT_EQ(set->Load(nullptr, TempPath("missing.evd").c_str(), nullptr, 0), E_FAIL);
    EXPECT_EQ(set->LoadText(TempPath("missing.txt").c_str()), E_FAIL);
    EXPECT_EQ(set->Save("/nonexistent-folder/tracks.evd"), E_FAIL);
    EXPECT_EQ(set->SaveText("/nonexistent-folder/tracks.txt"), E_FAIL);
    EXPECT_EQ(set->trackCount, 0);
}

// The text starts with the number of tracks, then the first track's point count and its closed
// flag, one to a line. Numbers keep six significant digits, so 100.123456 comes back as 100.123: a
// set saved as text can lose a little, unlike one saved as a binary file.
TEST(CamTracksText, RoundTripKeepsSixSignificantDigits) {
    auto set = std::make_unique<CamTracks>();
    CamTrack track = StraightTrack({{{0.5f, 1.25f, -2}, 0.75f, 2, true, {1, 2, 3}}, {{100.123456f, 0, 0}, 1.5f}});
    track.notInShow = 1;
    AddTrack(*set, track);
    const std::string path = TempPath("tracks.txt");
    ASSERT_EQ(set->SaveText(path.c_str()), 0);
    std::ifstream in(path);
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    std::getline(in, third);
    EXPECT_EQ(first, "1");
    EXPECT_EQ(second, "4");
    EXPECT_EQ(third, "0");
    auto reread = std::make_unique<CamTracks>();
    ASSERT_EQ(reread->LoadText(path.c_str()), 0);
    ASSERT_EQ(reread->trackCount, 1);
    EXPECT_EQ(reread->tracks[0].notInShow, 1);
    EXPECT_EQ(reread->tracks[0].points[0].hasTarget, 1);
    EXPECT_FLOAT_EQ(reread->tracks[0].points[0].target.z, 3.0f);
    EXPECT_FLOAT_EQ(reread->tracks[0].points[0].pause, 2.0f);
    // Key points stand three points apart, so the second one is point 3.
    EXPECT_FLOAT_EQ(reread->tracks[0].points[3].position.x, 100.123f); // six digits
    EXPECT_EQ(reread->tracks[0].segmentCount, 1);
    std::filesystem::remove(path);
}

TEST(CamTracksText, OnlyTheValueOneSetsAFlagAndBadTextChangesNothing) {
    const std::string good = TempPath("flags.txt");
    {
        std::ofstream out(good);
        // One track of 4 points, then its flags: closed as 2, notInShow as 1, fixedViewpoints as
        // 0. Of these, the 1 alone counts as set.
        out << "1\n4\n2\n1\n0\n";
        // Each point gives its position, target flag, speed and pause. The first has flag 7, which
        // is not 1, so no target follows it, and a reader that expected one would lose its place.
        for (int i = 0; i < 4; ++i) out << i * 10 << " 0 0\n" << (i == 0 ? 7 : 0) << "\n1\n0\n";
    }
    auto set = std::make_unique<CamTracks>();
    ASSERT_EQ(set->LoadText(good.c_str()), 0);
    EXPECT_EQ(set->tracks[0].closed, 0);
    EXPECT_EQ(set->tracks[0].notInShow, 1);
    EXPECT_EQ(set->tracks[0].points[0].hasTarget, 0);

    // In order: too many tracks, too many points, an end before the first point's pause, a
    // negative track count, and a letter where the first position should begin.
    const char* bad[] = {"51\n", "1\n151\n0\n0\n0\n", "1\n4\n0\n0\n0\n0 0 0\n0\n1\n", "-2\n", "1\n4\n0 0 0 x\n"};
    for (const char* text : bad) {
        const std::string path = TempPath("bad.txt");
        {
            // The stream lives in its own block, so the text is written out and the file closed
            // before LoadText opens it.
            std::ofstream out(path);
            out << text;
        }
        EXPECT_EQ(set->LoadText(path.c_str()), E_FAIL) << text;
        // The track from the good file must outlive each failed load.
        EXPECT_EQ(set->trackCount, 1) << text;
        EXPECT_EQ(set->tracks[0].notInShow, 1) << text;
        std::filesystem::remove(path);
    }
    std::filesystem::remove(good);
}

} // namespace
