// Building the render corners of the meshes of a checked mesh file.
#include "show/MeshCorners.h"

namespace {

// Reading a group does not check its material index, so an index outside the list is caught here
// and the group stays out of the alpha pass.
bool DrawnInAlphaPass(std::int32_t materialIndex, const std::vector<MeshFileMaterial>& materials) {
    if (materialIndex < 0 || materialIndex >= static_cast<std::int32_t>(materials.size())) return false;
    return IsAlphaTextureName(materials[materialIndex].firstTexture);
}

// The position of (normal, uv0, uv1) in the vertex's corner list, appended on first use.
std::int32_t CornerOf(MeshVertex& v, const IndexTriple& corner) {
    // A linear search is enough to share corners among faces. Entries are only appended, so a
    // position handed out earlier stays valid while later groups add more.
    for (std::size_t i = 0; i < v.corners.size(); ++i)
        if (v.corners[i] == corner) return static_cast<std::int32_t>(i);
    v.corners.push_back(corner);
    return static_cast<std::int32_t>(v.corners.size() - 1);
}

// Relies on the vertex, normal and uv indices having passed GroupIndicesValid, as nothing is
// checked again here. It appends to the lists, so a second run over the same mesh would double
// cornerIndices.
void BuildGroupCorners(ModelMesh& mesh, FaceGroup& group) {
    const std::size_t channels = group.uvIndices.size();
    for (std::int32_t f = 0; f < group.FaceCount(); ++f) {
        IndexTriple cornerIndex;
        for (int c = 0; c < 3; ++c) {
            MeshVertex& v = mesh.vertices[group.vertexIndices[f].index[c]];
            // The vertex must have the set and the group must have the channel, the same condition
            // under which GroupIndicesValid checks the index. Otherwise -1 marks the pair as
            // absent, and PairOf turns that into (0, 0).
            const std::int32_t uv0 =
                v.uvSets.size() >= 1 && channels >= 1 ? group.uvIndices[0].triples[f].index[c] : -1;
            const std::int32_t uv1 =
                v.uvSets.size() >= 2 && channels >= 2 ? group.uvIndices[1].triples[f].index[c] : -1;
            cornerIndex.index[c] = CornerOf(v, IndexTriple{{group.normalIndices[f].index[c], uv0, uv1}});
        }
        group.cornerIndices.push_back(cornerIndex);
    }
}

// Corners, corner count and first-corner list; false when the corners would not all be
// reachable through 16-bit indices.
bool BuildCorners(ModelMesh& mesh) {
    // All groups come first, because any of them can still add a corner to a shared vertex and so
    // shift the first corner of the vertices after it.
    for (FaceGroup& group : mesh.groups) BuildGroupCorners(mesh, group);
    std::int32_t running = 0;
    for (const MeshVertex& v : mesh.vertices) {
        // A running sum: vertices with 2, 0 and 3 corners get first corners 0, 2 and 2, and the
        // count ends at 5. A vertex that no face uses still gets an entry, so the list can be
        // indexed by vertex.
        mesh.firstCorner.push_back(running);
        running += static_cast<std::int32_t>(v.corners.size());
    }
    mesh.cornerCount = running;
    return mesh.cornerCount <= kMaxMeshCorners;
}

UvPair PairOf(const MeshVertex& v, std::size_t set, std::int32_t index) {
    // The test comes before v.uvSets[set] is touched, since that set may not exist when the index
    // is -1.
    return index < 0 ? UvPair{0, 0} : v.uvSets[set].pairs[index];
}

ModelVertex CornerVertex(const MeshVertex& v, const IndexTriple& corner) {
    ModelVertex out;
    const D3DXVECTOR3& n = v.normals[corner.index[0]].normal;
    const UvPair uv0 = PairOf(v, 0, corner.index[1]);
    const UvPair uv1 = PairOf(v, 1, corner.index[2]);
    out.position = v.position;
    out.normal = n;
    out.diffuse = 0xFFFFFFFF;
    out.u0 = uv0.u;
    out.v0 = uv0.v;
    out.u1 = uv1.u;
    out.v1 = uv1.v;
    // Not normalised: the normal (1, 0, 0) gives (0, 1, -1), and one parallel to (0, 1, 1) gives
    // the zero vector.
    out.auxiliary = {n.z - n.y, n.x, -n.x}; // (0, 1, 1) x n
    return out;
}

} // namespace

// Stops at the first mesh with too many corners; the meshes before it are already built and the
// rest untouched, so after false the file's corner data is incomplete.
bool BuildMeshCorners(MeshFile& file) {
    for (ModelMesh& mesh : file.meshes) {
        for (FaceGroup& group : mesh.groups) group.alphaPass = DrawnInAlphaPass(group.materialIndex, file.materials);
        if (!BuildCorners(mesh)) return false;
    }
    return true;
}


// Walks vertices and corners in the order BuildCorners counted them, so each vertex lands at the
// place its firstCorner names. The buffer must hold mesh.cornerCount entries.
void WriteCornerVertices(const ModelMesh& mesh, ModelVertex* out) {
    for (const MeshVertex& v : mesh.vertices)
        for (const IndexTriple& corner : v.corners) *out++ = CornerVertex(v, corner);
}

// Needs a mesh that BuildMeshCorners accepted: its corner limit is what lets the sum fit 16 bits.
// A vertex whose first corner is 7, used with its corner 2, gives index 9.
void WriteGroupIndices(const ModelMesh& mesh, const FaceGroup& group, std::uint16_t* out) {
    for (std::int32_t f = 0; f < group.FaceCount(); ++f)
        for (int c = 0; c < 3; ++c)
            *out++ = static_cast<std::uint16_t>(mesh.firstCorner[group.vertexIndices[f].index[c]] +
                                                group.cornerIndices[f].index[c]);
}
