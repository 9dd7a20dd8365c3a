// The camera tracks' segments, segment lengths and display curve, and the curve's draw,
// on the recording device.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/GeometryBufferPool.h"
#include "platform/d3d8/RecordingDevice.h"
#include "tests/show/TrackFixtures.h"

namespace {

// The pool is process-wide, so its device lives as long as the process.
RecordingDirect3D& Direct3D() {
    // The lambda runs on the first call only, and the object is never deleted, so the pool's
    // device pointer holds even while other statics are destroyed at exit.
    static RecordingDirect3D* d3d = [] {
        auto* created = new RecordingDirect3D;
        BufferPool.AttachDevice(created->CreateTestDevice(640, 480), nullptr);
        return created;
    }();
    return *d3d;
}

class CamTracksCurve : public ::testing::Test {
protected:
    void SetUp() override {
        d3d = &Direct3D();
        device = d3d->LastDevice();
        // The device is shared by the tests of this fixture, so calls left by an earlier one would
        // otherwise be counted here.
        d3d->ClearCalls();
    }
    RecordingDirect3D* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};

// Sets the raw point count without regard to whole segments, which a track built from key points
// cannot do. The points are handles 10 units apart along x.
CamTrack TrackOfPoints(int n) {
    CamTrack track;
    for (int i = 0; i < n; ++i) track.points[i] = MakeHandle(D3DXVECTOR3(float(10 * i), 0, 0));
    track.pointCount = static_cast<std::uint16_t>(n);
    return track;
}

// A segment needs its two key points and the two handles between them, and neighbours share a key
// point: the count is (points - 1) / 3 rounded down, so 22 points give 7 and 3 points give none.
TEST_F(CamTracksCurve, SegmentCountsFollowThePoints) {
    const struct {
        int points, segments;
    } cases[] = {{4, 1}, {22, 7}, {28, 9}, {7, 2}, {3, 0}, {2, 0}, {1, 0}, {0, 0}};
    for (const auto& c : cases) {
        auto set = std::make_unique<CamTracks>();
        set->trackCount = 1;
        set->tracks[0] = TrackOfPoints(7);
        set->RebuildCurve();
        set->tracks[0].pointCount = static_cast<std::uint16_t>(c.points);
        set->RebuildCurve(); // a shorter track never keeps the longer one's count
        EXPECT_EQ(set->tracks[0].segmentCount, c.segments) << c.points;
        EXPECT_EQ(set->HasSegments(0), c.segments > 0) << c.points;
    }
}

TEST_F(CamTracksCurve, WritesHandlesTargetAndCurvePerSegment) {
    // Only the first key point has a target, so the second segment shows what is written without
    // one. The handles sit at the thirds, 10 and 20 on the first segment.
    const CamTrack track =
        StraightTrack({{{0, 0, 0}, 1, 0, true, {0, 50, 0}}, {{30, 0, 0}}, {{30, 0, 60}}});
    auto set = MakeSet({track});
    const SlotHandle slot = set->tracks[0].curveSlot;
    ASSERT_TRUE(slot.IsValid());
    // The 58 vertices of a segment are key, handle, key (0 to 2), target and key (3, 4), 50 curve
    // samples (5 to 54) and end key, handle, key (55 to 57). Going back to the key point after
    // each excursion lets one line strip draw everything. Without a target, vertices 3 and 4 both
    // lie on the key point in the handles' yellow.
    ASSERT_EQ(BufferPool.VertexSlot(slot.value).bytes, 2u * 58u * sizeof(LitVertex));
    const auto* v = static_cast<const LitVertex*>(BufferPool.LockVertexBuffer(slot.value));
    ASSERT_NE(v, nullptr);
    const struct {
        int vertex;
        float x, y, z;
        std::uint32_t colour;
    } expected[] = {
        {0, 0, 0, 0, 0xFFFFFF00},     {1, 10, 0, 0, 0xFFFFFF00},      {2, 0, 0, 0, 0xFFFFFF00},
        {3, 0, 50, 0, 0xFFFF0000},    {4, 0, 0, 0, 0xFFFF0000},       {5, 0, 0, 0, 0xFFFFFFFF},
        {54, 30, 0, 0, 0xFFFFFFFF},   {55, 30, 0, 0, 0xFFFFFF00},     {56, 20, 0, 0, 0xFFFFFF00},
        {57, 30, 0, 0, 0xFFFFFF00},   {58 + 1, 30, 0, 20, 0xFFFFFF00}, {58 + 3, 30, 0, 0, 0xFFFFFF00},
        {58 + 4, 30, 0, 0, 0xFFFFFF00}, {58 + 54, 30, 0, 60, 0xFFFFFFFF}, {58 + 57, 30, 0, 60, 0xFFFFFF00},
    };
    for (const auto& e : expected) {
        EXPECT_NEAR(v[e.vertex].x, e.x, 1e-4f) << e.vertex;
        EXPECT_NEAR(v[e.vertex].y, e.y, 1e-4f) << e.vertex;
        EXPECT_NEAR(v[e.vertex].z, e.z, 1e-4f) << e.vertex;
        EXPECT_EQ(v[e.vertex].diffuse, e.colour) << e.vertex;
    }
    // Fifty samples span 49 steps, and 49 / 2 is 24 in integers, so sample 24 lies at 30 * 24 /
    // 49, about 14.69.
    EXPECT_NEAR(v[5 + 49 / 2].x, 30.0f * 24 / 49, 1e-4f); // the curve samples run evenly here
    BufferPool.UnlockVertexBuffer(slot.value);
    EXPECT_NEAR(set->tracks[0].segmentLengths[0], 30.0f, 1e-3f);
    EXPECT_NEAR(set->tracks[0].segmentLengths[1], 60.0f, 1e-3f);
}

// The lengths drive the evaluator, so they exist without a display curve.
TEST_F(CamTracksCurve, LengthsDoNotNeedTheCurveBuffer) {
    // Set before the track set is made, because making it already builds the curve.
    d3d->FailCall("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    auto set = MakeSet({StraightTrack({{{0, 0, 0}}, {{0, 40, 0}}})});
    EXPECT_EQ(BufferPool.VertexSlot(set->tracks[0].curveSlot.value).buffer, nullptr);
    EXPECT_NEAR(set->tracks[0].segmentLengths[0], 40.0f, 1e-3f);
    // Advancing by 10 at the key point's default speed covers 10 of the 40 units, which the
    // evaluator can only do with a valid length.
    set->Start(0, 0);
    set->Advance(10);
    EXPECT_NEAR(set->position.y, 10.0f, 1e-3f);
}

TEST_F(CamTracksCurve, RenderTrackDrawsTheCurveAsOneLineStrip) {
    auto set = MakeSet({StraightTrack({{{0, 0, 0}}, {{30, 0, 0}}, {{60, 0, 0}}})});
    // With the point markers off, the recorded list holds just the curve's own states and draw.
    set->showPoints = 0;
    d3d->ClearCalls();
    set->RenderTrack(device);
    const std::vector<RecordedCall> draws = d3d->CallsOf("DrawPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    // A line strip has one line fewer than it has vertices: 116 vertices make 115 lines.
    EXPECT_EQ(draws[0].args, (std::vector<double>{D3DPT_LINESTRIP, 0, 2 * 58 - 1}));
    const std::vector<std::string> calls = d3d->CallTexts();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "SetRenderState(27, 0)");
    EXPECT_EQ(calls[1], "SetRenderState(7, 1)");
    EXPECT_EQ(calls[2], "SetRenderState(14, 1)");
    EXPECT_EQ(calls[calls.size() - 2], "SetRenderState(27, 0)");
    EXPECT_EQ(calls.back(), "SetRenderState(7, 1)");
    EXPECT_TRUE(std::find(calls.begin(), calls.end(), "SetTexture(0, NULL)") != calls.end());
}

TEST_F(CamTracksCurve, RenderTrackDrawsNoCurveWithoutASegment) {
    auto set = MakeSet({TrackOfPoints(1), TrackOfPoints(3)});
    for (int track = 0; track < 2; ++track) {
        d3d->ClearCalls();
        // Only the current track is drawn. The tracks have one and three points, both short of the
        // four a segment needs.
        set->currentTrack = track;
        set->RenderTrack(device);
        EXPECT_TRUE(d3d->CallsOf("DrawPrimitive").empty()) << track;
    }
}

// A marker at every point but a closed track's last; the selected point lit magenta, the
// handles cyan, the other key points as they are.
TEST_F(CamTracksCurve, RenderTrackMarksThePoints) {
    auto set = MakeSet({CircleLoop(20, 0, 1)});
    // Point 3 is a key point, so the eight handles of the four segments are all left to be counted
    // as cyan. The 12 markers are these eight and four key points, one of them selected.
    set->tracks[0].selectedPoint = 3;
    d3d->ClearCalls();
    set->RenderTrack(device);
    EXPECT_EQ(d3d->CallsOf("GetTransform").size(), 12u); // 13 points, the last repeats the first
    int magenta = 0, cyan = 0;
    for (const std::string& call : d3d->CallTexts()) {
        magenta += call == "SetRenderState(139, 0xFFFF00FF)";
        cyan += call == "SetRenderState(139, 0xFF00FFFF)";
    }
    EXPECT_EQ(magenta, 1);
    EXPECT_EQ(cyan, 8);
    EXPECT_FALSE(set->marker.showAxes);

    set->showPoints = 0;
    d3d->ClearCalls();
    set->RenderTrack(device);
    EXPECT_TRUE(d3d->CallsOf("GetTransform").empty());
}

} // namespace
