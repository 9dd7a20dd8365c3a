// The frame update, the show's director: the random sound effects, the scene objects'
// clocks, the camera flying the current shot, the cut to the next shot when it is over,
// and the view and frustum planes that every later drawing of the frame relies on.
#include <cmath>
#include <vector>

#include "core/Geometry.h"
#include "core/SceneFrame.h"
#include "platform/win32/Random.h"
#include "shell/LandscapeApp.h"

namespace {

constexpr float kShaderClockWrap = 3141.5928f;
// The chimney top, where the smoke rises.
constexpr float kChimneyX = -357.0f, kChimneyY = 199.0f, kChimneyZ = -468.0f;

// One draw scaled to 0..1.
float Draw() {
    return static_cast<float>(crt::rand()) / 32767.0f;
}

} // namespace

int LandscapeApp::UpdateFrame(IDirect3DDevice8* device, float elapsed) {
    const HRESULT cooperative = device->TestCooperativeLevel();
    if (cooperative == D3DERR_DEVICELOST) return 0;
    if (cooperative == D3DERR_DEVICENOTRESET) {
        lastFrameTime = clock();
        return cooperative;
    }
    if (FAILED(cooperative)) return cooperative;

    const float dt = elapsed * 0.01f;
    PlayRandomEffect(dt);
    // The fade stands still for two tenths of a second after each random effect.
    if (ambientTimer > 2.0f && fade.direction == 0 && fade.alpha > 0.0f) fade.Update(dt);
    objects.Update(dt);
    river.Update(0);
    ShaderClock += dt * 0.1f;
    while (ShaderClock > kShaderClockWrap) ShaderClock -= kShaderClockWrap;
    UpdateSmoke(dt);
    UpdateCamera(device, dt);
    SetView(device);
    ExtractFrustumPlanes(device, ViewFrustum);
    return 0;
}

// Every 3 to 4 seconds one of the five effects at a random volume and pan; the draws come
// in the order interval, effect, pan, volume.
void LandscapeApp::PlayRandomEffect(float dt) {
    ambientTimer += dt;
    if (!(ambientTimer > ambientInterval)) return;
    ambientTimer = 0.0f;
    ambientInterval = Draw() * 10.0f + 30.0f;
    const std::int32_t effect = effectSamples[ScaledIndex(crt::rand(), kEffectSamples)];
    sound.PlaySample(effect, 0);
    const auto pan = static_cast<std::int32_t>(Draw() * 200.0f - 100.0f);
    const auto volume = static_cast<std::int32_t>(Draw() * 40.0f + 60.0f);
    sound.SetSampleAttributes(effect, -1, volume, pan);
}

// At most one puff a frame, once more than 1.25 tenths have passed; the rest is dropped.
void LandscapeApp::UpdateSmoke(float dt) {
    smokeTimer += dt;
    if (smokeTimer > 1.25f) {
        EmitSmokePuff(smoke, kChimneyX, kChimneyY, kChimneyZ);
        smokeTimer = 0.0f;
    }
    smoke.Update(dt);
}

// With no shot in the show the camera holds the frame's default view, from (0, 0, -1)
// towards the origin.
void LandscapeApp::UpdateCamera(IDirect3DDevice8* device, float dt) {
    const ShowEntry* entry = show.Current();
    if (!entry) {
        eye = D3DXVECTOR3(0.0f, 0.0f, -1.0f);
        viewYaw = 90.0f;
        viewPitch = 0.0f;
        return;
    }
    if (entry->kind == ShowEntryKind::CameraTrack) FlyCameraTrack(device, entry->index, dt);
    else WatchFollowedObject(device, entry->index);
}

