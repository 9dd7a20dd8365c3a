// The generated models: each loads through the real loader, stays inside its triangle
// budget, loops its animation without a jump, skins back to its rest mesh at key 0 and
// stays near its rest bounds while it moves; the house's chimney top sits where the
// layout puts the smoke; the textures are of the sizes and alpha the cards need; and
// modelgen writes exactly the files the build registers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdlib.h>
#include <sstream>
#include <string>
#include <system_error>

#include "show/AnimationFile.h"
#include "show/MeshFile.h"
#include "tests/show/MeshFixtures.h"
#include "tests/show/RecordingPool.h"
#include "tools/modelgen/Catalogue.h"
#include "tools/modelgen/ModelFileWriters.h"
#include "tools/scene/SceneLayout.h"

namespace {

using modelgen::BuiltModel;
using modelgen::ModelCatalogue;

struct Budget {
    const char* name;
    int triangles;
};

// Trees at most 1500 triangles, creatures 300, the house 2000; the rest as a tree.
constexpr Budget kBudgets[] = {
    {"House", 2000}, {"Bird", 300}, {"Moth", 300}, {"Dragonfly", 300},
};

int BudgetOf(const std::string& name) {
    for (const Budget& b : kBudgets)
        if (name == b.name) return b.triangles;
    return 1500;
}

class GeneratedModelTest : public RecordingPoolTest {
protected:
    static HRESULT Load(Model& model, const modelgen::ModelEntry& entry, const BuiltModel& built) {
        const HRESULT mesh = LoadMeshBytes(model, WriteMeshFile(built.mesh.Build(entry.name.c_str())));
        if (FAILED(mesh) || !built.animation) return mesh;
        return LoadAnimationBytes(model, WriteAnimationFile(*built.animation));
    }

    static std::vector<ModelVertex> Buffer(const Model& model) {
        const ModelMesh& mesh = model.meshes[0];
        const ModelVertex* v = VertexData<ModelVertex>(mesh.vertexBuffer);
        return v ? std::vector<ModelVertex>(v, v + mesh.cornerCount) : std::vector<ModelVertex>{};
    }
};

TEST_F(GeneratedModelTest, EveryModelLoadsInsideItsTriangleBudget) {
    for (const modelgen::ModelEntry& entry : ModelCatalogue()) {
        SCOPED_TRACE(entry.name);
        const BuiltModel built = entry.build();
        Model model;
        ASSERT_EQ(Load(model, entry, built), S_OK);
        int triangles = 0;
        for (const ModelMesh& mesh : model.meshes)
            for (const FaceGroup& group : mesh.groups) triangles += group.FaceCount();
        EXPECT_EQ(triangles, built.mesh.TriangleCount());
        EXPECT_GT(triangles, 50);
        EXPECT_LE(triangles, BudgetOf(entry.name));
        EXPECT_LE(model.BoneCount(), 20);
        EXPECT_GT(model.boundsMaximum.y - model.boundsMinimum.y, 0.0f);
        EXPECT_EQ(model.animated, built.animation.has_value());
    }
}

// The loaders read every byte the writers wrote, and writing what they read gives the
// same bytes: the two are exact inverses on every model of the scene.
TEST(GeneratedModelFiles, ReadBackToTheirOwnBytes) {
    for (const modelgen::ModelEntry& entry : ModelCatalogue()) {
        SCOPED_TRACE(entry.name);
        const BuiltModel built = entry.build();
        const std::vector<std::uint8_t> mesh = WriteMeshFile(built.mesh.Build(entry.name.c_str()));
        MeshFile readMesh;
        ASSERT_TRUE(ParseMeshFile(mesh.data(), static_cast<std::uint32_t>(mesh.size()), readMesh));
        EXPECT_EQ(WriteMeshFile(readMesh), mesh);
        if (!built.animation) continue;
        const std::vector<std::uint8_t> animation = WriteAnimationFile(*built.animation);
        AnimationFile readAnimation;
        ASSERT_TRUE(ParseAnimationFile(animation.data(), static_cast<std::uint32_t>(animation.size()),
                                       static_cast<std::int32_t>(readMesh.bones.size()), readAnimation));
        EXPECT_EQ(WriteAnimationFile(readAnimation), animation);
    }
}

// The layout's table names the kinds, their files, sizes and alpha references: one model each,
// animated exactly when the kind has an animation file, as high as the kind's nominal size.
TEST_F(GeneratedModelTest, EveryKindOfTheLayoutHasOneModelOfItsSize) {
    std::set<int> kinds;
    for (const modelgen::ModelEntry& entry : ModelCatalogue()) {
        SCOPED_TRACE(entry.name);
        EXPECT_TRUE(kinds.insert(static_cast<int>(entry.kind)).second);
        const scene::ModelKind& kind = scene::KindOf(entry.kind);
        EXPECT_EQ(entry.meshFile, kind.mesh);
        const BuiltModel built = entry.build();
        EXPECT_EQ(built.animation.has_value(), std::string(kind.animation) != "none");
        Model model;
        ASSERT_EQ(Load(model, entry, built), S_OK);
        const float height = model.boundsMaximum.y - model.boundsMinimum.y;
        EXPECT_NEAR(height, kind.size, kind.size * 1e-4f);
        if (!kind.flies) {
            EXPECT_NEAR(model.boundsMinimum.y, 0.0f, kind.size * 1e-4f) << "the base of the model at y = 0";
        }
    }
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(scene::kKindCount));
}

