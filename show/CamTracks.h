// The camera track set: up to 50 recorded cubic Bezier tracks with a speed, a pause and an
// optional look-at target at each key point, their file and text forms, and the one track
// evaluator that the camera and every riding creature share, each swapping its own ride
// (track, key point, progress, angles, pause countdown) in before Advance and out after.
#pragma once

#include <cstdint>

#include "platform/d3d8/D3D8.h"
#include "platform/d3dx8/D3DX8Math.h"
#include "show/CamTrack.h"
#include "show/Model.h"

// One rider's own share of the evaluator, swapped in before Advance and out after.
struct TrackRide {
    std::int32_t track = 0;
    std::int32_t keyPoint = 0;
    float progress = 0.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float pauseCountdown = 0.0f;
};

// Degrees of a unit direction: pitch = asin(d.y); yaw = atan(d.z / d.x), plus 180 when
// d.x < 0 and plus 360 when d.x > 0 and d.z < 0, and 0 when d.x is 0.
float PitchOf(const D3DXVECTOR3& direction);
float YawOf(const D3DXVECTOR3& direction);
// Scales d to unit length; false (d unchanged) when it has no length or direction.
bool NormalizeDirection(D3DXVECTOR3* direction);

class CamTracks {
public:
    static constexpr int kMaxTracks = kMaxCamTracks;
    // Curve display vertices per segment.
    static constexpr int kCurveVertices = 58;
    // Chords per segment of the length sum and of the evaluator's walk.
    static constexpr int kChords = 150;

    CamTracks();

    // Parses the file from block (size bytes, which it frees) or, with no block, reads the
    // named file. E_FAIL, with nothing changed, when the file cannot be read or any count,
    // flag, float or length does not fit the bytes, 50 tracks or 150 points a track.
    HRESULT Load(IDirect3DDevice8* device, const char* fileName, void* block, std::uint32_t size);
    // E_FAIL when the file cannot be created or written.
    HRESULT Save(const char* fileName) const;
    HRESULT LoadText(const char* fileName);
    HRESULT SaveText(const char* fileName) const;

    // Current track: its segment count and a new display curve, then FillCurve.
    void RebuildCurve();
    // Current track: its segment lengths, then the display curve when it has one.
    void FillCurve();

    void Start(std::int32_t track, std::int32_t keyPoint);
    // Moves along the current track by dt tenths of a second; always 0.
    int Advance(float dt);
    void RenderTrack(IDirect3DDevice8* device);

    void SwapIn(const TrackRide& ride);
    TrackRide SwapOut() const;

    // The track exists and has at least one segment.
    bool HasSegments(std::int32_t track) const;

    // Editing the current track in place (CamTracksEditor.cpp); none has a caller in the
    // saver. Each keeps 3m + 1 points, smooth handles through every key point and a closed
    // track's last point on its first, and refuses what would pass the set's capacities.
    void NextTrack();
    void PreviousTrack();
    void AddTrack(float x, float y, float z);
    void DeleteTrack();
    void SelectNextPoint();
    void SelectPreviousPoint();
    void PickPoint(IDirect3DDevice8* device, float cursorX, float cursorY);
    void InsertPoint(float x, float y, float z);
    void DeletePoint();
    void MovePointTo(float x, float y, float z);
    void MovePointBy(float dx, float dy, float dz);
    void ToggleClosed();
    void ToggleTarget();
    void SetTarget(float x, float y, float z);
    void AdjustPause(float delta);
    void AdjustSpeed(float delta);
    void SetSpeed(float value);
    void ToggleNotInShow();
    void ToggleFixedViewpoints();
    void SetState(std::int32_t track, std::int32_t keyPoint, float progress, float yaw, float pitch);
    void InvalidateDeviceObjects();

    std::uint8_t aimAtTargets = 1;
    float speed = 0.75f;
    float progress = 0.0f;
    float turnRate = 0.125f;
    std::uint8_t showPoints = 1;
    std::int32_t currentKeyPoint = 0;
    std::int32_t trackCount = 0;
    std::int32_t currentTrack = 0;
    CamTrack tracks[kMaxTracks];
    float yaw = 0.0f;
    float pitch = 0.0f;
    // Drawn at each point by RenderTrack; no mesh is ever loaded into it.
    Model marker;
    D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};
    float pauseCountdown = 0.0f;
    std::int32_t ended = 0;

private:
    void Commit(const CamTrack* parsed, std::int32_t count);
    float HoldPause(float dt);
    void Move(const CamTrack& track, float dt);
    void Place(const CamTrack& track, float dt);
    void Turn(const D3DXVECTOR3& direction, float dt);
    void RenderMarkers(IDirect3DDevice8* device, const CamTrack& track);
};

// Segment k of a track as its four control points, and its curve point at s (0 at
// P[3k], 1 at P[3k + 3]).
void SegmentControls(const CamTrack& track, std::int32_t k, D3DXVECTOR3 controls[4]);
D3DXVECTOR3 CurvePoint(const D3DXVECTOR3 controls[4], float s);
// The length of chord j (1..150) of a segment, from s = (j - 1) / 150 to j / 150.
float ChordLength(const D3DXVECTOR3 controls[4], int j);
float SegmentLength(const D3DXVECTOR3 controls[4]);