// While the object flies, the camera stands at the target of the key point the object
// flies from and turns to it; the frame after its ride wraps, the shot is cut.
void LandscapeApp::WatchFollowedObject(IDirect3DDevice8* device, std::int32_t object) {
    const ObjectInstance& followed = objects.instances[object];
    if (!followed.active) {
        CutToNextShot(device);
        return;
    }
    const D3DXVECTOR3& target = tracks.tracks[followed.trackIndex].points[3 * followed.currentKeyPoint].target;
    D3DXVECTOR3 d(followed.trackPosition.x - target.x, followed.trackPosition.y - target.y,
                  followed.trackPosition.z - target.z);
    if (NormalizeDirection(&d)) {
        viewPitch = PitchOf(d);
        viewYaw = YawOf(d);
    }
    eye = target;
}

// The camera's ride is loaded into the shared evaluator, advanced and taken back. A
// fixed-viewpoint track is watched from its current key point's target instead of flown.
void LandscapeApp::FlyCameraTrack(IDirect3DDevice8* device, std::int32_t track, float dt) {
    tracks.SwapIn(TrackRide{track, cameraKeyPoint, cameraProgress, viewYaw, viewPitch, cameraPauseCountdown});
    tracks.ended = 0;
    const CamTrack& flown = tracks.tracks[track];
    if (flown.fixedViewpoints) {
        tracks.position = cameraTrackPosition;
        tracks.Advance(dt);
        cameraTrackPosition = tracks.position;
        const D3DXVECTOR3& target = flown.points[3 * tracks.currentKeyPoint].target;
        D3DXVECTOR3 d(cameraTrackPosition.x - target.x, cameraTrackPosition.y - target.y,
                      cameraTrackPosition.z - target.z);
        if (NormalizeDirection(&d)) {
            viewPitch = PitchOf(d);
            viewYaw = YawOf(d);
        }
        eye = target;
    } else {
        tracks.Advance(dt);
    }
    if (tracks.ended) CutToNextShot(device);
    const TrackRide ride = tracks.SwapOut();
    cameraProgress = ride.progress;
    cameraKeyPoint = ride.keyPoint;
    cameraPauseCountdown = ride.pauseCountdown;
    const bool watched = tracks.HasSegments(ride.track) && tracks.tracks[ride.track].fixedViewpoints;
    if (!watched) {
        viewYaw = ride.yaw;
        viewPitch = ride.pitch;
        eye = tracks.position;
    }
}

void LandscapeApp::SetView(IDirect3DDevice8* device) {
    const float yaw = viewYaw * kRadiansPerDegree;
    const float pitch = viewPitch * kRadiansPerDegree;
    const D3DXVECTOR3 look(eye.x + std::cos(yaw) * std::cos(pitch), eye.y + std::sin(pitch),
                           eye.z + std::sin(yaw) * std::cos(pitch));
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX view;
    BuildViewMatrix(&view, &eye, &look, &up);
    device->SetTransform(D3DTS_VIEW, &view);
}

// The old view goes into the fade's snapshot, which then dissolves into the new shot.
void LandscapeApp::CutToNextShot(IDirect3DDevice8* device) {
    SnapshotFrame(device);
    fade.Reset();
    show.currentEntry += 1;
    if (show.currentEntry >= show.count) BuildShow();
    if (const ShowEntry* next = show.Current()) StartShowEntry(*next);
}

void LandscapeApp::BuildShow() {
    std::vector<FollowCandidate> candidates(static_cast<std::size_t>(objects.instanceCount));
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const ObjectInstance& instance = objects.instances[i];
        candidates[i] = FollowCandidate{instance.cameraFollows, instance.trackIndex, instance.trackStartPoint};
    }
    show.Build(tracks, candidates);
}

// An object's shot starts its ride afresh; from the next frame the camera watches it.
void LandscapeApp::StartShowEntry(const ShowEntry& entry) {
    if (entry.kind == ShowEntryKind::FollowObject) {
        objects.instances[entry.index].active = objects.StartRide(entry.index);
        return;
    }
    tracks.Start(entry.index, 0);
    viewYaw = tracks.yaw;
    viewPitch = tracks.pitch;
    cameraProgress = 0.0f;
    cameraKeyPoint = 0;
    cameraTrackPosition = tracks.position;
    cameraPauseCountdown = tracks.pauseCountdown;
}
