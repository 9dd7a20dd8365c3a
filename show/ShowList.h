// The show: the order in which the camera visits its shots. A shot is a camera track
// that the camera flies, or a placed object that the camera watches while the object
// rides its own track. Build collects every valid candidate, shuffles them with the
// random generator and keeps a new cycle from starting with the shot that ended the last.
#pragma once

#include <cstdint>
#include <span>

class CamTracks;

enum class ShowEntryKind : std::uint8_t {
    CameraTrack = 0,
    FollowObject = 1,
};

struct ShowEntry {
    std::int32_t index = 0; // a track index or a placed-object index
    ShowEntryKind kind = ShowEntryKind::CameraTrack;

    bool operator==(const ShowEntry&) const = default;
};

// What the show reads of one placed object.
struct FollowCandidate {
    std::int32_t cameraFollows = 0;
    std::int32_t trackIndex = -1;
    std::int32_t trackStartPoint = 0;
};

// A table position from one random draw r (0..32767): trunc(r / 32767 x count), limited
// to the last entry, count - 1.
std::int32_t ScaledIndex(int r, std::int32_t count);

class ShowList {
public:
    static constexpr std::int32_t kMaxEntries = 100;

    // Every camera track in the show with a segment, then every followed object whose
    // track has a segment at its start point, at most 100; shuffled; current entry 0.
    void Build(const CamTracks& tracks, std::span<const FollowCandidate> objects);

    // The entry being shown, or null when the show has none.
    const ShowEntry* Current() const;

    std::int32_t count = 0;
    ShowEntry entries[kMaxEntries];
    std::int32_t currentEntry = 0;

private:
    void Append(ShowEntry entry);
    void Shuffle();
};
