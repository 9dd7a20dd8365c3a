/*
 * Drives a river through its life on a recorded Direct3D device: path bytes are loaded, updates
 * build the vertex strips, rendering issues the calls, and saving writes the bytes back. The
 * checks work either from the strip's vertices, compared with positions computed independently
 * from the control points, or from the text and order of the recorded device calls. A strip exists
 * only after a load followed by an update, so most tests keep that order, and they clear the
 * recorded calls just before the step they examine. The last tests cover the creation of vertex
 * shaders from archive entries.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/Geometry.h"
#include "landscape/ArchiveShader.h"
#include "platform/d3d8/ShaderTokens.h"
#include "tests/landscape/RiverFixture.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// Consecutive samples on a segment pair up into one row each, so n segments give 54n rows plus one
// closing row. One segment has 55 rows, 110 vertices and 108 triangles; two have 109, 218 and 216.
constexpr int kRowsPerSegment = River::kSubdivisions - 1; // 54

// Neighbouring segments share an end point, so segment 1 reads points 3 to 6, and the list must
// hold at least 3 * segment + 4 points. The parameter is turned round for BezierPoint: s = 0 asks
// it for 1, and s = 1 for 0.
D3DXVECTOR3 Sample(const std::vector<RiverPoint>& points, int segment, float s) {
    D3DXVECTOR3 controls[4];
    for (int i = 0; i < 4; ++i) {
        const RiverPoint& p = points[3 * segment + i];
        controls[i] = {p.x, p.y, p.z};
    }
    D3DXVECTOR3 out;
    BezierPoint(&out, 1.0f - s, controls);
    return out;
}

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = {a.x - b.x, a.y - b.y, a.z - b.z};
    return Vec3Length(&d);
}

D3DXVECTOR3 At(const LitVertex& v) {
    return {v.x, v.y, v.z};
}

// Binary mode keeps line-end bytes as they are, which the byte-for-byte comparisons need. A file
// that does not open gives an empty vector.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Seven points make two segments, with points 0, 3 and 6 on the curve and the rest as handles.
// Only those three carry a width here. The closed form copies the whole first point over the last,
// width included.
std::vector<RiverPoint> Winding7(bool closed) {
    std::vector<RiverPoint> points = {{0, 2, 0, 3},      {40, 2, 10, 0},  {60, 6, 60, 0}, {20, 4, 90, 5},
                                      {-20, 2, 120, 0}, {-80, 1, 70, 0}, {-90, 0, 20, 2}};
    if (closed) points.back() = points.front();
    return points;
}

TEST_F(RiverTest, OneSegmentIsBuiltInTheFirstTwoUpdatesAndDrawnAs108Triangles) {
    const std::vector<std::uint8_t> bytes = PathFile({Path(StraightPoints(4))});
    EXPECT_EQ(bytes.size(), 86u);
    ASSERT_EQ(river->Load(device, "Data/Road.erd", MallocCopy(bytes), 86), 0);
    EXPECT_EQ(river->pathCount, 1);
    EXPECT_EQ(river->selectedPath, 0);
    EXPECT_EQ(river->rebuildCountdown, 2);
    EXPECT_EQ(river->paths[0].segmentCount, 1);
    EXPECT_EQ(river->paths[0].selectedPoint, -1);
    EXPECT_TRUE(Textures.IsLoaded(river->paths[0].texture));
    // Two updates use up the countdown of 2. The other two must build nothing, or the count of
    // created buffers would pass 4.
    for (int frame = 0; frame < 4; ++frame)
        river->Update(0);
    EXPECT_EQ(CallCount("CreateVertexBuffer"), 4); // strip and curve, twice
    EXPECT_EQ(river->rebuildCountdown, 0);
    EXPECT_EQ(river->paths[0].stripRows, 55);
    EXPECT_EQ(Strip(0).size(), 110u);
    // Drops the record of the builds, so that what follows holds only what Render does.
    d3d.ClearCalls();
    river->Render(device);
    const std::vector<RecordedCall> draws = d3d.CallsOf("DrawPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    // Primitive type 5 is a triangle strip, which makes two triangles fewer than it has vertices:
    // 110 - 2 = 108.
    EXPECT_EQ(draws[0].text, "DrawPrimitive(5, 0, 108)");
}

TEST_F(RiverTest, AStraightStripHasItsRowsAcrossTheCurveWithInterpolatedWidths) {
    std::vector<RiverPoint> points = StraightPoints(4);
    points[0].width = 2;
    points[3].width = 4;
    ASSERT_EQ(LoadPaths({Path(points)}), 0);
    river->Update(0);
    const std::vector<LitVertex> strip = Strip(0);
    ASSERT_EQ(strip.size(), 110u);
    for (int k = 1; k <= kRowsPerSegment; ++k) {
        SCOPED_TRACE(k);
        // Row k stands at sample k - 1 but has the width of sample k. Row 1 is at x = 0 with width
        // 2 + 2/54, about 2.04, while row 54 is at x = 29.44 and already has the full width of 4.
        const float x = 30.0f * (k - 1) / kRowsPerSegment;
        const float w = 2.0f + 2.0f * k / kRowsPerSegment;
        const LitVertex& a = strip[2 * (k - 1)];
        const LitVertex& b = strip[2 * (k - 1) + 1];
        EXPECT_NEAR(a.x, x, 1e-3);
        EXPECT_NEAR(b.x, x, 1e-3);
        EXPECT_FLOAT_EQ(a.y, 5);
        EXPECT_NEAR(a.z, -w, 1e-4);
        EXPECT_NEAR(b.z, w, 1e-4);
        EXPECT_NEAR(a.u, x / 80, 1e-5);
        EXPECT_EQ(a.v, 1);
        EXPECT_EQ(b.v, 0);
        EXPECT_EQ(a.nx, 0);
        EXPECT_EQ(a.ny, 0);
        EXPECT_EQ(a.nz, 0);
    }
    // Vertices 108 and 109 are the closing row, which no following sample produces. It stands on
    // the segment's end with the last point's width.
    EXPECT_NEAR(strip[108].x, 30, 1e-3);
    EXPECT_NEAR(strip[108].z, -4, 1e-4);
    EXPECT_NEAR(strip[109].z, 4, 1e-4);
}

TEST_F(RiverTest, ACurvedStripStraddlesEachSampleBeforeTheOneThatGivesItsDirection) {
    const std::vector<RiverPoint> points = Winding7(false);
    ASSERT_EQ(LoadPaths({Path(points)}), 0);
    river->Update(0);
    const std::vector<LitVertex> strip = Strip(0);
    ASSERT_EQ(strip.size(), 2u * (2 * kRowsPerSegment + 1));
    // Carried across both segments without a reset, since u must run on smoothly where they meet.
    float length = 0;
    for (int s = 0; s < 2; ++s) {
        const float w0 = points[3 * s].width, w3 = points[3 * s + 3].width;
        for (int k = 1; k <= kRowsPerSegment; ++k) {
            SCOPED_TRACE(testing::Message() << "segment " << s << " row " << k);
            const D3DXVECTOR3 previous = Sample(points, s, static_cast<float>(k - 1) / kRowsPerSegment);
            const D3DXVECTOR3 current = Sample(points, s, static_cast<float>(k) / kRowsPerSegment);
            const LitVertex& a = strip[2 * (s * kRowsPerSegment + k - 1)];
            const LitVertex& b = strip[2 * (s * kRowsPerSegment + k - 1) + 1];
            // Runs between the segment's two end points only; the handles' widths play no part.
            // The first segment goes from 3 to 5, so row 1 has 3.04 and row 54 has 5.
            const float w = w0 + (w3 - w0) * k / kRowsPerSegment;
            const float dx = previous.x - current.x, dz = previous.z - current.z;
            // The heading is taken in the ground plane alone, so a slope does not narrow the
            // river. Dividing by this horizontal length makes the offset exactly w long.
            const float across = std::sqrt(dx * dx + dz * dz);
            // A lies to the left of the way back (D), B to its right, both at the sample's height.
            EXPECT_NEAR(a.x, previous.x - w * dz / across, 1e-3);
            EXPECT_NEAR(a.z, previous.z + w * dx / across, 1e-3);
            EXPECT_NEAR(b.x, previous.x + w * dz / across, 1e-3);
            EXPECT_NEAR(b.z, previous.z - w * dx / across, 1e-3);
            EXPECT_FLOAT_EQ(a.y, previous.y);
            EXPECT_FLOAT_EQ(b.y, previous.y);
            EXPECT_NEAR(a.u, length / 80, 1e-4);
            EXPECT_EQ(b.u, a.u);
            // Added after the row is checked, because a row's u is the length up to its own sample
            // and not to the next. Unlike the heading, this distance includes the climb.
            length += Distance(previous, current);
        }
    }
    EXPECT_NEAR(strip.back().u, length / 80, 1e-4);
}

struct EndCase {
    const char* what;
    bool closed;
    // With zero or a negative value the sampled length itself becomes u, which is the same as a
    // divisor of 1.
    float textureLength;
    float lengthDivisor; // what the closing row's u is the sampled length over
};

class RiverEnds : public RiverTest, public testing::WithParamInterface<EndCase> {};

TEST_P(RiverEnds, OpenPathsFadeOutAndClosedPathsEndOnTheirFirstRow) {
    const EndCase& c = GetParam();
    std::vector<RiverPoint> points = StraightPoints(7);
    points[3].z = 40;
    // Start and end coincide in the open cases too, so the different endings can come only from
    // the closed flag and not from the shape.
    points[6] = points[0];
    ASSERT_EQ(LoadPaths({Path(points, c.closed, c.textureLength)}), 0);
    river->Update(0);
    const std::vector<LitVertex> strip = Strip(0);
    ASSERT_EQ(strip.size(), 2u * (2 * kRowsPerSegment + 1));
    for (int k = 1; k <= kRowsPerSegment; ++k) {
        EXPECT_EQ(strip[2 * (k - 1)].diffuse, 0xFFFFFFFFu) << "first segment, row " << k;
        const DWORD second = strip[2 * (kRowsPerSegment + k - 1)].diffuse;
        // The fade covers the last segment only, and the cast cuts the fraction off. Row 1 has
        // 255, row 2 has 53/54 * 255 = 250.3, so 250, and row 54 has 4.7, so 4. The closing row
        // then reaches 0.
        const DWORD alpha = c.closed ? 255 : static_cast<DWORD>((1.0f - (k - 1.0f) / kRowsPerSegment) * 255);
        EXPECT_EQ(second, alpha << 24 | 0xFFFFFF) << "last segment, row " << k;
        EXPECT_EQ(strip[2 * (kRowsPerSegment + k - 1) + 1].diffuse, second);
    }
    if (!c.closed) {
        EXPECT_EQ(strip[2 * kRowsPerSegment].diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(strip[2 * (2 * kRowsPerSegment - 1)].diffuse, 4u << 24 | 0xFFFFFF);
    }
    const LitVertex& closingA = strip[strip.size() - 2];
    const LitVertex& closingB = strip.back();
    EXPECT_EQ(closingA.diffuse, c.closed ? 0xFFFFFFFFu : 0x00FFFFFFu);
    EXPECT_EQ(closingB.diffuse, closingA.diffuse);
    if (c.closed) {
        // The closing row takes the first row's very positions, compared exactly. The path arrives
        // from another direction than it left, so a row built from its own heading would leave a
        // gap at the seam.
        EXPECT_EQ(At(closingA), At(strip[0]));
        EXPECT_EQ(At(closingB), At(strip[1]));
    }
    // Sums the 108 straight steps between samples, as the strip does, and not the true arc length.
    // The closing u continues from this sum even where the positions are those of the first row.
    float length = 0;
    for (int s = 0; s < 2; ++s)
        for (int k = 1; k <= kRowsPerSegment; ++k)
            length += Distance(Sample(points, s, (k - 1.0f) / kRowsPerSegment),
                               Sample(points, s, static_cast<float>(k) / kRowsPerSegment));
    EXPECT_NEAR(closingA.u, length / c.lengthDivisor, 1e-3);
    EXPECT_EQ(closingA.v, 1);
    EXPECT_EQ(closingB.v, 0);
    EXPECT_TRUE(std::isfinite(closingA.u));
}

INSTANTIATE_TEST_SUITE_P(Paths, RiverEnds,
                         testing::Values(EndCase{"open", false, 80, 80}, EndCase{"closed", true, 80, 80},
                                         EndCase{"length 50", false, 50, 50},
                                         EndCase{"no length runs once a unit", false, 0, 1},
                                         EndCase{"negative length too", true, -5, 1}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "length 50" becomes "length_50".
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

// Here dx and dz are zero at every step, so dividing by the horizontal length would give NaN. The
// climbing segment shows that a change in height alone does not count as a heading.
TEST_F(RiverTest, SegmentsWithoutHeadingKeepTheLastOneAndStayFinite) {
    // A segment shrunk to one point, then one that only climbs.
    const std::vector<RiverPoint> points = {{5, 1, 5, 2}, {5, 1, 5, 2}, {5, 1, 5, 2}, {5, 1, 5, 2},
                                            {5, 4, 5, 0}, {5, 8, 5, 0}, {5, 9, 5, 2}};
    ASSERT_EQ(LoadPaths({Path(points)}), 0);
    river->Update(0);
    const std::vector<LitVertex> strip = Strip(0);
    ASSERT_EQ(strip.size(), 2u * (2 * kRowsPerSegment + 1));
    for (const LitVertex& v : strip) {
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.u));
        // With no heading ever found, the edges stay at heading 0: across z.
        EXPECT_NEAR(v.x, 5, 1e-5);
    }
    // The end points' width of 2 on either side of z = 5 gives 7 and 3.
    EXPECT_NEAR(strip[0].z, 7, 1e-5);
    EXPECT_NEAR(strip[1].z, 3, 1e-5);
}

class RiverShortPaths : public RiverTest, public testing::WithParamInterface<int> {};

TEST_P(RiverShortPaths, PathsWithoutAWholeSegmentAreNeitherBuiltNorDrawn) {
    const int points = GetParam();
    // The second path has a whole segment and must still be built and drawn, so a short path may
    // be skipped but must not end the loop over the paths. The single draw expected below is the
    // second path's.
    ASSERT_EQ(LoadPaths({Path(StraightPoints(points)), Path(StraightPoints(4))}), 0);
    river->Update(0);
    EXPECT_EQ(river->paths[0].stripRows, 0);
    EXPECT_FALSE(river->paths[0].stripBuffer.IsValid());
    EXPECT_EQ(river->paths[1].stripRows, 55);
    d3d.ClearCalls();
    river->Render(device);
    const std::vector<RecordedCall> draws = d3d.CallsOf("DrawPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].text, "DrawPrimitive(5, 0, 108)");
}

INSTANTIATE_TEST_SUITE_P(Points, RiverShortPaths, testing::Values(0, 1, 2, 3));

// The four paths include one without points or name and one with a single point: paths too short
// to build must still survive saving. The second round reads from disk, which a null byte pointer
// asks for, and must give the same bytes again.
TEST_F(RiverTest, SaveWritesWhatLoadReadByteForByte) {
    std::vector<RiverPoint> curve = StraightPoints(10, 12.5f);
    curve[4].z = -33.25f;
    const std::vector<std::uint8_t> bytes =
        PathFile({Path(curve, false, 80, "w.tga"), Path(StraightPoints(7), true, 50, "water2.jpg"),
                  Path({}, false, 0, ""), Path(StraightPoints(1), false, 12, "one.jpg")});
    ASSERT_EQ(river->Load(device, "Data/Road.erd", MallocCopy(bytes), static_cast<std::uint32_t>(bytes.size())), 0);
    // A texture missing from the archive loads nothing, yet its name stays the path's.
    EXPECT_FALSE(Textures.IsLoaded(river->paths[1].texture));
    const std::string saved = TempPath("river-saved.erd");
    ASSERT_EQ(river->Save(saved.c_str()), 0);
    EXPECT_EQ(FileBytes(saved), bytes);
    River again;
    ASSERT_EQ(again.Load(device, saved.c_str(), nullptr, 0), 0);
    EXPECT_EQ(again.pathCount, 4);
    const std::string resaved = TempPath("river-resaved.erd");
    ASSERT_EQ(again.Save(resaved.c_str()), 0);
    EXPECT_EQ(FileBytes(resaved), bytes);
    std::remove(saved.c_str());
    std::remove(resaved.c_str());
}

TEST_F(RiverTest, TheHighHalfOfAPointCountIsIgnoredAndWrittenAsZero) {
    PathSpec path = Path(StraightPoints(4));
    // The field becomes 0xABCD0004, of which only the low 16 bits, 4, are the count. Saving writes
    // 0x00000004.
    path.countField |= 0xABCD0000u;
    ASSERT_EQ(LoadPaths({path}), 0);
    EXPECT_EQ(river->paths[0].pointCount, 4);
    const std::string saved = TempPath("river-high.erd");
    ASSERT_EQ(river->Save(saved.c_str()), 0);
    EXPECT_EQ(FileBytes(saved), PathFile({Path(StraightPoints(4))}));
    std::remove(saved.c_str());
}

TEST_F(RiverTest, SaveReportsAFileItCannotWrite) {
    EXPECT_EQ(river->Save((testing::TempDir() + "no-such-folder/Road.erd").c_str()), E_FAIL);
}

TEST_F(RiverTest, ADiskFileThatDoesNotOpenChangesNothing) {
    ASSERT_EQ(LoadPaths({Path(StraightPoints(4))}), 0);
    // A successful load sets the countdown to 2, so 0 shows afterwards that the failed one did not
    // ask for a rebuild.
    river->rebuildCountdown = 0;
    EXPECT_EQ(river->Load(device, (testing::TempDir() + "missing-road.erd").c_str(), nullptr, 0), E_FAIL);
    EXPECT_EQ(river->pathCount, 1);
    EXPECT_EQ(river->rebuildCountdown, 0);
}

struct BadFile {
    const char* what;
    std::vector<std::uint8_t> bytes;
};

// Each case is a whole file image that must be refused. Most break a single rule, so that one
// missing check in the loader shows up under its own name.
std::vector<BadFile> BadFiles() {
    const std::vector<std::uint8_t> good = PathFile({Path(StraightPoints(4)), Path(StraightPoints(7))});
    std::vector<BadFile> cases;
    // Every proper beginning of a good file, from no bytes to all but one. Two paths are needed so
    // that some cuts leave the first path whole, which must not be enough to replace the loaded
    // river.
    for (size_t length = 0; length < good.size(); ++length)
        cases.push_back({"cut short", {good.begin(), good.begin() + length}});
    cases.push_back({"negative path count", PathFile({})});
    AppendBytes(cases.back().bytes, std::int32_t{0});
    // Byte 3 is the top byte of the little-endian path count, so the count reads as 0x80000000,
    // the lowest 32-bit integer. A check only against the upper limit would let it pass.
    cases.back().bytes[3] = 0x80;
    PathSpec tooMany = Path(StraightPoints(151));
    cases.push_back({"151 points", PathFile({tooMany})});
    PathSpec claimed = Path(StraightPoints(4));
    // All 16 bits lie in the half of the field that is read, so the count is 65535 while the data
    // holds four points.
    claimed.countField = 0xFFFF;
    cases.push_back({"more points claimed than given", PathFile({claimed})});
    cases.push_back({"name of 128 characters", PathFile({Path(StraightPoints(4), false, 80, std::string(128, 'n'))})});
    std::vector<std::uint8_t> unterminated = {1, 0, 0, 0, 4, 0, 0, 0};
    // One path of four points, then 60 letters and no zero byte. The name is well below the length
    // limit, so only the end of the data can stop the search for its end.
    unterminated.insert(unterminated.end(), 60, 'a');
    cases.push_back({"name without its end", unterminated});
    return cases;
}

// The loaded river is recognisable by the height 77 and its 55 built rows. All the bad files go in
// one after another, so each must leave it whole for the next; this requires the loader to check
// everything before it changes anything.
TEST_F(RiverTest, BytesThatDoNotHoldWhatTheirCountsSayFailAndKeepTheLoadedRiver) {
    std::vector<RiverPoint> kept = StraightPoints(4);
    kept[2].y = 77;
    ASSERT_EQ(LoadPaths({Path(kept)}), 0);
    river->Update(0);
    river->rebuildCountdown = 0;
    for (const BadFile& bad : BadFiles()) {
        SCOPED_TRACE(testing::Message() << bad.what << ", " << bad.bytes.size() << " bytes");
        EXPECT_EQ(river->Load(device, "Data/Road.erd", MallocCopy(bad.bytes), static_cast<std::uint32_t>(bad.bytes.size())),
                  E_FAIL);
        EXPECT_EQ(river->pathCount, 1);
        EXPECT_EQ(river->paths[0].pointCount, 4);
        EXPECT_EQ(river->paths[0].points[2].y, 77);
        EXPECT_EQ(river->paths[0].stripRows, 55);
        EXPECT_EQ(river->rebuildCountdown, 0);
    }
}

TEST_F(RiverTest, ANameOf127CharactersIsTheLongestThatLoads) {
    const std::string name(127, 'n');
    ASSERT_EQ(LoadPaths({Path(StraightPoints(4), false, 80, name)}), 0);
    EXPECT_EQ(std::string(river->paths[0].textureName), name);
}

TEST_F(RiverTest, PathsBeyondTheTwentyFifthAreNotRead) {
    std::vector<PathSpec> paths;
    for (int i = 0; i < 27; ++i)
        paths.push_back(Path(StraightPoints(4 + 3 * (i % 2))));
    const std::vector<std::uint8_t> whole = PathFile(paths);
    // Whatever follows the 25th path is not looked at.
    const std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + (whole.size() - 20));
    ASSERT_EQ(river->Load(device, "Data/Road.erd", MallocCopy(bytes), static_cast<std::uint32_t>(bytes.size())), 0);
    EXPECT_EQ(river->pathCount, River::kMaxPaths);
    EXPECT_EQ(river->paths[24].pointCount, 4);
}

TEST_F(RiverTest, AnEmptyFileLeavesNoPathSelected) {
    ASSERT_EQ(LoadPaths({}), 0);
    EXPECT_EQ(river->pathCount, 0);
    EXPECT_EQ(river->selectedPath, -1);
}

TEST_F(RiverTest, RenderSetsTheWaterStatesAndWaveConstantsAroundEachDraw) {
    ASSERT_EQ(LoadPaths({Path(StraightPoints(4)), Path(StraightPoints(7), false, 50)}), 0);
    river->Update(0);
    d3d.ClearCalls();
    river->Render(device);
    std::vector<std::string> calls;
    // Keeps only the calls whose order matters here; buffers, textures and transforms are left out
    // of the comparison.
    for (const std::string& text : d3d.CallTexts())
        if (text.rfind("SetRenderState", 0) == 0 || text.rfind("SetTextureStageState", 0) == 0 ||
            text.rfind("DrawPrimitive", 0) == 0 || text.rfind("LightEnable", 0) == 0 ||
            text.rfind("SetVertexShader(", 0) == 0)
            calls.push_back(text);
    const std::string shader = "SetVertexShader(" + std::to_string(RiverShader) + ")";
    EXPECT_THAT(calls,
                ElementsAre("SetRenderState(137, 0)", "SetRenderState(14, 0)", "SetRenderState(27, 1)",
                            "SetRenderState(15, 1)", "SetRenderState(20, 6)", "SetTextureStageState(0, 5, 2)",
                            "SetTextureStageState(0, 6, 0)", "SetTextureStageState(0, 4, 4)",
                            "SetRenderState(24, 0)", "SetVertexShader(338)", shader, "DrawPrimitive(5, 0, 108)",
                            "SetVertexShader(338)", shader, "DrawPrimitive(5, 0, 216)", "SetRenderState(15, 0)",
                            "SetRenderState(27, 0)", "SetRenderState(20, 2)", "SetRenderState(137, 1)",
                            "SetRenderState(14, 1)", "SetVertexShader(338)", "SetRenderState(137, 0)",
                            "SetRenderState(139, 0xFFFFFFFF)", "LightEnable(0, 0)",
                            "SetRenderState(139, 0xFF191919)", "LightEnable(0, 1)", "SetRenderState(15, 0)",
                            "SetRenderState(27, 0)", "SetRenderState(20, 2)", "SetRenderState(137, 1)",
                            "SetRenderState(14, 1)"));
    const auto& constants = device->State().constants;
    const float expected[4][4] = {{1.0f, -0.5f, 0.041f, -0.001388f},
                                  {3.1415927f, 0.15915494f, 6.2831855f, 10.05f},
                                  {5.0f, 1.0f, 2.0f, 0.75f},
                                  {0.25f, 0.25f, 7.0f, 0.75f}};
    // Row r belongs in register 20 + r. The floats are compared exactly, so even a change in the
    // last digit fails.
    for (int r = 0; r < 4; ++r)
        EXPECT_THAT(constants[20 + r], ElementsAreArray(expected[r]));
}

struct MarkerCase {
    bool closed;
    std::vector<std::string> ambients; // AMBIENT values from the first marker on
};

class RiverEditorDisplay : public RiverTest, public testing::WithParamInterface<MarkerCase> {};

TEST_P(RiverEditorDisplay, DrawsTheCurveOverEverythingAndAMarkerOnEachPoint) {
    ASSERT_EQ(LoadPaths({Path(StraightPoints(4)), Path(Winding7(GetParam().closed), GetParam().closed)}), 0);
    river->Update(0);
    river->editorMode = true;
    river->selectedPath = 1;
    river->paths[1].selectedPoint = 4;
    d3d.ClearCalls();
    river->Render(device);
    std::vector<std::string> ambients, draws;
    for (const std::string& text : d3d.CallTexts()) {
        // The prefix is 20 characters long and the colour after it 10, as in 0xFF00FF00.
        if (text.rfind("SetRenderState(139, ", 0) == 0) ambients.push_back(text.substr(20, 10));
        if (text.rfind("DrawPrimitive", 0) == 0 || text.rfind("SetRenderState(7, ", 0) == 0) draws.push_back(text);
    }
    std::vector<std::string> expected = {"0xFFFFFFFF"};
    expected.insert(expected.end(), GetParam().ambients.begin(), GetParam().ambients.end());
    expected.push_back("0xFF191919");
    EXPECT_THAT(ambients, ElementsAreArray(expected));
    // Both strips, then the selected path's line with depth off; the marker has no mesh to draw.
    EXPECT_THAT(draws, ElementsAre("DrawPrimitive(5, 0, 108)", "DrawPrimitive(5, 0, 216)", "SetRenderState(7, 0)",
                                   "DrawPrimitive(3, 0, 115)", "SetRenderState(7, 1)"));
    // The marker is placed on each built point in turn (and the world put back after each).
    std::vector<D3DXVECTOR3> placed;
    for (const RecordedCall& call : d3d.CallsOf("SetTransform")) {
        const D3DMATRIX m = call.DataAs<D3DMATRIX>();
        const bool world = call.args[0] == static_cast<double>(D3DTS_WORLD);
        // Resets of the world matrix have no translation and are skipped. A marker at the origin
        // would be skipped with them, but no point of Winding7 lies there; the first is (0, 2, 0).
        if (world && (m._41 != 0 || m._42 != 0 || m._43 != 0)) placed.push_back({m._41, m._42, m._43});
    }
    const RiverPath& path = river->paths[1];
    ASSERT_EQ(placed.size(), GetParam().ambients.size());
    for (size_t i = 0; i < placed.size(); ++i)
        EXPECT_EQ(placed[i], D3DXVECTOR3(path.builtPoints[i].x, path.builtPoints[i].y, path.builtPoints[i].z)) << i;
    EXPECT_FALSE(river->marker.showAxes);
    EXPECT_EQ(river->marker.highlightedAxis, 0);
}

const std::string kKey = "0xFF00FF00", kHandle = "0xFF00FFFF", kSelected = "0xFFFF00FF";
// Every third point is a key and the others are handles, except that point 4, a handle, shows the
// selection colour instead. The closed path has one marker fewer, since its last point repeats the
// first.
INSTANTIATE_TEST_SUITE_P(
    Paths, RiverEditorDisplay,
    testing::Values(MarkerCase{false, {kKey, kHandle, kHandle, kKey, kSelected, kHandle, kKey}},
                    MarkerCase{true, {kKey, kHandle, kHandle, kKey, kSelected, kHandle}}));

TEST_F(RiverTest, WithoutItsShaderTheRiverDrawsNothing) {
    ASSERT_EQ(LoadPaths({Path(StraightPoints(4))}), 0);
    river->Update(0);
    RiverShader = 0;
    d3d.ClearCalls();
    river->Render(device);
    EXPECT_EQ(CallCount("DrawPrimitive"), 0);
    // Leaving without a draw must not leave depth writes off for whatever is drawn next.
    EXPECT_EQ(device->State().RenderState(D3DRS_ZWRITEENABLE), TRUE);
}

TEST_F(RiverTest, CreateEmptiesTheRiverAndMakesTheShaderForLitVertices) {
    ASSERT_EQ(LoadPaths({Path(StraightPoints(4))}), 0);
    river->editorMode = true;
    d3d.ClearCalls();
    EXPECT_EQ(river->Create(device), 0);
    EXPECT_EQ(river->pathCount, 0);
    EXPECT_EQ(river->selectedPath, -1);
    EXPECT_EQ(river->rebuildCountdown, 2);
    EXPECT_EQ(river->subdivisions, 55);
    EXPECT_FALSE(river->editorMode);
    // Direct3D 8 tells shader handles from vertex format codes by the lowest bit, which is set in
    // a handle.
    EXPECT_EQ(RiverShader & 1, 1u);
    const std::vector<RecordedCall> created = d3d.CallsOf("CreateVertexShader");
    ASSERT_EQ(created.size(), 1u);
    const DWORD* declaration = reinterpret_cast<const DWORD*>(created[0].data.data());
    // Must come before the six words are read, as a shorter declaration would be read past its
    // end.
    ASSERT_GE(created[0].data.size(), 6 * sizeof(DWORD));
    EXPECT_THAT(std::vector<DWORD>(declaration, declaration + 6),
                ElementsAre(0x20000000u, 0x40020000u, 0x40020003u, 0x40040005u, 0x40010007u, 0xFFFFFFFFu));
}

struct ShaderEntryCase {
    const char* entry;
    const char* failingCall; // made to fail, or null
    HRESULT result;
};

class ArchiveShaders : public RiverTest, public testing::WithParamInterface<ShaderEntryCase> {};

TEST_P(ArchiveShaders, GiveAHandleOnlyWhenTheTextExtractsAssemblesAndIsTaken) {
    const ShaderEntryCase& c = GetParam();
    if (c.failingCall != nullptr) d3d.FailCall(c.failingCall, D3DERR_INVALIDCALL);
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(7, D3DVSDT_FLOAT2),
                                 D3DVSD_END()};
    // Starts nonzero, so that a failing call has to write the 0 expected below.
    DWORD handle = 12345;
    EXPECT_EQ(CreateArchiveShader(device, c.entry, declaration, &handle), c.result);
    if (c.result == 0)
        EXPECT_EQ(handle & 1, 1u);
    else
        EXPECT_EQ(handle, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ArchiveShaders,
    testing::Values(ShaderEntryCase{"shaders\\grass.vsh", nullptr, 0},
                    ShaderEntryCase{"SHADERS/GRASS.VSH", nullptr, 0},
                    ShaderEntryCase{"shaders\\missing.vsh", nullptr, E_FAIL},
                    ShaderEntryCase{"shaders\\bad.vsh", nullptr, E_FAIL},
                    ShaderEntryCase{"shaders\\grass.vsh", "CreateVertexShader", D3DERR_INVALIDCALL}));

} // namespace
