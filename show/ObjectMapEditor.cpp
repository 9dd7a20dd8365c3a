// The object map's editing operations, for an editor front end (the saver calls none):
// picking, moving, turning and resizing the selected instance, adding, duplicating and
// deleting instances, binding them to the creatures' tracks, and managing the model slots.
// Each refuses what would leave the tables or reference nothing: a full table, a missing
// model, a track without a segment, a search that can find no track.
#include <cmath>
#include <cstring>

#include "core/Geometry.h"
#include "show/ObjectMap.h"

namespace {

constexpr float kNewInstanceSize = 15.0f;
constexpr float kPlaceDistance = 7.0f;
constexpr float kMinSize = 0.05f;
constexpr float kMinAnimationSpeed = 0.05f;
constexpr float kMaxAnimationSpeed = 15.0f;
// Half the camera's field of view that FrameSelected fills with 1.5 times the size.
constexpr float kFrameHalfAngle = 0.57595867f;

const D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

// The point `distance` from (x, y, z) at the angle a about the vertical (from +z towards +x)
// and b from the vertical, both in degrees.
D3DXVECTOR3 PointInFront(float x, float y, float z, float a, float b) {
    const float ra = a * kRadiansPerDegree, rb = b * kRadiansPerDegree;
    return D3DXVECTOR3(x + kPlaceDistance * std::sin(rb) * std::sin(ra), y + kPlaceDistance * std::cos(rb),
                       z + kPlaceDistance * std::sin(rb) * std::cos(ra));
}

// One of count places from `from` by one step forwards or back, wrapping at both ends.
std::int32_t Wrapped(std::int32_t from, std::int32_t step, std::int32_t count) {
    const std::int32_t to = from + step;
    if (to >= count) return 0;
    if (to < 0) return count - 1;
    return to;
}

} // namespace

ObjectInstance* ObjectMap::Selection() {
    return selected >= 0 && selected < instanceCount ? &instances[selected] : nullptr;
}

// The instance passes exactly through its position at its ride's start key point.
void ObjectMap::RecomputeTrackOffset(ObjectInstance& instance) const {
    if (!tracks || instance.trackIndex < 0 || instance.trackIndex >= tracks->trackCount) return;
    const CamTrack& track = tracks->tracks[instance.trackIndex];
    const std::int32_t point = 3 * instance.trackStartPoint;
    if (point < 0 || point >= track.pointCount) return;
    instance.trackOffset = track.points[point].position - instance.position;
}

bool ObjectMap::NotInShowTrack(std::int32_t track) const {
    return tracks->tracks[track].notInShow != 0;
}

void ObjectMap::ChangeSize(float delta) {
    ObjectInstance* instance = Selection();
    if (!instance) return;
    instance->size += delta;
    if (instance->size <= 0.0f) instance->size = kMinSize;
}

void ObjectMap::ChangeAnimationSpeed(float delta) {
    ObjectInstance* instance = Selection();
    if (!instance) return;
    instance->animationSpeed = std::fmin(std::fmax(instance->animationSpeed + delta, kMinAnimationSpeed),
                                         kMaxAnimationSpeed);
}

// Screen y runs down, so dy moves the instance down.
void ObjectMap::MoveSelected(float dx, float dy, float dz) {
    ObjectInstance* instance = Selection();
    if (!instance) return;
    instance->position += D3DXVECTOR3(dx, -dy, dz);
    if (instance->trackIndex != -1) RecomputeTrackOffset(*instance);
}

void ObjectMap::RotateSelected(float ax, float ay, float az) {
    ObjectInstance* instance = Selection();
    if (!instance) return;
    D3DXMATRIX turn;
    D3DXMatrixRotationX(&turn, ax * kRadiansPerDegree);
    MatrixMultiply(&instance->orientation, &instance->orientation, &turn);
    D3DXMatrixRotationY(&turn, ay * kRadiansPerDegree);
    MatrixMultiply(&instance->orientation, &instance->orientation, &turn);
    D3DXMatrixRotationZ(&turn, az * kRadiansPerDegree);
    MatrixMultiply(&instance->orientation, &instance->orientation, &turn);
}

