// The terrain and its shadow overlay in the scene: loaded from the archive, the overlay with
// its texture, drawn after the sun's glow with the overlay right after the ground, and a
// missing or bad grid leaving the ground empty while the scene runs on.
#include <algorithm>

#include "landscape/TerrainFile.h"
#include "tests/landscape/TerrainFixtures.h"
#include "tests/shell/SceneFixture.h"

namespace {

const std::string kLoaded = "Sun Loaded.\nSkyBox Loaded.\nTextures was Loaded.\n\n";

// 3 x 3 vertices over 200 x 200 units, the middle column of the second texture.
std::vector<std::uint8_t> LandFile() {
    TerrainFile file = MakeGrid(3, 3, 200, 200, 2, FlatGround, [](int c, int) { return c == 1 ? 2 : 1; });
    file.names = {"meadow.bmp", "forest.bmp"};
    return EncodeTerrainFile(file);
}

std::vector<ArchiveWriter::File> GroundFiles() {
    return {{"Data\\Land.eld", LandFile()}, {"Texture\\Shadow.jpg", FlatBmp(16, 16, 0xFFFFFF)}};
}

TEST_F(SceneTest, LoadsTheTerrainWithItsTexturesAndTheOverlayOverIt) {
    UseArchive(GroundFiles());
    ASSERT_EQ(app->LoadScene(device), 0);
    EXPECT_EQ(LogText(), "Log started\n\n" + kLoaded);
    ASSERT_TRUE(app->terrain.HasGrid());
    EXPECT_FALSE(app->terrain.editorFlag);
    EXPECT_STREQ(app->terrain.textures[2].name, "forest.bmp");
    EXPECT_EQ(app->shadow.terrain, &app->terrain);
    ASSERT_EQ(app->shadow.tiles.size(), 1u);
    EXPECT_EQ(app->shadow.tiles[0].triangleCount, 8);
    EXPECT_TRUE(Textures.IsLoaded(app->shadow.shadowTexture));
    EXPECT_STREQ(Textures.Entry(app->shadow.shadowTexture.index).name, "Shadow.jpg");
}

TEST_F(SceneTest, TheGroundIsDrawnAfterTheGlowAndTheOverlayRightAfterIt) {
    UseArchive(GroundFiles());
    ASSERT_EQ(app->LoadScene(device), 0);
    d3d->ClearCalls();
    app->RenderScene(device);
    std::vector<std::string> texts;
    for (const RecordedCall& call : d3d->Calls())
        texts.push_back(call.text);
    const auto find = [&](const std::string& text, std::size_t from) {
        return static_cast<std::size_t>(
            std::find(texts.begin() + static_cast<long>(from), texts.end(), text) - texts.begin());
    };
    // The terrain begins with its own blend switch after the scene pass's water constants,
    // draws its batches, and the overlay multiplies right after its last state.
    const std::size_t constants = find("SetVertexShaderConstant(4, ptr, 4)", 0);
    const std::size_t ground = find("SetVertexShader(338)", constants);
    const std::size_t overlay = find("SetRenderState(20, 3)", ground);
    const std::size_t restored = find("SetRenderState(20, 2)", overlay);
    ASSERT_LT(constants, texts.size());
    ASSERT_LT(restored, texts.size());
    EXPECT_EQ(texts[overlay - 1], "SetRenderState(19, 1)");
    EXPECT_EQ(texts[overlay - 2], "SetRenderState(20, 2)"); // the terrain's last state
    int drawsOfGround = 0, drawsOfOverlay = 0, batches = 0;
    for (std::size_t i = ground; i < restored; ++i)
        if (texts[i].rfind("DrawPrimitive(4, 0, ", 0) == 0) ++(i < overlay ? drawsOfGround : drawsOfOverlay);
    for (const TerrainBatch& batch : app->terrain.batches)
        batches += (batch.baseCount > 0) + (batch.blendCount > 0);
    EXPECT_EQ(batches, 3); // every triangle borders: the underlay and the two additive batches
    EXPECT_EQ(drawsOfGround, batches);
    EXPECT_EQ(drawsOfOverlay, 1);
}

TEST_F(SceneTest, AMissingOrBadGridLeavesTheGroundEmptyAndTheShowRunning) {
    std::vector<std::uint8_t> bad = LandFile();
    bad.resize(40);
    const struct {
        const char* name;
        std::vector<ArchiveWriter::File> files;
        std::string log;
    } cases[] = {
        {"no grid", {{"Texture\\Shadow.jpg", FlatBmp(16, 16, 0xFFFFFF)}}, "Log started\n\n" + kLoaded},
        {"a truncated grid",
         {{"Data\\Land.eld", bad}},
         "Log started\n\nThe terrain from Data/Land.eld could not be loaded in full.\n" + kLoaded},
    };
    for (const auto& c : cases) {
        Restart();
        UseArchive(c.files);
        ASSERT_EQ(app->LoadScene(device), 0) << c.name;
        EXPECT_EQ(LogText(), c.log) << c.name;
        EXPECT_FALSE(app->terrain.HasGrid()) << c.name;
        EXPECT_TRUE(app->shadow.tiles.empty()) << c.name;
        for (int frame = 0; frame < 5; ++frame)
            Step(16);
        float y = -1;
        app->terrain.GetHeight(10, &y, 10, 0);
        EXPECT_EQ(y, 0.0f) << c.name;
    }
}

} // namespace
