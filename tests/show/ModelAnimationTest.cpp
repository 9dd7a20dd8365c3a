// The animation file and the skinning: file checks, the clock and its wrap, key
// interpolation, the skinned positions and normals of a two-bone mesh, and stopping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/show/MeshFixtures.h"
#include "tests/show/RecordingPool.h"

namespace {

constexpr D3DXQUATERNION kNoTurn = {0, 0, 0, 1};

D3DXQUATERNION TurnAboutY(float degrees) {
    const float half = degrees * kRadiansPerDegree / 2;
    return {0, std::sin(half), 0, std::cos(half)};
}

D3DXQUATERNION TurnAboutZ(float degrees) {
    const float half = degrees * kRadiansPerDegree / 2;
    return {0, 0, std::sin(half), std::cos(half)};
}

struct Pose {
    D3DXVECTOR3 position;
    D3DXQUATERNION rotation;
};

// Keys at 0, interval, 2 x interval, ... and the last at the length, one pose each.
BoneKeys KeysOf(std::int32_t length, std::int32_t interval, const std::vector<Pose>& poses) {
    BoneKeys keys;
    for (std::size_t i = 0; i < poses.size(); ++i) {
        const std::int32_t time = i + 1 == poses.size() ? length : static_cast<std::int32_t>(i) * interval;
        keys.positionKeys.push_back({time, poses[i].position.x, poses[i].position.y, poses[i].position.z});
        keys.rotationKeys.push_back({time, poses[i].rotation});
    }
    return keys;
}

BoneWeight WeightOf(std::int32_t bone, float weight, const D3DXVECTOR3& v) {
    return {bone, weight, v.x, v.y, v.z};
}

// Four vertices on two bones: A half on each, B on bone 1 with a second, unweighted
// normal, C without weights, D whose skinned position is the origin.
MeshFile TwoBoneFile() {
    MeshFile file;
    file.bones.resize(2);
    std::strcpy(file.bones[0].name, "b0");
    std::strcpy(file.bones[1].name, "b1");
    MeshVertex a = VertexAt({2, 0, 0}, {{0, 1, 0}}, {});
    a.weights = {WeightOf(0, 0.5f, {1, 0, 0}), WeightOf(1, 0.5f, {1, 0, 0})};
    a.normals[0].weights = {WeightOf(0, 0.5f, {0, 1, 0}), WeightOf(1, 0.5f, {0, 1, 0})};
    MeshVertex b = VertexAt({-1, 2, 0}, {{0, 1, 0}, {0, 0, -1}}, {});
    b.weights = {WeightOf(1, 1.0f, {0, 1, 0})};
    b.normals[0].weights = {WeightOf(1, 0.25f, {1, 0, 0})};
    b.normals[1].weights = {WeightOf(1, 0.0f, {0, 0, 0})};
    MeshVertex c = VertexAt({3, 3, 3}, {{1, 0, 0}}, {});
    MeshVertex d = VertexAt({5, 0, 0}, {{0, 0, 1}}, {});
    d.weights = {WeightOf(0, 1.0f, {-1, 0, 0})};
    d.normals[0].weights = {WeightOf(0, 1.0f, {0, 0, 1})};
    file.meshes.push_back(MeshNamed(
        "skin", {a, b, c, d},
        {GroupOf(-1, {{{0, 1, 2}}, {{1, 2, 3}}}, {{{0, 0, 0}}, {{1, 0, 0}}}, {})}));
    return file;
}

// Bone 0 moved to (1, 0, 0); bone 1 turned 90 degrees about z and moved to (0, 2, 0).
AnimationFile TwoBonePose() {
    AnimationFile file{100, 100, {}};
    const Pose p0 = {{1, 0, 0}, kNoTurn};
    const Pose p1 = {{0, 2, 0}, TurnAboutZ(90)};
    file.bones = {KeysOf(100, 100, {p0, p0}), KeysOf(100, 100, {p1, p1})};
    return file;
}

void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

class ModelAnimationTest : public RecordingPoolTest {
protected:
    static const ModelVertex* Buffer(const Model& model) {
        return VertexData<ModelVertex>(model.meshes[0].vertexBuffer);
    }
};

TEST_F(ModelAnimationTest, TwoBonesSkinToTheHandComputedPose) {
    Model model;
    ASSERT_EQ(LoadMeshBytes(model, WriteMeshFile(TwoBoneFile())), S_OK);
    ASSERT_EQ(LoadAnimationBytes(model, WriteAnimationFile(TwoBonePose())), S_OK);
    EXPECT_TRUE(model.animated);
    model.Animate(0);
    // Corners: A 0; B 1 (normal 0) and 2 (normal 1); C 3; D 4.
    const ModelVertex* v = Buffer(model);
    ASSERT_NE(v, nullptr);
    // A: half of (1, 0, 0) + (1, 0, 0) and half of (1, 0, 0) turned to (0, 1, 0) + (0, 2, 0).
    ExpectNear(v[0].position, {1, 1.5f, 0});
    // B: (0, 1, 0) turned to (-1, 0, 0), then + (0, 2, 0), on both of its corners.
    ExpectNear(v[1].position, {-1, 2, 0});
    ExpectNear(v[2].position, {-1, 2, 0});
    // B's first normal: its first weight alone, at full strength; auxiliary (0, sz, -sy).
    ExpectNear(v[1].normal, {0, 1, 0});
    ExpectNear(v[1].auxiliary, {0, 0, -1});
    // B's second normal skins to zero and keeps what the loader wrote.
    EXPECT_EQ(v[2].normal, D3DXVECTOR3(0, 0, -1));
    EXPECT_EQ(v[2].auxiliary, D3DXVECTOR3(-1, 0, -0.0f));
    // A's normal uses its first weight (bone 0) at full strength, not half.
    ExpectNear(v[0].normal, {0, 1, 0});
    // C has no weights and stays where the file put it.
    EXPECT_EQ(v[3].position, D3DXVECTOR3(3, 3, 3));
    EXPECT_EQ(v[3].normal, D3DXVECTOR3(1, 0, 0));
    // D skins to exactly the origin, which is not written.
    EXPECT_EQ(v[4].position, D3DXVECTOR3(5, 0, 0));
    ExpectNear(v[4].normal, {0, 0, 1});
    EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);
}

