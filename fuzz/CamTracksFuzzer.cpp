// libFuzzer target over the camera track file: any bytes are refused or give a whole set
// within its limits (50 tracks, 150 points, finite values, no negative pause); the set
// written back as a file reads as the same set, and its text form (six digits, so a value
// near the float range may no longer read) reads as a valid set or is refused.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "show/TrackFile.h"

namespace {

CamTrack parsed[kMaxCamTracks];
CamTrack reread[kMaxCamTracks];

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckSet(const CamTrack* tracks, std::int32_t count) {
    Check(count >= 0 && count <= kMaxCamTracks);
    for (std::int32_t t = 0; t < count; ++t) {
        Check(tracks[t].pointCount <= CamTrack::kMaxPoints);
        Check(tracks[t].closed <= 1 && tracks[t].notInShow <= 1 && tracks[t].fixedViewpoints <= 1);
        for (int i = 0; i < tracks[t].pointCount; ++i) {
            const TrackPoint& p = tracks[t].points[i];
            Check(std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z));
            Check(std::isfinite(p.speed) && std::isfinite(p.pause) && p.pause >= 0.0f && p.hasTarget <= 1);
        }
    }
}

bool SamePoints(const CamTrack& a, const CamTrack& b) {
    if (a.pointCount != b.pointCount || a.closed != b.closed || a.notInShow != b.notInShow ||
        a.fixedViewpoints != b.fixedViewpoints)
        return false;
    for (int i = 0; i < a.pointCount; ++i) {
        const TrackPoint& p = a.points[i];
        const TrackPoint& q = b.points[i];
        if (p.position.x != q.position.x || p.position.y != q.position.y || p.position.z != q.position.z ||
            p.speed != q.speed || p.pause != q.pause || p.hasTarget != q.hasTarget)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (CamTrack& track : parsed) track = CamTrack();
    const std::int32_t count = ParseTrackFile(data, static_cast<std::uint32_t>(size), parsed);
    if (count < 0) return 0;
    CheckSet(parsed, count);

    const std::vector<std::uint8_t> bytes = TrackFileBytes(parsed, count);
    Check(ParseTrackFile(bytes.data(), static_cast<std::uint32_t>(bytes.size()), reread) == count);
    for (std::int32_t t = 0; t < count; ++t) Check(SamePoints(parsed[t], reread[t]));

    std::stringstream text;
    WriteTrackText(text, parsed, count);
    const std::int32_t fromText = ParseTrackText(text, reread);
    Check(fromText == count || fromText == -1);
    if (fromText == count) CheckSet(reread, count);
    return 0;
}
