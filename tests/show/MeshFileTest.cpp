// The mesh file: the worked example byte by byte, writer and reader round trips, render
// corners, vertex and index buffers, the alpha-pass rule, and refusal of every truncated
// or lying file with nothing loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "show/ByteReader.h"
#include "tests/show/MeshFixtures.h"
#include "tests/show/RecordingPool.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The worked example written by hand, field by field.
std::vector<std::uint8_t> HandWrittenTriangle() {
    // The field order here fixes the offsets that later tests patch: first texture name at 58,
    // second at 67, bone count at 68, mesh count at 72, mesh name at 76, vertex count at 80, first
    // vertex at 84, group count at 228. Adding or moving a field shifts every offset after it.
    std::vector<std::uint8_t> b;
    // The bytes are copied in the machine's own order, just as PutI32 does when a test patches a
    // field.
    auto raw = [&](const void* p, std::size_t n) {
        const auto* c = static_cast<const std::uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    };
    auto i32 = [&](std::int32_t v) { raw(&v, 4); };
    auto f32 = [&](float v) { raw(&v, 4); };
    // The length is given because the text holds NULs that would end it early. Bytes 4 and 5 are
    // the version, low byte first: 0x0300 is 768.
    raw("emd\0\x00\x03\x01\x00\x00\x00", 10);
    for (float v : {1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f, 50.f}) f32(v);
    i32(1);
    i32(1);
    // Two strings lie in these ten bytes: "leaf.tga" with its NUL, then the empty second texture
    // name, which is a lone NUL.
    raw("leaf.tga\0\0", 10);
    i32(0);        // bones
    i32(1);        // meshes
    raw("tri", 4); // with its NUL
    i32(3);
    const float positions[3][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    const float uvs[3][2] = {{0, 1}, {0, 0}, {1, 1}};
    // Each vertex takes 48 bytes: 12 of position, 4 of weight count, 16 of normal count and
    // normal, 8 of uv counts and 8 of uv pair. Three of them fill bytes 84 to 227.
    for (int v = 0; v < 3; ++v) {
        for (float c : positions[v]) f32(c);
        i32(0); // weights
        i32(1); // normals
        for (float c : {0.f, 0.f, -1.f}) f32(c);
        i32(1); // uv sets
        i32(1); // pairs
        f32(uvs[v][0]);
        f32(uvs[v][1]);
    }
    i32(1); // groups
    i32(0); // material
    i32(1); // faces
    // The first three are vertex indices, the next three normal indices. Normal and uv indices
    // count within the corner's own vertex, so they are all 0 here although the three vertices
    // have different uv pairs.
    for (int v : {0, 1, 2, 0, 0, 0}) i32(v);
    i32(1);
    for (int v : {0, 0, 0}) i32(v);
    return b;
}

// The refusal tests pass their bytes to ExpectRefused, which looks at the buffer pool as well as
// the model, so that a load which fails halfway and leaves a buffer behind is noticed.
class MeshFileTest : public RecordingPoolTest {
protected:
    // A refused file leaves the model as constructed but for the fresh axes slot.
    static void ExpectRefused(const std::vector<std::uint8_t>& bytes) {
        Model model;
        // Counted after the model is constructed and before the load, so the difference of one
        // vertex slot below comes from the failed load itself.
        const std::int32_t vertexSlots = BufferPool.VertexSlotCount();
        const std::int32_t indexSlots = BufferPool.IndexSlotCount();
        EXPECT_EQ(LoadMeshBytes(model, bytes), E_FAIL);
        EXPECT_EQ(model.MeshCount(), 0);
        EXPECT_EQ(model.MaterialCount(), 0);
        EXPECT_EQ(model.BoneCount(), 0);
        EXPECT_EQ(BufferPool.VertexSlotCount(), vertexSlots + 1);
        EXPECT_EQ(BufferPool.IndexSlotCount(), indexSlots);
        EXPECT_EQ(model.boundsMaximum, D3DXVECTOR3(0, 0, 0));
    }
};

// Writing the bytes by hand checks the writer against something other than the reader; a round
// trip alone would miss an error that both share. The sum is 10 for the header, 58 for the
// material, 8 for two counts, 8 for the mesh name and vertex count, 144 for the vertices and 52
// for the group.
TEST_F(MeshFileTest, TheWorkedExampleIs280BytesAndTheWriterWritesItExactly) {
    const std::vector<std::uint8_t> hand = HandWrittenTriangle();
    EXPECT_EQ(hand.size(), 280u);
    EXPECT_EQ(WriteMeshFile(TriangleFile()), hand);
}

TEST_F(MeshFileTest, TheWorkedExampleLoadsAsOneAlphaTriangle) {
    Model model;
    ASSERT_EQ(LoadMeshBytes(model, HandWrittenTriangle()), S_OK);
    ASSERT_EQ(model.MaterialCount(), 1);
    const ModelMaterial& m = model.materials[0];
    EXPECT_STREQ(m.firstTexture.name, "leaf.tga");
    EXPECT_STREQ(m.firstTexture.folder, "Texture\\");
    EXPECT_EQ(m.firstTexture.index, -1);
    EXPECT_STREQ(m.secondTexture.name, "");
    EXPECT_EQ(m.wrapU, 1);
    EXPECT_EQ(m.material.Power, 50.0f);
    EXPECT_EQ(m.material.Diffuse.a, 1.0f);
    EXPECT_EQ(m.material.Specular.r, 0.0f);
    EXPECT_EQ(model.BoneCount(), 0);
    ASSERT_EQ(model.MeshCount(), 1);
    const ModelMesh& mesh = model.meshes[0];
    EXPECT_STREQ(mesh.name, "tri");
    EXPECT_EQ(mesh.cornerCount, 3);
    // Each vertex is used with one normal and one uv pair, so it has one corner and the corner
    // numbers equal the vertex numbers.
    EXPECT_THAT(mesh.firstCorner, ElementsAre(0, 1, 2));
    ASSERT_EQ(mesh.groups.size(), 1u);
    EXPECT_TRUE(mesh.groups[0].alphaPass);
    EXPECT_FALSE(model.animated);

    const ModelVertex* v = VertexData<ModelVertex>(mesh.vertexBuffer);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[1].position, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(v[2].normal, D3DXVECTOR3(0, 0, -1));
    EXPECT_EQ(v[2].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(v[0].v0, 1.0f);
    EXPECT_EQ(v[2].u0, 1.0f);
    // The auxiliary vector is (nz - ny, nx, -nx); the normal (0, 0, -1) gives (-1, 0, -0).
    EXPECT_EQ(v[0].auxiliary, D3DXVECTOR3(-1, 0, -0.0f));
    const std::uint16_t* i = IndexData(mesh.groups[0].indexBuffer);
    ASSERT_NE(i, nullptr);
    EXPECT_THAT(std::vector<std::uint16_t>(i, i + 3), ElementsAre(0, 1, 2));

    EXPECT_EQ(model.boundsMinimum, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(model.boundsMaximum, D3DXVECTOR3(1, 1, 0));
    // The world matrix moves the middle of the bounds to the origin: x and y both run from 0 to 1,
    // so each is shifted by -0.5.
    EXPECT_FLOAT_EQ(model.world._41, -0.5f);
    EXPECT_FLOAT_EQ(model.world._42, -0.5f);
}

// Two materials, two bones, two meshes, weighted vertices with two normals and two uv sets.
MeshFile RichFile() {
    MeshFile file;
    file.materials.push_back(MaterialNamed("bark.jpg", 0, 1));
    file.materials.push_back(MaterialNamed("needles.tga"));
    std::strcpy(file.materials[1].secondTexture, "detail.jpg");
    file.bones.resize(2);
    std::strcpy(file.bones[0].name, "root");
    std::strcpy(file.bones[1].name, "branch");
    file.bones[1].parentIndex = 0;
    std::vector<MeshVertex> vertices = {
        VertexAt({0, 0, 0}, {{0, 1, 0}, {1, 0, 0}}, {{{0, 0}, {0.5f, 0.5f}}, {{1, 1}}}),
        VertexAt({0, 2, 0}, {{0, 1, 0}}, {{{0, 1}}, {{0.25f, 0.75f}}}),
        VertexAt({1, 0, 3}, {{0, 0, 1}}, {{{1, 0}}}),
    };
    for (MeshVertex& v : vertices) {
        // The worked example stores a weight count for the vertex but none for its normals, so
        // every normal here is given two weights like its vertex.
        v.weights = {{0, 0.25f, v.position.x, v.position.y, v.position.z}, {1, 0.75f, 1, 2, 3}};
        for (VertexNormal& n : v.normals) n.weights = {{1, 1.0f, n.normal.x, n.normal.y, n.normal.z}, {0, 0, 0, 0, 1}};
    }
    // Only vertex 0 has a second normal and a second pair in its first uv set, so index 1 appears
    // only at its corners. Vertex 2 has one uv set although the first group has two channels,
    // which the loader must accept. The second group has no channels at all.
    file.meshes.push_back(MeshNamed("trunk", vertices,
                                    {GroupOf(0, {{{0, 1, 2}}, {{2, 1, 0}}}, {{{1, 0, 0}}, {{0, 0, 0}}},
                                             {{{{1, 0, 0}}, {{0, 0, 0}}}, {{{0, 0, 0}}, {{0, 0, 0}}}}),
                                     GroupOf(1, {{{0, 2, 1}}}, {{{0, 0, 0}}}, {})}));
    file.meshes.push_back(MeshNamed("empty", {}, {}));
    return file;
}

TEST_F(MeshFileTest, ReadingWhatTheWriterWroteGivesTheSameFile) {
    const std::vector<std::uint8_t> bytes = WriteMeshFile(RichFile());
    MeshFile read;
    ASSERT_TRUE(ParseMeshFile(bytes.data(), static_cast<std::uint32_t>(bytes.size()), read));
    // Comparing the rewritten bytes covers every field the writer stores; the checks below pick
    // out a few values so that a failure is easier to place.
    EXPECT_EQ(WriteMeshFile(read), bytes);
    ASSERT_EQ(read.materials.size(), 2u);
    EXPECT_STREQ(read.materials[1].secondTexture, "detail.jpg");
    EXPECT_EQ(read.materials[0].wrapU, 0);
    ASSERT_EQ(read.bones.size(), 2u);
    EXPECT_STREQ(read.bones[1].name, "branch");
    EXPECT_EQ(read.bones[1].parentIndex, 0);
    ASSERT_EQ(read.meshes.size(), 2u);
    const MeshVertex& v = read.meshes[0].vertices[0];
    EXPECT_EQ(v.weights[1].bone, 1);
    EXPECT_EQ(v.weights[1].weight, 0.75f);
    EXPECT_EQ(v.normals[1].weights[0].x, 1.0f);
    EXPECT_EQ(v.uvSets[0].pairs[1].u, 0.5f);
    EXPECT_EQ(read.meshes[0].groups[0].uvIndices[0].triples[0], (IndexTriple{{1, 0, 0}}));
    EXPECT_TRUE(read.meshes[0].groups[1].uvIndices.empty());
}

TEST_F(MeshFileTest, TheRichFileLoadsWithItsBonesAndTheEmptyMesh) {
    Model model;
    ASSERT_EQ(LoadMeshBytes(model, WriteMeshFile(RichFile())), S_OK);
    EXPECT_EQ(model.BoneCount(), 2);
    EXPECT_STREQ(model.bones[0].name, "root");
    ASSERT_EQ(model.MeshCount(), 2);
    EXPECT_FALSE(model.meshes[0].groups[0].alphaPass);
    EXPECT_TRUE(model.meshes[0].groups[1].alphaPass);
    EXPECT_EQ(model.meshes[1].cornerCount, 0);
    // The maximum is taken per axis: x and z come from the third vertex, y from the second. No
    // single vertex lies at (1, 2, 3), and the empty mesh does not disturb it.
    EXPECT_EQ(model.boundsMaximum, D3DXVECTOR3(1, 2, 3));
}

// v0 shared alike, v1 with a hard edge, v2 with a texture seam, v3 unused, v4 with two uv
// sets; group 0 has one uv channel, group 1 none, group 2 two.
MeshFile CornerFile() {
    MeshFile file;
    std::vector<MeshVertex> vertices = {
        VertexAt({0, 0, 0}, {{0, 0, -1}}, {{{0.1f, 0.2f}}}),
        VertexAt({0, 1, 0}, {{0, 0, -1}, {1, 0, 0}}, {{{0.3f, 0.4f}}}),
        VertexAt({1, 0, 0}, {{0, 0, -1}}, {{{0.5f, 0.6f}, {0.7f, 0.8f}}}),
        VertexAt({5, 5, 5}, {{0, 1, 0}}, {{{0, 0}}}),
        VertexAt({1, 1, 0}, {{0, 0, -1}}, {{{0.9f, 1.0f}}, {{0.25f, 0.75f}}}),
    };
    file.meshes.push_back(MeshNamed(
        "corners", vertices,
        {GroupOf(-1, {{{0, 1, 2}}, {{0, 1, 2}}}, {{{0, 0, 0}}, {{0, 1, 0}}}, {{{{0, 0, 0}}, {{0, 0, 1}}}}),
         GroupOf(-1, {{{4, 0, 1}}}, {{{0, 0, 0}}}, {}),
         GroupOf(-1, {{{4, 2, 0}}}, {{{0, 0, 0}}}, {{{{0, 0, 0}}}, {{{0, 0, 0}}}})}));
    return file;
}

// A corner is a triple of normal index, first uv index and second uv index, with -1 where the
// group has no such channel or the vertex no such uv set. Vertex 0 is used by all three groups yet
// has two corners: group 2 has two channels, but the vertex has one set, so (0, 0, -1) is found
// again from group 0.
TEST_F(MeshFileTest, CornersAreTheDistinctNormalAndUvCombinationsOfEachVertex) {
    Model model;
    ASSERT_EQ(LoadMeshBytes(model, WriteMeshFile(CornerFile())), S_OK);
    const ModelMesh& mesh = model.meshes[0];
    EXPECT_EQ(mesh.cornerCount, 9);
    // These are running totals of the corner counts 2, 3, 2, 0 and 2. The unused vertex 3 adds
    // nothing, so vertices 3 and 4 both start at 7.
    EXPECT_THAT(mesh.firstCorner, ElementsAre(0, 2, 5, 7, 7));
    EXPECT_TRUE(mesh.vertices[3].corners.empty());
    EXPECT_THAT(mesh.vertices[1].corners,
                ElementsAre(IndexTriple{{0, 0, -1}}, IndexTriple{{1, 0, -1}}, IndexTriple{{0, -1, -1}}));
    EXPECT_THAT(mesh.vertices[4].corners, ElementsAre(IndexTriple{{0, -1, -1}}, IndexTriple{{0, 0, 0}}));

    // An index is the vertex's first corner plus the place of the triple in its list. In group 0's
    // second face, vertex 1 with normal 1 is 2 + 1 = 3 and vertex 2 with uv pair 1 is 5 + 1 = 6.
    // Shorter rows are filled up with zeros, so only three indices per face are compared.
    const std::uint16_t expected[3][6] = {{0, 2, 5, 0, 3, 6}, {7, 1, 4}, {8, 5, 0}};
    for (int g = 0; g < 3; ++g) {
        const std::uint16_t* indices = IndexData(mesh.groups[g].indexBuffer);
        ASSERT_NE(indices, nullptr);
        const int count = 3 * mesh.groups[g].FaceCount();
        EXPECT_THAT(std::vector<std::uint16_t>(indices, indices + count),
                    ElementsAreArray(expected[g], count));
    }

    const ModelVertex* v = VertexData<ModelVertex>(mesh.vertexBuffer);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[3].normal, D3DXVECTOR3(1, 0, 0));   // the hard edge's second normal
    EXPECT_EQ(v[3].auxiliary, D3DXVECTOR3(0, 1, -1)); // (nz - ny, nx, -nx)
    EXPECT_EQ(v[6].u0, 0.7f);                        // the seam's second pair
    EXPECT_EQ(v[1].u0, 0.0f);                        // no uv channel: (0, 0) on both stages
    EXPECT_EQ(v[7].v1, 0.0f);
    EXPECT_EQ(v[0].u0, 0.1f);                        // one uv set: stage 1 gets (0, 0)
    EXPECT_EQ(v[0].u1, 0.0f);
    EXPECT_EQ(v[8].u0, 0.9f);                        // two sets and two channels
    EXPECT_EQ(v[8].v1, 0.75f);
}

// One texture name and whether a group using it is expected in the alpha pass.
struct AlphaCase {
    const char* texture;
    bool alpha;
};

TEST_F(MeshFileTest, GroupsWhoseTextureNameEndsInAOrSAreDrawnInTheAlphaPass) {
    const AlphaCase cases[] = {{"leaf.tga", true}, {"LEAF.TGA", true}, {"wings", true},
                               {"WINGS", true},    {"bark.jpg", false}, {"", false}};
    MeshFile file = TriangleFile();
    file.materials.clear();
    ModelMesh& mesh = file.meshes[0];
    // A copy, not a reference, because the list it comes from is cleared on the next line.
    const FaceGroup group = mesh.groups[0];
    mesh.groups.clear();
    for (const AlphaCase& c : cases) {
        file.materials.push_back(MaterialNamed(c.texture));
        mesh.groups.push_back(group);
        mesh.groups.back().materialIndex = static_cast<std::int32_t>(file.materials.size() - 1);
    }
    // Neither index names one of the six materials: -1 lies before the table and 9 past its end.
    // Such groups still load, as entries 6 and 7, and stay out of the alpha pass.
    for (std::int32_t noMaterial : {-1, 9}) {
        mesh.groups.push_back(group);
        mesh.groups.back().materialIndex = noMaterial;
    }
    Model model;
    ASSERT_EQ(LoadMeshBytes(model, WriteMeshFile(file)), S_OK);
    const std::vector<FaceGroup>& loaded = model.meshes[0].groups;
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(loaded[i].alphaPass, cases[i].alpha) << i;
    EXPECT_FALSE(loaded[6].alphaPass);
    EXPECT_FALSE(loaded[7].alphaPass);
    EXPECT_TRUE(IsAlphaTextureName("coronaringa"));
    EXPECT_FALSE(IsAlphaTextureName("shadow.jpg"));
}

// One byte of the worked example to overwrite, and what loading must then return.
struct HeaderCase {
    std::size_t offset;
    std::uint8_t value;
    HRESULT result;
};

TEST_F(MeshFileTest, OnlyTheMagicAndVersion768AreAcceptedAndBytes8And9AreSkipped) {
    // The magic is case-sensitive and includes its NUL. The two version cases make 0x0301, or 769,
    // and 0x0200, or 512.
    const HeaderCase cases[] = {{3, 'x', E_FAIL}, {0, 'E', E_FAIL}, {4, 0x01, E_FAIL},
                                {5, 0x02, E_FAIL}, {8, 0xFF, S_OK},  {9, 0x7F, S_OK}};
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.offset);
        std::vector<std::uint8_t> bytes = HandWrittenTriangle();
        bytes[c.offset] = c.value;
        Model model;
        EXPECT_EQ(LoadMeshBytes(model, bytes), c.result);
        EXPECT_EQ(model.MeshCount(), c.result == S_OK ? 1 : 0);
    }
}