// Offsets authored from a bind pose (offset = (p - t) x R transposed) skin back to the
// rest mesh at key 0.
TEST_F(ModelAnimationTest, AtKeyZeroTheSkinnedMeshIsTheRestMesh) {
    const D3DXQUATERNION bind = TurnAboutY(30);
    const D3DXVECTOR3 origin = {2, 1, -1};
    D3DXMATRIX r;
    D3DXMatrixRotationQuaternion(&r, &bind);
    D3DXMATRIX inverse;
    D3DXMatrixTranspose(&inverse, &r);
    MeshFile file;
    file.bones.resize(1);
    std::vector<MeshVertex> vertices;
    for (const D3DXVECTOR3& p : {D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(-2, 0.5f, 4), D3DXVECTOR3(0, 7, -1)}) {
        MeshVertex v = VertexAt(p, {{0.6f, 0.8f, 0}}, {});
        D3DXVECTOR3 local = p - origin, offset, normal;
        D3DXVec3TransformNormal(&offset, &local, &inverse);
        D3DXVec3TransformNormal(&normal, &v.normals[0].normal, &inverse);
        v.weights = {WeightOf(0, 1.0f, offset)};
        v.normals[0].weights = {WeightOf(0, 1.0f, normal)};
        vertices.push_back(v);
    }
    file.meshes.push_back(MeshNamed("rest", vertices, {GroupOf(-1, {{{0, 1, 2}}}, {{{0, 0, 0}}}, {})}));
    AnimationFile animation{3333, 100, {}};
    std::vector<Pose> poses(35, Pose{{0, 0, 0}, kNoTurn});
    poses.front() = poses.back() = Pose{origin, bind};
    animation.bones = {KeysOf(3333, 100, poses)};

    Model model;
    ASSERT_EQ(LoadMeshBytes(model, WriteMeshFile(file)), S_OK);
    const std::vector<ModelVertex> rest(Buffer(model), Buffer(model) + 3);
    ASSERT_EQ(LoadAnimationBytes(model, WriteAnimationFile(animation)), S_OK);
    model.Animate(0);
    for (int i = 0; i < 3; ++i) {
        ExpectNear(Buffer(model)[i].position, rest[i].position);
        ExpectNear(Buffer(model)[i].normal, rest[i].normal);
    }
    // The last key equals the first, so the end of the cycle is the rest mesh too.
    model.Animate(3333);
    ExpectNear(Buffer(model)[1].position, rest[1].position);
}

