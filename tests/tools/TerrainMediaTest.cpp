// The ground's generated media as the saver reads them: the grid follows the rules the
// terrain, its shadow overlay and the height query rely on and stands on the layout's height
// function, the ground textures tile without a seam, the shadow texture is white in the sun
// and dark where a tree's shadow falls, and the show drawn from above shows textured ground,
// darker where it faces away from the sun.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

#include "landscape/Terrain.h"
#include "landscape/TerrainFile.h"
#include "platform/d3d8/RecordingDevice.h"
#include "tests/tools/GeneratedMedia.h"
#include "tools/scene/SceneLayout.h"

namespace {

class GeneratedGround : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bytes = new std::vector<std::uint8_t>(ReadFile(kMedia + "Data/Land.eld"));
        layout = new scene::SceneLayout();
    }
    static void TearDownTestSuite() {
        delete bytes;
        delete layout;
    }
    void SetUp() override {
        ASSERT_EQ(ParseTerrainFile(bytes->data(), static_cast<std::uint32_t>(bytes->size()), &file), S_OK);
    }

    static std::vector<std::uint8_t>* bytes;
    static scene::SceneLayout* layout;
    TerrainFile file;
};
std::vector<std::uint8_t>* GeneratedGround::bytes = nullptr;
scene::SceneLayout* GeneratedGround::layout = nullptr;

// Archive names match without regard to case, and "\", "/" and "_" are one character.
std::string ArchiveKey(const std::string& name) {
    std::string key = name;
    for (char& c : key) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c == '\\' || c == '_') c = '/';
    }
    return key;
}

TEST_F(GeneratedGround, TheGridFollowsTheAuthoringRules) {
    EXPECT_EQ(file.columns, 40);
    EXPECT_EQ(file.rows, 40);
    EXPECT_EQ(file.extentX, 2500.0f);
    EXPECT_EQ(file.extentZ, 2500.0f);
    // Square cells, and few enough for the shadow overlay's edge clamps.
    EXPECT_EQ(file.extentX / (file.columns - 1), file.extentZ / (file.rows - 1));
    EXPECT_LE(file.columns, 50);
    EXPECT_LE(file.rows, 50);

    ASSERT_FALSE(file.names.empty());
    EXPECT_LE(file.names.size(), 49u);
    std::set<std::string> keys;
    for (const std::string& name : file.names) {
        EXPECT_GE(name.size(), 1u);
        EXPECT_LE(name.size(), 127u);
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 127; })) << name;
        EXPECT_TRUE(keys.insert(ArchiveKey(name)).second) << name;
        EXPECT_FALSE(ReadFile(kMedia + "Texture/Terra/" + name).empty()) << name;
    }
    for (const TerrainFileCell& cell : file.cells) {
        EXPECT_GE(cell.texture, 1);
        EXPECT_LE(cell.texture, static_cast<std::int32_t>(file.names.size()));
    }
}

TEST_F(GeneratedGround, TheVerticesAreTheLayoutsAndTheHeightQueryStandsOnItsHeightFunction) {
    Terrain terrain;
    std::uint8_t* block = static_cast<std::uint8_t*>(std::malloc(bytes->size()));
    std::memcpy(block, bytes->data(), bytes->size());
    ASSERT_EQ(terrain.Load(nullptr, "Data/Land.eld", block, static_cast<std::uint32_t>(bytes->size())), S_OK);
    int nominal = 0;
    for (int r = 0; r < file.rows; ++r)
        for (int c = 0; c < file.columns; ++c) {
            const TerrainFileCell& cell = file.cells[static_cast<std::size_t>(r * file.columns + c)];
            const scene::Vec3 v = layout->TerrainVertex(c, r);
            EXPECT_EQ(cell.x, v.x);
            EXPECT_EQ(cell.z, v.z);
            EXPECT_NEAR(cell.y, layout->GroundHeight(v.x, v.z), 1e-3f) << c << ", " << r;
            // Where the vertex sits on its nominal point, the query meets it there, to the
            // precision of its single-precision plane through points a thousand units out.
            if (v.x != terrain.NominalX(c) || v.z != terrain.NominalZ(r)) continue;
            ++nominal;
            float y = 0;
            terrain.GetHeight(v.x, &y, v.z, 0);
            EXPECT_NEAR(y, layout->GroundHeight(v.x, v.z) + 0.075f, 0.1f) << c << ", " << r;
        }
    EXPECT_GT(nominal, 40 * 40 * 9 / 10);
}

