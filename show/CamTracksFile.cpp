// The camera track file "Data/Cam_Tracks.evd" and its text form. Both are parsed into a
// copy of the tracks and committed only when every count, flag, float and length fits, so
// a bad file changes nothing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "core/MediaArchive.h"
#include "platform/win32/Files.h"
#include "show/CamTracks.h"

namespace {

// A copy of the set's tracks to parse over: a point without a target keeps its old target.
std::unique_ptr<CamTrack[]> CopyOfTracks(const CamTrack* tracks) {
    std::unique_ptr<CamTrack[]> copy(new CamTrack[CamTracks::kMaxTracks]);
    for (int i = 0; i < CamTracks::kMaxTracks; ++i) copy[i] = tracks[i];
    return copy;
}

bool Finite(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// The point's fields from x, y, z, speed and pause; a negative pause would hold for ever.
bool SetPoint(TrackPoint* point, const float xyz[3], float speed, float pause) {
    const float values[5] = {xyz[0], xyz[1], xyz[2], speed, pause};
    if (!Finite(values, 5) || pause < 0.0f) return false;
    point->position = D3DXVECTOR3(xyz[0], xyz[1], xyz[2]);
    point->speed = speed;
    point->pause = pause;
    return true;
}

bool SetTarget(TrackPoint* point, const float xyz[3]) {
    if (!Finite(xyz, 3)) return false;
    point->target = D3DXVECTOR3(xyz[0], xyz[1], xyz[2]);
    return true;
}

bool ReadBytes(MemoryFile* file, void* destination, std::uint32_t count) {
    return ReadMemoryFile(file, destination, count) == count;
}

bool ReadPoint(MemoryFile* file, TrackPoint* point) {
    float xyz[3];
    std::uint8_t hasTarget = 0;
    if (!ReadBytes(file, xyz, sizeof xyz) || !ReadBytes(file, &hasTarget, 1)) return false;
    point->hasTarget = hasTarget == 1;
    if (point->hasTarget) {
        float target[3];
        if (!ReadBytes(file, target, sizeof target) || !SetTarget(point, target)) return false;
    }
    float speedAndPause[2];
    return ReadBytes(file, speedAndPause, sizeof speedAndPause) &&
           SetPoint(point, xyz, speedAndPause[0], speedAndPause[1]);
}

bool ReadTrack(MemoryFile* file, CamTrack* track) {
    std::uint32_t countField = 0;
    std::uint8_t flags[3];
    if (!ReadBytes(file, &countField, 4) || !ReadBytes(file, flags, 3)) return false;
    const std::uint32_t count = countField & 0xFFFFu; // the upper half is not part of the count
    if (count > CamTrack::kMaxPoints) return false;
    track->pointCount = static_cast<std::uint16_t>(count);
    track->closed = flags[0] == 1;
    track->notInShow = flags[1] == 1;
    track->fixedViewpoints = flags[2] == 1;
    for (std::uint32_t i = 0; i < count; ++i)
        if (!ReadPoint(file, &track->points[i])) return false;
    return true;
}

// The track count, or -1 when the bytes are not a track file.
std::int32_t ParseBinary(const std::uint8_t* data, std::uint32_t size, CamTrack* tracks) {
    MemoryFile file{data, size, 0};
    std::int32_t count = 0;
    if (!ReadBytes(&file, &count, 4) || count < 0 || count > CamTracks::kMaxTracks) return -1;
    for (std::int32_t i = 0; i < count; ++i)
        if (!ReadTrack(&file, &tracks[i])) return -1;
    return count;
}

bool ReadCount(std::istream& in, long long limit, long long* value) {
    return static_cast<bool>(in >> *value) && *value >= 0 && *value <= limit;
}

bool ReadFlag(std::istream& in, std::uint8_t* flag) {
    long long value = 0;
    if (!(in >> value)) return false;
    *flag = value == 1;
    return true;
}

bool ReadTextPoint(std::istream& in, TrackPoint* point) {
    float xyz[3];
    if (!(in >> xyz[0] >> xyz[1] >> xyz[2]) || !ReadFlag(in, &point->hasTarget)) return false;
    if (point->hasTarget) {
        float target[3];
        if (!(in >> target[0] >> target[1] >> target[2]) || !SetTarget(point, target)) return false;
    }
    float speed = 0.0f, pause = 0.0f;
    return static_cast<bool>(in >> speed >> pause) && SetPoint(point, xyz, speed, pause);
}

bool ReadTextTrack(std::istream& in, CamTrack* track) {
    long long count = 0;
    if (!ReadCount(in, CamTrack::kMaxPoints, &count)) return false;
    track->pointCount = static_cast<std::uint16_t>(count);
    if (!ReadFlag(in, &track->closed) || !ReadFlag(in, &track->notInShow) ||
        !ReadFlag(in, &track->fixedViewpoints))
        return false;
    for (long long i = 0; i < count; ++i)
        if (!ReadTextPoint(in, &track->points[i])) return false;
    return true;
}

template <typename T> void Append(std::vector<std::uint8_t>& bytes, const T& value) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), first, first + sizeof value);
}

