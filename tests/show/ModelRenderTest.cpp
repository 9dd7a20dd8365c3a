// Drawing a model on the recording device: the two passes and their states, material
// binding and addressing, the materials' textures from the scene archive, culling
// against the view frustum, and the debug axes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "show/Model.h"
#include "tests/show/MeshFixtures.h"
#include "tests/show/RecordingPool.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

struct GroupSpec {
    // An index into the model's materials. A value of -1, or one past the end of the list, draws
    // the group untextured.
    std::int32_t material;
    std::int32_t faces;
    bool alpha;
};

class ModelRenderTest : public RecordingPoolTest {
protected:
    // A mesh whose vertices span the box (x0..x0+1, 0..1, 0..1), one corner each, with
    // one index buffer of `faces` triangles per group.
    static void AddMesh(Model& model, float x0, std::initializer_list<GroupSpec> groups) {
        ModelMesh mesh;
        // Three points are enough to reach both ends of the box on every axis, so the mesh can be
        // a single triangle and still have a full unit box for culling.
        const D3DXVECTOR3 positions[3] = {{x0, 0, 0}, {x0, 1, 1}, {x0 + 1, 0, 1}};
        for (const D3DXVECTOR3& p : positions) {
            MeshVertex v;
            v.position = p;
            mesh.vertices.push_back(v);
        }
        mesh.cornerCount = 3;
        BufferPool.CreateVertexBuffer(mesh.vertexBuffer, ModelVertex::kFvf, 3);
        for (const GroupSpec& wanted : groups) {
            FaceGroup group;
            group.materialIndex = wanted.material;
            group.alphaPass = wanted.alpha;
            // Every face repeats the same triangle, so the face count can differ per group while
            // the mesh keeps three vertices. The count then identifies the group in the recorded
            // draw calls.
            group.vertexIndices.assign(wanted.faces, IndexTriple{{0, 1, 2}});
            group.indexBuffer = BufferPool.CreateIndexBuffer(3 * wanted.faces);
            mesh.groups.push_back(group);
        }
        model.meshes.push_back(mesh);
        // The order matters: the centre comes from the bounds and the world matrix from the
        // centre. Each added mesh widens the bounds, so all three steps run again and the earlier
        // meshes shift in world space.
        model.ComputeBounds();
        model.CentreAndScale();
        model.UpdateWorldMatrix();
    }

    static void AddMaterial(Model& model, std::int32_t wrapU, std::int32_t wrapV) {
        ModelMaterial material;
        material.wrapU = wrapU;
        material.wrapV = wrapV;
        model.materials.push_back(material);
    }

    // The recorded calls whose text starts with one of the prefixes, in order.
    static std::vector<std::string> Calls(std::initializer_list<std::string> prefixes) {
        std::vector<std::string> out;
        // rfind with position 0 can match only at the start of the text, so this is a prefix test.
        // The calls keep their recorded order across all prefixes, which lets a test check how
        // different kinds of call interleave.
        for (const std::string& text : d3d->CallTexts())
            if (std::any_of(prefixes.begin(), prefixes.end(),
                            [&](const std::string& prefix) { return text.rfind(prefix, 0) == 0; }))
                out.push_back(text);
        return out;
    }

    static void Render(Model& model) {
        // Clearing first removes the calls made while setting up and those of an earlier Render,
        // so the tests see one drawing only.
        d3d->ClearCalls();
        model.Render(device);
    }

};

// Render switches the alpha test on once, after the opaque pass, so this text marks the border
// between the two passes in a list of calls.
const std::string kAlphaTestOn = "SetRenderState(15, 1)";
// The text stops before the value, so it serves both as a prefix for either mode and, with "1)" or
// "2)" added, as an exact call: 1 repeats the texture and 2 mirrors it.
const std::string kAddressU = "SetTextureStageState(0, 13, ";
const std::string kAddressV = "SetTextureStageState(0, 14, ";

