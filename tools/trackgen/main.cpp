// trackgen DIR: writes DIR/Data/Cam_Tracks.evd, the camera's shots and the creatures' loops of
// the scene layout, through the track set's own writer. The layout gives speeds in units per
// second and pauses in seconds; the file holds units per tenth of a second and tenths.
#include "show/CamTracks.h"
#include "tools/scene/SceneLayout.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

D3DXVECTOR3 ToD3DX(const scene::Vec3& v) { return D3DXVECTOR3(v.x, v.y, v.z); }

// Key points carry their speed, pause and target; the handles between them carry nothing.
void FillTrack(const scene::Track& source, CamTrack* track) {
    const std::vector<scene::Vec3> points = scene::ControlPoints(source);
    track->pointCount = static_cast<std::uint16_t>(points.size());
    track->closed = source.closed;
    track->notInShow = source.notInShow;
    track->fixedViewpoints = source.fixedViewpoints;
    for (std::size_t i = 0; i < points.size(); ++i) {
        TrackPoint& p = track->points[i];
        p = TrackPoint();
        p.position = ToD3DX(points[i]);
        if (i % 3 != 0)
            continue;
        // A loop's last point repeats its first, with the first key point's speed and pause.
        const scene::TrackKey& key = source.keys[(i / 3) % source.keys.size()];
        p.speed = key.speed * 0.1f;
        p.pause = key.pause * 10.0f;
        p.hasTarget = key.hasTarget;
        p.target = ToD3DX(key.target);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trackgen DIR\n");
        return 2;
    }
    const scene::SceneLayout layout;
    const std::vector<scene::Track>& tracks = layout.Tracks();
    if (tracks.size() > CamTracks::kMaxTracks) {
        std::fprintf(stderr, "trackgen: %zu tracks, the set holds %d\n", tracks.size(), CamTracks::kMaxTracks);
        return 1;
    }
    auto set = std::make_unique<CamTracks>();
    set->trackCount = static_cast<std::int32_t>(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (scene::ControlPoints(tracks[i]).size() > CamTrack::kMaxPoints) {
            std::fprintf(stderr, "trackgen: track %zu has too many points\n", i);
            return 1;
        }
        FillTrack(tracks[i], &set->tracks[i]);
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Data";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = (folder / "Cam_Tracks.evd").string();
    if (set->Save(path.c_str()) != 0) {
        std::fprintf(stderr, "trackgen: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