void AppendVector(std::vector<std::uint8_t>& bytes, const D3DXVECTOR3& v) {
    Append(bytes, v.x);
    Append(bytes, v.y);
    Append(bytes, v.z);
}

std::vector<std::uint8_t> FileBytes(const CamTrack* tracks, std::int32_t count) {
    std::vector<std::uint8_t> bytes;
    Append(bytes, count);
    for (std::int32_t i = 0; i < count; ++i) {
        const CamTrack& track = tracks[i];
        Append(bytes, static_cast<std::uint32_t>(track.pointCount));
        Append(bytes, static_cast<std::uint8_t>(track.closed ? 1 : 0));
        Append(bytes, static_cast<std::uint8_t>(track.notInShow ? 1 : 0));
        Append(bytes, static_cast<std::uint8_t>(track.fixedViewpoints ? 1 : 0));
        for (int j = 0; j < track.pointCount; ++j) {
            const TrackPoint& point = track.points[j];
            AppendVector(bytes, point.position);
            Append(bytes, static_cast<std::uint8_t>(point.hasTarget ? 1 : 0));
            if (point.hasTarget) AppendVector(bytes, point.target);
            Append(bytes, point.speed);
            Append(bytes, point.pause);
        }
    }
    return bytes;
}

} // namespace

HRESULT CamTracks::Load(IDirect3DDevice8*, const char* fileName, void* block, std::uint32_t size) {
    std::vector<std::uint8_t> disk;
    const std::uint8_t* data = static_cast<const std::uint8_t*>(block);
    if (!block) {
        if (!ReadWholeFile(fileName, &disk)) return E_FAIL;
        data = disk.data();
        size = static_cast<std::uint32_t>(disk.size());
    }
    std::unique_ptr<CamTrack[]> parsed = CopyOfTracks(tracks);
    const std::int32_t count = ParseBinary(data, size, parsed.get());
    std::free(block);
    if (count < 0) return E_FAIL;
    return Commit(parsed.get(), count);
}

HRESULT CamTracks::LoadText(const char* fileName) {
    std::ifstream in(fileName);
    if (!in) return E_FAIL;
    std::unique_ptr<CamTrack[]> parsed = CopyOfTracks(tracks);
    long long count = 0;
    if (!ReadCount(in, kMaxTracks, &count)) return E_FAIL;
    for (long long i = 0; i < count; ++i)
        if (!ReadTextTrack(in, &parsed[i])) return E_FAIL;
    return Commit(parsed.get(), static_cast<std::int32_t>(count));
}

HRESULT CamTracks::Commit(const CamTrack* parsed, std::int32_t count) {
    trackCount = count;
    for (std::int32_t i = 0; i < count; ++i) {
        tracks[i] = parsed[i];
        tracks[i].curveSlot = SlotHandle();
        currentTrack = i;
        RebuildCurve();
    }
    currentTrack = 0;
    return 0;
}

HRESULT CamTracks::Save(const char* fileName) const {
    const std::vector<std::uint8_t> bytes = FileBytes(tracks, trackCount);
    return WriteWholeFile(fileName, bytes.data(), bytes.size()) ? 0 : E_FAIL;
}

HRESULT CamTracks::SaveText(const char* fileName) const {
    std::ofstream out(fileName);
    if (!out) return E_FAIL;
    out << trackCount << '\n';
    for (std::int32_t i = 0; i < trackCount; ++i) {
        const CamTrack& track = tracks[i];
        out << track.pointCount << '\n'
            << (track.closed ? 1 : 0) << '\n'
            << (track.notInShow ? 1 : 0) << '\n'
            << (track.fixedViewpoints ? 1 : 0) << '\n';
        for (int j = 0; j < track.pointCount; ++j) {
            const TrackPoint& p = track.points[j];
            out << p.position.x << ' ' << p.position.y << ' ' << p.position.z << '\n'
                << (p.hasTarget ? 1 : 0) << '\n';
            if (p.hasTarget) out << p.target.x << ' ' << p.target.y << ' ' << p.target.z << '\n';
            out << p.speed << '\n' << p.pause << '\n';
        }
    }
    out.close();
    return out ? 0 : E_FAIL;
}