TEST_F(MeshFileTest, MoreThan9950MeshesAreCutTo9950) {
    MeshFile file;
    file.meshes.assign(12000, MeshNamed("m", {}, {}));
    const std::vector<std::uint8_t> bytes = WriteMeshFile(file);
    MeshFile read;
    ASSERT_TRUE(ParseMeshFile(bytes.data(), static_cast<std::uint32_t>(bytes.size()), read));
    EXPECT_EQ(read.meshes.size(), 9950u);
    // The count alone is checked after the cut: 9950 meshes are enough.
    std::vector<std::uint8_t> cut = bytes;
    // An empty mesh named "m" takes 10 bytes: 2 for the name with its NUL and 4 for each of two
    // counts. Dropping 12000 - 9950 = 2050 of them leaves exactly the meshes that are read, while
    // the stored count still says 12000.
    cut.resize(bytes.size() - 2050 * 10);
    EXPECT_TRUE(ParseMeshFile(cut.data(), static_cast<std::uint32_t>(cut.size()), read));
}

TEST_F(MeshFileTest, EveryTruncationOfAFileIsRefused) {
    for (const std::vector<std::uint8_t>& whole : {HandWrittenTriangle(), WriteMeshFile(RichFile())}) {
        // Starts at no bytes at all and stops one short of the whole file, so even the loss of the
        // last byte must be noticed.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            SCOPED_TRACE(length);
            ExpectRefused(std::vector<std::uint8_t>(whole.begin(), whole.begin() + length));
        }
    }
}

