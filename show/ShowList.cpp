/*
 * Builds the random running order of a show from camera tracks and followed objects. Build
 * collects the entries that have a segment to play, shuffles them and puts currentEntry back to
 * the first; Current reads the entry there. Entries beyond kMaxEntries are dropped.
 */
#include "show/ShowList.h"

#include <algorithm>
#include <utility>

#include "platform/win32/Random.h"
#include "show/CamTracks.h"

// Maps r from 0..32767 onto 0..count-1. With count 10, 16384 gives 5, while 32767 gives 10 and is
// capped to 9. A count of 0 gives -1.
std::int32_t ScaledIndex(int r, std::int32_t count) {
    const auto position = static_cast<std::int32_t>(static_cast<float>(r) / 32767.0f * count);
    return std::min(position, count - 1);
}

void ShowList::Build(const CamTracks& tracks, std::span<const FollowCandidate> objects) {
    const bool remembered = count > 0;
    // Copied before count is reset, since Append overwrites the old entries.
    const ShowEntry last = remembered ? entries[count - 1] : ShowEntry{};
    count = 0;
    for (std::int32_t t = 0; t < tracks.trackCount; ++t)
        if (!tracks.tracks[t].notInShow && tracks.HasSegments(t)) Append({t, ShowEntryKind::CameraTrack});
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const FollowCandidate& object = objects[i];
        if (object.cameraFollows == 0 || !tracks.HasSegments(object.trackIndex)) continue;
        if (object.trackStartPoint < 0 || object.trackStartPoint >= tracks.tracks[object.trackIndex].segmentCount)
            continue;
        Append({static_cast<std::int32_t>(i), ShowEntryKind::FollowObject});
    }
    Shuffle();
    // Keeps the previous list's final entry from opening the new one; a single entry has nothing
    // to swap with.
    if (remembered && count > 1 && entries[0] == last) std::swap(entries[0], entries[count - 1]);
    currentEntry = 0;
}

const ShowEntry* ShowList::Current() const {
    return currentEntry >= 0 && currentEntry < count ? &entries[currentEntry] : nullptr;
}

void ShowList::Append(ShowEntry entry) {
    if (count < kMaxEntries) entries[count++] = entry;
}

// 25 to 125 swaps of two drawn positions; with no entries the draws are still made, so
// the random sequence does not depend on the show's size.
void ShowList::Shuffle() {
    const auto swaps = static_cast<std::int32_t>(static_cast<float>(crt::rand()) / 32767.0f * 100.0f + 25.0f);
    for (std::int32_t i = 0; i < swaps; ++i) {
        const std::int32_t d = ScaledIndex(crt::rand(), count);
        const std::int32_t f = ScaledIndex(crt::rand(), count);
        // With no entries both positions are -1, so the swap must be skipped.
        if (count > 0) std::swap(entries[d], entries[f]);
    }
}
