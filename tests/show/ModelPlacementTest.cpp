// Placement of a model: rotation orders, axis rotations, scaling to a size about the
// bounds centre, the world matrix, and the bounds of its meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "show/Model.h"

namespace {

// D3DXVec3TransformCoord takes the point as the row vector (x, y, z, 1), so the matrix's fourth
// row moves it. Applying `rotation` shows the turn alone, while applying `world` also shows scale,
// centring and position.
D3DXVECTOR3 Apply(const D3DXMATRIX& m, const D3DXVECTOR3& p) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Only positions are filled in. The mesh has no groups or buffers, which is enough for the bounds
// code; its own box is not known until ComputeBounds has run.
ModelMesh MeshAt(std::initializer_list<D3DXVECTOR3> positions) {
    ModelMesh mesh;
    for (const D3DXVECTOR3& p : positions) {
        MeshVertex v;
        v.position = p;
        mesh.vertices.push_back(v);
    }
    return mesh;
}

// With the program's axis matrices and 90 degrees about each axis, a row vector
// (x, y, z) turns to (x, z, -y) about x, (-z, y, x) about y and (y, -x, z) about z;
// each order applies its three turns from left to right.
struct OrderCase {
    std::uint8_t order;
    D3DXVECTOR3 expected;
};

// Orders 0 to 5 are xyz, xzy, yxz, yzx, zxy and zyx. For order 0, (1, 2, 3) becomes (1, 3, -2)
// about x, (2, 3, 1) about y and (3, -2, 1) about z. The three coordinates differ in size, so a
// swapped pair of turns cannot give the same result.
TEST(ModelRotation, EachOrderMultipliesTheAxisRotationsInItsOwnSequence) {
    const OrderCase cases[] = {
        {0, {3, -2, 1}}, {1, {2, -1, 3}}, {2, {1, 3, -2}},
        {3, {2, 1, -3}}, {4, {-1, 3, 2}}, {5, {-3, 2, 1}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order));
        Model model;
        // The order has to be set before SetAngles, because that call builds the rotation from
        // whichever order is in place.
        model.rotationOrder = c.order;
        model.SetAngles(90, 90, 90);
        ExpectNear(Apply(model.rotation, {1, 2, 3}), c.expected);
        // With no offset, unit scale and bounds centred on the origin, the world matrix must turn
        // the point exactly as the rotation does.
        ExpectNear(Apply(model.world, {1, 2, 3}), c.expected);
    }
}

TEST(ModelRotation, AnOrderOutsideTheTableKeepsTheRotation) {
    Model model;
    model.SetAngles(90, 0, 0);
    const D3DXMATRIX before = model.rotation;
    // Valid orders run from 0 to 5, so 6 is the first value outside them. BuildRotation then
    // returns 0 and leaves the matrix as it was.
    model.rotationOrder = 6;
    EXPECT_EQ(model.BuildRotation(), 0);
    // The angles are changed directly, without SetAngles, so a matrix rebuilt by mistake would
    // differ from the saved one.
    model.angles = {0, 45, 0};
    model.BuildRotation();
    ExpectNear(Apply(model.rotation, {1, 2, 3}), Apply(before, {1, 2, 3}));
}

TEST(ModelRotation, NinetyDegreesAboutXTurnsUpToMinusZ) {
    Model model;
    model.SetAngles(90, 0, 0);
    ExpectNear(Apply(model.rotation, {0, 1, 0}), {0, 0, -1});
}

// RotateX, RotateY and RotateZ use the D3DX8 layout: about z by 90, x goes to y.
TEST(ModelRotation, AxisRotationsMultiplyOnTheRightInTheD3dxLayout) {
    Model model;
    model.RotateZ(90);
    ExpectNear(Apply(model.rotation, {1, 0, 0}), {0, 1, 0});
    // Each new turn applies after the earlier ones: z takes (1, 0, 0) to (0, 1, 0), x takes that
    // to (0, 0, 1), and y brings it back to (1, 0, 0). Multiplying on the left would leave the
    // point at (0, 1, 0) after this call.
    model.RotateX(90);
    ExpectNear(Apply(model.rotation, {1, 0, 0}), {0, 0, 1});
    model.RotateY(90);
    ExpectNear(Apply(model.rotation, {1, 0, 0}), {1, 0, 0});
}

