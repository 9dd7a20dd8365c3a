// The object map's loading, saving, rides and drawing. A map is parsed whole before
// anything changes, so a bad file leaves the map as it was; a slot is emptied before its
// model is loaded again. Every rider swaps its own ride (progress, key point, angles and
// pause countdown) into the shared evaluator around its advance.
#include "show/ObjectMap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>

#include "core/DataFile.h"
#include "core/Geometry.h"
#include "core/MediaArchive.h"

namespace {

constexpr const char* kModelFolder = "Models\\";
// The riders' evaluator settings, and the camera's that are put back after each rider.
constexpr float kRiderTurnRate = 10.5f;
constexpr float kCameraTurnRate = 0.125f;

constexpr DWORD kHighlightAmbient = 0xFFFF00FF;
constexpr DWORD kSceneAmbient = 0xFF191919;
constexpr DWORD kNearFogColour = 0xFF094A6F;
constexpr DWORD kSceneFogColour = 0xFF0F88C8;
constexpr float kSceneFogStart = 20.0f;
constexpr float kSceneFogEnd = 150.0f;

void SetFog(IDirect3DDevice8* device, float start, float end, DWORD colour) {
    device->SetRenderState(D3DRS_FOGSTART, FloatBits(start));
    device->SetRenderState(D3DRS_FOGEND, FloatBits(end));
    device->SetRenderState(D3DRS_FOGCOLOR, colour);
}

DWORD Opaque(float r, float g, float b) {
    return 0xFF000000u | static_cast<DWORD>(r) << 16 | static_cast<DWORD>(g) << 8 | static_cast<DWORD>(b);
}

// An instance's own fog by its view depth d: its own range up to its fog end, then blending
// towards the scene's fog until d reaches the scene's fog end; beyond that nothing is set.
void SetOwnFog(IDirect3DDevice8* device, float start, float end, float d) {
    if (d <= end) {
        SetFog(device, start, end, kNearFogColour);
    } else if (d < kSceneFogEnd) {
        const float a = (d - end) / (kSceneFogEnd - end);
        SetFog(device, start + (kSceneFogStart - (d - end)) * a, d, Opaque(9 + 6 * a, 74 + 62 * a, 111 + 89 * a));
    }
}

bool ExtractModelFile(MemoryFile* archive, const char* folder, const char* file, char* path, void** bytes,
                      std::uint32_t* size) {
    std::strcpy(path, folder);
    std::strcat(path, file);
    return ExtractFromArchive(bytes, size, path, archive, kSceneArchivePassword) == 1;
}

} // namespace

HRESULT ObjectMap::Load(const char* name, void* block, std::uint32_t size, MemoryFile* archive) {
    if (!block && !ReadDataFile(name, &block, &size)) return E_FAIL;
    MapFile map;
    const bool parsed = ParseMapFile(block, size, &map);
    std::free(block);
    if (!parsed) return E_FAIL;
    Commit(map, archive);
    return S_OK;
}

HRESULT ObjectMap::LoadFromDisk() {
    return Load("Data//Map.emd", nullptr, 0);
}

void ObjectMap::Commit(const MapFile& map, MemoryFile* archive) {
    MemoryFile scene;
    if (!archive) {
        LoadMediaData(&scene, kSceneArchive);
        archive = &scene;
    }
    const std::int32_t previous = modelCount;
    modelCount = static_cast<std::int32_t>(map.models.size());
    for (std::int32_t j = 0; j < modelCount; ++j) LoadSlot(slots[j], map.models[j], archive);
    for (std::int32_t j = modelCount; j < previous; ++j) slots[j] = ModelSlot();
    instanceCount = static_cast<std::int32_t>(map.instances.size());
    for (std::int32_t i = 0; i < instanceCount; ++i) {
        instances[i] = map.instances[i];
        if (!RideFits(instances[i])) instances[i].trackIndex = -1;
    }
    selected = -1;
}

// The mesh with its textures and the animation, each when its entry extracts; "none" never does.
void ObjectMap::LoadSlot(ModelSlot& slot, const MapModel& entry, MemoryFile* archive) {
    slot = ModelSlot();
    std::strcpy(slot.meshFolder, kModelFolder);
    std::strcpy(slot.meshFile, entry.meshFile);
    std::strcpy(slot.animationFolder, kModelFolder);
    std::strcpy(slot.animationFile, entry.animationFile);
    slot.alphaReference = entry.alphaReference;
    char path[sizeof slot.meshFolder + sizeof slot.meshFile];
    void* bytes = nullptr;
    std::uint32_t size = 0;
    if (ExtractModelFile(archive, slot.meshFolder, slot.meshFile, path, &bytes, &size)) {
        slot.model.LoadMesh(path, bytes, size);
        slot.model.LoadTextures();
    }
    if (ExtractModelFile(archive, slot.animationFolder, slot.animationFile, path, &bytes, &size))
        slot.model.LoadAnimation(path, bytes, size);
}