TEST_F(ModelRenderTest, AnUnloadedModelSetsAndResetsThePassStatesAndDrawsNothing) {
    Model model;
    model.alphaReference = 150;
    Render(model);
    // ElementsAre demands the complete list, so one extra, missing or reordered call fails. The
    // old world transform is read first and put back last. The model's alpha reference of 150
    // appears as the value of state 24, and blending and alpha testing are both off again before
    // the end.
    EXPECT_THAT(d3d->CallTexts(),
                ElementsAre("GetTransform(256, ptr)", "SetTransform(256, ptr)", "SetTextureStageState(0, 4, 4)",
                            "SetTextureStageState(0, 5, 2)", "SetTextureStageState(0, 6, 0)",
                            "SetRenderState(27, 1)", kAlphaTestOn, "SetRenderState(24, 150)",
                            "SetRenderState(19, 5)", "SetRenderState(20, 6)", "SetRenderState(15, 0)",
                            "SetRenderState(27, 0)", "SetRenderState(20, 2)", "SetTextureStageState(0, 13, 1)",
                            "SetTextureStageState(0, 14, 1)", "SetTexture(1, NULL)", "SetTransform(256, ptr)"));
    EXPECT_EQ(model.facesDrawn, 0);
}

TEST_F(ModelRenderTest, OpaqueGroupsDrawBeforeTheAlphaStatesAndAlphaGroupsAfter) {
    Model model;
    AddMaterial(model, 1, 1);
    // The alpha group comes first in the mesh on purpose. Its 2 faces must still be drawn last,
    // after the opaque 1 and 4 of both meshes, which makes 7 faces in all.
    AddMesh(model, 0, {{0, 2, true}, {0, 1, false}});
    AddMesh(model, 5, {{0, 4, false}});
    Render(model);
    EXPECT_THAT(Calls({"DrawIndexedPrimitive", kAlphaTestOn}),
                ElementsAre("DrawIndexedPrimitive(4, 0, 3, 0, 1)", "DrawIndexedPrimitive(4, 0, 3, 0, 4)",
                            kAlphaTestOn, "DrawIndexedPrimitive(4, 0, 3, 0, 2)"));
    EXPECT_EQ(model.facesDrawn, 7);
    // The text alone does not show whether the device accepted a draw, so the recorded result is
    // checked as well.
    for (const RecordedCall& draw : d3d->CallsOf("DrawIndexedPrimitive")) EXPECT_EQ(draw.result, D3D_OK);
}

// The bound material is remembered from group to group, across a change of mesh and from the
// opaque to the alpha pass. Forgetting it at either point would add further SetTexture and
// addressing calls.
TEST_F(ModelRenderTest, OneMaterialIsBoundOnceAcrossMeshesAndPasses) {
    Model model;
    AddMaterial(model, 1, 1);
    AddMesh(model, 0, {{0, 1, false}, {0, 1, true}});
    AddMesh(model, 3, {{0, 1, false}});
    Render(model);
    // One bind, then the reset to repeat after the passes.
    EXPECT_EQ(Calls({kAddressU}).size(), 2u);
    EXPECT_EQ(Calls({"SetTexture(0,"}).size(), 1u);
}

TEST_F(ModelRenderTest, WrapFlagsChooseRepeatOrMirrorAndBothEndOnRepeat) {
    Model model;
    // A flag of 0 mirrors and 1 repeats, each direction on its own. The last two calls return both
    // to repeat, so mirroring does not carry over to whatever is drawn next.
    AddMaterial(model, 0, 1);
    AddMesh(model, 0, {{0, 1, false}});
    Render(model);
    EXPECT_THAT(Calls({kAddressU, kAddressV}),
                ElementsAre(kAddressU + "2)", kAddressV + "1)", kAddressU + "1)", kAddressV + "1)"));
}

