// The camera track set's editing operations, for an editor front end (the saver calls
// none). They work on the current track and its selected point. Points come and go three
// at a time; a key point's two handles stay on one line through it, on opposite sides; a
// closed track's last point repeats its first with its speed and pause. Every change ends
// with the curve and segment lengths brought up to date.
#include <algorithm>
#include <cmath>

#include "core/Geometry.h"
#include "show/CamTracks.h"

namespace {

constexpr float kNewSpeed = 0.75f;
constexpr float kHandleLength = 7.0f;
constexpr float kMaxPause = 100.0f;
constexpr float kMaxSpeed = 35.0f;
// Pick boxes reach this far each side of a point in clip space, before the divide by w.
constexpr float kPickReach = 2.0f;
constexpr float kFarthestPick = 500000.0f;

CamTrack* EditedTrack(CamTracks& set) {
    return set.currentTrack >= 0 && set.currentTrack < set.trackCount ? &set.tracks[set.currentTrack] : nullptr;
}

// The selected point of the current track, when it is a key point.
TrackPoint* SelectedKeyPoint(CamTracks& set) {
    CamTrack* track = EditedTrack(set);
    if (!track || track->selectedPoint < 0 || track->selectedPoint >= track->pointCount) return nullptr;
    return track->selectedPoint % 3 == 0 ? &track->points[track->selectedPoint] : nullptr;
}

// A closed track's first and last points are one: what is set on the first goes to the last.
void CopyFirstToLast(CamTrack& track) {
    if (!track.closed || track.selectedPoint != 0) return;
    TrackPoint& last = track.points[track.pointCount - 1];
    last.speed = track.points[0].speed;
    last.pause = track.points[0].pause;
}

// The unit vector from `from` to `to`, or `fallback` when the two points are one.
D3DXVECTOR3 Direction(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& fallback) {
    D3DXVECTOR3 d = to - from;
    return NormalizeDirection(&d) ? d : fallback;
}

// Puts handle h `length` from key point k on the far side from its partner; a partner on
// the key point gives no side, and the handle stays.
void AlignHandle(D3DXVECTOR3& h, const D3DXVECTOR3& k, const D3DXVECTOR3& partner, float length) {
    D3DXVECTOR3 away = k - partner;
    if (!NormalizeDirection(&away)) return;
    h = k + length * away;
}

void AlignHandle(D3DXVECTOR3& h, const D3DXVECTOR3& k, const D3DXVECTOR3& partner) {
    const D3DXVECTOR3 arm = h - k;
    AlignHandle(h, k, partner, Vec3Length(&arm));
}

TrackPoint NewKeyPoint(const D3DXVECTOR3& at) {
    TrackPoint p;
    p.position = at;
    p.speed = kNewSpeed;
    return p;
}

TrackPoint HandleAt(const D3DXVECTOR3& at) {
    TrackPoint p;
    p.position = at;
    return p;
}

// A closed track's last point goes onto its first, and the last handle turns to face the
// first handle across it, keeping its distance from where the last point was.
void CloseOnFirstPoint(CamTrack& track) {
    const std::int32_t n = track.pointCount;
    TrackPoint& last = track.points[n - 1];
    D3DXVECTOR3& lastHandle = track.points[n - 2].position;
    const D3DXVECTOR3 arm = lastHandle - last.position;
    const float length = Vec3Length(&arm);
    last.position = track.points[0].position;
    AlignHandle(lastHandle, last.position, track.points[1].position, length);
}

// After a handle moved, its partner across the key point between them follows.
void AlignPartnerOf(CamTrack& track, std::int32_t moved) {
    const std::int32_t n = track.pointCount;
    TrackPoint* p = track.points;
    if (moved % 3 == 2 && moved + 1 != n - 1) AlignHandle(p[moved + 2].position, p[moved + 1].position, p[moved].position);
    if (moved % 3 == 1 && moved >= 4) AlignHandle(p[moved - 2].position, p[moved - 1].position, p[moved].position);
    if (!track.closed) return;
    if (moved == n - 2) AlignHandle(p[1].position, p[0].position, p[moved].position);
    if (moved == 1) AlignHandle(p[n - 2].position, p[n - 1].position, p[1].position);
}

} // namespace

void CamTracks::NextTrack() {
    if (trackCount < 1) return;
    currentTrack = currentTrack + 1 >= trackCount ? 0 : currentTrack + 1;
    RebuildCurve();
}

void CamTracks::PreviousTrack() {
    if (trackCount < 1) return;
    currentTrack = currentTrack - 1 < 0 || currentTrack - 1 >= trackCount ? trackCount - 1 : currentTrack - 1;
    RebuildCurve();
}

