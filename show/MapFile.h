// The object map's placed objects and its file "Data/Map.emp" (little-endian, no padding):
// a model count, per model a mesh and an animation file name (each NUL-terminated) and an
// alpha reference, then an instance count and 35 words of 4 bytes per instance. The parser
// refuses any count, name, float or length that does not fit; the writers are its inverse.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

#include "platform/d3dx8/D3DX8Math.h"

// One placed object: where it stands, its own fog and culling, and its ride along a camera
// track (the ride state below the track index is the evaluator's, swapped in and out).
struct ObjectInstance {
    D3DXVECTOR3 position{0.0f, 0.0f, 0.0f}; // the model's bounds centre when not riding
    float size = 0.0f;                      // the model's height
    float fogStart = 0.0f;                  // -1: no fog of its own
    float fogEnd = 0.0f;
    float cullDistance = 0.0f; // -1: never culled
    std::int32_t reserved1 = 0;
    D3DXMATRIX orientation{};
    std::int32_t modelSlot = 0;
    float boundingRadius = 0.0f;
    float animationTime = 0.0f; // ms
    std::int32_t trackStartPoint = 0;
    std::int32_t currentKeyPoint = 0;
    float segmentProgress = 0.0f;
    D3DXVECTOR3 trackOffset{0.0f, 0.0f, 0.0f}; // drawn at the track position minus this
    std::int32_t trackIndex = -1;
    D3DXVECTOR3 trackPosition{0.0f, 0.0f, 0.0f};
    float trackYaw = 0.0f;
    float trackPitch = 0.0f;
    std::int32_t keepOwnHeight = 0; // 1: a rider keeps its own y
    std::int32_t reserved2 = 0;
    std::int32_t cameraFollows = 0; // the show may follow it; drawn only while active
    bool active = false;
    float animationSpeed = 0.0f;
    // The rider's own pause at a key point, swapped into the evaluator with its progress.
    float pauseCountdown = 0.0f;
};

// One model entry of the file: the names it is loaded from (folder "Models\") and its
// alpha reference.
struct MapModel {
    char meshFile[100] = {};
    char animationFile[100] = {};
    std::int32_t alphaReference = 0;
};

struct MapFile {
    static constexpr std::int32_t kMaxModels = 50;
    static constexpr std::int32_t kMaxInstances = 200;
    static constexpr std::uint32_t kInstanceBytes = 140;

    std::vector<MapModel> models;
    std::vector<ObjectInstance> instances;
};

// True with *map filled when the bytes begin with a whole map: at most 50 models with
// names of at most 99 characters, at most 200 instances of 140 bytes, every float finite.
// An instance whose model slot names no model of the file is left out. Bytes after the
// last instance are not read. False, with *map unchanged, otherwise.
bool ParseMapFile(const void* data, std::uint32_t size, MapFile* map);

// The file of the given model entries and the instances' stored fields.
std::vector<std::uint8_t> MapFileBytes(std::span<const MapModel> models, std::span<const ObjectInstance> instances);
// The text form: one item a line, floats with six significant digits, an empty line after
// each instance.
void WriteMapText(std::ostream& out, std::span<const MapModel> models, std::span<const ObjectInstance> instances);