// The instance whose bounding square on the screen holds the cursor; of overlapping ones,
// the later in the table.
void ObjectMap::PickAt(IDirect3DDevice8* device, float x, float y) {
    D3DVIEWPORT8 viewport = {};
    device->GetViewport(&viewport);
    const auto hw = static_cast<float>(viewport.Width / 2), hh = static_cast<float>(viewport.Height / 2);
    const D3DXMATRIX m = DeviceClipMatrix(device);
    selected = -1;
    for (std::int32_t i = 0; i < instanceCount; ++i) {
        D3DXVECTOR4 c;
        D3DXVec3Transform(&c, &instances[i].position, &m);
        if (!(c.z > 0.0f)) continue;
        const float r = instances[i].boundingRadius;
        const float left = ((c.x - r) / c.w + 1) * hw, right = ((c.x + r) / c.w + 1) * hw;
        const float top = (1 - (c.y + r) / c.w) * hh, bottom = (1 - (c.y - r) / c.w) * hh;
        if (left < x && x < right && top < y && y < bottom) selected = i;
    }
    if (selected != -1) currentModel = instances[selected].modelSlot;
}

void ObjectMap::SelectNext() {
    if (instanceCount < 1) return;
    selected = Wrapped(selected, 1, instanceCount);
    currentModel = instances[selected].modelSlot;
}

void ObjectMap::SelectPrevious() {
    if (instanceCount < 1) return;
    selected = Wrapped(selected < 0 ? instanceCount : selected, -1, instanceCount);
    currentModel = instances[selected].modelSlot;
}

// A new instance of the current model, which must be a loaded one, while the table has room.
void ObjectMap::AddInstance(float x, float y, float z, float a, float b) {
    if (instanceCount >= kMaxInstances || currentModel < 0 || currentModel >= modelCount) return;
    selected = instanceCount++;
    ObjectInstance& instance = instances[selected];
    instance.size = kNewInstanceSize;
    instance.position = PointInFront(x, y, z, a, b);
    instance.orientation = kIdentity;
    instance.modelSlot = currentModel;
    instance.reserved1 = 0;
    instance.animationTime = 0.0f;
    instance.cullDistance = -1.0f;
    instance.trackIndex = -1;
    instance.animationSpeed = 1.0f;
}

void ObjectMap::DuplicateSelected() {
    const ObjectInstance* instance = Selection();
    if (!instance || instanceCount >= kMaxInstances) return;
    instances[instanceCount] = *instance;
    instances[instanceCount].animationTime = 0.0f;
    selected = instanceCount++;
}

void ObjectMap::RemoveInstance(std::int32_t index) {
    for (std::int32_t i = index; i + 1 < instanceCount; ++i) instances[i] = instances[i + 1];
    --instanceCount;
}

void ObjectMap::DeleteSelected() {
    if (!Selection()) return;
    RemoveInstance(selected);
    if (selected >= instanceCount) selected = instanceCount - 1;
}

void ObjectMap::PlaceInFront(float x, float y, float z, float a, float b) {
    ObjectInstance* instance = Selection();
    if (!instance) return;
    instance->position = PointInFront(x, y, z, a, b);
    if (instance->trackIndex != -1) RecomputeTrackOffset(*instance);
}

void ObjectMap::ToggleTrack() {
    ObjectInstance* instance = Selection();
    if (!instance || !tracks || tracks->trackCount < 1) return;
    std::int32_t bound = -1;
    if (instance->trackIndex == -1)
        for (std::int32_t t = 0; t < tracks->trackCount && bound == -1; ++t)
            if (NotInShowTrack(t)) bound = t;
    instance->trackIndex = bound;
    instance->trackStartPoint = 0;
    instance->currentKeyPoint = 0;
    instance->cameraFollows = 0;
    if (bound != -1) RecomputeTrackOffset(*instance);
}