// Offsets into the worked example's 280 bytes.
struct PatchCase {
    // Used only to label a failing case; the offset alone decides what is patched.
    const char* field;
    std::size_t offset;
    std::int32_t value;
};

TEST_F(MeshFileTest, NegativeLyingAndOutOfRangeFieldsAreRefused) {
    // Vertex count 5 is chosen with care. Read as a fourth vertex, bytes 228 to 263 happen to make
    // sense, and the 16 bytes after them would then pass for a group without faces, so a count of
    // 4 would use up the file exactly. A fifth vertex runs out of bytes after its weight count at
    // 276. The index cases use the nearest bad values: 3 with three vertices, 1 where a vertex has
    // a single normal or uv pair.
    const PatchCase cases[] = {
        {"bone count", 68, -1},    {"bone count", 68, 1000000},  {"mesh count", 72, -1},
        {"mesh count", 72, 2},     {"vertex count", 80, -1},     {"vertex count", 80, 5},
        {"vertex count", 80, 70000}, {"weight count", 96, -1},   {"weight count", 96, 1},
        {"normal count", 100, -1}, {"normal count", 100, 1000}, {"uv set count", 116, -1},
        {"pair count", 120, -1},   {"pair count", 120, 100},     {"group count", 228, -1},
        {"group count", 228, 2},   {"face count", 236, -1},      {"face count", 236, 2},
        {"channel count", 264, -1}, {"channel count", 264, 2},   {"vertex index", 240, 3},
        {"vertex index", 244, -1}, {"normal index", 252, 1},     {"normal index", 260, -1},
        {"uv index", 268, 1},      {"uv index", 276, -7},
    };
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        std::vector<std::uint8_t> bytes = HandWrittenTriangle();
        PutI32(bytes, c.offset, c.value);
        ExpectRefused(bytes);
    }
}

