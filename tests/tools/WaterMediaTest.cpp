// The generated river and grass media as the saver reads them: the river's two layers lie
// along the layout's course at the water level, every strip vertex between the valley floor
// and the banks' height with its edges under the ground; the grass spots stand where no
// tuft can reach the water, the bridge or the house; the textures tile and carry the alpha
// their blending and alpha test need.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "core/GeometryBufferPool.h"
#include "landscape/GrassField.h"
#include "landscape/GrassFile.h"
#include "landscape/River.h"
#include "landscape/Terrain.h"
#include "landscape/TerrainFile.h"
#include "platform/d3d8/RecordingDevice.h"
#include "platform/win32/Random.h"
#include "tests/tools/GeneratedMedia.h"
#include "tools/scene/SceneLayout.h"

namespace {


const scene::SceneLayout& Layout() {
    static const scene::SceneLayout layout;
    return layout;
}

bool OnTerrain(float x, float z) {
    return std::fabs(x) < scene::kTerrainHalf && std::fabs(z) < scene::kTerrainHalf;
}

class RiverMedia : public testing::Test {
protected:
    void SetUp() override {
        device = d3d.CreateTestDevice(640, 480);
        BufferPool.AttachDevice(device, nullptr);
        const std::string path = kMedia + "Data/Road.erd";
        ASSERT_EQ(river.Load(device, path.c_str(), nullptr, 0), 0);
        river.subdivisions = River::kSubdivisions;
        river.Update(0);
    }
    std::vector<LitVertex> Strip(int path) const {
        const auto* buffer =
            static_cast<RecordingVertexBuffer*>(BufferPool.VertexSlot(river.paths[path].stripBuffer.value).buffer);
        const auto* v = reinterpret_cast<const LitVertex*>(buffer->Bytes());
        return {v, v + 2 * river.paths[path].stripRows};
    }

    RecordingDirect3D d3d;
    RecordingDevice* device = nullptr;
    River river;
};

TEST_F(RiverMedia, TwoOpenLayersRunAlongTheCourseAtTheWaterLevel) {
    ASSERT_EQ(river.pathCount, 2);
    const std::vector<scene::Vec3> course = Layout().RiverPoints();
    const char* textures[] = {"water1.tga", "water2.tga"};
    const float lengths[] = {80, 50};
    for (int p = 0; p < 2; ++p) {
        const RiverPath& path = river.paths[p];
        EXPECT_STREQ(path.textureName, textures[p]);
        EXPECT_EQ(path.textureLength, lengths[p]);
        EXPECT_FALSE(path.closed);
        ASSERT_EQ(path.pointCount, course.size());
        for (std::size_t i = 0; i < course.size(); ++i) {
            EXPECT_EQ(path.points[i].x, course[i].x);
            EXPECT_EQ(path.points[i].y, scene::kWaterLevel);
            EXPECT_EQ(path.points[i].z, course[i].z);
        }
        EXPECT_FALSE(ReadFile(kMedia + "Texture/" + textures[p]).empty());
    }
    // The body reaches further out than the ripples over it.
    for (int k = 0; k < river.paths[0].pointCount; k += 3)
        EXPECT_GT(river.paths[0].points[k].width, river.paths[1].points[k].width);
}

TEST_F(RiverMedia, EveryVertexLiesBetweenTheValleyFloorAndTheBanksWithItsEdgesUnderTheGround) {
    const scene::RiverCourse& course = Layout().River();
    // The deepest ground of the valley.
    float floor = scene::kWaterLevel;
    for (int r = 0; r < scene::kTerrainVertices; ++r)
        for (int c = 0; c < scene::kTerrainVertices; ++c)
            floor = std::min(floor, Layout().TerrainVertex(c, r).y);
    int edgesChecked = 0;
    for (int p = 0; p < river.pathCount; ++p) {
        const std::vector<LitVertex> strip = Strip(p);
        ASSERT_FALSE(strip.empty());
        for (const LitVertex& v : strip) {
            if (!OnTerrain(v.x, v.z)) continue;
            EXPECT_GE(v.y, floor);
            EXPECT_LE(v.y, scene::kWaterLevel + course.BankHeight(v.z));
            if (p != 0) continue;
            // The body's edges lie under the drawn ground, which the waves' lift of at most
            // about 0.64 does not reach; the ripples are clear at their edges.
            EXPECT_GE(Layout().MeshHeight(v.x, v.z), v.y + 0.7f) << "edge at " << v.x << ", " << v.z;
            ++edgesChecked;
        }
        // Down the middle the water lies over the bed.
        for (std::size_t row = 0; row + 1 < strip.size(); row += 2) {
            const float x = (strip[row].x + strip[row + 1].x) / 2, z = (strip[row].z + strip[row + 1].z) / 2;
            if (OnTerrain(x, z)) {
                EXPECT_LT(Layout().MeshHeight(x, z), scene::kWaterLevel - 2) << x << ", " << z;
            }
        }
    }
    EXPECT_GT(edgesChecked, 400);
}

TEST_F(RiverMedia, TheWaterTexturesTileAndTheRipplesLetTheBodyShowThrough) {
    for (const char* name : {"Texture/water1.tga", "Texture/water2.tga"}) {
        SCOPED_TRACE(name);
        const Image image = Decode(name);
        ASSERT_EQ(image.width, 256);
        ASSERT_EQ(image.height, 256);
        // Across the wrap the texels differ no more than neighbours inside do.
        double inside = 0, across = 0;
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 4; ++k) {
                inside += std::abs(image.Pixel(127, i)[k] - image.Pixel(128, i)[k]) +
                          std::abs(image.Pixel(i, 127)[k] - image.Pixel(i, 128)[k]);
                across += std::abs(image.Pixel(255, i)[k] - image.Pixel(0, i)[k]) +
                          std::abs(image.Pixel(i, 255)[k] - image.Pixel(i, 0)[k]);
            }
        EXPECT_LE(across, inside * 1.5 + 256);
    }
    // Along the middle of the strip the body covers the bed and the ripples show through in
    // places; both fade out to nothing at the banks.
    const Image body = Decode("Texture/water1.tga"), ripples = Decode("Texture/water2.tga");
    const auto rowAlpha = [](const Image& image, int y) {
        double sum = 0;
        for (int x = 0; x < image.width; ++x)
            sum += image.Pixel(x, y)[3] / 255.0;
        return sum / image.width;
    };
    EXPECT_GT(rowAlpha(body, 128), 0.8);
    EXPECT_GT(rowAlpha(ripples, 128), 0.03);
    EXPECT_LT(rowAlpha(ripples, 128), 0.35);
    for (int y : {0, 255}) {
        EXPECT_LT(rowAlpha(body, y), 0.02) << y;
        EXPECT_LT(rowAlpha(ripples, y), 0.02) << y;
    }
    for (int y = 0; y < 128; ++y)
        EXPECT_LE(rowAlpha(body, y), rowAlpha(body, y + 1) + 0.02) << "the body grows more opaque towards the middle";
}

