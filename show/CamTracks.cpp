// The camera track set's curves and its evaluator. Segment lengths are sums of 150
// chords, and the evaluator's walk adds the same chords through the same routine, so a
// walk of a whole segment ends on its stored length.
#include "show/CamTracks.h"

#include <algorithm>
#include <cmath>

#include "core/Geometry.h"
#include "core/GeometryBufferPool.h"

namespace {

// A segment this short counts as passed at once: its length is nothing to divide by.
constexpr float kMinSegmentLength = 1e-4f;
// How far ahead on the curve the direction is looked for.
constexpr float kStartLookAhead = 0.035f;

constexpr DWORD kHandleColour = 0xFFFFFF00;
constexpr DWORD kTargetColour = 0xFFFF0000;
constexpr DWORD kCurveColour = 0xFFFFFFFF;
constexpr DWORD kSelectedAmbient = 0xFFFF00FF;
constexpr DWORD kHandleAmbient = 0xFF00FFFF;

LitVertex CurveVertex(const D3DXVECTOR3& position, DWORD colour) {
    return LitVertex(position, position, 0.0f, 0.0f, colour);
}

void WriteSegmentCurve(const CamTrack& track, std::int32_t i, LitVertex* out) {
    const TrackPoint* p = &track.points[3 * i];
    out[0] = CurveVertex(p[0].position, kHandleColour);
    out[1] = CurveVertex(p[1].position, kHandleColour);
    out[2] = CurveVertex(p[0].position, kHandleColour);
    out[3] = p[0].hasTarget ? CurveVertex(p[0].target, kTargetColour) : CurveVertex(p[0].position, kHandleColour);
    out[4] = CurveVertex(p[0].position, p[0].hasTarget ? kTargetColour : kHandleColour);
    D3DXVECTOR3 controls[4];
    SegmentControls(track, i, controls);
    for (int c = 0; c < 50; ++c) out[5 + c] = CurveVertex(CurvePoint(controls, c / 49.0f), kCurveColour);
    out[55] = CurveVertex(p[3].position, kHandleColour);
    out[56] = CurveVertex(p[2].position, kHandleColour);
    out[57] = CurveVertex(p[3].position, kHandleColour);
}

// An angle in degrees moved towards target by the share dt x rate of the difference, or
// set to it once that share reaches the whole (the pitch rule).
float TurnPitch(float current, float target, float share) {
    const float delta = target - current;
    if (std::fabs(share * delta) >= std::fabs(delta)) return target;
    return current + share * delta;
}

// The yaw rule: the shorter way round, through 360 where that is shorter.
float TurnYaw(float current, float target, float share) {
    float from = current;
    if (from > 360.0f) from -= 360.0f;
    else if (from < 0.0f) from += 360.0f;
    float delta = target - from;
    if (delta > 180.0f) delta -= 360.0f;
    else if (delta < -180.0f) delta += 360.0f;
    float yaw = current;
    if (std::fabs(delta) * share > std::fabs(delta)) yaw += delta;
    else yaw += Sign(delta) * std::fabs(delta) * share;
    if (yaw >= 360.0f) yaw -= 360.0f;
    else if (yaw < 0.0f) yaw += 360.0f;
    return yaw;
}

} // namespace

float PitchOf(const D3DXVECTOR3& direction) {
    return std::asin(std::clamp(direction.y, -1.0f, 1.0f)) / kRadiansPerDegree;
}

float YawOf(const D3DXVECTOR3& direction) {
    if (direction.x == 0.0f) return 0.0f;
    float yaw = std::atan(direction.z / direction.x) / kRadiansPerDegree;
    if (direction.x < 0.0f) yaw += 180.0f;
    else if (direction.z < 0.0f) yaw += 360.0f;
    return yaw;
}

bool NormalizeDirection(D3DXVECTOR3* direction) {
    const float length = Vec3Length(direction);
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    *direction = ScaleVector(1.0f / length, *direction);
    return true;
}

void SegmentControls(const CamTrack& track, std::int32_t k, D3DXVECTOR3 controls[4]) {
    for (int i = 0; i < 4; ++i) controls[i] = track.points[3 * k + i].position;
}

D3DXVECTOR3 CurvePoint(const D3DXVECTOR3 controls[4], float s) {
    D3DXVECTOR3 point;
    BezierPoint(&point, 1.0f - s, controls);
    return point;
}