// A group without faces takes no bytes per uv channel: its channel count is bounded all the same.
TEST_F(MeshFileTest, AFacelessGroupWithCountlessUvChannelsIsRefused) {
    std::vector<std::uint8_t> bytes = HandWrittenTriangle();
    PutI32(bytes, 236, 0);
    // With no faces there are no vertex or normal indices, so the channel count follows the face
    // count directly, at 240, and ends the file at 244.
    bytes.resize(244);
    PutI32(bytes, 240, 0x7FFFFFFF);
    ExpectRefused(bytes);
}

TEST_F(MeshFileTest, WeightsNamingABoneOutsideTheTableAreRefused) {
    // The file has two bones, so 2 is the first index past the table. Position weights and normal
    // weights are tried separately because each list carries its own bone indices.
    for (std::int32_t bone : {2, -1}) {
        MeshFile file = RichFile();
        file.meshes[0].vertices[1].weights[0].bone = bone;
        ExpectRefused(WriteMeshFile(file));
        file = RichFile();
        file.meshes[0].vertices[2].normals[0].weights[1].bone = bone;
        ExpectRefused(WriteMeshFile(file));
    }
}

// Names longer than their fields: mesh and bone names take 63 characters, texture names 127.
struct NameCase {
    std::size_t offset; // where the name starts in the worked example
    std::size_t length; // of the name after lengthening
    bool accepted;
};