TEST(ModelPlacement, SetRotationMatrixDropsTheTranslation) {
    Model model;
    // The fourth row holds the translation (50, 60, 70), which must not reach the model. The first
    // row sends (1, 0, 0) to (0, 0, -1), and adding the model's own position (1, 2, 3) gives (1,
    // 2, 2).
    D3DXMATRIX m = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 50, 60, 70, 1};
    model.SetPosition(1, 2, 3);
    model.SetRotationMatrix(m);
    EXPECT_EQ(model.rotation._41, 0.0f);
    EXPECT_EQ(model.rotation._42, 0.0f);
    EXPECT_EQ(model.rotation._43, 0.0f);
    ExpectNear(Apply(model.world, {1, 0, 0}), {1, 2, 2});
}

TEST(ModelPlacement, ScaleToHeightScalesUniformlyAboutTheBoundsCentre) {
    Model model;
    model.boundsMinimum = {-1, -2, -4};
    model.boundsMaximum = {1, 3, 0};
    // The height is 3 - (-2) = 5, so the factor is 10 / 5 = 2 on all three axes. The half extents
    // (1, 2.5, 2) double to (2, 5, 4), stored as three positive values followed by their
    // negatives.
    EXPECT_FLOAT_EQ(model.ScaleToHeight(10), 2.0f);
    ExpectNear(model.scale, {2, 2, 2});
    const float expectedHalf[6] = {2, 5, 4, -2, -5, -4};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(model.halfExtents[i], expectedHalf[i]);
    EXPECT_FLOAT_EQ(model.radiusRatio, 2.0f);

    model.SetPosition(10, 20, 30);
    // The bounds centre (0, 0.5, -2) lands on the position itself. The corner (1, 3, 0) is (1,
    // 2.5, 2) from the centre, doubled to (2, 5, 4), which gives (12, 25, 34).
    ExpectNear(Apply(model.world, {0, 0.5f, -2}), {10, 20, 30});
    ExpectNear(Apply(model.world, {1, 3, 0}), {12, 25, 34});
}

TEST(ModelPlacement, ScaleToWidthAndDepthUseTheirOwnAxis) {
    Model model;
    model.boundsMinimum = {0, 0, 0};
    model.boundsMaximum = {4, 2, 8};
    EXPECT_FLOAT_EQ(model.ScaleToWidth(2), 0.5f);
    // The second call replaces the first factor: 2 / 8 = 0.25 on every axis, where multiplying the
    // two would give 0.125.
    EXPECT_FLOAT_EQ(model.ScaleToDepth(2), 0.25f);
    ExpectNear(model.scale, {0.25f, 0.25f, 0.25f});
}

// An unloaded model (bounds all zero) is scaled by the object map for every instance:
// its scale, world and radius ratio stay finite.
TEST(ModelPlacement, ScalingBoundsWithoutExtentKeepsTheScale) {
    Model model;
    model.SetScale(3, 3, 3);
    // Dividing 10 by a zero extent would put infinity into the scale and the world matrix. The
    // returned factor is 1 instead, and the scale of 3 set before stays.
    EXPECT_FLOAT_EQ(model.ScaleToHeight(10), 1.0f);
    EXPECT_FLOAT_EQ(model.ScaleToWidth(10), 1.0f);
    EXPECT_FLOAT_EQ(model.ScaleToDepth(10), 1.0f);
    ExpectNear(model.scale, {3, 3, 3});
    EXPECT_FLOAT_EQ(model.radiusRatio, 1.0f);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite((&model.world._11)[i]));
}

TEST(ModelPlacement, MoveByAddsToThePosition) {
    Model model;
    model.SetPosition(1, 2, 3);
    model.MoveBy(1, -2, 0.5f);
    ExpectNear(model.position, {2, 0, 3.5f});
    ExpectNear(Apply(model.world, {0, 0, 0}), {2, 0, 3.5f});
}

