// The mesh and animation file writers.
#include "tools/modelgen/ModelFileWriters.h"

#include "tools/modelgen/ByteWriter.h"

namespace {

// Serialises mesh and animation records by appending their fields to a ByteWriter in one forward
// pass. Small functions mirror the nesting of the records: a mesh writes its vertices and groups,
// and those write their weights and index triples. The order of the calls is the file format, so
// swapping two of them changes the layout. Lists are mostly preceded by their count; where one is
// not, its length has to follow from a count written elsewhere.
void Floats(ByteWriter& out, const float* values, int count) {
    for (int i = 0; i < count; ++i) out.F32(values[i]);
}

void Vector(ByteWriter& out, const D3DXVECTOR3& v) {
    out.F32(v.x);
    out.F32(v.y);
    out.F32(v.z);
}

void Material(ByteWriter& out, const MeshFileMaterial& m) {
    Floats(out, m.ambient, 3);
    Floats(out, m.diffuse, 3);
    Floats(out, m.specular, 3);
    out.F32(m.power);
    out.I32(m.wrapU);
    out.I32(m.wrapV);
    out.Name(m.firstTexture);
    out.Name(m.secondTexture);
}

// Writes no count of its own. The vertex's weight count goes out once and also serves for its
// normals: with 2 weights and 1 normal, the count 2 is followed by two entries for the position
// and later two for the normal.
void Weights(ByteWriter& out, const std::vector<BoneWeight>& weights) {
    for (const BoneWeight& w : weights) {
        out.I32(w.bone);
        out.F32(w.weight);
        out.F32(w.x);
        out.F32(w.y);
        out.F32(w.z);
    }
}

void Vertex(ByteWriter& out, const MeshVertex& v) {
    Vector(out, v.position);
    out.I32(static_cast<std::int32_t>(v.weights.size()));
    Weights(out, v.weights);
    out.I32(static_cast<std::int32_t>(v.normals.size()));
    for (const VertexNormal& n : v.normals) {
        Vector(out, n.normal);
        Weights(out, n.weights);
    }
    out.I32(static_cast<std::int32_t>(v.uvSets.size()));
    for (const UvSet& set : v.uvSets) {
        out.I32(static_cast<std::int32_t>(set.pairs.size()));
        for (const UvPair& p : set.pairs) {
            out.F32(p.u);
            out.F32(p.v);
        }
    }
}

void Triples(ByteWriter& out, const std::vector<IndexTriple>& triples) {
    for (const IndexTriple& t : triples)
        for (std::int32_t i : t.index) out.I32(i);
}

// One face count covers the vertex, normal and uv triples. With 12 faces and one uv list, 36
// vertex and 36 normal indexes follow it, then the list count 1 and 36 uv indexes.
void Group(ByteWriter& out, const FaceGroup& g) {
    out.I32(g.materialIndex);
    out.I32(g.FaceCount());
    Triples(out, g.vertexIndices);
    Triples(out, g.normalIndices);
    out.I32(static_cast<std::int32_t>(g.uvIndices.size()));
    for (const IndexTripleList& list : g.uvIndices) Triples(out, list.triples);
}

void Mesh(ByteWriter& out, const ModelMesh& mesh) {
    out.Name(mesh.name);
    out.I32(static_cast<std::int32_t>(mesh.vertices.size()));
    for (const MeshVertex& v : mesh.vertices) Vertex(out, v);
    out.I32(static_cast<std::int32_t>(mesh.groups.size()));
    for (const FaceGroup& g : mesh.groups) Group(out, g);
}

// Tests the lists that share a count in the file. If their lengths differed, a reader would lose
// its place in everything after them.
bool Writable(const ModelMesh& mesh) {
    for (const MeshVertex& v : mesh.vertices)
        for (const VertexNormal& n : v.normals)
            if (n.weights.size() != v.weights.size()) return false;
    for (const FaceGroup& g : mesh.groups) {
        if (g.normalIndices.size() != g.vertexIndices.size()) return false;
        for (const IndexTripleList& list : g.uvIndices)
            if (list.triples.size() != g.vertexIndices.size()) return false;
    }
    return true;
}

} // namespace

// The meshes are checked before the first byte is written, so a failure leaves no partial output.
// An empty result can only mean failure, since a written file has at least its header.
std::vector<std::uint8_t> WriteMeshFile(const MeshFile& file) {
    for (const ModelMesh& mesh : file.meshes)
        if (!Writable(mesh)) return {};
    ByteWriter out;
    // The four bytes are the three letters and the literal's terminating zero.
    out.Raw("emd", 4);
    out.U16(kMeshFileVersion);
    // This count has 16 bits, unlike the 32-bit bone and mesh counts, so there can be at most
    // 65535 materials.
    out.U16(static_cast<std::uint16_t>(file.materials.size()));
    out.U16(0);
    for (const MeshFileMaterial& m : file.materials) Material(out, m);
    out.I32(static_cast<std::int32_t>(file.bones.size()));
    for (const ModelBone& b : file.bones) {
        out.Name(b.name);
        out.I32(b.parentIndex);
    }
    out.I32(static_cast<std::int32_t>(file.meshes.size()));
    for (const ModelMesh& mesh : file.meshes) Mesh(out, mesh);
    return out.Bytes();
}

std::vector<std::uint8_t> WriteAnimationFile(const AnimationFile& file) {
    ByteWriter out;
    out.Raw("esa", 4);
    out.U16(kAnimationFileVersion);
    out.I32(file.length);
    out.I32(file.interval);
    // No bone count is written. Keys are tied to a bone only by their place in this list, so its
    // order must match the mesh's bones, and a bone without keys still has to write its two zero
    // counts.
    for (const BoneKeys& bone : file.bones) {
        out.I32(static_cast<std::int32_t>(bone.positionKeys.size()));
        for (const PositionKey& k : bone.positionKeys) {
            out.I32(k.time);
            out.F32(k.x);
            out.F32(k.y);
            out.F32(k.z);
        }
        out.I32(static_cast<std::int32_t>(bone.rotationKeys.size()));
        for (const RotationKey& k : bone.rotationKeys) {
            out.I32(k.time);
            out.F32(k.rotation.x);
            out.F32(k.rotation.y);
            out.F32(k.rotation.z);
            out.F32(k.rotation.w);
        }
    }
    return out.Bytes();
}