// Material -1 after a textured group clears stage 0 and leaves stage 1 and the addressing.
TEST_F(ModelRenderTest, NoMaterialClearsOnlyTheFirstStage) {
    Model model;
    AddMaterial(model, 0, 0);
    // Only material 0 exists, so 7 lies outside the list and must act like -1. Material 0 has no
    // texture loaded, so its own bind also sets NULL on stage 0, but it sets the addressing and
    // stage 1 too, which the other two groups do not.
    AddMesh(model, 0, {{0, 1, false}, {-1, 1, false}, {7, 1, false}});
    Render(model);
    EXPECT_THAT(Calls({"SetTexture(", kAddressU, kAddressV, "DrawIndexedPrimitive"}),
                ElementsAre("SetTexture(0, NULL)", kAddressU + "2)", kAddressV + "2)", "SetTexture(1, NULL)",
                            "DrawIndexedPrimitive(4, 0, 3, 0, 1)", "SetTexture(0, NULL)",
                            "DrawIndexedPrimitive(4, 0, 3, 0, 1)", "SetTexture(0, NULL)",
                            "DrawIndexedPrimitive(4, 0, 3, 0, 1)", kAddressU + "1)", kAddressV + "1)",
                            "SetTexture(1, NULL)"));
}

// The test archive 453 holds Texture/w.tga and Texture/corona.tga but no missing.jpg.
TEST_F(ModelRenderTest, EachMaterialLoadsItsFirstTextureFromTheSceneArchiveForThisModelAlone) {
    MeshFile file = TriangleFile();
    file.materials = {MaterialNamed("w.tga"), MaterialNamed("missing.jpg"), MaterialNamed("corona.tga")};
    // This name does exist in the archive, so a second texture index still at -1 shows that second
    // textures are not loaded at all, rather than not found.
    std::strcpy(file.materials[2].secondTexture, "w.tga");
    const FaceGroup group = file.meshes[0].groups[0];
    // Two copies of one group, with the second moved to material 1, put a found and a missing
    // texture side by side in the same mesh.
    file.meshes[0].groups = {group, group};
    file.meshes[0].groups[1].materialIndex = 1;
    Model first, second;
    ASSERT_EQ(LoadMeshBytes(first, WriteMeshFile(file)), S_OK);
    ASSERT_EQ(LoadMeshBytes(second, WriteMeshFile(file)), S_OK);
    // The textures are a separate step after the mesh is loaded, since their names come from the
    // materials read there.
    first.LoadTextures();
    second.LoadTextures();

    for (const Model* model : {&first, &second}) {
        const std::vector<ModelMaterial>& m = model->materials;
        // Material 1 is left out because its file is missing; it is checked below, where it keeps
        // its name but has index -1.
        for (std::size_t i : {0u, 2u}) {
            ASSERT_GE(m[i].firstTexture.index, 0) << i;
            const TextureEntry& entry = Textures.Entry(m[i].firstTexture.index);
            EXPECT_TRUE(entry.loaded);
            EXPECT_STREQ(entry.name, file.materials[i].firstTexture);
            EXPECT_STREQ(entry.folder, "Texture\\");
        }
        EXPECT_EQ(m[1].firstTexture.index, -1);
        EXPECT_STREQ(m[1].firstTexture.name, "missing.jpg");
        for (const ModelMaterial& material : m) EXPECT_EQ(material.secondTexture.index, -1);
    }
    // No reuse: every model has its own entries.
    EXPECT_NE(first.materials[0].firstTexture.index, second.materials[0].firstTexture.index);

    // The group of the missing JPEG draws untextured in the opaque pass, the card textured
    // in the alpha pass.
    Render(first);
    EXPECT_THAT(Calls({"SetTexture(0,"}),
                ElementsAre("SetTexture(0, NULL)", ::testing::StartsWith("SetTexture(0, texture")));
}