float ChordLength(const D3DXVECTOR3 controls[4], int j) {
    const D3DXVECTOR3 from = CurvePoint(controls, static_cast<float>(j - 1) / CamTracks::kChords);
    const D3DXVECTOR3 to = CurvePoint(controls, static_cast<float>(j) / CamTracks::kChords);
    const D3DXVECTOR3 chord(to.x - from.x, to.y - from.y, to.z - from.z);
    return Vec3Length(&chord);
}

float SegmentLength(const D3DXVECTOR3 controls[4]) {
    float length = 0.0f;
    for (int j = 1; j <= CamTracks::kChords; ++j) length += ChordLength(controls, j);
    return length;
}

CamTracks::CamTracks() = default;

bool CamTracks::HasSegments(std::int32_t track) const {
    return track >= 0 && track < trackCount && track < kMaxTracks && tracks[track].segmentCount >= 1;
}

void CamTracks::RebuildCurve() {
    if (currentTrack < 0 || currentTrack >= kMaxTracks) return;
    CamTrack& track = tracks[currentTrack];
    if (track.pointCount < 2) {
        track.segmentCount = 0;
        return;
    }
    track.segmentCount = (track.pointCount - 1) / 3;
    if (track.segmentCount < 1) return;
    BufferPool.CreateVertexBuffer(track.curveSlot, LitVertex::kFvf,
                                  static_cast<UINT>(track.segmentCount * kCurveVertices));
    FillCurve();
}

void CamTracks::FillCurve() {
    if (currentTrack < 0 || currentTrack >= kMaxTracks) return;
    CamTrack& track = tracks[currentTrack];
    if (track.pointCount < 2 || track.segmentCount < 1) return;
    for (std::int32_t i = 0; i < track.segmentCount; ++i) {
        D3DXVECTOR3 controls[4];
        SegmentControls(track, i, controls);
        track.segmentLengths[i] = SegmentLength(controls);
    }
    auto* vertices = static_cast<LitVertex*>(BufferPool.LockVertexBuffer(track.curveSlot.value));
    if (!vertices) return;
    for (std::int32_t i = 0; i < track.segmentCount; ++i) WriteSegmentCurve(track, i, vertices + i * kCurveVertices);
    BufferPool.UnlockVertexBuffer(track.curveSlot.value);
}

void CamTracks::Start(std::int32_t track, std::int32_t keyPoint) {
    currentTrack = track;
    ended = 0;
    progress = 0.0f;
    currentKeyPoint = 0;
    pauseCountdown = 0.0f;
    if (!HasSegments(track)) return; // no curve to stand on: position and angles stay
    const CamTrack& t = tracks[track];
    const std::int32_t k = std::clamp(keyPoint, 0, t.segmentCount - 1);
    currentKeyPoint = k;
    const TrackPoint& key = t.points[3 * k];
    pauseCountdown = key.pause;
    D3DXVECTOR3 look;
    if (aimAtTargets && key.hasTarget) {
        position = key.position;
        look = key.target;
    } else {
        D3DXVECTOR3 controls[4];
        SegmentControls(t, k, controls);
        position = CurvePoint(controls, 0.0f);
        look = CurvePoint(controls, kStartLookAhead);
    }
    D3DXVECTOR3 d(look.x - position.x, look.y - position.y, look.z - position.z);
    if (!NormalizeDirection(&d)) return;
    pitch = PitchOf(d);
    yaw = YawOf(d);
}

int CamTracks::Advance(float dt) {
    ended = 0;
    if (dt == 0.0f) dt = 0.0001f;
    if (!HasSegments(currentTrack)) {
        ended = 1; // nothing to fly: the ride is over at once
        return 0;
    }
    const CamTrack& track = tracks[currentTrack];
    currentKeyPoint = std::clamp(currentKeyPoint, 0, track.segmentCount - 1);
    dt = HoldPause(dt);
    if (pauseCountdown == 0.0f) Move(track, dt);
    Place(track, dt);
    return 0;
}

// A running pause takes dt; what is left once it ends (also at exactly 0) moves on.
float CamTracks::HoldPause(float dt) {
    if (!(pauseCountdown > 0.0f)) return dt;
    pauseCountdown -= dt;
    if (pauseCountdown > 0.0f) return dt;
    const float left = -pauseCountdown;
    pauseCountdown = 0.0f;
    return left;
}