TEST_F(MeshFileTest, NamesThatDoNotFitTheirFieldsAreRefused) {
    // The limits leave room for the closing NUL in fields of 64 and 128 bytes. Offset 67 is the
    // empty second texture name, which grows from nothing.
    const NameCase cases[] = {{76, 63, true}, {76, 64, false}, {76, 200, false},
                              {58, 127, true}, {58, 128, false}, {67, 127, true}, {67, 128, false}};
    for (const NameCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.length));
        std::vector<std::uint8_t> bytes = HandWrittenTriangle();
        std::size_t current = 0;
        while (bytes[c.offset + current] != 0) ++current;
        // Inserting shifts the rest of the file along, so everything else stays well-formed and
        // only the name's length can cause a refusal. For 63 characters, "tri" gets 60 more in
        // front.
        bytes.insert(bytes.begin() + static_cast<long>(c.offset), c.length - current, 'x');
        if (c.accepted) {
            Model model;
            EXPECT_EQ(LoadMeshBytes(model, bytes), S_OK);
        } else {
            ExpectRefused(bytes);
        }
    }
}

TEST_F(MeshFileTest, MoreVerticesOrCornersThan16BitIndicesReachAreRefused) {
    MeshFile file;
    // No group uses these vertices, so they make no corners and it is the vertex count itself that
    // is refused. 65535 is the largest count accepted.
    file.meshes.push_back(MeshNamed("big", std::vector<MeshVertex>(65536), {}));
    ExpectRefused(WriteMeshFile(file));
    file.meshes[0].vertices.resize(65535);
    Model fits;
    EXPECT_EQ(LoadMeshBytes(fits, WriteMeshFile(file)), S_OK);

    // 33000 vertices with two normals each, both used: 66000 corners.
    std::vector<MeshVertex> vertices(33000, VertexAt({0, 0, 0}, {{0, 1, 0}, {1, 0, 0}}, {}));
    FaceGroup group;
    // The 11000 triples cover each vertex once, and each triple is used with normal 0 and again
    // with normal 1. That gives every vertex two corners, past the 16-bit limit although the
    // vertex count is well within it.
    for (std::int32_t v = 0; v + 2 < 33000; v += 3) {
        for (std::int32_t n = 0; n < 2; ++n) {
            group.vertexIndices.push_back(IndexTriple{{v, v + 1, v + 2}});
            group.normalIndices.push_back(IndexTriple{{n, n, n}});
        }
    }
    file.meshes[0] = MeshNamed("corners", vertices, {group});
    ExpectRefused(WriteMeshFile(file));
}

TEST_F(MeshFileTest, ADiskFileIsReadWhenNoBlockIsGiven) {
    // The process id keeps test runs side by side off each other's file.
    const std::string path = ::testing::TempDir() + "mesh_file_test_" + std::to_string(getpid()) + ".EMD";
    const std::vector<std::uint8_t> bytes = HandWrittenTriangle();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    Model model;
    // A null block makes the loader open the path; the other tests pass a block, and there the
    // name is only a label.
    EXPECT_EQ(model.LoadMesh(path.c_str(), nullptr, 0), S_OK);
    EXPECT_EQ(model.MeshCount(), 1);
    // Removed before the second half of the test, which uses the same path as its missing file.
    std::remove(path.c_str());

    Model missing;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(missing.LoadMesh(path.c_str(), nullptr, 0), E_FAIL);
    // The whole text is compared, so the message must appear once, with its line break and nothing
    // else. Fetching it also ends the capture.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Couldn't open the model file.\n");
    EXPECT_EQ(missing.MeshCount(), 0);
}

} // namespace