TEST_F(GeneratedGround, TexturesComeInPatchesThatTheBlendBuffersHold) {
    // Every vertex shares its texture with a neighbour along a row or a column.
    const auto texture = [&](int c, int r) { return file.cells[static_cast<std::size_t>(r * file.columns + c)].texture; };
    for (int r = 0; r < file.rows; ++r)
        for (int c = 0; c < file.columns; ++c) {
            const bool shared = (c > 0 && texture(c - 1, r) == texture(c, r)) ||
                                (c + 1 < file.columns && texture(c + 1, r) == texture(c, r)) ||
                                (r > 0 && texture(c, r - 1) == texture(c, r)) ||
                                (r + 1 < file.rows && texture(c, r + 1) == texture(c, r));
            EXPECT_TRUE(shared) << c << ", " << r;
        }
    // No batch needs more room than the grid's two triangles a cell.
    RecordingDirect3D d3d;
    Terrain terrain;
    std::uint8_t* block = static_cast<std::uint8_t*>(std::malloc(bytes->size()));
    std::memcpy(block, bytes->data(), bytes->size());
    ASSERT_EQ(terrain.Load(d3d.CreateTestDevice(640, 480), "Data/Land.eld", block,
                           static_cast<std::uint32_t>(bytes->size())),
              S_OK);
    for (int i = 0; i < terrain.textureCount; ++i) {
        EXPECT_LE(terrain.batches[i].blendCount, 2 * 39 * 39) << i;
        EXPECT_LE(terrain.batches[i].baseCount, 2 * 39 * 39) << i;
    }
    EXPECT_GT(terrain.batches[0].baseCount, 0); // borders exist
}

// Mean difference of the colour channels between two columns (or rows) of the image.
double LineDifference(const Image& image, bool columns, int a, int b) {
    const int length = columns ? image.height : image.width;
    double sum = 0;
    for (int k = 0; k < length; ++k) {
        const std::uint8_t* p = columns ? image.Pixel(a, k) : image.Pixel(k, a);
        const std::uint8_t* q = columns ? image.Pixel(b, k) : image.Pixel(k, b);
        for (int channel = 0; channel < 3; ++channel)
            sum += std::abs(p[channel] - q[channel]);
    }
    return sum / (3.0 * length);
}

TEST_F(GeneratedGround, GroundTexturesTileWithoutASeam) {
    for (const std::string& name : file.names) {
        const Image image = Decode("Texture/Terra/" + name);
        ASSERT_EQ(image.width, 512) << name;
        ASSERT_EQ(image.height, 512) << name;
        for (bool columns : {true, false}) {
            // The step across the wrap is no larger than the steps between neighbouring
            // lines inside the picture.
            double inside = 0;
            for (int k = 0; k < 510; k += 15)
                inside = std::max(inside, LineDifference(image, columns, k, k + 1));
            EXPECT_LE(LineDifference(image, columns, 511, 0), inside * 1.15 + 1) << name << (columns ? " across" : " down");
        }
    }
    const Image black = Decode("Texture/Terra/Black.bmp");
    ASSERT_EQ(black.width, 32);
    ASSERT_EQ(black.height, 32);
    for (std::size_t i = 0; i < black.pixels.size(); i += 4)
        ASSERT_EQ(black.pixels[i] + black.pixels[i + 1] + black.pixels[i + 2], 0);
}

// The shadow texel over ground point (x, z), as the overlay maps the texture.
int ShadowLevel(const Image& shadow, const TerrainFile& file, float x, float z) {
    const float cell = file.extentX / static_cast<float>(file.columns - 1);
    const float s = (x + file.extentX / 2) / (static_cast<float>(file.columns) * cell);
    const float t = (file.extentZ / 2 - z) / (static_cast<float>(file.rows) * cell);
    const int i = std::clamp(static_cast<int>(s * static_cast<float>(shadow.width)), 0, shadow.width - 1);
    const int j = std::clamp(static_cast<int>(t * static_cast<float>(shadow.height)), 0, shadow.height - 1);
    return shadow.Pixel(i, j)[1];
}

TEST_F(GeneratedGround, TheShadowTextureIsWhiteInTheSunAndDarkUnderATreesShadow) {
    const Image shadow = Decode("Texture/Shadow.jpg");
    ASSERT_EQ(shadow.width, 1024);
    ASSERT_EQ(shadow.height, 1024);
    std::vector<int> levels;
    for (std::size_t i = 1; i < shadow.pixels.size(); i += 4)
        levels.push_back(shadow.pixels[i]);
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    EXPECT_GE(levels[levels.size() / 2], 250); // most of the ground lies in the sun

    // The tallest tree: its crown's shadow falls down-light of it, along the light's
    // direction, 2.75 times the height it is cast from (the sun stands 20 degrees high).
    const scene::Instance* tallest = nullptr;
    for (const scene::Instance& instance : layout->Instances())
        if (scene::KindOf(instance.kind).trunk > 0 && (!tallest || instance.size > tallest->size)) tallest = &instance;
    ASSERT_NE(tallest, nullptr);
    const scene::ModelKind& kind = scene::KindOf(tallest->kind);
    const float castFrom = tallest->size * (kind.crownBase + (1 - kind.crownBase) * 0.25f);
    const float reach = castFrom / std::tan(20.0f * 0.017453292f);
    const float along = reach / std::sqrt(2.0f);
    const float x = tallest->position.x, z = tallest->position.z;
    EXPECT_LT(ShadowLevel(shadow, file, x + along, z + along), 215);
    // On the sun's side of the tree and well off its shadow's line the ground is lit, unless
    // another model stands in the way there too.
    int lit = 0;
    for (const float side : {-1.0f, 1.0f})
        lit += ShadowLevel(shadow, file, x + side * along, z - side * along) >= 240;
    EXPECT_GE(lit, 1);
}