// Every instance the layout places, drawn at once, stays inside a frame's budget.
TEST_F(GeneratedModelTest, TheWholeLayoutDrawnAtOnceIsAtMost80000Triangles) {
    std::vector<int> triangles(scene::kKindCount, 0);
    for (const modelgen::ModelEntry& entry : ModelCatalogue())
        triangles[static_cast<int>(entry.kind)] = entry.build().mesh.TriangleCount();
    const scene::SceneLayout layout;
    int total = 0;
    for (const scene::Instance& instance : layout.Instances()) total += triangles[static_cast<int>(instance.kind)];
    EXPECT_GT(layout.Instances().size(), 50u);
    EXPECT_LE(total, 80000);
}

TEST_F(GeneratedModelTest, EveryAnimationLoopsAndStartsFromTheRestMesh) {
    for (const modelgen::ModelEntry& entry : ModelCatalogue()) {
        const BuiltModel built = entry.build();
        if (!built.animation) continue;
        SCOPED_TRACE(entry.name);
        const AnimationFile& animation = *built.animation;
        ASSERT_EQ(animation.bones.size(), built.mesh.Bones().size());
        for (const BoneKeys& bone : animation.bones) {
            ASSERT_GE(bone.positionKeys.size(), 2u);
            const PositionKey& p0 = bone.positionKeys.front();
            const PositionKey& p1 = bone.positionKeys.back();
            EXPECT_EQ(p1.time, animation.length);
            EXPECT_TRUE(p0.x == p1.x && p0.y == p1.y && p0.z == p1.z);
            const D3DXQUATERNION& q0 = bone.rotationKeys.front().rotation;
            const D3DXQUATERNION& q1 = bone.rotationKeys.back().rotation;
            EXPECT_TRUE(q0.x == q1.x && q0.y == q1.y && q0.z == q1.z && q0.w == q1.w);
        }
        Model model;
        ASSERT_EQ(Load(model, entry, built), S_OK);
        const std::vector<ModelVertex> rest = Buffer(model);
        const D3DXVECTOR3 extent = model.boundsMaximum - model.boundsMinimum;
        const float tolerance = Vec3Length(&extent) * 1e-4f;
        // Key 0 is the bind pose: the skinned mesh is the rest mesh, so the loop closes on it.
        float worst = 0;
        model.Animate(0);
        const std::vector<ModelVertex> first = Buffer(model);
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const D3DXVECTOR3 d = first[i].position - rest[i].position;
            worst = std::max(worst, Vec3Length(&d));
        }
        EXPECT_LE(worst, tolerance);
        // While it moves it stays near the rest bounds, which the culling uses: within a
        // quarter of their largest extent.
        const float margin = std::max({extent.x, extent.y, extent.z}) * 0.25f;
        for (int step = 1; step <= 8; ++step) {
            model.Animate(static_cast<float>(animation.length) / 8);
            for (const ModelVertex& v : Buffer(model)) {
                for (int axis = 0; axis < 3; ++axis) {
                    const float p = (&v.position.x)[axis];
                    EXPECT_LT(p, (&model.boundsMaximum.x)[axis] + margin);
                    EXPECT_GT(p, (&model.boundsMinimum.x)[axis] - margin);
                }
            }
        }
    }
}