// One bone moved along x by the square of the key index; the vertex rides on it at (x, 1, 0).
struct ClockCase {
    std::int32_t length;
    float start;
    float delta;
    float time;
    float x;
};

TEST_F(ModelAnimationTest, TheClockWrapsAndTheBoneBlendsBetweenItsTwoKeys) {
    const ClockCase cases[] = {
        {3333, 3290, 50, 7, 0.07f},                        // 3340 - 3333; t = 0.07 from key 0
        {3333, 0, 3320, 3320, 1089 + 67 * 20.0f / 33},   // k = 33, t = 20 / 33 up to the key at 3333
        {3333, 0, 3333, 3333, 34 * 34},                  // the length itself is not reduced
        {3333, 10, 5 * 3333, 10, 0.1f},                  // several lengths at once
        {200, 0, 200, 200, 4},                           // keys 0, 100, 200: the last key's pose
        {200, 150, 1e12f, -1, -1},                       // a huge pause ends inside the cycle
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " " + std::to_string(c.start) + " " + std::to_string(c.delta));
        const std::int32_t keyCount = c.length / 100 + (c.length % 100 ? 2 : 1);
        std::vector<Pose> poses;
        for (std::int32_t k = 0; k < keyCount; ++k)
            poses.push_back({{static_cast<float>(k * k), 0, 0}, kNoTurn});
        MeshFile file;
        file.bones.resize(1);
        MeshVertex v = VertexAt({0, 1, 0}, {{0, 1, 0}}, {});
        v.weights = {WeightOf(0, 1, {0, 1, 0})};
        v.normals[0].weights = v.weights;
        file.meshes.push_back(MeshNamed("m", {v}, {GroupOf(-1, {{{0, 0, 0}}}, {{{0, 0, 0}}}, {})}));
        AnimationFile animation{c.length, 100, {KeysOf(c.length, 100, poses)}};
        Model model;
        ASSERT_EQ(LoadMeshBytes(model, WriteMeshFile(file)), S_OK);
        ASSERT_EQ(LoadAnimationBytes(model, WriteAnimationFile(animation)), S_OK);
        EXPECT_EQ(model.animationTime, 0.0f);
        model.animationTime = c.start;
        model.Animate(c.delta);
        if (c.time < 0) {
            EXPECT_GT(model.animationTime, 0.0f);
            EXPECT_LE(model.animationTime, static_cast<float>(c.length));
            continue;
        }
        EXPECT_FLOAT_EQ(model.animationTime, c.time);
        EXPECT_NEAR(Buffer(model)[0].position.x, c.x, 1e-3f);
        EXPECT_FLOAT_EQ(Buffer(model)[0].position.y, 1.0f);
    }
}

TEST_F(ModelAnimationTest, RotationKeysBlendAlongTheShorterArc) {
    MeshFile file;
    file.bones.resize(1);
    MeshVertex v = VertexAt({1, 0, 0}, {{1, 0, 0}}, {});
    v.weights = {WeightOf(0, 1, {1, 0, 0})};
    v.normals[0].weights = {WeightOf(0, 1, {1, 0, 0})};
    file.meshes.push_back(MeshNamed("m", {v}, {GroupOf(-1, {{{0, 0, 0}}}, {{{0, 0, 0}}}, {})}));
    AnimationFile animation{100, 100, {KeysOf(100, 100, {{{0, 0, 0}, kNoTurn}, {{0, 0, 0}, TurnAboutY(90)}})}};
    Model model;
    ASSERT_EQ(LoadMeshBytes(model, WriteMeshFile(file)), S_OK);
    ASSERT_EQ(LoadAnimationBytes(model, WriteAnimationFile(animation)), S_OK);
    model.Animate(50);
    const float h = std::sqrt(0.5f);
    ExpectNear(Buffer(model)[0].position, {h, 0, -h});
    ExpectNear(Buffer(model)[0].normal, {h, 0, -h});
}

