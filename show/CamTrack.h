// One recorded track of the camera track set: cubic Bezier segments through key points,
// with a speed, a pause and an optional look-at target at each key point.
#pragma once

#include <cstdint>

#include "core/Records.h"
#include "platform/d3dx8/D3DX8Math.h"

struct TrackPoint {
    D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};
    float pause = 0.0f; // key point: tenths of a second to hold on arrival
    std::uint8_t hasTarget = 0;
    D3DXVECTOR3 target{0.0f, 0.0f, 0.0f}; // key point: looked at on the segment that starts here
    float speed = 0.0f;                   // key point: world units per tenth of a second
};

struct CamTrack {
    static constexpr int kMaxPoints = 150;

    std::int32_t selectedPoint = 0;
    std::uint8_t closed = 0;
    std::uint16_t pointCount = 0;
    TrackPoint points[kMaxPoints];
    float segmentLengths[kMaxPoints] = {};
    SlotHandle curveSlot;
    std::int32_t segmentCount = 0;
    std::uint8_t notInShow = 0;
    std::uint8_t fixedViewpoints = 0;
};

// The most tracks a set holds.
constexpr int kMaxCamTracks = 50;
