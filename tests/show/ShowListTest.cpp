// The show list: which shots are candidates, the shuffle's draws, and the cycle that never
// starts with the shot that ended the one before.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/win32/Random.h"
#include "show/ShowList.h"
#include "tests/show/TrackFixtures.h"

namespace {

CamTrack Shot(bool inShow = true) {
    CamTrack track = StraightTrack({{{0, 0, 0}}, {{30, 0, 0}}, {{60, 0, 0}}});
    track.notInShow = inShow ? 0 : 1;
    return track;
}

CamTrack NoSegment() {
    CamTrack track = Shot();
    track.pointCount = 3;
    return track;
}

std::vector<ShowEntry> Sorted(const ShowList& show) {
    std::vector<ShowEntry> entries(show.entries, show.entries + show.count);
    std::sort(entries.begin(), entries.end(), [](const ShowEntry& a, const ShowEntry& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.index < b.index;
    });
    return entries;
}

TEST(ShowList, TakesTheValidShotsAndFollowedObjects) {
    // Tracks 0 and 3 are shots, 1 is a creature path, 2 has no segment.
    auto tracks = MakeSet({Shot(), Shot(false), NoSegment(), Shot()});
    const FollowCandidate objects[] = {
        {1, 1, 0},  // followed on the creature path: a candidate
        {0, 1, 0},  // not followed
        {1, -1, 0}, // no track
        {1, 7, 0},  // a track past the set
        {1, 2, 0},  // a track without a segment
        {1, 1, 2},  // a start point past the track's segments
        {1, 1, -1}, // a negative start point
        {5, 3, 1},  // followed, start at key point 1: a candidate
    };
    crt::srand(7);
    ShowList show;
    show.Build(*tracks, objects);
    const std::vector<ShowEntry> want = {{0, ShowEntryKind::CameraTrack},
                                         {3, ShowEntryKind::CameraTrack},
                                         {0, ShowEntryKind::FollowObject},
                                         {7, ShowEntryKind::FollowObject}};
    EXPECT_EQ(Sorted(show), want);
    EXPECT_EQ(show.currentEntry, 0);
    ASSERT_NE(show.Current(), nullptr);
}

// One draw for the number of swaps (25 to 125), then two per swap: a seed replays it all.
TEST(ShowList, ShuffleDrawsOnePlusTwoPerSwapAndReplaysFromASeed) {
    std::vector<CamTrack> shots(19, Shot());
    auto tracks = MakeSet(shots);
    for (unsigned seed : {1u, 2u, 99u, 12345u}) {
        crt::srand(seed);
        const int swaps = static_cast<int>(static_cast<float>(crt::rand()) / 32767.0f * 100.0f + 25.0f);
        ASSERT_GE(swaps, 25);
        ASSERT_LE(swaps, 125);
        for (int i = 0; i < 2 * swaps; ++i) crt::rand();
        const int next = crt::rand();

        crt::srand(seed);
        ShowList show;
        show.Build(*tracks, {});
        EXPECT_EQ(crt::rand(), next) << seed;
        EXPECT_EQ(show.count, 19);
        EXPECT_EQ(Sorted(show).size(), 19u);

        crt::srand(seed);
        ShowList again;
        again.Build(*tracks, {});
        EXPECT_TRUE(std::equal(show.entries, show.entries + 19, again.entries)) << seed;
    }
}

TEST(ShowList, ANewCycleNeverStartsWithTheShotThatEndedTheLast) {
    std::vector<CamTrack> shots(3, Shot());
    auto tracks = MakeSet(shots);
    crt::srand(3);
    ShowList show;
    show.Build(*tracks, {});
    int moved = 0;
    for (int cycle = 0; cycle < 300; ++cycle) {
        const ShowEntry last = show.entries[show.count - 1];
        show.Build(*tracks, {});
        ASSERT_EQ(show.count, 3);
        ASSERT_FALSE(show.entries[0] == last) << "cycle " << cycle;
        moved += show.entries[show.count - 1] == last;
    }
    EXPECT_GT(moved, 0); // a shuffle that put it first sent it to the end
}

TEST(ShowList, OneCandidateRepeatsAndNoneLeavesTheShowEmpty) {
    auto one = MakeSet({Shot()});
    ShowList show;
    for (int cycle = 0; cycle < 3; ++cycle) {
        show.Build(*one, {});
        ASSERT_EQ(show.count, 1);
        EXPECT_EQ(show.entries[0], (ShowEntry{0, ShowEntryKind::CameraTrack}));
    }
    auto none = MakeSet({Shot(false), NoSegment()});
    show.Build(*none, {});
    EXPECT_EQ(show.count, 0);
    EXPECT_EQ(show.Current(), nullptr);
    show.currentEntry = 5;
    EXPECT_EQ(show.Current(), nullptr);
}

TEST(ShowList, KeepsTheFirstHundredCandidatesTracksFirst) {
    std::vector<CamTrack> shots(50, Shot());
    auto tracks = MakeSet(shots);
    const std::vector<FollowCandidate> objects(200, FollowCandidate{1, 0, 0});
    ShowList show;
    show.Build(*tracks, objects);
    ASSERT_EQ(show.count, 100);
    const std::vector<ShowEntry> sorted = Sorted(show);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(sorted[i], (ShowEntry{i, ShowEntryKind::CameraTrack}));
        EXPECT_EQ(sorted[50 + i], (ShowEntry{i, ShowEntryKind::FollowObject}));
    }
}

TEST(ShowList, ScaledIndexNeverPassesTheLastEntry) {
    const struct {
        int r, count, want;
    } cases[] = {{0, 19, 0}, {32767, 19, 18}, {32766, 19, 18}, {16384, 2, 1}, {16383, 2, 0}, {32767, 5, 4},
                 {26213, 5, 3}, {26214, 5, 4}};
    for (const auto& c : cases) EXPECT_EQ(ScaledIndex(c.r, c.count), c.want) << c.r << " of " << c.count;
}

} // namespace