struct FileCase {
    const char* what;
    std::size_t offset; // patched i32 (or the byte at 3)
    std::int32_t value;
    std::size_t keep;   // bytes kept, 0 for all
};

TEST_F(ModelAnimationTest, BadAnimationFilesAreRefusedAndLeaveTheModelAsItWas) {
    // Two bones of two keys: header 14, each bone 8 + 36 x 2 = 80 bytes.
    const std::vector<std::uint8_t> good = WriteAnimationFile(TwoBonePose());
    ASSERT_EQ(good.size(), 174u);
    const FileCase cases[] = {
        {"fourth byte", 3, 'x', 0},          {"version 769", 4, 769, 0},
        {"length 0", 6, 0, 0},               {"length negative", 6, -3333, 0},
        {"interval 0", 10, 0, 0},            {"truncated key block", 0, 0, 150},
        {"truncated header", 0, 0, 12},      {"no position keys", 14, 0, 0},
        {"more rotation than position keys", 50, 3, 0}, {"fewer rotation keys", 50, 1, 0},
        {"lying key count", 14, 100000, 0},  {"negative key count", 14, -2, 0},
        {"times not rising", 34, 0, 0},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = good;
        if (c.offset == 3) bytes[3] = static_cast<std::uint8_t>(c.value);
        else if (c.offset == 4) bytes[4] = 0x01;
        else if (c.offset > 0) PutI32(bytes, c.offset, c.value);
        if (c.keep > 0) bytes.resize(c.keep);
        Model model;
        ASSERT_EQ(LoadMeshBytes(model, WriteMeshFile(TwoBoneFile())), S_OK);
        ASSERT_EQ(LoadAnimationBytes(model, good), S_OK);
        model.Animate(0);
        const ModelVertex before = Buffer(model)[0];
        EXPECT_EQ(LoadAnimationBytes(model, bytes), E_FAIL);
        EXPECT_TRUE(model.animated);
        EXPECT_EQ(model.animationLength, 100);
        EXPECT_EQ(model.keyInterval, 100);
        EXPECT_EQ(model.bones[1].positionKeys.size(), 2u);
        EXPECT_EQ(model.bones[1].rotationKeys[1].rotation.z, TurnAboutZ(90).z);
        model.Animate(10);
        ExpectNear(Buffer(model)[0].position, before.position);
    }
}

TEST_F(ModelAnimationTest, AFreshModelStaysUnanimatedWhenItsFileIsRefused) {
    Model model;
    ASSERT_EQ(LoadMeshBytes(model, WriteMeshFile(TwoBoneFile())), S_OK);
    std::vector<std::uint8_t> bytes = WriteAnimationFile(TwoBonePose());
    PutI32(bytes, 10, -1);
    EXPECT_EQ(LoadAnimationBytes(model, bytes), E_FAIL);
    EXPECT_FALSE(model.animated);
    EXPECT_TRUE(model.bones[0].positionKeys.empty());

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(model.LoadAnimation("/nonexistent/model.ESA", nullptr, 0), E_FAIL);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Couldn't open the model file.\n");
    EXPECT_FALSE(model.animated);
}

TEST_F(ModelAnimationTest, AModelWithoutBonesReadsOnlyTheHeaderAndDoesNotAnimate) {
    Model model;
    ASSERT_EQ(LoadMeshBytes(model, WriteMeshFile(TriangleFile())), S_OK);
    AnimationFile header{466, 100, {}};
    ASSERT_EQ(LoadAnimationBytes(model, WriteAnimationFile(header)), S_OK);
    EXPECT_TRUE(model.animated);
    EXPECT_EQ(model.animationLength, 466);
    model.Animate(50);
    EXPECT_EQ(model.animationTime, 0.0f);
}

