// Scene loading on the recording device with small archives: the frame's objects, the log
// lines, the tracks and the first shot, and a scene whose entries are missing or bad.
#include <cmath>
#include <cstring>

#include "core/Geometry.h"
#include "core/SceneFrame.h"
#include "landscape/GrassField.h"
#include "landscape/RiverFile.h"
#include "landscape/TerrainFile.h"
#include "platform/win32/Random.h"
#include "tests/landscape/TerrainFixtures.h"
#include "tests/shell/SceneFixture.h"

namespace {

// The whole log of a load, compared for equality, so one added or reworded line fails the tests
// that use it. The scenes with missing or bad entries expect this same text.
const char* const kLoadedLog = "Log started\n\nSun Loaded.\nSkyBox Loaded.\nTextures was Loaded.\n\n";

// Both ends lie at height 20 and the shot runs 30 units along +x, so shots that differ in x alone
// share their yaw and pitch, and the camera's x tells which one is playing.
CamTrack Shot(float x) {
    return StraightTrack({{{x, 20, 0}, 1.0f}, {{x + 30, 20, 0}, 1.0f}});
}

// The flag keeps the loop out of the show, while the loaded tracks still count it.
CamTrack CreatureLoop() {
    CamTrack loop = CircleLoop(40, 10, 1.0f);
    loop.notInShow = 1;
    return loop;
}

// The loop stands between the two shots, so the shots are tracks 0 and 2 and an entry's track
// index is not the same as its place in the show.
TEST_F(SceneTest, LoadsTheTracksAndStartsTheFirstShot) {
    std::vector<std::uint8_t> smoke;
    ASSERT_TRUE(ReadWholeFile(FM_SOURCE_DIR "/tests/landscape/fixtures/Texture/smoke.tga", &smoke));
    UseArchive({{"Data\\Cam_Tracks.evd", TrackFile({Shot(0), CreatureLoop(), Shot(100)})},
                {"Texture\\smoke.tga", smoke}});
    // The texture manager lives as long as the process and may hold textures from earlier tests,
    // so new indices are checked against this count and not against fixed numbers.
    const std::int32_t texturesBefore = Textures.Count();
    ASSERT_EQ(app->LoadScene(device), 0);
    EXPECT_EQ(LogText(), kLoadedLog);
    // The sun-ray surfaces come first and the smoke's texture last.
    ASSERT_TRUE(Textures.IsLoaded(app->smoke.texture));
    EXPECT_EQ(SunRayDepth.index, texturesBefore);
    EXPECT_EQ(SunRayTarget.index, texturesBefore + 1);
    EXPECT_EQ(app->smoke.texture.index, Textures.Count() - 1);
    EXPECT_STREQ(Textures.Entry(app->smoke.texture.index).name, "smoke.tga");
    EXPECT_STREQ(Textures.Entry(app->smoke.texture.index).folder, "Texture\\");

    EXPECT_EQ(app->tracks.trackCount, 3);
    ASSERT_EQ(app->show.count, 2); // the creature loop is not a shot
    EXPECT_EQ(app->show.currentEntry, 0);
    // The seed settles which shot comes first, so the test accepts either: track 0 starts at x 0
    // and track 2 at x 100.
    const ShowEntry first = app->show.entries[0];
    EXPECT_EQ(first.kind, ShowEntryKind::CameraTrack);
    EXPECT_EQ(app->tracks.currentTrack, first.index);
    EXPECT_FLOAT_EQ(app->tracks.position.x, first.index == 0 ? 0.0f : 100.0f);
    EXPECT_NEAR(app->viewYaw, 0.0f, 1e-3f); // both shots run along +x
    EXPECT_NEAR(app->viewPitch, 0.0f, 1e-3f);
    EXPECT_EQ(app->cameraProgress, 0.0f);
    EXPECT_EQ(app->cameraKeyPoint, 0);
    EXPECT_EQ(app->ambientTimer, 0.0f);
    EXPECT_EQ(app->ambientInterval, 2.0f);
}

// A path file of one open path of four points along x.
std::vector<std::uint8_t> RoadFile() {
    RiverPathRecord path;
    path.pointCount = 4;
    std::strcpy(path.textureName, "water1.tga");
    path.textureLength = 80;
    // The points lie at x 0, 10, 20 and 30.
    for (int i = 0; i < 4; ++i)
        path.points[i] = {10.0f * i, 100, 0, 20};
    return WriteRiverFile({path});
}

// The river is made and loaded only with its path file, and the first two frames build it.
TEST_F(SceneTest, TheRiverComesWithItsPathFileAndIsBuiltInTheFirstFrames) {
    for (bool withRiver : {false, true}) {
        Restart();
        UseArchive(withRiver ? std::vector<ArchiveWriter::File>{{"Data\\Road.erd", RoadFile()}}
                             : std::vector<ArchiveWriter::File>{});
        // Set against the expected result, so the check after loading shows that LoadScene clears
        // it, with or without a path file.
        app->river.editorMode = true;
        ASSERT_EQ(app->LoadScene(device), 0);
        EXPECT_FALSE(app->river.editorMode);
        EXPECT_EQ(app->river.pathCount, withRiver ? 1 : 0);
        EXPECT_EQ(app->river.subdivisions, withRiver ? River::kSubdivisions : 0);
        // Each of the two steps below takes one off the countdown, and the strip's rows are
        // checked once it has reached 0.
        EXPECT_EQ(app->river.rebuildCountdown, withRiver ? 2 : 0);
        Step(16);
        Step(16);
        EXPECT_EQ(app->river.rebuildCountdown, 0);
        EXPECT_EQ(app->river.paths[0].stripRows, withRiver ? 55 : 0);
    }
}

// One spot of 20 tufts on a flat 2560 x 2560 terrain of 41 x 41 vertices.
std::vector<ArchiveWriter::File> GrassFiles(bool withSpots) {
    std::vector<ArchiveWriter::File> files = {
        {"Data\\Land.eld", EncodeTerrainFile(MakeGrid(41, 41, 2560, 2560, 1))},
        {"Texture\\grass5.tga", FlatBmp(8, 8, 0x60A040)}};
    const GrassSpot spot = {-320, 0, 320, 20};
    // Without spots the terrain and the texture are still there, so the case with no tufts differs
    // from the others in the spot file alone.
    if (withSpots) files.push_back({"Data\\grass.egr", WriteGrassFile(&spot, 1)});
    return files;
}

// Reads the process-wide field, so the count belongs to whichever scene was loaded last.
std::size_t TuftCount() {
    std::size_t tufts = 0;
    for (const GrassCell& cell : Grass.cells)
        tufts += cell.tufts.size();
    return tufts;
}

// The grass is built in every scene, on the terrain's heights, as dense as the setting
// asks; its cell buffers go with the clean-up.
TEST_F(SceneTest, TheGrassGrowsFromItsSpotsAsDenseAsTheSettingAsks) {
    // The same spot of 20 gives 22 tufts with the setting on and 15 with it off. The counts are
    // exact, so a change in how tufts are placed or thinned shows here.
    const struct {
        bool spots;
        std::uint8_t moreGrass;
        std::size_t tufts;
    } cases[] = {{true, 1, 22}, {true, 0, 15}, {false, 1, 0}};
    for (const auto& c : cases) {
        Restart();
        Grass.spotCount = 0; // the process-wide field as a new process has it
        UseArchive(GrassFiles(c.spots));
        // Has to come after Restart, which replaces the application, and before LoadScene, which
        // builds the grass.
        app->UseMoreGrass = c.moreGrass;
        ASSERT_EQ(app->LoadScene(device), 0);
        // The cells are made even when there are no spots to fill them.
        EXPECT_EQ(Grass.cells.size(), 16u);
        EXPECT_EQ(TuftCount(), c.tufts);
        EXPECT_TRUE(Textures.IsLoaded(Grass.texture));
        EXPECT_STREQ(Textures.Entry(Grass.texture.index).name, "grass5.tga");
        for (const GrassCell& cell : Grass.cells)
            for (const D3DXVECTOR3& tuft : cell.tufts) {
                float y = 0;
                app->terrain.GetHeight(tuft.x, &y, tuft.z, 0);
                EXPECT_EQ(tuft.y, y);
            }
        // The field outlives the application and its device, so its buffers must be let go here,
        // before the next case brings a fresh device.
        app->Cleanup();
        for (const GrassCell& cell : Grass.cells)
            EXPECT_EQ(cell.buffer, nullptr);
    }
}

TEST_F(SceneTest, MakesTheScreenQuadAndTheSunRaySurfacesFirst) {
    UseArchive({});
    ASSERT_EQ(app->LoadScene(device), 0);
    const std::vector<RecordedCall> buffers = d3d->CallsOf("CreateVertexBuffer");
    ASSERT_FALSE(buffers.empty());
    // 112 bytes are four vertices of 28: four position floats, a colour and two texture
    // coordinates. 0x144 is the vertex format for XYZRHW, diffuse and one texture set. The last
    // argument is compared with itself because it differs from run to run.
    EXPECT_EQ(buffers[0].args, (std::vector<double>{112, D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_MANAGED, buffers[0].args[4]}));
    ASSERT_NE(ScreenQuadBuffer, nullptr);
    BYTE* bytes = nullptr;
    ASSERT_EQ(ScreenQuadBuffer->Lock(0, 0, &bytes, 0), D3D_OK);
    const auto* quad = reinterpret_cast<const ScreenVertex*>(bytes);
    // Bottom left, top left, bottom right, top right: the order in which a strip of two triangles
    // covers the quad.
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    // The corners are all still at 0 after loading; BlendSunShafts puts them in place for each
    // copy it draws.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].x, 0.0f);
        EXPECT_EQ(quad[i].y, 0.0f);
        EXPECT_FLOAT_EQ(quad[i].z, 0.99f);
        EXPECT_FLOAT_EQ(quad[i].rhw, 0.5f);
        EXPECT_EQ(quad[i].diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(quad[i].u, uv[i][0]);
        EXPECT_EQ(quad[i].v, uv[i][1]);
    }
    ScreenQuadBuffer->Unlock();

    ASSERT_TRUE(Textures.IsLoaded(SunRayDepth));
    ASSERT_TRUE(Textures.IsLoaded(SunRayTarget));
    EXPECT_EQ(Textures.Entry(SunRayDepth.index).kind, TextureKind::DepthStencil);
    EXPECT_EQ(Textures.Entry(SunRayTarget.index).kind, TextureKind::RenderTarget);
    EXPECT_EQ(Textures.Entry(SunRayTarget.index).width, 256);
    EXPECT_LT(SunRayDepth.index, SunRayTarget.index); // the depth surface is made first
}

// Twelve shots can be ordered in 479001600 ways, so two loads are most unlikely to agree by
// chance.
TEST_F(SceneTest, TheSeedFixesTheShow) {
    std::vector<CamTrack> shots;
    for (int i = 0; i < 12; ++i) shots.push_back(Shot(float(100 * i)));
    UseArchive({{"Data\\Cam_Tracks.evd", TrackFile(shots)}});
    ASSERT_EQ(app->LoadScene(device), 0);
    auto again = std::make_unique<LandscapeApp>();
    again->sceneSeed = app->sceneSeed;
    // Both applications read the same bytes, which the fixture holds.
    again->sceneArchive = app->sceneArchive;
    ASSERT_EQ(again->LoadScene(device), 0);
    ASSERT_EQ(again->show.count, 12);
    EXPECT_TRUE(std::equal(app->show.entries, app->show.entries + 12, again->show.entries));
}

// With archive false the application keeps the archive it was constructed with, which is a
// different case from an archive that lacks an entry. The name labels a failure.
struct MissingCase {
    const char* name;
    std::vector<ArchiveWriter::File> files;
    bool archive;
};

// Whatever is missing or bad, the scene loads and the frames run on an empty show, with
// the frame's default view: from (0, 0, -1) towards the origin.
TEST_F(SceneTest, LoadsAndRunsWithEntriesMissingOrBad) {
    // Cut at the end, so the file begins well and runs out late; even then the show must stay
    // empty.
    std::vector<std::uint8_t> truncated = TrackFile({Shot(0)});
    truncated.resize(truncated.size() - 3);
    std::vector<std::uint8_t> cutRoad = RoadFile();
    cutRoad.resize(cutRoad.size() - 5);
    const std::vector<MissingCase> cases = {
        {"no scene archive", {}, false},
        {"an archive without the tracks", {{"Texture\\other.jpg", {1, 2, 3}}}, true},
        {"a truncated track file", {{"Data\\Cam_Tracks.evd", truncated}}, true},
        {"only creature paths", {{"Data\\Cam_Tracks.evd", TrackFile({CreatureLoop()})}}, true},
        {"a truncated path file", {{"Data\\Road.erd", cutRoad}}, true},
    };
    for (const MissingCase& c : cases) {
        Restart();
        if (c.archive) UseArchive(c.files);
        ASSERT_EQ(app->LoadScene(device), 0) << c.name;
        EXPECT_EQ(LogText(), kLoadedLog) << c.name;
        EXPECT_EQ(app->show.count, 0) << c.name;
        // Thirty frames rather than one, so that a view drifting away from the default would show
        // as well.
        for (int frame = 0; frame < 30; ++frame) Step(16);
        const D3DXVECTOR3 eye(0, 0, -1), origin(0, 0, 0), up(0, 1, 0);
        D3DXMATRIX expected;
        BuildViewMatrix(&expected, &eye, &origin, &up);
        const D3DMATRIX& view = device->State().view;
        for (int i = 0; i < 16; ++i) EXPECT_NEAR((&view._11)[i], (&expected._11)[i], 1e-5f) << c.name << " " << i;
    }
}

TEST_F(SceneTest, AScreenQuadThatCannotBeMadeLeavesTheSceneEmpty) {
    // The second case fails after the buffer has been created, so the load must also drop a buffer
    // it already has.
    for (const char* failing : {"CreateVertexBuffer", "Lock"}) {
        Restart();
        UseArchive({{"Data\\Cam_Tracks.evd", TrackFile({Shot(0)})}});
        // The record is process-wide and may still name an earlier test's target; emptied, it
        // shows that the failed load makes none.
        SunRayTarget = TextureRecord();
        d3d->FailCall(failing, D3DERR_OUTOFVIDEOMEMORY);
        EXPECT_EQ(app->LoadScene(device), E_FAIL) << failing;
        EXPECT_EQ(ScreenQuadBuffer, nullptr) << failing;
        EXPECT_TRUE(d3d->CallsOf("CreateTexture").empty()) << failing;
        // The archive holds a good track file, so a count of 0 shows that loading stopped before
        // the tracks.
        EXPECT_EQ(app->tracks.trackCount, 0) << failing;
        EXPECT_NE(LogText().find("The screen quad could not be made"), std::string::npos) << failing;
        // The frames run without the sun-ray pass.
        EXPECT_FALSE(app->RenderSunRays(device)) << failing;
        for (int frame = 0; frame < 3; ++frame) Step(16);
        EXPECT_TRUE(d3d->CallsOf("SetRenderTarget").empty()) << failing;
    }
}

} // namespace