TEST(ModelBounds, NoMeshesFailsAndEmptyMeshesLeaveTheBounds) {
    Model model;
    // A recognisable value that no mesh produces, so the check after ComputeBounds shows that
    // empty meshes did not overwrite it.
    model.boundsMaximum = {7, 7, 7};
    EXPECT_EQ(model.ComputeBounds(), E_FAIL);
    model.meshes.resize(2);
    EXPECT_EQ(model.ComputeBounds(), S_OK);
    ExpectNear(model.boundsMaximum, {7, 7, 7});
}

TEST(ModelBounds, EveryMeshBoxWidensTheModelBounds) {
    Model model;
    // Empty meshes stand before and between the filled ones, so skipping them must not end the
    // loop or reset the bounds gathered so far.
    model.meshes.push_back(ModelMesh());
    model.meshes.push_back(MeshAt({{1, 2, 3}, {-1, 5, 0}}));
    model.meshes.push_back(ModelMesh());
    model.meshes.push_back(MeshAt({{4, -3, 1}}));
    EXPECT_EQ(model.ComputeBounds(), S_OK);
    ExpectNear(model.meshes[1].boxMaximum, {1, 5, 3});
    ExpectNear(model.meshes[1].boxMinimum, {-1, 2, 0});
    ExpectNear(model.boundsMaximum, {4, 5, 3});
    ExpectNear(model.boundsMinimum, {-1, -3, 0});
}

TEST(ModelBounds, MeshBoundsAreTheWorldBoxCornersOfEachMesh) {
    Model model;
    model.meshes.push_back(MeshAt({{0, 0, 0}, {2, 1, 1}}));
    model.ComputeBounds();
    // CentreAndScale works from the bounds, so ComputeBounds has to come first. The centre here is
    // (1, 0.5, 0.5).
    model.CentreAndScale();
    model.SetAngles(0, 90, 0);
    model.SetPosition(10, 0, 0);
    D3DXVECTOR3 corners[8];
    model.ComputeMeshBounds(corners);
    // Centred on the origin, the box (+-1, +-0.5, +-0.5) turned about y spans z +-1.
    ExpectNear(corners[0], {10.5f, 0.5f, 1});
    ExpectNear(corners[1], {9.5f, -0.5f, -1});
}

TEST(ModelSlotCopy, CopiesTheNamesTheAlphaReferenceAndTheModel) {
    ModelSlot source;
    std::strcpy(source.meshFolder, "Models\\");
    std::strcpy(source.meshFile, "Fir1.EMD");
    std::strcpy(source.animationFile, "none");
    source.alphaReference = 150;
    source.model.SetPosition(4, 5, 6);
    source.model.meshes.resize(3);
    ModelSlot copy;
    // The copy covers the nested model too, including its mesh list and position, not just the
    // slot's own fields.
    copy.CopyFrom(source);
    EXPECT_STREQ(copy.meshFolder, "Models\\");
    EXPECT_STREQ(copy.meshFile, "Fir1.EMD");
    EXPECT_STREQ(copy.animationFile, "none");
    EXPECT_EQ(copy.alphaReference, 150);
    EXPECT_EQ(copy.model.MeshCount(), 3);
    ExpectNear(copy.model.position, {4, 5, 6});
}

TEST(ModelHousekeeping, ResetEmptiesTheListsAndTheClearOnlyTheMaterials) {
    Model model;
    model.meshes.resize(2);
    model.materials.resize(3);
    model.SetAngles(10, 20, 30);
    model.SetPosition(1, 1, 1);
    // Clear drops the materials and keeps both meshes; Reset then empties the mesh list and zeroes
    // position and angles.
    model.Clear();
    EXPECT_EQ(model.MaterialCount(), 0);
    EXPECT_EQ(model.MeshCount(), 2);
    model.Reset();
    EXPECT_EQ(model.MeshCount(), 0);
    ExpectNear(model.position, {0, 0, 0});
    ExpectNear(model.angles, {0, 0, 0});
}

} // namespace
