// The object map: up to 50 models placed at up to 200 spots of the valley. It reads
// "Data/Map.emp", loads every model slot's mesh and animation from the scene archive,
// advances the creatures along their camera tracks on the track set's shared evaluator
// (each rider swapping its own ride in and out), animates every slot once a frame and draws
// each placed instance with its slot's model. The editing operations (ObjectMapEditor.cpp)
// have no caller in the saver.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Records.h"
#include "platform/d3d8/D3D8.h"
#include "show/CamTracks.h"
#include "show/MapFile.h"
#include "show/Model.h"

class ObjectMap {
public:
    static constexpr std::int32_t kMaxModels = MapFile::kMaxModels;
    static constexpr std::int32_t kMaxInstances = MapFile::kMaxInstances;

    // Parses the map from block (size bytes, which it frees) or, with no block, reads the
    // disk file name; then loads every slot's mesh, textures and animation from archive
    // (archive 453 when null). S_OK; E_FAIL with the map as it was when the file cannot
    // be read or is not a whole map. Rides whose track is missing from tracks, or has no
    // segment at the start key point, are left off (track -1).
    HRESULT Load(const char* name, void* block, std::uint32_t size, MemoryFile* archive = nullptr);
    // Load("Data//Map.emd") from disk.
    HRESULT LoadFromDisk();
    // E_FAIL when the file cannot be created or written whole.
    HRESULT Save(const char* name) const;
    HRESULT SaveText(const char* name) const;

    void RestoreDeviceObjects(IDirect3DDevice8* device);
    void InvalidateDeviceObjects();
    void DeleteDeviceObjects();
    void LoadTextures();
    void Reset();
    void Clear();

    // Puts the rider on its track at its start key point, facing along the curve; false
    // (nothing changed) when it has no ride that fits its track.
    bool StartRide(std::int32_t instance);
    // Scene loading: every active flag off, ride tracks off, every rider on its start.
    void StartRides();
    // Advances every ride by elapsed tenths of a second, then animates every slot.
    void Update(float elapsed);
    void Render(IDirect3DDevice8* device);

    // Editor operations: none has a caller in the saver.
    void ChangeSize(float delta);
    void ChangeAnimationSpeed(float delta);
    void MoveSelected(float dx, float dy, float dz);
    void RotateSelected(float ax, float ay, float az);
    void PickAt(IDirect3DDevice8* device, float x, float y);
    void SelectNext();
    void SelectPrevious();
    void AddInstance(float x, float y, float z, float a, float b);
    void DuplicateSelected();
    void DeleteSelected();
    void PlaceInFront(float x, float y, float z, float a, float b);
    void ToggleTrack();
    void ChooseTrack(float steps);
    void MoveAlongTrack(float steps);
    void FoldTrackOffset();
    void ToggleCameraFollows();
    void NextModel();
    void PreviousModel();
    void ClearModelAnimation();
    void DeleteModel();
    void FrameSelected(float& x, float& y, float& z, float& yaw, float& pitch) const;

    // The instance rides its track now: riding is on and the track has a segment.
    bool Rides(const ObjectInstance& instance) const;

    bool editorMode = false;
    std::int32_t currentModel = 0;
    std::int32_t selected = -1;
    std::int32_t instanceCount = 0;
    ObjectInstance instances[kMaxInstances];
    std::int32_t modelCount = 0;
    ModelSlot slots[kMaxModels];
    bool rideTracks = false;
    CamTracks* tracks = nullptr;

private:
    void Commit(const MapFile& map, MemoryFile* archive);
    std::vector<MapModel> ModelEntries() const;
    void LoadSlot(ModelSlot& slot, const MapModel& entry, MemoryFile* archive);
    bool RideFits(const ObjectInstance& instance) const;
    void Ride(ObjectInstance& instance, float elapsed);
    void RenderInstance(IDirect3DDevice8* device, std::int32_t index, const D3DXMATRIX& view);
    void Place(ObjectInstance& instance, Model& model);
    void RenderTrackOf(IDirect3DDevice8* device, const ObjectInstance& instance);
    ObjectInstance* Selection();
    void RecomputeTrackOffset(ObjectInstance& instance) const;
    bool NotInShowTrack(std::int32_t track) const;
    void RemoveInstance(std::int32_t index);
};