std::vector<GrassSpot> Spots() {
    const std::vector<std::uint8_t> bytes = ReadFile(kMedia + "Data/grass.egr");
    std::vector<GrassSpot> spots(150);
    std::int32_t count = 0;
    EXPECT_TRUE(ReadGrassFile(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 150, spots.data(), &count));
    spots.resize(count);
    return spots;
}

TEST(GrassMedia, AboutAHundredAndTenSpotsHoldAbout2500Tufts) {
    const std::vector<GrassSpot> spots = Spots();
    EXPECT_GE(spots.size(), 100u);
    EXPECT_LE(spots.size(), 120u);
    int total = 0;
    for (const GrassSpot& spot : spots) {
        EXPECT_GE(spot.tuftCount, 14);
        EXPECT_LE(spot.tuftCount, 32);
        total += spot.tuftCount;
    }
    EXPECT_GE(total, 2300);
    EXPECT_LE(total, 2700);
}

TEST(GrassMedia, NoTuftAroundASpotCanReachTheWaterTheBridgeOrTheHouseOrStandOffTheGround) {
    // A tuft stands up to three quarters of a terrain cell from its spot; its blades reach
    // up to 17 units further.
    const float reach = 0.75f * scene::kTerrainCell + 17;
    int nearWater = 0, forestEdge = 0, meadow = 0;
    for (const GrassSpot& spot : Spots()) {
        SCOPED_TRACE(testing::Message() << spot.x << ", " << spot.z);
        for (float r = 0; r <= reach; r += reach / 8)
            for (int k = 0; k < 48; ++k) {
                const float a = 6.2831855f * k / 48;
                const float x = spot.x + r * std::cos(a), z = spot.z + r * std::sin(a);
                ASSERT_FALSE(Layout().InRiver(x, z)) << "water at " << x << ", " << z;
                ASSERT_FALSE(Layout().InHouse(x, z, 0)) << "house at " << x << ", " << z;
                ASSERT_FALSE(Layout().OnBridge(x, z, 0)) << "bridge at " << x << ", " << z;
                // A tuft stands at the terrain's height query: never above the drawn ground.
                ASSERT_LE(Layout().QueryHeight(x, z), Layout().MeshHeight(x, z) + 0.5f) << x << ", " << z;
            }
        const float fromWater = std::fabs(Layout().River().Offset(spot.x, spot.z)) - Layout().River().Width(spot.z) / 2;
        const scene::GroundCover cover = Layout().CoverAt(spot.x, spot.z);
        nearWater += fromWater < reach + 100;
        forestEdge += cover.forest > 0.2f && cover.forest < 0.8f;
        meadow += cover.meadow > 0.6f;
    }
    EXPECT_GE(nearWater, 8);
    EXPECT_GE(forestEdge, 20);
    EXPECT_GE(meadow, 40);
}