// Centred on the bounds, the meshes span x -3..-2 and 2..3; keeping x <= 0 draws the
// first and skips the second in either pass.
TEST_F(ModelRenderTest, AMeshOutsideAFrustumPlaneIsSkippedInBothPasses) {
    Model model;
    AddMaterial(model, 1, 1);
    AddMesh(model, 0, {{0, 2, false}, {0, 1, true}});
    AddMesh(model, 5, {{0, 4, false}, {0, 8, true}});
    // A plane (a, b, c, d) keeps points where ax + by + cz + d is not negative. With (-1, 0, 0, 0)
    // that means -x >= 0, so the box at x 2..3 is wholly outside.
    ViewFrustum[kPlaneRight] = {-1, 0, 0, 0};
    Render(model);
    EXPECT_THAT(Calls({"DrawIndexedPrimitive"}),
                ElementsAre("DrawIndexedPrimitive(4, 0, 3, 0, 2)", "DrawIndexedPrimitive(4, 0, 3, 0, 1)"));
    // Only drawn faces count: 2 opaque and 1 alpha from the first mesh, none of the 12 in the
    // second.
    EXPECT_EQ(model.facesDrawn, 3);

    // Placed further left, the second mesh comes in as well.
    model.SetPosition(-4, 0, 0);
    Render(model);
    EXPECT_EQ(Calls({"DrawIndexedPrimitive"}).size(), 4u);
    EXPECT_EQ(model.facesDrawn, 15);
}

// A mesh or a group whose buffer the pool could not make is left out, not drawn from the
// buffers bound before it.
TEST_F(ModelRenderTest, MeshesAndGroupsWithoutTheirBuffersAreNotDrawn) {
    Model model;
    AddMaterial(model, 1, 1);
    AddMesh(model, 0, {{0, 2, false}, {0, 3, false}});
    AddMesh(model, 5, {{0, 4, false}});
    // Two different failures: a group with a default handle, and below it a mesh whose handle
    // names the pool's highest slot. The second number is within range, so checking the range
    // alone would not leave that mesh out.
    model.meshes[0].groups[1].indexBuffer = SlotHandle();
    model.meshes[1].vertexBuffer = SlotHandle(GeometryBufferPool::kMaxSlots - 1);
    Render(model);
    EXPECT_THAT(Calls({"DrawIndexedPrimitive"}), ElementsAre("DrawIndexedPrimitive(4, 0, 3, 0, 2)"));
    // The skipped groups of 3 and 4 faces must not be counted either.
    EXPECT_EQ(model.facesDrawn, 2);
}

TEST_F(ModelRenderTest, TheWorldTransformIsTheModelsDuringTheDrawAndRestoredAfter) {
    Model model;
    AddMesh(model, 0, {{-1, 1, false}});
    model.SetPosition(10, 20, 30);
    // The scale of 2 marks this matrix, since the model's own scale is 1. Seeing _11 equal to 2 in
    // the second SetTransform proves that the earlier transform came back.
    D3DXMATRIX before = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1};
    device->SetTransform(D3DTS_WORLD, &before);
    Render(model);
    const std::vector<RecordedCall> sets = d3d->CallsOf("SetTransform");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].DataAs<D3DMATRIX>()._41, model.world._41);
    // The mesh's box runs from 0 to 1 in z, so its centre is 0.5. The matrix subtracts that before
    // adding the position, which leaves 29.5.
    EXPECT_EQ(sets[0].DataAs<D3DMATRIX>()._43, 30.0f - 0.5f);
    EXPECT_EQ(sets[1].DataAs<D3DMATRIX>()._11, 2.0f);
}