// The point at its progress on the current segment, walked chord by chord as the length
// was summed, and turned towards where it is heading (or its key point's target).
void CamTracks::Place(const CamTrack& track, float dt) {
    D3DXVECTOR3 controls[4];
    SegmentControls(track, currentKeyPoint, controls);
    float walked = 0.0f, before = 0.0f, chord = 0.0f;
    int j = 0;
    while (walked < progress && j < kChords) {
        ++j;
        chord = ChordLength(controls, j);
        before = walked;
        walked += chord;
    }
    if (j == 0) {
        position = track.points[3 * currentKeyPoint].position;
        return;
    }
    const float share = chord > 0.0f ? (progress - before) / chord : 1.0f;
    const float s = std::clamp((static_cast<float>(j - 1) + share) / kChords, 0.0f, 1.0f);
    position = CurvePoint(controls, s);
    if (walked == progress) return;

    const TrackPoint& key = track.points[3 * currentKeyPoint];
    const D3DXVECTOR3 look = aimAtTargets && key.hasTarget
                                 ? key.target
                                 : CurvePoint(controls, s + kStartLookAhead / kChords);
    D3DXVECTOR3 d(look.x - position.x, look.y - position.y, look.z - position.z);
    if (NormalizeDirection(&d)) Turn(d, dt);
}

// Speed from the key points' speeds by the distance done, then forward, passing key points.
void CamTracks::Move(const CamTrack& track, float dt) {
    std::int32_t k = currentKeyPoint;
    const float length = track.segmentLengths[k];
    const float from = track.points[3 * k].speed;
    const float to = track.points[3 * k + 3].speed;
    speed = length > kMinSegmentLength ? from + (to - from) * progress / length : from;
    if (speed < 0.01f) speed = 0.01f;
    progress += dt * speed;
    // Every pass moves on one segment, so a lap of passes ends even when no segment has length.
    for (std::int32_t passes = 0; passes < track.segmentCount; ++passes) {
        const float current = track.segmentLengths[k];
        if (!(progress > current) && current > kMinSegmentLength) break;
        progress = std::max(progress - current, 0.0f);
        if (++k == track.segmentCount) {
            k = 0;
            ended = 1;
        }
        pauseCountdown = track.points[3 * k].pause;
    }
    currentKeyPoint = k;
}

void CamTracks::Turn(const D3DXVECTOR3& direction, float dt) {
    const float share = dt * turnRate;
    pitch = TurnPitch(pitch, PitchOf(direction), share);
    yaw = TurnYaw(yaw, YawOf(direction), share);
}

void CamTracks::RenderTrack(IDirect3DDevice8* device) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    if (currentTrack < 0 || currentTrack >= kMaxTracks) return;
    const CamTrack& track = tracks[currentTrack];
    if (track.pointCount > 1 && track.segmentCount >= 1 && track.curveSlot.IsValid()) {
        device->SetVertexShader(LitVertex::kFvf);
        device->SetTexture(0, nullptr);
        BufferPool.BindVertices(0, track.curveSlot.value);
        device->DrawPrimitive(D3DPT_LINESTRIP, 0, static_cast<UINT>(track.segmentCount * kCurveVertices - 1));
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    if (showPoints) RenderMarkers(device, track);
}

// The marker at every point, the selected one with its axes and the handles lit in cyan;
// a closed track's last point is its first.
void CamTracks::RenderMarkers(IDirect3DDevice8* device, const CamTrack& track) {
    const int markers = track.closed ? track.pointCount - 1 : track.pointCount;
    for (int i = 0; i < markers; ++i) {
        const bool selected = i == track.selectedPoint;
        const bool handle = i % 3 != 0;
        if (selected || handle) {
            device->SetRenderState(D3DRS_LIGHTING, TRUE);
            device->SetRenderState(D3DRS_AMBIENT, selected ? kSelectedAmbient : kHandleAmbient);
        }
        if (selected) {
            marker.showAxes = true;
            marker.highlightedAxis = 0;
        }
        const D3DXVECTOR3& p = track.points[i].position;
        marker.SetPosition(p.x, p.y, p.z);
        marker.Render(device);
        if (selected || handle) device->SetRenderState(D3DRS_LIGHTING, FALSE);
        if (selected) marker.showAxes = false;
    }
}

void CamTracks::SwapIn(const TrackRide& ride) {
    currentTrack = ride.track;
    currentKeyPoint = ride.keyPoint;
    progress = ride.progress;
    yaw = ride.yaw;
    pitch = ride.pitch;
    pauseCountdown = ride.pauseCountdown;
}

TrackRide CamTracks::SwapOut() const {
    return TrackRide{currentTrack, currentKeyPoint, progress, yaw, pitch, pauseCountdown};
}