TEST_F(GeneratedModelTest, TheHouseChimneyTopIsTheTopOfTheBoundsTwentyUnitsAlongX) {
    const auto& catalogue = ModelCatalogue();
    const auto house = std::find_if(catalogue.begin(), catalogue.end(), [](const auto& e) { return e.name == "House"; });
    ASSERT_NE(house, catalogue.end());
    Model model;
    ASSERT_EQ(Load(model, *house, house->build()), S_OK);
    const D3DXVECTOR3 centre = (model.boundsMaximum + model.boundsMinimum) * 0.5f;
    EXPECT_NEAR(model.boundsMaximum.x - model.boundsMinimum.x, 84.0f, 1e-3f);
    EXPECT_NEAR(model.boundsMaximum.z - model.boundsMinimum.z, 56.0f, 1e-3f);
    EXPECT_NEAR(model.boundsMaximum.y - model.boundsMinimum.y, 68.0f, 1e-3f);
    EXPECT_NEAR(model.boundsMinimum.y, 0.0f, 1e-3f);
    D3DXVECTOR3 sum = {0, 0, 0};
    int top = 0;
    for (const MeshVertex& v : model.meshes[0].vertices)
        if (v.position.y == model.boundsMaximum.y) {
            sum += v.position;
            ++top;
        }
    ASSERT_GT(top, 0);
    EXPECT_NEAR(sum.x / top - centre.x, 20.0f, 1e-3f);
    EXPECT_NEAR(sum.z / top - centre.z, 0.0f, 1e-3f);
}

// Creatures fly along the model's +x: their foremost point is on the body's centre line.
TEST_F(GeneratedModelTest, CreaturesNoseAlongPlusX) {
    for (const char* name : {"Bird", "Moth", "Dragonfly"}) {
        SCOPED_TRACE(name);
        const auto& catalogue = ModelCatalogue();
        const auto entry = std::find_if(catalogue.begin(), catalogue.end(), [&](const auto& e) { return e.name == name; });
        ASSERT_NE(entry, catalogue.end());
        Model model;
        ASSERT_EQ(Load(model, *entry, entry->build()), S_OK);
        const MeshVertex* nose = &model.meshes[0].vertices[0];
        for (const MeshVertex& v : model.meshes[0].vertices)
            if (v.position.x > nose->position.x) nose = &v;
        const float span = model.boundsMaximum.z - model.boundsMinimum.z;
        EXPECT_LT(std::fabs(nose->position.z - (model.boundsMaximum.z + model.boundsMinimum.z) / 2), span * 0.1f);
    }
}

TEST(GeneratedTextures, AreSquareTexturesOfTheGivenSizesAndCardsHaveSolidAlpha) {
    for (const modelgen::TextureEntry& entry : modelgen::TextureCatalogue()) {
        SCOPED_TRACE(entry.file);
        const art::Image image = entry.paint();
        EXPECT_TRUE(image.width == 256 || image.width == 512);
        EXPECT_EQ(image.width, image.height);
        const bool card = IsAlphaTextureName(entry.file.c_str());
        EXPECT_EQ(card, entry.file.ends_with(".tga"));
        std::set<float> levels(image.alpha.begin(), image.alpha.end());
        if (!card) {
            EXPECT_EQ(levels, std::set<float>{1.0f});
            continue;
        }
        EXPECT_TRUE(levels.count(0.0f) && levels.count(1.0f));
        // Only the dragonfly's glassy membrane lies between; it stays above every alpha reference.
        for (float a : levels)
            if (a > 0.0f && a < 1.0f) {
                EXPECT_TRUE(entry.file == "dragonfly.tga" && a * 255 > 100) << a;
            }
    }
}

TEST(GeneratedTextures, EveryTextureAModelNamesIsWrittenAndEveryWrittenOneIsUsed) {
    std::set<std::string> written, named;
    for (const modelgen::TextureEntry& entry : modelgen::TextureCatalogue()) written.insert(entry.file);
    for (const modelgen::ModelEntry& entry : ModelCatalogue()) {
        const MeshFile file = entry.build().mesh.Build(entry.name.c_str());
        for (const MeshFileMaterial& m : file.materials) named.insert(m.firstTexture);
    }
    EXPECT_EQ(named, written);
}

// A fresh folder of this process's own, so that test runs side by side never share one;
// removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "modelgen_test_XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// The build registers modelgen's files in archive 453; the list must be what it writes.
TEST(ModelgenProgram, WritesExactlyTheRegisteredEntries) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::filesystem::path folder = scratch.path / "media";
    const std::string command = std::string(FM_MODELGEN) + " " + folder.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::set<std::string> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
        if (item.is_regular_file()) files.insert(std::filesystem::relative(item.path(), folder).generic_string());
    std::set<std::string> registered;
    std::istringstream entries(FM_MODEL_ENTRIES);
    for (std::string entry; std::getline(entries, entry, ',');) registered.insert(entry);
    EXPECT_EQ(files, registered);
}

} // namespace
