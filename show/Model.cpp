// The model's placement (scale about the bounds centre, rotation, position), its bounds,
// its drawing in the opaque and the alpha pass with per-mesh culling, the debug axes
// and normal lines, texture loading from the scene archive, and copying.
#include "show/Model.h"

#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstring>

#include "core/Geometry.h"
#include "core/GeometryBufferPool.h"
#include "core/MediaArchive.h"
#include "core/TextureManager.h"

namespace {

const D3DXMATRIX kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Colours are packed as alpha, red, green, blue: x is cyan, y white, z yellow, and the highlight
// is magenta.
constexpr std::uint32_t kAxisX = 0xFF00FFFF;
constexpr std::uint32_t kAxisY = 0xFFFFFFFF;
constexpr std::uint32_t kAxisZ = 0xFFFFFF00;
constexpr std::uint32_t kAxisHighlight = 0xFFFF00FF;
// The two ends differ in colour, yellow on the vertex and black at the tip, so a line shows which
// way its normal points.
constexpr std::uint32_t kNormalBase = 0xFFFFFF00;
constexpr std::uint32_t kNormalTip = 0xFF000000;
constexpr float kNormalLineLength = 20.0f;

// A value no material index takes, not even -1: nothing bound yet in this Render.
constexpr std::int32_t kNoMaterialBound = std::numeric_limits<std::int32_t>::min();

// The program's own axis rotations (the transposes of the D3DX8 ones).
D3DXMATRIX AxisX(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    return {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
}
// Vectors are rows multiplied from the left, so at 90 degrees (c = 0, s = 1) this takes +x to +z,
// where the D3DX8 rotation takes it to -z.
D3DXMATRIX AxisY(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    return {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
}
D3DXMATRIX AxisZ(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    return {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// With row vectors the leftmost factor acts first. The second multiplication has out as both
// target and operand, so it relies on MatrixMultiply allowing that.
D3DXMATRIX Product(const D3DXMATRIX& a, const D3DXMATRIX& b, const D3DXMATRIX& c) {
    D3DXMATRIX out;
    MatrixMultiply(&out, &a, &b);
    MatrixMultiply(&out, &out, &c);
    return out;
}

// The transpose of a pure rotation is its inverse, so this turns by the same angle the other way.
D3DXMATRIX Transposed(const D3DXMATRIX& m) {
    D3DXMATRIX out;
    D3DXMatrixTranspose(&out, &m);
    return out;
}

// The eight corners of a box in the order the culling test and the mesh bounds use.
void BoxCorners(const D3DXVECTOR3& mx, const D3DXVECTOR3& mn, D3DXVECTOR3 out[8]) {
    // Entries 0 and 1 are the two extremes; 2 to 4 take one coordinate from the minimum, 5 to 7
    // take two.
    out[0] = {mx.x, mx.y, mx.z};
    out[1] = {mn.x, mn.y, mn.z};
    out[2] = {mn.x, mx.y, mx.z};
    out[3] = {mx.x, mn.y, mx.z};
    out[4] = {mx.x, mx.y, mn.z};
    out[5] = {mx.x, mn.y, mn.z};
    out[6] = {mn.x, mx.y, mn.z};
    out[7] = {mn.x, mn.y, mx.z};
}

// Both corners must already hold a real point, because they only ever grow outwards. A NaN
// coordinate fails every comparison and changes nothing.
void Widen(D3DXVECTOR3& mx, D3DXVECTOR3& mn, const D3DXVECTOR3& p) {
    if (p.x > mx.x) mx.x = p.x;
    if (p.y > mx.y) mx.y = p.y;
    if (p.z > mx.z) mx.z = p.z;
    if (p.x < mn.x) mn.x = p.x;
    if (p.y < mn.y) mn.y = p.y;
    if (p.z < mn.z) mn.z = p.z;
}

// The corners of the axis-aligned world box around a mesh box placed by the world matrix.
void WorldBoxCorners(const ModelMesh& mesh, const D3DXMATRIX& world, D3DXVECTOR3 out[8]) {
    D3DXVECTOR3 corners[8];
    BoxCorners(mesh.boxMaximum, mesh.boxMinimum, corners);
    D3DXVECTOR3 mx, mn;
    for (int i = 0; i < 8; ++i) {
        D3DXVECTOR3 p;
        D3DXVec3TransformCoord(&p, &corners[i], &world);
        // The first transformed corner starts both extremes; starting from zero would stretch the
        // box to the world origin. All eight corners are needed since rotation can make any of
        // them the outermost: a box of half width 1 turned 45 degrees about z reaches about 1.41
        // in x.
        if (i == 0) mx = mn = p;
        Widen(mx, mn, p);
    }
    BoxCorners(mx, mn, out);
}

// Whether the pool holds a buffer in the slot: a mesh whose buffer could not be made is not
// drawn, instead of drawing with whatever buffer the stream held before.
bool HasVertexBuffer(SlotHandle slot) {
    // The range test has to come before the slot is looked up.
    return slot.IsValid() && slot.value < BufferPool.VertexSlotCount() && BufferPool.VertexSlot(slot.value).buffer;
}

bool HasIndexBuffer(SlotHandle slot) {
    return slot.IsValid() && slot.value < BufferPool.IndexSlotCount() && BufferPool.IndexSlot(slot.value).buffer;
}

LitVertex LineVertex(const D3DXVECTOR3& p, std::uint32_t colour) {
    LitVertex v{};
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.diffuse = colour;
    return v;
}

} // namespace

// The three matrices have no initialisers in the class, so they are set here; identity in all of
// them agrees with scale 1, no angles and position 0.
Model::Model() : rotation(kIdentity), scaleCentre(kIdentity), world(kIdentity) {}

// Centring and scaling act first, then the rotation, so the model turns about its bounds centre.
// Adding the position to the fourth row equals multiplying by a translation last. The setters end
// with this call; code that writes position, rotation or scaleCentre directly, or calls
// CentreAndScale or BuildRotation alone, must make it itself.
void Model::UpdateWorldMatrix() {
    MatrixMultiply(&world, &scaleCentre, &rotation);
    world._41 += position.x;
    world._42 += position.y;
    world._43 += position.z;
}

// Works from the unscaled model bounds, so ComputeBounds must have run, and it must be repeated
// when the bounds change.
void Model::CentreAndScale() {
    const D3DXVECTOR3 h = (boundsMaximum - boundsMinimum) * 0.5f;
    scaleCentre._11 = scale.x;
    scaleCentre._22 = scale.y;
    scaleCentre._33 = scale.z;
    // h plus the minimum is the centre, and it is multiplied by the scale because the offset is
    // added after scaling. For x from 2 to 10 and scale 3, h is 4, the centre 6 and the offset
    // -18, so x = 10 lands on 30 - 18 = 12, which is also halfExtents[0].
    scaleCentre._41 = -(h.x + boundsMinimum.x) * scale.x;
    scaleCentre._42 = -(h.y + boundsMinimum.y) * scale.y;
    scaleCentre._43 = -(h.z + boundsMinimum.z) * scale.z;
    const D3DXVECTOR3 scaled = {h.x * scale.x, h.y * scale.y, h.z * scale.z};
    halfExtents[0] = scaled.x;
    halfExtents[1] = scaled.y;
    halfExtents[2] = scaled.z;
    halfExtents[3] = -scaled.x;
    halfExtents[4] = -scaled.y;
    halfExtents[5] = -scaled.z;
    const float unscaledLength = Vec3Length(&h);
    // Bounds shrunk to a point have no length to divide by, so the ratio stays 1.
    radiusRatio = unscaledLength > 0.0f ? Vec3Length(&scaled) / unscaledLength : 1.0f;
}

void Model::SetScale(float x, float y, float z) {
    scale = {x, y, z};
    CentreAndScale();
    UpdateWorldMatrix();
}

float Model::ScaleToExtent(float size, float extent) {
    // Written as a negation so that a NaN extent is refused along with zero and negative ones.
    if (!(extent > 0.0f)) return 1.0f;
    // The extent is unscaled, so the result replaces the earlier scale instead of compounding with
    // it: size 50 over extent 200 gives 0.25 however often it is called.
    const float s = size / extent;
    SetScale(s, s, s);
    return s;
}

float Model::ScaleToWidth(float size) {
    return ScaleToExtent(size, boundsMaximum.x - boundsMinimum.x);
}

float Model::ScaleToHeight(float size) {
    return ScaleToExtent(size, boundsMaximum.y - boundsMinimum.y);
}

float Model::ScaleToDepth(float size) {
    return ScaleToExtent(size, boundsMaximum.z - boundsMinimum.z);
}

void Model::SetPosition(float x, float y, float z) {
    position = {x, y, z};
    UpdateWorldMatrix();
}

void Model::MoveBy(float dx, float dy, float dz) {
    position += D3DXVECTOR3(dx, dy, dz);
    UpdateWorldMatrix();
}

// The rotation is rebuilt from the angles alone, which discards turns made by RotateX, RotateY,
// RotateZ or SetRotationMatrix; those never update the angles.
void Model::SetAngles(float x, float y, float z) {
    angles = {x, y, z};
    BuildRotation();
    UpdateWorldMatrix();
}

int Model::BuildRotation() {
    const D3DXMATRIX x = AxisX(angles.x * kRadiansPerDegree);
    const D3DXMATRIX y = AxisY(angles.y * kRadiansPerDegree);
    const D3DXMATRIX z = AxisZ(angles.z * kRadiansPerDegree);
    switch (rotationOrder) {
    case 0: rotation = Product(x, y, z); break;
    case 1: rotation = Product(x, z, y); break;
    case 2: rotation = Product(y, x, z); break;
    case 3: rotation = Product(y, z, x); break;
    case 4: rotation = Product(z, x, y); break;
    case 5: rotation = Product(z, y, x); break;
    // An order above 5 keeps the previous rotation.
    default: break;
    }
    return 0;
}

void Model::SetRotationMatrix(D3DXMATRIX matrix) {
    // A translation left in the rotation would be added to the position in the world matrix. The
    // parameter is a copy, so the caller's matrix is untouched.
    matrix._41 = matrix._42 = matrix._43 = 0.0f;
    rotation = matrix;
    UpdateWorldMatrix();
}

// Multiplying on the right adds the turn after the existing rotation, about the fixed world axis
// and not the model's own. Because of the transpose, positive degrees turn the opposite way to a
// positive angle in SetAngles: 90 takes +y to +z here.
void Model::RotateX(float degrees) {
    const D3DXMATRIX axis = Transposed(AxisX(degrees * kRadiansPerDegree));
    MatrixMultiply(&rotation, &rotation, &axis);
    UpdateWorldMatrix();
}

void Model::RotateY(float degrees) {
    const D3DXMATRIX axis = Transposed(AxisY(degrees * kRadiansPerDegree));
    MatrixMultiply(&rotation, &rotation, &axis);
    UpdateWorldMatrix();
}

void Model::RotateZ(float degrees) {
    const D3DXMATRIX axis = Transposed(AxisZ(degrees * kRadiansPerDegree));
    MatrixMultiply(&rotation, &rotation, &axis);
    UpdateWorldMatrix();
}

// Boxes come from the stored vertex positions; skinning writes only to the vertex buffers and does
// not move them. The scale matrix is not refreshed, so CentreAndScale has to follow.
HRESULT Model::ComputeBounds() {
    if (meshes.empty()) return E_FAIL;
    bool first = true;
    for (ModelMesh& mesh : meshes) {
        if (mesh.vertices.empty()) continue;
        mesh.boxMaximum = mesh.boxMinimum = mesh.vertices.front().position;
        for (const MeshVertex& vertex : mesh.vertices) Widen(mesh.boxMaximum, mesh.boxMinimum, vertex.position);
        // The first mesh with vertices replaces the old model bounds. Without this, a mesh
        // spanning 5 to 8 would be merged with the initial zeros into 0 to 8.
        if (first) {
            boundsMaximum = mesh.boxMaximum;
            boundsMinimum = mesh.boxMinimum;
            first = false;
        }
        Widen(boundsMaximum, boundsMinimum, mesh.boxMaximum);
        Widen(boundsMaximum, boundsMinimum, mesh.boxMinimum);
    }
    return S_OK;
}

// Empty meshes get their eight points too, so the corners of mesh i start at 8 * i.
void Model::ComputeMeshBounds(D3DXVECTOR3* corners) const {
    for (const ModelMesh& mesh : meshes) {
        WorldBoxCorners(mesh, world, corners);
        corners += 8;
    }
}

void Model::BindMaterial(IDirect3DDevice8* device, std::int32_t materialIndex) {
    // Covers the default index -1 and groups whose materials Clear has removed; they are drawn
    // without a texture on stage 0.
    if (materialIndex < 0 || materialIndex >= MaterialCount()) {
        device->SetTexture(0, nullptr);
        return;
    }
    const ModelMaterial& material = materials[materialIndex];
    Textures.Bind(0, material.firstTexture);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, material.wrapU ? D3DTADDRESS_WRAP : D3DTADDRESS_MIRROR);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, material.wrapV ? D3DTADDRESS_WRAP : D3DTADDRESS_MIRROR);
    Textures.Bind(1, material.secondTexture);
}

bool Model::MeshVisible(const ModelMesh& mesh) const {
    D3DXVECTOR3 corners[8];
    WorldBoxCorners(mesh, world, corners);
    return BoxInFrustum(corners, ViewFrustum);
}

// boundMaterial is carried from the opaque pass into the alpha pass, so groups in a row with the
// same material bind it once: indices 2, 2, 5 cause two bindings.
void Model::RenderPass(IDirect3DDevice8* device, bool alphaPass, std::int32_t& boundMaterial) {
    for (const ModelMesh& mesh : meshes) {
        if (mesh.vertices.empty() || !HasVertexBuffer(mesh.vertexBuffer) || !MeshVisible(mesh)) continue;
        BufferPool.BindVertices(0, mesh.vertexBuffer.value);
        for (const FaceGroup& group : mesh.groups) {
            if (group.FaceCount() <= 0 || group.alphaPass != alphaPass || !HasIndexBuffer(group.indexBuffer)) continue;
            // The sum wraps at 16 bits: 65530 plus 10 faces gives 4.
            facesDrawn = static_cast<std::uint16_t>(facesDrawn + group.FaceCount());
            if (group.materialIndex != boundMaterial) {
                BindMaterial(device, group.materialIndex);
                boundMaterial = group.materialIndex;
            }
            BufferPool.BindIndices(group.indexBuffer.value);
            // The indices address corners, not mesh vertices, so the vertex range is cornerCount.
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(mesh.cornerCount), 0,
                                         static_cast<UINT>(group.FaceCount()));
        }
    }
}

void Model::Render(IDirect3DDevice8* device) {
    D3DMATRIX saved;
    device->GetTransform(D3DTS_WORLD, &saved);
    device->SetTransform(D3DTS_WORLD, &world);
    facesDrawn = 0;
    // The first group must always bind, even with index -1, or it would be drawn with the texture
    // left by earlier drawing.
    std::int32_t boundMaterial = kNoMaterialBound;

    RenderPass(device, false, boundMaterial);

    // Blended groups come after all opaque ones of this model, so they mix with what lies behind
    // them. Their alpha is texture alpha times diffuse alpha; at 0.25 a pixel is a quarter group
    // and three quarters background. The alpha comparison function is not set here and is taken
    // from the device.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(alphaReference));
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    RenderPass(device, true, boundMaterial);
    // These states are set to fixed values, not to those found on entry, so later drawing cannot
    // expect its own blend settings to survive.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);

    // BindMaterial may have left mirrored addressing behind.
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTexture(1, nullptr);
    device->SetTransform(D3DTS_WORLD, &saved);

    // Comes after the world transform is restored, because the axis vertices already include the
    // position; under the model's matrix they would be moved twice.
    if (showAxes && axesBuffer.IsValid()) RenderAxes(device);
}

void Model::RenderAxes(IDirect3DDevice8* device) {
    BuildAxesBuffer();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Without the depth test the axes show through the model.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    DWORD fog = FALSE;
    device->GetRenderState(D3DRS_FOGENABLE, &fog);
    if (fog == TRUE) device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetTexture(0, nullptr);
    BufferPool.BindVertices(0, axesBuffer.value);
    device->DrawPrimitive(D3DPT_LINELIST, 0, 3);
    // The highlight copies of the x, y and z lines start at vertices 6, 10 and 8.
    static constexpr UINT kHighlightStart[4] = {0, 6, 10, 8};
    // The check also keeps the table index in range.
    if (highlightedAxis >= 1 && highlightedAxis <= 3)
        device->DrawPrimitive(D3DPT_LINELIST, kHighlightStart[highlightedAxis], 1);
    if (fog == TRUE) device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

// Refilled at each drawing, so the axes follow position and scale but stay parallel to the world
// axes. Their length is a quarter of the scaled diagonal: diagonal 200 and ratio 0.5 give 25. The
// buffer must hold kAxesVertices vertices.
void Model::BuildAxesBuffer() {
    const D3DXVECTOR3 d = boundsMaximum - boundsMinimum;
    const float length = Vec3Length(&d) * radiusRatio / 4.0f;
    auto* v = static_cast<LitVertex*>(BufferPool.LockVertexBuffer(axesBuffer.value));
    if (!v) return;
    const D3DXVECTOR3 ends[6] = {{length, 0, 0}, {0, 0, 0}, {0, 0, length},
                                 {0, 0, 0},      {0, length, 0}, {0, 0, 0}};
    const std::uint32_t colours[6] = {kAxisX, kAxisX, kAxisZ, kAxisZ, kAxisY, kAxisY};
    // Vertices 0 to 5 are the coloured lines in the order x, z, y, and 6 to 11 repeat them in the
    // highlight colour; kHighlightStart depends on this order.
    for (int i = 0; i < 6; ++i) {
        v[i] = LineVertex(ends[i] + position, colours[i]);
        v[i + 6] = LineVertex(ends[i] + position, kAxisHighlight);
    }
    BufferPool.UnlockVertexBuffer(axesBuffer.value);
}

void Model::BuildNormalLines() {
    normalLineCount = 0;
    // One line per corner, two vertices each. The fill loop below has no bound of its own, so
    // cornerCount must equal the total length of the mesh's corner lists.
    for (const ModelMesh& mesh : meshes) normalLineCount += mesh.cornerCount;
    if (normalLineCount == 0) return;
    normalLineBuffer = SlotHandle();
    BufferPool.CreateVertexBuffer(normalLineBuffer, LitVertex::kFvf, 2 * static_cast<UINT>(normalLineCount));
    auto* v = static_cast<LitVertex*>(BufferPool.LockVertexBuffer(normalLineBuffer.value));
    if (!v) return;
    for (const ModelMesh& mesh : meshes) {
        for (const MeshVertex& vertex : mesh.vertices) {
            for (const IndexTriple& corner : vertex.corners) {
                // The index refers to this vertex's own normals. Lines are built in model space
                // from the unskinned normals, so a scale of 0.5 shows them 10 units long.
                const D3DXVECTOR3& n = vertex.normals[corner.index[0]].normal;
                *v++ = LineVertex(vertex.position, kNormalBase);
                *v++ = LineVertex(vertex.position + n * kNormalLineLength, kNormalTip);
            }
        }
    }
    BufferPool.UnlockVertexBuffer(normalLineBuffer.value);
}

void Model::RenderNormalLines(IDirect3DDevice8* device) {
    if (normalLineCount <= 0) return;
    D3DMATRIX saved;
    device->GetTransform(D3DTS_WORLD, &saved);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, nullptr);
    BufferPool.BindVertices(0, normalLineBuffer.value);
    // The count is in lines, not vertices.
    device->DrawPrimitive(D3DPT_LINELIST, 0, static_cast<UINT>(normalLineCount));
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetTransform(D3DTS_WORLD, &saved);
}

void Model::LoadTextures() {
    MemoryFile archive;
    LoadMediaData(&archive, kSceneArchive);
    for (ModelMaterial& material : materials) {
        TextureRecord& record = material.firstTexture;
        // Each array has room for its own terminator, so the two joined strings fit.
        char entry[sizeof record.folder + sizeof record.name];
        std::strcpy(entry, record.folder);
        std::strcat(entry, record.name);
        void* bytes = nullptr;
        std::uint32_t size = 0;
        // A texture that cannot be extracted leaves its record as it was, and the remaining
        // materials are still tried.
        if (!ExtractFromArchive(&bytes, &size, entry, &archive, kSceneArchivePassword)) continue;
        record = Textures.LoadFromMemory(bytes, size, record.name, record.folder, false);
        std::free(bytes);
    }
}

// Face groups keep their material indices, which then name nothing; BindMaterial copes with that.
void Model::Clear() {
    materials.clear();
}

// The rotation and world matrices, bounds, bones and scale keep their values; the matrices follow
// the zeroed placement only at the next SetAngles and world update.
void Model::Reset() {
    position = {0, 0, 0};
    angles = {0, 0, 0};
    meshes.clear();
    materials.clear();
}

// The lists are duplicated but the buffers are shared, so animating one copy also changes the
// vertices the other draws.
void Model::CopyFrom(const Model& other) {
    *this = other;
}

void ModelSlot::CopyFrom(const ModelSlot& other) {
    model.CopyFrom(other.model);
    std::memcpy(meshFolder, other.meshFolder, sizeof meshFolder);
    std::memcpy(meshFile, other.meshFile, sizeof meshFile);
    std::memcpy(animationFolder, other.animationFolder, sizeof animationFolder);
    std::memcpy(animationFile, other.animationFile, sizeof animationFile);
    // This is the slot's own value; Render uses the one inside the model, copied above.
    alphaReference = other.alphaReference;
}