TEST_F(ModelAnimationTest, AfterStopTheTimeAndTheBuffersStayPut) {
    Model model;
    ASSERT_EQ(LoadMeshBytes(model, WriteMeshFile(TwoBoneFile())), S_OK);
    AnimationFile moving = TwoBonePose();
    moving.bones[0].positionKeys[1].x = 9;
    ASSERT_EQ(LoadAnimationBytes(model, WriteAnimationFile(moving)), S_OK);
    model.Animate(20);
    const ModelVertex before = Buffer(model)[0];
    model.StopAnimation();
    EXPECT_FALSE(model.animated);
    model.Animate(30);
    EXPECT_EQ(model.animationTime, 20.0f);
    EXPECT_EQ(Buffer(model)[0].position, before.position);

    // A second file replaces the keys and starts the clock again.
    ASSERT_EQ(LoadAnimationBytes(model, WriteAnimationFile(TwoBonePose())), S_OK);
    EXPECT_EQ(model.animationTime, 0.0f);
    EXPECT_EQ(model.bones[0].positionKeys[1].x, 1.0f);
    model.Animate(30);
    ExpectNear(Buffer(model)[0].position, {1, 1.5f, 0});
}

// A second mesh file appends its meshes and replaces the bones: the first file's weights
// on a bone the new table lacks move nothing, and the new mesh skins on its own bone.
TEST_F(ModelAnimationTest, WeightsOnBonesALaterMeshFileDroppedMoveNothing) {
    Model model;
    ASSERT_EQ(LoadMeshBytes(model, WriteMeshFile(TwoBoneFile())), S_OK);
    MeshFile single;
    single.bones.resize(1);
    MeshVertex v = VertexAt({0, 1, 0}, {{0, 1, 0}}, {});
    v.weights = {WeightOf(0, 1, {0, 1, 0})};
    v.normals[0].weights = v.weights;
    single.meshes.push_back(MeshNamed("m", {v}, {GroupOf(-1, {{{0, 0, 0}}}, {{{0, 0, 0}}}, {})}));
    ASSERT_EQ(LoadMeshBytes(model, WriteMeshFile(single)), S_OK);
    ASSERT_EQ(model.MeshCount(), 2);
    ASSERT_EQ(model.BoneCount(), 1);
    AnimationFile animation{100, 100, {KeysOf(100, 100, {{{0, 0, 5}, kNoTurn}, {{0, 0, 5}, kNoTurn}})}};
    ASSERT_EQ(LoadAnimationBytes(model, WriteAnimationFile(animation)), S_OK);
    model.Animate(10);
    const ModelVertex* first = Buffer(model);
    // B hangs on bone 1 alone: it keeps the loaded position and normal.
    ExpectNear(first[1].position, {-1, 2, 0});
    ExpectNear(first[1].normal, {0, 1, 0});
    // A is half on bone 0, which still exists: (1, 0, 0) moved by (0, 0, 5), half of it.
    ExpectNear(first[0].position, {0.5f, 0, 2.5f});
    ExpectNear(VertexData<ModelVertex>(model.meshes[1].vertexBuffer)[0].position, {0, 1, 5});
}

TEST_F(ModelAnimationTest, AMeshWithoutAVertexBufferIsSkippedAndANonFiniteDeltaIgnored) {
    Model model;
    ASSERT_EQ(LoadMeshBytes(model, WriteMeshFile(TwoBoneFile())), S_OK);
    ASSERT_EQ(LoadAnimationBytes(model, WriteAnimationFile(TwoBonePose())), S_OK);
    model.meshes[0].vertexBuffer = SlotHandle();
    model.Animate(10);
    EXPECT_EQ(model.animationTime, 10.0f);
    model.Animate(std::nanf(""));
    model.Animate(INFINITY);
    EXPECT_EQ(model.animationTime, 10.0f);
}

} // namespace
