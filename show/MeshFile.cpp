// Reading the mesh file with every count and index checked.
#include "show/MeshFile.h"

#include <cstring>

#include "show/ByteReader.h"

namespace {

// Four bytes with the NUL included; the header check compares all of them.
constexpr char kMagic[4] = {'e', 'm', 'd', '\0'};
// A bone index and four floats, as ReadWeights takes them.
constexpr std::uint32_t kWeightBytes = 20;
constexpr std::uint32_t kTripleBytes = 12;
// The smallest records, so that a count can be checked against the bytes left.
constexpr std::uint32_t kMinBone = 1 + 4;
// An empty name's NUL, the vertex count and the group count.
constexpr std::uint32_t kMinMesh = 1 + 4 + 4;
// The position, then the weight, normal and uv set counts, all three zero.
constexpr std::uint32_t kMinVertex = 12 + 4 + 4 + 4;
// The vector alone; ReadVertex adds the weights that follow each normal.
constexpr std::uint32_t kMinNormal = 12;
constexpr std::uint32_t kMinUvSet = 4;
// The material index, the face count and the uv channel count.
constexpr std::uint32_t kMinGroup = 4 + 4 + 4;
// Nine colour floats, the power and the two wrap values: 12 numbers of 4 bytes. The two texture
// names are counted apart.
constexpr std::uint32_t kMaterialNumbers = 48;
// A group with no faces takes no bytes per uv channel, so the bytes cannot bound that count.
constexpr std::int32_t kMaxUvChannels = 64;

// Stops at the first failed read, leaving the remaining entries of out as they were.
bool ReadFloats(ByteReader& in, float* out, int count) {
    for (int i = 0; i < count; ++i)
        if (!in.ReadF32(out[i])) return false;
    return true;
}

bool ReadVector(ByteReader& in, D3DXVECTOR3& out) {
    return in.ReadF32(out.x) && in.ReadF32(out.y) && in.ReadF32(out.z);
}

bool ReadMaterial(ByteReader& in, MeshFileMaterial& m) {
    return ReadFloats(in, m.ambient, 3) && ReadFloats(in, m.diffuse, 3) && ReadFloats(in, m.specular, 3) &&
           in.ReadF32(m.power) && in.ReadI32(m.wrapU) && in.ReadI32(m.wrapV) &&
           in.ReadName(m.firstTexture, sizeof m.firstTexture) &&
           in.ReadName(m.secondTexture, sizeof m.secondTexture);
}

// The caller must have bounded count by the bytes left, because the vector is sized before
// anything is read.
bool ReadWeights(ByteReader& in, std::int32_t count, std::int32_t boneCount, std::vector<BoneWeight>& out) {
    out.resize(count);
    for (BoneWeight& w : out) {
        if (!(in.ReadI32(w.bone) && in.ReadF32(w.weight) && in.ReadF32(w.x) && in.ReadF32(w.y) &&
              in.ReadF32(w.z)))
            return false;
        // Bones are read before meshes, so the full bone count is known here and a weight cannot
        // name a bone the file does not have.
        if (w.bone < 0 || w.bone >= boneCount) return in.Fail();
    }
    return true;
}

// The weight count is stored once per vertex and also applies to each of its normals, so it has to
// be read before them.
bool ReadVertex(ByteReader& in, std::int32_t boneCount, MeshVertex& v) {
    std::int32_t weights = 0, normals = 0, sets = 0;
    if (!ReadVector(in, v.position) || !in.ReadCount(weights, kWeightBytes) ||
        !ReadWeights(in, weights, boneCount, v.weights))
        return false;
    // Each normal is followed by as many weights as the vertex has: with 3 weights it takes 12 + 3
    // * 20 = 72 bytes. The product is formed in 64 bits so that a large weight count cannot wrap
    // it.
    if (!in.ReadCount(normals, kMinNormal + std::uint64_t{kWeightBytes} * static_cast<std::uint64_t>(weights))) return false;
    v.normals.resize(normals);
    for (VertexNormal& n : v.normals)
        if (!ReadVector(in, n.normal) || !ReadWeights(in, weights, boneCount, n.weights)) return false;
    if (!in.ReadCount(sets, kMinUvSet)) return false;
    v.uvSets.resize(sets);
    for (UvSet& set : v.uvSets) {
        std::int32_t pairs = 0;
        // A pair is two floats, 8 bytes.
        if (!in.ReadCount(pairs, 8)) return false;
        set.pairs.resize(pairs);
        for (UvPair& p : set.pairs)
            if (!in.ReadF32(p.u) || !in.ReadF32(p.v)) return false;
    }
    return true;
}

// Sizes the list before reading, so ReadGroup checks the count against the bytes left first. The
// indices are taken as they come; their ranges are checked once the group is complete.
bool ReadTriples(ByteReader& in, std::int32_t count, std::vector<IndexTriple>& out) {
    out.resize(count);
    for (IndexTriple& t : out)
        for (std::int32_t& i : t.index)
            if (!in.ReadI32(i)) return false;
    return true;
}

bool InRange(std::int32_t index, std::size_t count) {
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

// Every corner names a vertex of the mesh and a normal of that vertex, and in uv
// channels 0 and 1 (the only ones drawn) a pair of the vertex's set, where it has one.
bool GroupIndicesValid(const FaceGroup& group, const std::vector<MeshVertex>& vertices) {
    // ReadGroup gives the normal list and every uv channel as many triples as the vertex list, so
    // f is valid in all of them.
    for (std::size_t f = 0; f < group.vertexIndices.size(); ++f) {
        for (int c = 0; c < 3; ++c) {
            const std::int32_t vi = group.vertexIndices[f].index[c];
            // Has to come before vertices[vi], as the normal and uv checks below depend on that
            // vertex.
            if (!InRange(vi, vertices.size())) return false;
            const MeshVertex& v = vertices[vi];
            if (!InRange(group.normalIndices[f].index[c], v.normals.size())) return false;
            // Channels from 2 up are stored without a range check, so code that starts to use them
            // must extend this loop first.
            for (std::size_t k = 0; k < group.uvIndices.size() && k < 2 && k < v.uvSets.size(); ++k)
                if (!InRange(group.uvIndices[k].triples[f].index[c], v.uvSets[k].pairs.size())) return false;
        }
    }
    return true;
}

bool ReadGroup(ByteReader& in, const std::vector<MeshVertex>& vertices, FaceGroup& g) {
    std::int32_t faces = 0, channels = 0;
    // A face costs at least 24 bytes, a vertex triple and a normal triple. Each uv channel adds 12
    // per face, so a group of 2 faces and 1 channel takes 12 + 48 + 24 = 84 bytes.
    if (!in.ReadI32(g.materialIndex) || !in.ReadCount(faces, 2 * kTripleBytes) ||
        !ReadTriples(in, faces, g.vertexIndices) || !ReadTriples(in, faces, g.normalIndices) ||
        !in.ReadCount(channels, std::uint64_t{kTripleBytes} * static_cast<std::uint64_t>(faces)))
        return false;
    // With no faces the size per channel above is 0 and any count would pass, so this limit is
    // what bounds the resize.
    if (channels > kMaxUvChannels) return in.Fail();
    g.uvIndices.resize(channels);
    for (IndexTripleList& list : g.uvIndices)
        if (!ReadTriples(in, faces, list.triples)) return false;
    return GroupIndicesValid(g, vertices) || in.Fail();
}

// Vertices come before groups in the file, and ReadGroup needs them complete to check its indices.
bool ReadMesh(ByteReader& in, std::int32_t boneCount, ModelMesh& mesh) {
    std::int32_t vertexCount = 0, groupCount = 0;
    if (!in.ReadName(mesh.name, sizeof mesh.name) || !in.ReadCount(vertexCount, kMinVertex)) return false;
    // Tested before the resize, so an oversized count allocates nothing.
    if (vertexCount > kMaxMeshVertices) return in.Fail();
    mesh.vertices.resize(vertexCount);
    for (MeshVertex& v : mesh.vertices)
        if (!ReadVertex(in, boneCount, v)) return false;
    if (!in.ReadCount(groupCount, kMinGroup)) return false;
    mesh.groups.resize(groupCount);
    for (FaceGroup& g : mesh.groups)
        if (!ReadGroup(in, mesh.vertices, g)) return false;
    return true;
}

// The header is 10 bytes: magic, version, material count and two bytes that are passed over. Any
// version other than kMeshFileVersion is refused.
bool ReadHeader(ByteReader& in, std::uint16_t& materialCount) {
    char magic[4];
    std::uint16_t version = 0;
    if (!in.ReadBytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return in.Fail();
    if (!in.ReadU16(version) || version != kMeshFileVersion) return in.Fail();
    return in.ReadU16(materialCount) && in.Skip(2);
}

bool ReadBones(ByteReader& in, std::vector<ModelBone>& bones) {
    std::int32_t count = 0;
    if (!in.ReadCount(count, kMinBone)) return false;
    bones.resize(count);
    for (ModelBone& b : bones)
        if (!in.ReadName(b.name, sizeof b.name) || !in.ReadI32(b.parentIndex)) return false;
    return true;
}

} // namespace

// Fills the caller's object in place, unlike ParseMapFile, so after false it holds whatever was
// read up to the failure and must not be used. Lists are resized, not cleared, so pass a fresh
// MeshFile. Bytes after the last mesh are not looked at.
bool ParseMeshFile(const void* bytes, std::uint32_t size, MeshFile& file) {
    ByteReader in(bytes, size);
    std::uint16_t materialCount = 0;
    if (!ReadHeader(in, materialCount)) return false;
    // The smallest material is 48 bytes of numbers and two empty names of 1 byte each, 50 in all:
    // 10 materials need at least 500 bytes left.
    if (static_cast<std::uint64_t>(materialCount) * (kMaterialNumbers + 2) > in.Remaining()) return false;
    file.materials.resize(materialCount);
    for (MeshFileMaterial& m : file.materials)
        if (!ReadMaterial(in, m)) return false;
    if (!ReadBones(in, file.bones)) return false;
    std::int32_t meshCount = 0;
    if (!in.ReadCount(meshCount, kMinMesh, kMaxMeshFileMeshes)) return false;
    file.meshes.resize(meshCount);
    // Taken after ReadBones has filled the list, and passed down to check the bone index of every
    // weight.
    const auto boneCount = static_cast<std::int32_t>(file.bones.size());
    for (ModelMesh& mesh : file.meshes)
        if (!ReadMesh(in, boneCount, mesh)) return false;
    return true;
}

// Only the last character of the whole name decides, extension included: "leaf.tga" and "leaf.dds"
// are alpha textures, "leaf.bmp" is not.
bool IsAlphaTextureName(const char* name) {
    const std::size_t length = std::strlen(name);
    // An empty name has no last character; without this return, length - 1 would wrap around.
    if (length == 0) return false;
    const char last = name[length - 1];
    return last == 'a' || last == 'A' || last == 's' || last == 'S';
}
