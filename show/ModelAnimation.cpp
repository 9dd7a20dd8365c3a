// The model's skeleton animation: loading the keys, the clock, posing each bone from its
// own model-space keys, and skinning every mesh vertex buffer on the processor.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/Geometry.h"
#include "core/GeometryBufferPool.h"
#include "show/AnimationFile.h"
#include "show/ByteReader.h"
#include "show/Model.h"

namespace {

// The pose between key k and k + 1 at time t, or key k's own when it is the last.
void PoseBone(ModelBone& bone, float time, std::int32_t interval) {
    const auto last = static_cast<std::int32_t>(bone.positionKeys.size()) - 1;
    std::int32_t k = static_cast<std::int32_t>(time / static_cast<float>(interval));
    if (k > last) k = last;
    if (k < 0) k = 0;
    const PositionKey& p0 = bone.positionKeys[k];
    if (k == last) {
        D3DXMatrixRotationQuaternion(&bone.boneMatrix, &bone.rotationKeys[k].rotation);
        bone.boneMatrix._41 = p0.x;
        bone.boneMatrix._42 = p0.y;
        bone.boneMatrix._43 = p0.z;
        return;
    }
    const PositionKey& p1 = bone.positionKeys[k + 1];
    const float t = (time - static_cast<float>(p0.time)) / static_cast<float>(p1.time - p0.time);
    D3DXQUATERNION q;
    D3DXQuaternionSlerp(&q, &bone.rotationKeys[k].rotation, &bone.rotationKeys[k + 1].rotation, t);
    D3DXMatrixRotationQuaternion(&bone.boneMatrix, &q);
    bone.boneMatrix._41 = p0.x + (p1.x - p0.x) * t;
    bone.boneMatrix._42 = p0.y + (p1.y - p0.y) * t;
    bone.boneMatrix._43 = p0.z + (p1.z - p0.z) * t;
}

D3DXVECTOR3 WeightVector(const BoneWeight& w) {
    return {w.x, w.y, w.z};
}

// The bone a weight names, or null. The mesh loader checks every weight against its own
// file's bones, but a mesh loaded into a model that already held one keeps the earlier
// meshes, whose weights may name bones the new table lacks: such a weight moves nothing.
const ModelBone* BoneOf(const BoneWeight& w, const std::vector<ModelBone>& bones) {
    return w.bone >= 0 && static_cast<std::size_t>(w.bone) < bones.size() ? &bones[w.bone] : nullptr;
}

D3DXVECTOR3 SkinnedPosition(const MeshVertex& v, const std::vector<ModelBone>& bones) {
    D3DXVECTOR3 p = {0, 0, 0};
    for (const BoneWeight& w : v.weights) {
        const ModelBone* bone = BoneOf(w, bones);
        if (!bone) continue;
        const D3DXVECTOR3 offset = WeightVector(w);
        D3DXVECTOR3 moved;
        D3DXVec3TransformCoord(&moved, &offset, &bone->boneMatrix);
        Vec3Scale(&moved, &moved, w.weight);
        Vec3Add(&p, &p, &moved);
    }
    return p;
}

// Only the first weight turns a normal, at full strength.
void SkinNormal(VertexNormal& n, const std::vector<ModelBone>& bones) {
    n.skinnedNormal = {0, 0, 0};
    const ModelBone* bone = n.weights.empty() ? nullptr : BoneOf(n.weights.front(), bones);
    if (bone) {
        const D3DXVECTOR3 boneSpace = WeightVector(n.weights.front());
        D3DXVec3TransformNormal(&n.skinnedNormal, &boneSpace, &bone->boneMatrix);
    }
    n.auxiliary = {0, n.skinnedNormal.z, -n.skinnedNormal.y}; // (-1, 0, 0) x skinned normal
}

bool IsZero(const D3DXVECTOR3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

void SkinMesh(ModelMesh& mesh, const std::vector<ModelBone>& bones) {
    auto* out = static_cast<ModelVertex*>(BufferPool.LockVertexBuffer(mesh.vertexBuffer.value));
    if (!out) return;
    for (MeshVertex& v : mesh.vertices) {
        const D3DXVECTOR3 p = SkinnedPosition(v, bones);
        for (VertexNormal& n : v.normals) SkinNormal(n, bones);
        for (const IndexTriple& corner : v.corners) {
            if (!IsZero(p)) out->position = p;
            const VertexNormal& n = v.normals[corner.index[0]];
            if (!IsZero(n.skinnedNormal)) {
                out->normal = n.skinnedNormal;
                out->auxiliary = n.auxiliary;
            }
            ++out;
        }
    }
    BufferPool.UnlockVertexBuffer(mesh.vertexBuffer.value);
}

} // namespace

HRESULT Model::LoadAnimation(const char* name, void* block, std::uint32_t size) {
    if (!block && !ReadDiskFile(name, &block, &size)) {
        std::fputs("Couldn't open the model file.\n", stderr);
        return E_FAIL;
    }
    AnimationFile file;
    const bool good = ParseAnimationFile(block, size, BoneCount(), file);
    std::free(block);
    if (!good) return E_FAIL;
    animationLength = file.length;
    keyInterval = file.interval;
    for (std::size_t b = 0; b < bones.size(); ++b) {
        bones[b].positionKeys = std::move(file.bones[b].positionKeys);
        bones[b].rotationKeys = std::move(file.bones[b].rotationKeys);
    }
    animated = true;
    animationTime = 0.0f;
    return S_OK;
}

void Model::AdvanceClock(float delta) {
    animationTime += delta;
    // The time is brought back into (0, length] as repeated subtraction of the length
    // would, in one step, so that a long pause between frames cannot stall the loop.
    const auto length = static_cast<float>(animationLength);
    if (animationTime > length) {
        animationTime = std::fmod(animationTime, length);
        if (animationTime == 0.0f) animationTime = length;
    }
}

void Model::Animate(float delta) {
    if (!animated || bones.empty() || !std::isfinite(delta)) return;
    AdvanceClock(delta);
    for (ModelBone& bone : bones) PoseBone(bone, animationTime, keyInterval);
    for (ModelMesh& mesh : meshes) SkinMesh(mesh, bones);
}

void Model::StopAnimation() {
    animated = false;
}