// Mean and spread (standard deviation) of the brightness, 0..255, of the middle of a picture
// (a quarter of its width and height).
struct Brightness {
    double mean = 0, spread = 0;
};
Brightness MiddleBrightness(const Image& image) {
    double sum = 0, squares = 0;
    int count = 0;
    for (int y = image.height * 3 / 8; y < image.height * 5 / 8; ++y)
        for (int x = image.width * 3 / 8; x < image.width * 5 / 8; ++x) {
            const std::uint8_t* p = image.Pixel(x, y);
            const double level = (p[0] + p[1] + p[2]) / 3.0;
            sum += level;
            squares += level * level;
            ++count;
        }
    if (count == 0) return {};
    const double mean = sum / count;
    return {mean, std::sqrt(std::max(0.0, squares / count - mean * mean))};
}

// Forest ground that no model stands near and no grass grows on: where it faces the sun most,
// and where it faces away most.
struct SlopePair {
    scene::Vec3 sunward, away;
};
SlopePair ForestSlopes(const scene::SceneLayout& layout, const Image& shadow, const TerrainFile& file) {
    const scene::Vec3 light = scene::SunLightDirection();
    SlopePair pair;
    float most = -2, least = 2;
    for (float z = -1000; z <= 1000; z += 16)
        for (float x = -1000; x <= 1000; x += 16) {
            if (layout.GroundAt(x, z) != scene::Ground::Forest || layout.GrassDensity(x, z) > 0) continue;
            const bool nearModel = std::any_of(layout.Instances().begin(), layout.Instances().end(), [&](const scene::Instance& i) {
                return std::hypot(i.position.x - x, i.position.z - z) < 100;
            });
            if (nearModel || layout.InHouse(x, z, 100) || layout.OnBridge(x, z, 100)) continue;
            const float facing = -scene::Dot(layout.GroundNormal(x, z), light);
            const scene::Vec3 point = {x, layout.MeshHeight(x, z), z};
            if (facing > most && ShadowLevel(shadow, file, x, z) >= 250) {
                most = facing;
                pair.sunward = point;
            }
            if (facing < least) {
                least = facing;
                pair.away = point;
            }
        }
    return pair;
}

TEST_F(GeneratedGround, FromAboveTheGroundIsTexturedAndDarkerWhereItFacesAwayFromTheSun) {
    const SlopePair slopes = ForestSlopes(*layout, Decode("Texture/Shadow.jpg"), file);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fernmoor-terrain-snapshot-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    const auto lookDownAt = [&](const scene::Vec3& p, const char* name) {
        const std::string command = std::string(FM_SNAPSHOT) + " --size 320x180 --seed 3 --at 1 --view " +
                                    std::to_string(p.x) + "," + std::to_string(p.y + 120) + "," +
                                    std::to_string(p.z + 30) + "," + std::to_string(p.x) + "," +
                                    std::to_string(p.y) + "," + std::to_string(p.z) + " -o " +
                                    (folder / name).string() + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << name;
        const std::vector<std::uint8_t> bytes = ReadFile((folder / name / "1s.png").string());
        Image image;
        EXPECT_TRUE(DecodeImage(bytes.data(), bytes.size(), &image)) << name;
        return MiddleBrightness(image);
    };
    const Brightness sunward = lookDownAt(slopes.sunward, "sunward");
    const Brightness away = lookDownAt(slopes.away, "away");
    std::filesystem::remove_all(folder);
    const auto where = [](const scene::Vec3& p) {
        return " at " + std::to_string(p.x) + ", " + std::to_string(p.z);
    };
    EXPECT_GT(sunward.mean, away.mean * 1.3) << sunward.mean << where(slopes.sunward) << " against " << away.mean
                                            << where(slopes.away);
    // Ground of one flat colour would vary by well under one level over so small a patch.
    EXPECT_GT(sunward.spread, 0.04 * sunward.mean) << where(slopes.sunward);
    EXPECT_GT(away.spread, 0.04 * away.mean) << where(slopes.away);
}

} // namespace
