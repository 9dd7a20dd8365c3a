// Builds one model's mesh file from triangles: materials by texture name, bones with
// their joint (bind) positions, vertices each with one normal and one uv pair and at
// most two bone influences, and triangles wound clockwise as seen from the front (the
// device culls counter-clockwise faces). Build turns it into the file records, with
// the bone-space offsets of each weighted vertex taken from its bones' joints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx8/D3DX8Math.h"
#include "show/MeshFile.h"

namespace modelgen {

using Vec3 = D3DXVECTOR3;

// Which bones move a vertex: bone, or a blend towards second by `blend` (0..1).
struct Influence {
    std::int32_t bone = -1; // -1: the vertex does not move
    std::int32_t second = -1;
    float blend = 0.0f;
};

struct BoneSpec {
    std::string name;
    std::int32_t parent = -1;
    Vec3 joint = {0, 0, 0}; // model-space pivot; the bind pose has no rotation
};

class MeshBuilder {
public:
    std::int32_t AddMaterial(const char* texture, bool wrapU = true, bool wrapV = true);
    std::int32_t AddBone(const char* name, std::int32_t parent, const Vec3& joint);
    std::int32_t AddVertex(const Vec3& position, const Vec3& normal, float u, float v,
                           const Influence& influence = {});
    // a, b, c clockwise as seen from the side the normal faces.
    void AddTriangle(std::int32_t material, std::int32_t a, std::int32_t b, std::int32_t c);
    // a, b, c, d clockwise around the quad as seen from the front.
    void AddQuad(std::int32_t material, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);

    std::int32_t TriangleCount() const { return static_cast<std::int32_t>(triangles_.size()); }
    std::int32_t VertexCount() const { return static_cast<std::int32_t>(vertices_.size()); }
    const std::vector<BoneSpec>& Bones() const { return bones_; }
    Vec3& PositionOf(std::int32_t vertex) { return vertices_[vertex].position; }
    // Every vertex and bone joint p becomes (p + (0, lift, 0)) x scale.
    void LiftAndScale(float lift, float scale);
    // Lowest and highest y of the vertices.
    float Lowest() const;
    float Highest() const;

    // The file with one mesh of the given name and one face group per material used.
    MeshFile Build(const char* meshName) const;

private:
    struct Vertex {
        Vec3 position;
        Vec3 normal;
        float u, v;
        Influence influence;
    };
    struct Triangle {
        std::int32_t material;
        std::int32_t corner[3];
    };

    std::vector<MeshFileMaterial> materials_;
    std::vector<BoneSpec> bones_;
    std::vector<Vertex> vertices_;
    std::vector<Triangle> triangles_;
};

Vec3 Normalized(const Vec3& v);
Vec3 Cross(const Vec3& a, const Vec3& b);
float Dot(const Vec3& a, const Vec3& b);

} // namespace modelgen