// The new track starts from a clean entry, so nothing of a track once held there (its
// curve slot, flags, segments) carries over.
void CamTracks::AddTrack(float x, float y, float z) {
    if (trackCount >= kMaxTracks) return;
    CamTrack& track = tracks[trackCount];
    track = CamTrack();
    track.pointCount = 1;
    track.points[0] = NewKeyPoint(D3DXVECTOR3(x, y, z));
    currentTrack = trackCount++;
    RebuildCurve();
}

// The set keeps at least one track, so there is always a current one to show.
void CamTracks::DeleteTrack() {
    if (trackCount < 2 || currentTrack < 0 || currentTrack >= trackCount) return;
    const std::int32_t deleted = currentTrack;
    for (std::int32_t i = deleted; i + 1 < trackCount; ++i) {
        tracks[i] = tracks[i + 1];
        currentTrack = i;
        RebuildCurve();
    }
    tracks[--trackCount] = CamTrack();
    currentTrack = std::min(deleted, trackCount - 1);
    RebuildCurve();
}

void CamTracks::SelectNextPoint() {
    CamTrack* track = EditedTrack(*this);
    if (!track || track->pointCount < 1) return;
    std::int32_t next = track->selectedPoint + 1;
    if (next >= track->pointCount || next < 0) next = 0;
    if (track->closed && next == track->pointCount - 1) next = 0;
    track->selectedPoint = next;
}

void CamTracks::SelectPreviousPoint() {
    CamTrack* track = EditedTrack(*this);
    if (!track || track->pointCount < 1) return;
    std::int32_t previous = track->selectedPoint - 1;
    if (previous < 0 || previous >= track->pointCount) previous = track->pointCount - 1;
    if (track->closed && previous == track->pointCount - 1) previous = track->pointCount - 2;
    track->selectedPoint = previous;
}

// The nearest point in front of the camera whose pick box holds the cursor; a closed
// track's last point is its first and is never picked.
void CamTracks::PickPoint(IDirect3DDevice8* device, float cursorX, float cursorY) {
    CamTrack* track = EditedTrack(*this);
    if (!track) return;
    D3DVIEWPORT8 viewport = {};
    device->GetViewport(&viewport);
    const auto hw = static_cast<float>(viewport.Width / 2), hh = static_cast<float>(viewport.Height / 2);
    const D3DXMATRIX m = DeviceClipMatrix(device);
    track->selectedPoint = -1;
    float best = kFarthestPick;
    const std::int32_t pickable = track->closed ? track->pointCount - 1 : track->pointCount;
    for (std::int32_t j = 0; j < pickable; ++j) {
        D3DXVECTOR4 c;
        D3DXVec3Transform(&c, &track->points[j].position, &m);
        if (!(c.z > 0.0f && c.z < best)) continue;
        const float left = ((c.x - kPickReach) / c.w + 1) * hw, right = ((c.x + kPickReach) / c.w + 1) * hw;
        const float top = (1 - (c.y + kPickReach) / c.w) * hh, bottom = (1 - (c.y - kPickReach) / c.w) * hh;
        if (left < cursorX && cursorX < right && top < cursorY && cursorY < bottom) {
            track->selectedPoint = j;
            best = c.z;
        }
    }
}

// A new key point after the selected one, with its two handles: appended after the last
// point (its handle towards the old end, the old end's new handle continuing the curve),
// or put between the selection and the next key point with handles along the line joining
// the two. The track must have room for three more points.
void CamTracks::InsertPoint(float x, float y, float z) {
    CamTrack* track = EditedTrack(*this);
    if (!track || !SelectedKeyPoint(*this) || track->pointCount + 3 > CamTrack::kMaxPoints) return;
    const D3DXVECTOR3 at(x, y, z);
    const std::int32_t k0 = track->selectedPoint;
    TrackPoint* p = track->points;
    const D3DXVECTOR3 key = p[k0].position;
    const D3DXVECTOR3 plusX(1.0f, 0.0f, 0.0f);
    if (k0 == track->pointCount - 1) {
        const D3DXVECTOR3 towardsNew = Direction(key, at, plusX);
        const D3DXVECTOR3 onward = k0 >= 1 ? Direction(p[k0 - 1].position, key, towardsNew) : towardsNew;
        p[k0 + 1] = HandleAt(key + kHandleLength * onward);
        p[k0 + 2] = HandleAt(at + kHandleLength * Direction(at, key, -1.0f * plusX));
        p[k0 + 3] = NewKeyPoint(at);
    } else {
        const D3DXVECTOR3 u = Direction(key, p[k0 + 3].position, plusX);
        std::copy_backward(p + k0 + 2, p + track->pointCount, p + track->pointCount + 3);
        p[k0 + 2] = HandleAt(at - kHandleLength * u);
        p[k0 + 3] = NewKeyPoint(at);
        p[k0 + 4] = HandleAt(at + kHandleLength * u);
    }
    track->pointCount = static_cast<std::uint16_t>(track->pointCount + 3);
    track->selectedPoint = k0 + 3;
    RebuildCurve();
}