// The layout's grid as the terrain loads it from its grid file.
void LoadLayoutTerrain(Terrain& terrain, IDirect3DDevice8* device) {
    TerrainFile file;
    file.names = {"ground.jpg"};
    file.extentX = file.extentZ = scene::kTerrainSize;
    file.columns = file.rows = scene::kTerrainVertices;
    for (int r = 0; r < scene::kTerrainVertices; ++r)
        for (int c = 0; c < scene::kTerrainVertices; ++c) {
            const scene::Vec3 v = Layout().TerrainVertex(c, r);
            file.cells.push_back({1, v.x, v.y, v.z});
        }
    const std::vector<std::uint8_t> bytes = EncodeTerrainFile(file);
    auto* block = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    ASSERT_EQ(terrain.Load(device, "Data/Land.eld", block, static_cast<std::uint32_t>(bytes.size())), 0);
}

// For a seed, the spots' tufts on the layout's terrain: as many as the spots ask for, none
// dropped, each at the terrain's height and on the drawn ground, none in the water, on the
// bridge or in the house.
TEST(GrassMedia, TuftsForASeedStandOnTheTerrainAndNeverInTheWater) {
    RecordingDirect3D d3d;
    RecordingDevice* device = d3d.CreateTestDevice(640, 480);
    Terrain terrain;
    LoadLayoutTerrain(terrain, device);
    const std::vector<std::uint8_t> bytes = ReadFile(kMedia + "Data/grass.egr");
    auto* block = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    GrassField grass;
    ASSERT_EQ(grass.Load(device, "Data/grass.egr", block, static_cast<std::uint32_t>(bytes.size())), 0);
    for (bool moreGrass : {true, false}) {
        crt::srand(moreGrass ? 1234u : 98u);
        grass.Build(device, terrain, moreGrass);
        std::size_t wanted = 0, tufts = 0;
        for (int s = 0; s < grass.spotCount; ++s)
            wanted += static_cast<std::size_t>(grass.spots[s].tuftCount * (moreGrass ? 1.1f : 0.75f));
        for (const GrassCell& cell : grass.cells)
            for (const D3DXVECTOR3& tuft : cell.tufts) {
                ++tufts;
                float y = 0;
                terrain.GetHeight(tuft.x, &y, tuft.z, 0);
                EXPECT_EQ(tuft.y, y);
                // The query's lift of 0.075 aside, no root stands above the drawn ground.
                EXPECT_LE(tuft.y, Layout().MeshHeight(tuft.x, tuft.z) + 0.5f) << tuft.x << ", " << tuft.z;
                EXPECT_FALSE(Layout().InRiver(tuft.x, tuft.z)) << tuft.x << ", " << tuft.z;
                EXPECT_FALSE(Layout().OnBridge(tuft.x, tuft.z, 0)) << tuft.x << ", " << tuft.z;
                EXPECT_FALSE(Layout().InHouse(tuft.x, tuft.z, 0)) << tuft.x << ", " << tuft.z;
            }
        EXPECT_EQ(tufts, wanted);
        EXPECT_GT(tufts, moreGrass ? 2600u : 1750u);
    }
    grass.Release();
}

TEST(GrassMedia, TuftTexelsAreSolidOrClearWithTheBladesColourUnderTheClearOnes) {
    const Image image = Decode("Texture/grass5.tga");
    ASSERT_EQ(image.width, 256);
    ASSERT_EQ(image.height, 256);
    ASSERT_TRUE(image.hasAlpha);
    int solid = 0, lowerHalf = 0;
    double solidLight = 0, clearLight = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const std::uint8_t* p = image.Pixel(x, y);
            ASSERT_TRUE(p[3] == 0 || p[3] == 255) << x << ", " << y;
            const double light = (p[0] + p[1] + p[2]) / 3.0;
            if (p[3] == 255) {
                ++solid;
                lowerHalf += y >= 128;
                solidLight += light;
                // Nothing at the wrap: the card's edges stay clear.
                EXPECT_TRUE(x > 2 && x < 253 && y > 4) << x << ", " << y;
            } else {
                clearLight += light;
            }
        }
    const int clear = 256 * 256 - solid;
    EXPECT_GT(solid, 256 * 256 / 8);
    EXPECT_LT(solid, 256 * 256 * 2 / 3);
    EXPECT_GT(lowerHalf, solid / 2) << "blades gather towards their roots";
    // The colour under the clear texels is the blades' own, never a dark fringe.
    EXPECT_GT(clearLight / clear, 0.75 * solidLight / solid);
    EXPECT_GT(solidLight / solid, 60);
}

} // namespace
