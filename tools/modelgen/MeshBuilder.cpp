// The model generators' mesh builder.
#include "tools/modelgen/MeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace modelgen {

namespace {

// Collects a model in four growing lists and converts them to file records at the end. Each Add
// call for a material, bone or vertex returns its index, which later calls use as the handle;
// nothing is removed or reordered, so indexes stay valid. They are stored unchecked. Build reads
// the lists without changing them, turns model-space positions into offsets from bone joints, and
// sorts the triangles into groups by material.
BoneWeight WeightOf(std::int32_t bone, float weight, const Vec3& v) {
    return {bone, weight, v.x, v.y, v.z};
}

} // namespace

// A zero vector has no direction and gives straight up instead of a division by zero. Otherwise
// (0, 3, 4), of length 5, becomes (0, 0.6, 0.8).
Vec3 Normalized(const Vec3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? v / length : Vec3(0, 1, 0);
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Adding the same texture twice makes two materials, and so two face groups. A name longer than
// the field is cut.
std::int32_t MeshBuilder::AddMaterial(const char* texture, bool wrapU, bool wrapV) {
    MeshFileMaterial m;
    for (int i = 0; i < 3; ++i) {
        m.ambient[i] = m.diffuse[i] = 1.0f;
        m.specular[i] = 0.0f;
    }
    m.power = 50.0f;
    m.wrapU = wrapU ? 1 : 0;
    m.wrapV = wrapV ? 1 : 0;
    std::strncpy(m.firstTexture, texture, sizeof m.firstTexture - 1);
    materials_.push_back(m);
    return static_cast<std::int32_t>(materials_.size() - 1);
}

std::int32_t MeshBuilder::AddBone(const char* name, std::int32_t parent, const Vec3& joint) {
    bones_.push_back({name, parent, joint});
    return static_cast<std::int32_t>(bones_.size() - 1);
}

std::int32_t MeshBuilder::AddVertex(const Vec3& position, const Vec3& normal, float u, float v,
                                    const Influence& influence) {
    vertices_.push_back({position, Normalized(normal), u, v, influence});
    return static_cast<std::int32_t>(vertices_.size() - 1);
}

void MeshBuilder::AddTriangle(std::int32_t material, std::int32_t a, std::int32_t b, std::int32_t c) {
    triangles_.push_back({material, {a, b, c}});
}

// The quad is split along a-c, and both halves keep its winding. If the corners are not in one
// plane, it folds along that line.
void MeshBuilder::AddQuad(std::int32_t material, std::int32_t a, std::int32_t b, std::int32_t c,
                          std::int32_t d) {
    AddTriangle(material, a, b, c);
    AddTriangle(material, a, c, d);
}

// Joints move with the vertices because Build stores the difference between them; moving one alone
// would distort the skinned mesh. Normals need no change under an even positive scale.
void MeshBuilder::LiftAndScale(float lift, float scale) {
    const Vec3 up = {0, lift, 0};
    for (Vertex& v : vertices_) v.position = (v.position + up) * scale;
    for (BoneSpec& b : bones_) b.joint = (b.joint + up) * scale;
}

float MeshBuilder::Lowest() const {
    float y = vertices_.empty() ? 0.0f : vertices_.front().position.y;
    for (const Vertex& v : vertices_) y = std::min(y, v.position.y);
    return y;
}

float MeshBuilder::Highest() const {
    float y = vertices_.empty() ? 0.0f : vertices_.front().position.y;
    for (const Vertex& v : vertices_) y = std::max(y, v.position.y);
    return y;
}

MeshFile MeshBuilder::Build(const char* meshName) const {
    MeshFile file;
    file.materials = materials_;
    for (const BoneSpec& wanted : bones_) {
        ModelBone bone;
        std::strncpy(bone.name, wanted.name.c_str(), sizeof bone.name - 1);
        bone.parentIndex = wanted.parent;
        file.bones.push_back(bone);
    }
    ModelMesh mesh;
    std::strncpy(mesh.name, meshName, sizeof mesh.name - 1);
    for (const Vertex& source : vertices_) {
        MeshVertex v;
        v.position = source.position;
        VertexNormal n;
        n.normal = source.normal;
        const Influence& in = source.influence;
        if (in.bone >= 0) {
            // Weights add up to 1: a blend of 0.3 gives 0.7 and 0.3, while a missing second bone
            // or a blend of 0 gives a single full weight. The normal gets as many weights as the
            // vertex, which the mesh writer requires.
            const bool blended = in.second >= 0 && in.blend > 0.0f;
            const float first = blended ? 1.0f - in.blend : 1.0f;
            // A vertex at (2, 5, 0) on a joint at (0, 4, 0) is stored as (2, 1, 0). The normal is
            // a direction, so no joint is subtracted from it.
            v.weights.push_back(WeightOf(in.bone, first, source.position - bones_[in.bone].joint));
            n.weights.push_back(WeightOf(in.bone, first, source.normal));
            if (blended) {
                v.weights.push_back(WeightOf(in.second, in.blend, source.position - bones_[in.second].joint));
                n.weights.push_back(WeightOf(in.second, in.blend, source.normal));
            }
        }
        v.normals.push_back(n);
        v.uvSets.push_back(UvSet{{{source.u, source.v}}});
        mesh.vertices.push_back(v);
    }
    for (std::int32_t m = 0; m < static_cast<std::int32_t>(materials_.size()); ++m) {
        FaceGroup group;
        group.materialIndex = m;
        for (const Triangle& t : triangles_) {
            if (t.material != m) continue;
            group.vertexIndices.push_back(IndexTriple{{t.corner[0], t.corner[1], t.corner[2]}});
            // Each vertex holds one normal and one uv pair, so the corners' indexes into those
            // lists are 0. The uv list below reuses these triples.
            group.normalIndices.push_back(IndexTriple{{0, 0, 0}});
        }
        // An unused material gets no group but stays in the file's list, so the other groups'
        // material indexes remain right.
        if (group.vertexIndices.empty()) continue;
        group.uvIndices.push_back(IndexTripleList{group.normalIndices});
        mesh.groups.push_back(group);
    }
    file.meshes.push_back(mesh);
    return file;
}

} // namespace modelgen