// The selected key point goes with its handles (point 0 with the two after it, the last
// with the two before it); a loop keeps at least two segments.
void CamTracks::DeletePoint() {
    CamTrack* track = EditedTrack(*this);
    if (!track || !SelectedKeyPoint(*this)) return;
    const std::int32_t n = track->pointCount;
    if ((!track->closed && n <= 1) || (track->closed && n <= 7)) return;
    const std::int32_t k = track->selectedPoint;
    const std::int32_t first = k == 0 ? 0 : (k == n - 1 ? n - 3 : k - 1);
    std::copy(track->points + first + 3, track->points + n, track->points + first);
    track->pointCount = static_cast<std::uint16_t>(n - 3);
    if (track->selectedPoint >= track->pointCount) track->selectedPoint = track->pointCount - 1;
    if (track->closed && k == 0) CloseOnFirstPoint(*track);
    RebuildCurve();
}

// A key point takes its handles along; a moved handle turns its partner across the key
// point between them.
void CamTracks::MovePointTo(float x, float y, float z) {
    CamTrack* track = EditedTrack(*this);
    if (!track || track->selectedPoint < 0 || track->selectedPoint >= track->pointCount) return;
    const std::int32_t n = track->pointCount;
    const std::int32_t s = track->selectedPoint;
    TrackPoint* p = track->points;
    const D3DXVECTOR3 to(x, y, z);
    const D3DXVECTOR3 moved = to - p[s].position;
    p[s].position = to;
    if (s % 3 == 0 && n > 1) {
        if (s >= 1) p[s - 1].position += moved;
        if (s + 1 < n) p[s + 1].position += moved;
        if (track->closed && s == 0) {
            p[n - 1].position = to;
            p[n - 2].position += moved;
        }
    } else if (n > 1) {
        AlignPartnerOf(*track, s);
    }
    FillCurve();
}

void CamTracks::MovePointBy(float dx, float dy, float dz) {
    CamTrack* track = EditedTrack(*this);
    if (!track || track->selectedPoint < 0 || track->selectedPoint >= track->pointCount) return;
    const D3DXVECTOR3 to = track->points[track->selectedPoint].position + D3DXVECTOR3(dx, dy, dz);
    MovePointTo(to.x, to.y, to.z);
}

void CamTracks::ToggleClosed() {
    CamTrack* track = EditedTrack(*this);
    if (!track || track->pointCount <= 4) return;
    track->closed = track->closed ? 0 : 1;
    if (!track->closed) return;
    CloseOnFirstPoint(*track);
    TrackPoint& last = track->points[track->pointCount - 1];
    last.speed = track->points[0].speed;
    last.pause = track->points[0].pause;
    FillCurve();
}

void CamTracks::ToggleTarget() {
    TrackPoint* key = SelectedKeyPoint(*this);
    if (!key) return;
    key->hasTarget = key->hasTarget ? 0 : 1;
    FillCurve();
}

void CamTracks::SetTarget(float x, float y, float z) {
    TrackPoint* key = SelectedKeyPoint(*this);
    if (!key || !key->hasTarget) return;
    key->target = D3DXVECTOR3(x, y, z);
    FillCurve();
}

void CamTracks::AdjustPause(float delta) {
    TrackPoint* key = SelectedKeyPoint(*this);
    if (!key) return;
    key->pause = std::fmin(std::fmax(key->pause + delta, 0.0f), kMaxPause);
    CopyFirstToLast(*EditedTrack(*this));
}

void CamTracks::AdjustSpeed(float delta) {
    TrackPoint* key = SelectedKeyPoint(*this);
    if (!key) return;
    SetSpeed(key->speed + delta);
}

void CamTracks::SetSpeed(float value) {
    TrackPoint* key = SelectedKeyPoint(*this);
    if (!key) return;
    key->speed = std::fmin(std::fmax(value, 0.0f), kMaxSpeed);
    CopyFirstToLast(*EditedTrack(*this));
}

void CamTracks::ToggleNotInShow() {
    if (CamTrack* track = EditedTrack(*this)) track->notInShow = track->notInShow ? 0 : 1;
}

void CamTracks::ToggleFixedViewpoints() {
    if (CamTrack* track = EditedTrack(*this)) track->fixedViewpoints = track->fixedViewpoints ? 0 : 1;
}

void CamTracks::SetState(std::int32_t track, std::int32_t keyPoint, float progress, float yaw, float pitch) {
    currentTrack = track;
    currentKeyPoint = keyPoint;
    this->progress = progress;
    this->yaw = yaw;
    this->pitch = pitch;
}

// The display curves live in the pool's managed buffers, which a device reset keeps.
void CamTracks::InvalidateDeviceObjects() {}