TEST_F(ModelRenderTest, AxesAreDrawnInWorldSpaceWithTheHighlightedAxisOnceMore) {
    Model model;
    model.axesBuffer = SlotHandle();
    BufferPool.CreateVertexBuffer(model.axesBuffer, LitVertex::kFvf, Model::kAxesVertices);
    // There are no meshes, so the bounds are set by hand, and only the axes are drawn. The
    // diagonal of (4, 0, 3) is 5, which gives round numbers.
    model.boundsMaximum = {4, 0, 3};
    model.SetPosition(1, 2, 3);
    model.showAxes = true;
    // The buffer holds three lines in vertices 0 to 5 and their highlight copies in 6 to 11. Axis
    // 2 therefore starts at 6 + 2 * 2 = 10. The lines are stored in the order x, z, y, so index 2
    // is the y axis.
    model.highlightedAxis = 2;
    Render(model);
    EXPECT_THAT(Calls({"DrawPrimitive", "SetRenderState(137", "SetRenderState(7,"}),
                ElementsAre("SetRenderState(137, 0)", "SetRenderState(7, 0)", "DrawPrimitive(2, 0, 3)",
                            "DrawPrimitive(2, 10, 1)", "SetRenderState(7, 1)", "SetRenderState(137, 1)"));

    // Length |(4, 0, 3)| / 4 = 1.25 from the model position; the copies in the highlight colour.
    const auto* v = static_cast<const LitVertex*>(BufferPool.LockVertexBuffer(model.axesBuffer.value));
    ASSERT_NE(v, nullptr);
    const float expected[12][3] = {{2.25f, 2, 3}, {1, 2, 3}, {1, 2, 4.25f}, {1, 2, 3}, {1, 3.25f, 3}, {1, 2, 3},
                                   {2.25f, 2, 3}, {1, 2, 3}, {1, 2, 4.25f}, {1, 2, 3}, {1, 3.25f, 3}, {1, 2, 3}};
    const std::uint32_t colours[12] = {0xFF00FFFF, 0xFF00FFFF, 0xFFFFFF00, 0xFFFFFF00, 0xFFFFFFFF, 0xFFFFFFFF,
                                       0xFFFF00FF, 0xFFFF00FF, 0xFFFF00FF, 0xFFFF00FF, 0xFFFF00FF, 0xFFFF00FF};
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(v[i].z, expected[i][2]);
        EXPECT_EQ(v[i].diffuse, colours[i]);
    }
    BufferPool.UnlockVertexBuffer(model.axesBuffer.value);
}

TEST_F(ModelRenderTest, FogIsSwitchedOffForTheAxesOnlyWhenItWasOn) {
    Model model;
    model.axesBuffer = SlotHandle();
    BufferPool.CreateVertexBuffer(model.axesBuffer, LitVertex::kFvf, Model::kAxesVertices);
    model.showAxes = true;
    // Set on the device before Render clears the recorded calls, so this call is not in the list.
    // The model has to find out the current fog state for itself, switch it off and restore it.
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    Render(model);
    EXPECT_THAT(Calls({"SetRenderState(28"}), ElementsAre("SetRenderState(28, 0)", "SetRenderState(28, 1)"));
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // With fog already off, neither call may appear; an unconditional restore would switch fog on
    // for the rest of the scene.
    Render(model);
    EXPECT_TRUE(Calls({"SetRenderState(28"}).empty());
}

TEST_F(ModelRenderTest, NormalLinesRunFromEachCornerAlongItsFileNormal) {
    Model model;
    AddMesh(model, 0, {{-1, 1, false}});
    for (MeshVertex& v : model.meshes[0].vertices) {
        v.normals.push_back(VertexNormal{});
        v.normals[0].normal = {0, 1, 0};
        v.corners.push_back(IndexTriple{{0, -1, -1}});
    }
    model.BuildNormalLines();
    // One line for each of the three corners, stored as two vertices each, so entries 2 and 3 are
    // the line of the second corner.
    ASSERT_EQ(model.normalLineCount, 3);
    const auto* v = static_cast<const LitVertex*>(BufferPool.LockVertexBuffer(model.normalLineBuffer.value));
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v[2].y, 1.0f);
    // That corner is at y = 1 and its normal is (0, 1, 0), so the line is 20 units long. The start
    // is 1 and not 0.5 because the lines keep the mesh's own coordinates, without the centring.
    EXPECT_FLOAT_EQ(v[3].y, 21.0f);
    EXPECT_EQ(v[2].diffuse, 0xFFFFFF00u);
    EXPECT_EQ(v[3].diffuse, 0xFF000000u);
    BufferPool.UnlockVertexBuffer(model.normalLineBuffer.value);
    Render(model);
    // Clearing again separates the line drawing from the model's own Render, so the single
    // DrawPrimitive found comes from RenderNormalLines.
    d3d->ClearCalls();
    model.RenderNormalLines(device);
    EXPECT_THAT(Calls({"DrawPrimitive"}), ElementsAre("DrawPrimitive(2, 0, 3)"));
}

} // namespace
