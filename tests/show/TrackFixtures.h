// Small track sets for the show's tests: straight tracks whose handles sit at the
// thirds (so the curve runs at an even pace and a point's distance is its progress),
// closed loops, and the bytes of a track file written field by field.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "show/CamTracks.h"

struct KeyPoint {
    D3DXVECTOR3 position;
    float speed = 1.0f;
    float pause = 0.0f;
    bool hasTarget = false;
    D3DXVECTOR3 target{0.0f, 0.0f, 0.0f};
};

inline D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t) {
    return D3DXVECTOR3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

inline D3DXVECTOR3 Offset(const D3DXVECTOR3& a, const D3DXVECTOR3& direction, float distance) {
    return D3DXVECTOR3(a.x + direction.x * distance, a.y + direction.y * distance, a.z + direction.z * distance);
}

inline TrackPoint MakeKey(const KeyPoint& key) {
    TrackPoint p;
    p.position = key.position;
    p.speed = key.speed;
    p.pause = key.pause;
    p.hasTarget = key.hasTarget ? 1 : 0;
    p.target = key.target;
    return p;
}

inline TrackPoint MakeHandle(const D3DXVECTOR3& position) {
    TrackPoint p;
    p.position = position;
    return p;
}

// Key points joined by straight segments with handles at the thirds.
inline CamTrack StraightTrack(const std::vector<KeyPoint>& keys) {
    CamTrack track;
    int n = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        track.points[n++] = MakeKey(keys[i]);
        if (i + 1 == keys.size()) break;
        track.points[n++] = MakeHandle(Lerp(keys[i].position, keys[i + 1].position, 1.0f / 3.0f));
        track.points[n++] = MakeHandle(Lerp(keys[i].position, keys[i + 1].position, 2.0f / 3.0f));
    }
    track.pointCount = static_cast<std::uint16_t>(n);
    return track;
}

// A closed loop of four quarter circles in the plane y = height, counter-clockwise seen
// from above, every key point at the given speed.
inline CamTrack CircleLoop(float radius, float height, float speed) {
    const float handle = 0.5522847f * radius;
    const D3DXVECTOR3 keys[4] = {{radius, height, 0}, {0, height, radius}, {-radius, height, 0}, {0, height, -radius}};
    const D3DXVECTOR3 tangents[4] = {{0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}};
    CamTrack track;
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        const int next = (i + 1) % 4;
        track.points[n++] = MakeKey(KeyPoint{keys[i], speed});
        track.points[n++] = MakeHandle(Offset(keys[i], tangents[i], handle));
        track.points[n++] = MakeHandle(Offset(keys[next], tangents[next], -handle));
    }
    track.points[n++] = MakeKey(KeyPoint{keys[0], speed});
    track.pointCount = static_cast<std::uint16_t>(n);
    track.closed = 1;
    return track;
}

// Appends the track to the set and builds its curve, as a load does.
inline void AddTrack(CamTracks& set, const CamTrack& track) {
    const std::int32_t index = set.trackCount++;
    set.tracks[index] = track;
    set.tracks[index].curveSlot = SlotHandle();
    set.currentTrack = index;
    set.RebuildCurve();
    set.currentTrack = 0;
}

inline std::unique_ptr<CamTracks> MakeSet(const std::vector<CamTrack>& tracks) {
    auto set = std::make_unique<CamTracks>();
    for (const CamTrack& track : tracks) AddTrack(*set, track);
    return set;
}

// The bytes of a track file, field by field.
class TrackFileBytes {
public:
    TrackFileBytes& Int(std::int32_t v) { return Raw(&v, 4); }
    TrackFileBytes& Word(std::uint32_t v) { return Raw(&v, 4); }
    TrackFileBytes& Byte(std::uint8_t v) { return Raw(&v, 1); }
    TrackFileBytes& Float(float v) { return Raw(&v, 4); }
    TrackFileBytes& Vector(const D3DXVECTOR3& v) { return Float(v.x).Float(v.y).Float(v.z); }
    TrackFileBytes& Track(std::uint32_t countField, std::uint8_t closed, std::uint8_t notInShow,
                          std::uint8_t fixed) {
        return Word(countField).Byte(closed).Byte(notInShow).Byte(fixed);
    }
    TrackFileBytes& Point(const D3DXVECTOR3& p, std::uint8_t hasTarget, const D3DXVECTOR3& target, float speed,
                          float pause) {
        Vector(p).Byte(hasTarget);
        if (hasTarget == 1) Vector(target);
        return Float(speed).Float(pause);
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes; }
    // A malloc'd copy of the first count bytes, as an archive extraction hands it over.
    void* Block(size_t count) const {
        void* block = std::malloc(count ? count : 1);
        std::memcpy(block, bytes.data(), count);
        return block;
    }

private:
    TrackFileBytes& Raw(const void* p, size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};