// The slots' file names and alpha references, as the file holds them.
std::vector<MapModel> ObjectMap::ModelEntries() const {
    std::vector<MapModel> entries(static_cast<std::size_t>(modelCount));
    for (std::size_t j = 0; j < entries.size(); ++j) {
        std::memcpy(entries[j].meshFile, slots[j].meshFile, sizeof entries[j].meshFile);
        std::memcpy(entries[j].animationFile, slots[j].animationFile, sizeof entries[j].animationFile);
        entries[j].alphaReference = slots[j].alphaReference;
    }
    return entries;
}

HRESULT ObjectMap::Save(const char* name) const {
    const std::vector<std::uint8_t> bytes =
        MapFileBytes(ModelEntries(), std::span(instances, static_cast<std::size_t>(instanceCount)));
    return WriteDataFile(name, bytes.data(), bytes.size()) ? S_OK : E_FAIL;
}

HRESULT ObjectMap::SaveText(const char* name) const {
    std::ofstream out(name);
    if (!out) return E_FAIL;
    WriteMapText(out, ModelEntries(), std::span(instances, static_cast<std::size_t>(instanceCount)));
    out.close();
    return out ? S_OK : E_FAIL;
}

void ObjectMap::RestoreDeviceObjects(IDirect3DDevice8* device) {
    for (ModelSlot& slot : slots) slot.model.RestoreDeviceObjects(device);
}

void ObjectMap::InvalidateDeviceObjects() {
    for (ModelSlot& slot : slots) slot.model.InvalidateDeviceObjects();
}

void ObjectMap::DeleteDeviceObjects() {
    for (ModelSlot& slot : slots) slot.model.DeleteDeviceObjects();
}

void ObjectMap::LoadTextures() {
    for (ModelSlot& slot : slots) slot.model.LoadTextures();
}

void ObjectMap::Reset() {
    editorMode = false;
    currentModel = 0;
    selected = -1;
    instanceCount = 0;
    modelCount = 0;
    rideTracks = false;
}

void ObjectMap::Clear() {
    for (ModelSlot& slot : slots) slot.model.Clear();
    modelCount = 0;
    instanceCount = 0;
}

bool ObjectMap::RideFits(const ObjectInstance& instance) const {
    if (instance.trackIndex == -1 || !tracks || !tracks->HasSegments(instance.trackIndex)) return false;
    return instance.trackStartPoint >= 0 && instance.trackStartPoint < tracks->tracks[instance.trackIndex].segmentCount;
}

bool ObjectMap::Rides(const ObjectInstance& instance) const {
    return rideTracks && RideFits(instance);
}

bool ObjectMap::StartRide(std::int32_t index) {
    ObjectInstance& instance = instances[index];
    if (!RideFits(instance)) return false;
    instance.currentKeyPoint = instance.trackStartPoint;
    tracks->aimAtTargets = 0;
    tracks->Start(instance.trackIndex, instance.currentKeyPoint);
    tracks->aimAtTargets = 1;
    instance.trackYaw = tracks->yaw;
    instance.trackPitch = tracks->pitch;
    instance.segmentProgress = 0.0f;
    instance.pauseCountdown = tracks->pauseCountdown;
    instance.trackPosition = tracks->position;
    return true;
}

void ObjectMap::StartRides() {
    rideTracks = false;
    for (std::int32_t i = 0; i < instanceCount; ++i) {
        instances[i].active = false;
        StartRide(i);
    }
}

void ObjectMap::Update(float elapsed) {
    for (std::int32_t i = 0; i < instanceCount; ++i)
        if (Rides(instances[i])) Ride(instances[i], elapsed);
    for (std::int32_t j = 0; j < modelCount; ++j) slots[j].model.Animate(elapsed * 100.0f);
}

