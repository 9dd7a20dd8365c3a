/*
 * Converts camera tracks between memory and two stored forms, bytes and text. Reading goes from
 * the track count to each track and then each point; the first helper that returns false ends the
 * parse, and the public parser turns that into -1. Both forms store floats through SetPoint and
 * SetTarget, so they refuse the same values. Neither form names its fields, so a writer and its
 * reader must keep exactly the same order.
 */
#include "show/TrackFile.h"

#include <cmath>

#include "show/ByteReader.h"

namespace {

bool Finite(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// The point's fields from x, y, z, speed and pause; a negative pause would hold for ever.
bool SetPoint(TrackPoint* point, const float xyz[3], float speed, float pause) {
    // All five values are checked before any is stored, so a refused point keeps its old position,
    // speed and pause.
    const float values[5] = {xyz[0], xyz[1], xyz[2], speed, pause};
    // The finite test must stay beside the sign test, because NaN < 0 is false. Speed has no sign
    // test: -2 is accepted.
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

bool ReadFloats(ByteReader& in, float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!in.ReadF32(values[i])) return false;
    return true;
}

// The optional target lies between the flag and the speed, so xyz waits in a local until the last
// two floats are read. With a flag byte of 2 no target is read, and the next eight bytes are taken
// as speed and pause.
bool ReadPoint(ByteReader& in, TrackPoint* point) {
    float xyz[3];
    std::uint8_t hasTarget = 0;
    if (!ReadFloats(in, xyz, 3) || !in.ReadBytes(&hasTarget, 1)) return false;
    point->hasTarget = hasTarget == 1;
    if (point->hasTarget) {
        float target[3];
        if (!ReadFloats(in, target, 3) || !SetTarget(point, target)) return false;
    }
    float speedAndPause[2];
    return ReadFloats(in, speedAndPause, 2) && SetPoint(point, xyz, speedAndPause[0], speedAndPause[1]);
}

bool ReadTrack(ByteReader& in, CamTrack* track) {
    std::uint16_t count = 0, upper = 0;
    std::uint8_t flags[3];
    // The 4-byte count is read as two halves: bytes 03 00 07 00 give count 3 and upper 7.
    if (!in.ReadU16(count) || !in.ReadU16(upper) || !in.ReadBytes(flags, 3)) return false;
    // Must precede the loop, which uses count to index track->points.
    if (count > CamTrack::kMaxPoints) return false;
    track->pointCount = count;
    track->closed = flags[0] == 1;
    track->notInShow = flags[1] == 1;
    track->fixedViewpoints = flags[2] == 1;
    for (std::uint16_t i = 0; i < count; ++i)
        if (!ReadPoint(in, &track->points[i])) return false;
    return true;
}

// The number is compared at full width before a caller narrows it: 70000 cast to 16 bits first
// would become 4464.
bool ReadCount(std::istream& in, long long limit, long long* value) {
    return static_cast<bool>(in >> *value) && *value >= 0 && *value <= limit;
}

bool ReadFlag(std::istream& in, std::uint8_t* flag) {
    // Extracting straight into a std::uint8_t would take one character, so the digit 1 would
    // arrive as 49.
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

// Copies the value's bytes as they lie in memory, so the argument's type fixes the field width,
// and the little-endian file depends on a little-endian machine.
template <typename T> void Append(std::vector<std::uint8_t>& bytes, const T& value) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), first, first + sizeof value);
}

void AppendVector(std::vector<std::uint8_t>& bytes, const D3DXVECTOR3& v) {
    Append(bytes, v.x);
    Append(bytes, v.y);
    Append(bytes, v.z);
}

// The readers accept only 1 as set, so a flag held as 2 would be read back as clear if written
// unchanged.
std::uint8_t Flag(std::uint8_t value) {
    return value ? 1 : 0;
}

} // namespace

std::int32_t ParseTrackFile(const void* data, std::uint32_t size, CamTrack tracks[kMaxCamTracks]) {
    ByteReader in(data, size);
    std::int32_t count = 0;
    if (!in.ReadI32(count) || count < 0 || count > kMaxCamTracks) return -1;
    // A failure at track i returns -1 with the tracks before it already overwritten; a caller that
    // wants to keep its old tracks must parse into another array.
    for (std::int32_t i = 0; i < count; ++i)
        if (!ReadTrack(in, &tracks[i])) return -1;
    return count;
}

std::int32_t ParseTrackText(std::istream& in, CamTrack tracks[kMaxCamTracks]) {
    long long count = 0;
    if (!ReadCount(in, kMaxCamTracks, &count)) return -1;
    for (long long i = 0; i < count; ++i)
        if (!ReadTextTrack(in, &tracks[i])) return -1;
    return static_cast<std::int32_t>(count);
}

std::vector<std::uint8_t> TrackFileBytes(const CamTrack* tracks, std::int32_t count) {
    std::vector<std::uint8_t> bytes;
    Append(bytes, count);
    for (std::int32_t i = 0; i < count; ++i) {
        const CamTrack& track = tracks[i];
        // Widened to 32 bits to fill both halves that ReadTrack takes. One track with one targeted
        // point makes 4 + 4 + 3 + 33 = 44 bytes.
        Append(bytes, static_cast<std::uint32_t>(track.pointCount));
        Append(bytes, Flag(track.closed));
        Append(bytes, Flag(track.notInShow));
        Append(bytes, Flag(track.fixedViewpoints));
        for (int j = 0; j < track.pointCount; ++j) {
            const TrackPoint& point = track.points[j];
            AppendVector(bytes, point.position);
            Append(bytes, Flag(point.hasTarget));
            if (point.hasTarget) AppendVector(bytes, point.target);
            Append(bytes, point.speed);
            Append(bytes, point.pause);
        }
    }
    return bytes;
}

void WriteTrackText(std::ostream& out, const CamTrack* tracks, std::int32_t count) {
    out << count << '\n';
    for (std::int32_t i = 0; i < count; ++i) {
        const CamTrack& track = tracks[i];
        // The flags are printed as int because a std::uint8_t would go out as a raw character.
        out << track.pointCount << '\n'
            << int{Flag(track.closed)} << '\n'
            << int{Flag(track.notInShow)} << '\n'
            << int{Flag(track.fixedViewpoints)} << '\n';
        for (int j = 0; j < track.pointCount; ++j) {
            const TrackPoint& p = track.points[j];
            // Precision comes from the stream: at the default of six digits, 1234.5678 becomes
            // 1234.57, so text does not always restore the exact float.
            out << p.position.x << ' ' << p.position.y << ' ' << p.position.z << '\n' << int{Flag(p.hasTarget)} << '\n';
            if (p.hasTarget) out << p.target.x << ' ' << p.target.y << ' ' << p.target.z << '\n';
            out << p.speed << '\n' << p.pause << '\n';
        }
    }
}