// Steps through the tracks flagged as not in the show. After the first step the walk stays
// on flagged tracks, which repeat after as many steps as there are, so the steps are taken
// modulo that count; with no flagged track nothing changes.
void ObjectMap::ChooseTrack(float steps) {
    ObjectInstance* instance = Selection();
    if (!instance || instance->trackIndex == -1 || !tracks || !std::isfinite(steps)) return;
    const std::int32_t count = tracks->trackCount;
    std::int32_t flagged = 0;
    for (std::int32_t t = 0; t < count; ++t) flagged += NotInShowTrack(t) ? 1 : 0;
    if (flagged == 0) return;
    const float whole = std::trunc(std::fabs(steps));
    const auto repeats = whole >= 1.0f ? 1 + static_cast<std::int32_t>(std::fmod(whole - 1.0f, flagged)) : 0;
    const std::int32_t step = steps > 0.0f ? 1 : -1;
    std::int32_t track = instance->trackIndex;
    for (std::int32_t r = 0; r < repeats; ++r) {
        do track = Wrapped(track, step, count);
        while (!NotInShowTrack(track));
    }
    instance->trackIndex = track;
    instance->trackStartPoint = 0;
    instance->currentKeyPoint = 0;
}

// The start moves by whole key points; past the last key point that begins a segment it
// wraps to 0, below 0 to that last one. A track without a segment has nowhere to start.
void ObjectMap::MoveAlongTrack(float steps) {
    ObjectInstance* instance = Selection();
    if (!instance || !tracks || instance->trackIndex < 0 || instance->trackIndex >= tracks->trackCount) return;
    const std::int32_t last = (tracks->tracks[instance->trackIndex].pointCount - 1) / 3 - 1;
    if (last < 0 || !std::isfinite(steps)) return;
    const float moved = static_cast<float>(instance->trackStartPoint) + std::trunc(steps);
    if (moved > static_cast<float>(last)) instance->trackStartPoint = 0;
    else if (moved < 0.0f) instance->trackStartPoint = last;
    else instance->trackStartPoint = static_cast<std::int32_t>(moved);
    RecomputeTrackOffset(*instance);
}

void ObjectMap::FoldTrackOffset() {
    ObjectInstance* instance = Selection();
    if (!instance || instance->trackIndex == -1) return;
    instance->position += instance->trackOffset;
    instance->trackOffset = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

void ObjectMap::ToggleCameraFollows() {
    ObjectInstance* instance = Selection();
    if (!instance) return;
    instance->cameraFollows = instance->cameraFollows == 0 ? 1 : 0;
}

void ObjectMap::NextModel() {
    if (modelCount < 1) return;
    currentModel = Wrapped(currentModel, 1, modelCount);
}

void ObjectMap::PreviousModel() {
    if (modelCount < 1) return;
    currentModel = Wrapped(currentModel, -1, modelCount);
}

void ObjectMap::ClearModelAnimation() {
    if (modelCount < 1 || currentModel < 0 || currentModel >= modelCount) return;
    ModelSlot& slot = slots[currentModel];
    slot.model.StopAnimation();
    std::strcpy(slot.animationFile, "none");
}

// The current slot goes with every instance of it; later slots and their instances move
// down one place, and the current model stays a loaded slot while any is left.
void ObjectMap::DeleteModel() {
    if (modelCount < 1 || currentModel < 0 || currentModel >= modelCount) return;
    const std::int32_t gone = currentModel;
    for (std::int32_t j = gone; j + 1 < modelCount; ++j) slots[j].CopyFrom(slots[j + 1]);
    slots[--modelCount] = ModelSlot();
    for (std::int32_t i = instanceCount - 1; i >= 0; --i) {
        if (instances[i].modelSlot == gone) RemoveInstance(i);
        else if (instances[i].modelSlot > gone) --instances[i].modelSlot;
    }
    selected = -1;
    if (currentModel >= modelCount) currentModel = modelCount > 0 ? modelCount - 1 : 0;
}

// The camera on the -z side, far enough that 1.5 times the size fills its half angle,
// looking along +z.
void ObjectMap::FrameSelected(float& x, float& y, float& z, float& yaw, float& pitch) const {
    if (selected < 0 || selected >= instanceCount) return;
    const ObjectInstance& instance = instances[selected];
    x = instance.position.x;
    y = instance.position.y;
    z = instance.position.z - instance.size * 1.5f / std::tan(kFrameHalfAngle);
    yaw = 90.0f;
    pitch = 0.0f;
}