// A followed instance's shot ends with the advance in which its ride wraps round its loop.
void ObjectMap::Ride(ObjectInstance& instance, float elapsed) {
    tracks->SwapIn(TrackRide{instance.trackIndex, instance.currentKeyPoint, instance.segmentProgress,
                             instance.trackYaw, instance.trackPitch, instance.pauseCountdown});
    tracks->aimAtTargets = 0;
    tracks->turnRate = kRiderTurnRate;
    tracks->Advance(elapsed);
    tracks->turnRate = kCameraTurnRate;
    tracks->aimAtTargets = 1;
    if (instance.active && instance.cameraFollows != 0) instance.active = !tracks->ended;
    const TrackRide ride = tracks->SwapOut();
    instance.trackYaw = ride.yaw;
    instance.trackPitch = ride.pitch;
    instance.trackPosition = tracks->position;
    instance.segmentProgress = ride.progress;
    instance.currentKeyPoint = ride.keyPoint;
    instance.pauseCountdown = ride.pauseCountdown;
}

void ObjectMap::Render(IDirect3DDevice8* device) {
    D3DXMATRIX view;
    device->GetTransform(D3DTS_VIEW, &view);
    for (std::int32_t i = 0; i < instanceCount; ++i) RenderInstance(device, i, view);
}

// Culling and the instance's own fog go by the view depth of its own position, also while
// it rides. An instance whose slot holds no mesh has nothing to scale or draw.
void ObjectMap::RenderInstance(IDirect3DDevice8* device, std::int32_t index, const D3DXMATRIX& view) {
    ObjectInstance& instance = instances[index];
    if (instance.cameraFollows != 0 && !instance.active && !editorMode) return;
    if (instance.modelSlot < 0 || instance.modelSlot >= modelCount) return;
    ModelSlot& slot = slots[instance.modelSlot];
    Model& model = slot.model;
    if (model.MeshCount() == 0) return;
    model.ScaleToHeight(instance.size);
    const D3DXVECTOR3 half(model.halfExtents[0], model.halfExtents[1], model.halfExtents[2]);
    instance.boundingRadius = 0.75f * 2.0f * Vec3Length(&half);
    const D3DXVECTOR3& p = instance.position;
    const float depth = p.x * view._13 + p.y * view._23 + p.z * view._33 + view._43;
    if (instance.cullDistance != -1.0f && std::fabs(depth) > instance.cullDistance) return;

    const bool highlight = index == selected && editorMode && !rideTracks;
    if (highlight) {
        device->SetRenderState(D3DRS_AMBIENT, kHighlightAmbient);
        model.showAxes = true;
        model.highlightedAxis = 0;
    }
    const bool ownFog = instance.fogStart != -1.0f;
    if (ownFog) SetOwnFog(device, instance.fogStart, instance.fogEnd, depth);
    Place(instance, model);
    model.alphaReference = slot.alphaReference;
    model.Render(device);
    if (ownFog) SetFog(device, kSceneFogStart, kSceneFogEnd, kSceneFogColour);
    if (instance.trackIndex != -1 && !rideTracks && editorMode) RenderTrackOf(device, instance);
    if (highlight) {
        model.showAxes = false;
        model.highlightedAxis = 0;
        device->SetRenderState(D3DRS_AMBIENT, kSceneAmbient);
    }
}

// A rider stands at its track position less its offset, turned to its heading and pitch
// after its own orientation (rotation order 5: the model's +x along the flight); anything
// else stands at its position in its orientation.
void ObjectMap::Place(ObjectInstance& instance, Model& model) {
    const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
    if (!Rides(instance)) {
        model.SetPosition(instance.position.x, instance.position.y, instance.position.z);
        model.angles = zero;
        model.SetRotationMatrix(instance.orientation);
        return;
    }
    D3DXVECTOR3 at = instance.trackPosition - instance.trackOffset;
    if (instance.keepOwnHeight == 1) at.y = instance.position.y;
    model.SetPosition(at.x, at.y, at.z);
    model.rotationOrder = 5;
    model.SetAngles(0.0f, instance.trackYaw, -instance.trackPitch);
    D3DXMATRIX rotation;
    MatrixMultiply(&rotation, &instance.orientation, &model.rotation);
    model.SetRotationMatrix(rotation);
    model.angles = zero;
}

// The track an instance stands for in the editor, shifted by the instance's offset.
void ObjectMap::RenderTrackOf(IDirect3DDevice8* device, const ObjectInstance& instance) {
    if (!tracks || instance.trackIndex < 0 || instance.trackIndex >= tracks->trackCount) return;
    tracks->currentTrack = instance.trackIndex;
    D3DXMATRIX saved;
    device->GetTransform(D3DTS_WORLD, &saved);
    D3DXMATRIX shift(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -instance.trackOffset.x, -instance.trackOffset.y,
                     -instance.trackOffset.z, 1);
    device->SetTransform(D3DTS_WORLD, &shift);
    tracks->showPoints = 0;
    tracks->RenderTrack(device);
    tracks->showPoints = 1;
    device->SetTransform(D3DTS_WORLD, &saved);
}
