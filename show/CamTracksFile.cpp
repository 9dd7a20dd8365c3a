// The camera track set's file and text forms: parsed into a copy of the tracks and
// committed only when the whole file fits, so a bad file changes nothing.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/win32/Files.h"
#include "show/CamTracks.h"
#include "show/TrackFile.h"

namespace {

// A copy of the set's tracks to parse over: a point without a target keeps its old target.
std::unique_ptr<CamTrack[]> CopyOfTracks(const CamTrack* tracks) {
    std::unique_ptr<CamTrack[]> copy(new CamTrack[kMaxCamTracks]);
    for (int i = 0; i < kMaxCamTracks; ++i) copy[i] = tracks[i];
    return copy;
}

} // namespace

HRESULT CamTracks::Load(IDirect3DDevice8*, const char* fileName, void* block, std::uint32_t size) {
    std::vector<std::uint8_t> disk;
    const void* data = block;
    if (!block) {
        if (!ReadWholeFile(fileName, &disk)) return E_FAIL;
        data = disk.data();
        size = static_cast<std::uint32_t>(disk.size());
    }
    std::unique_ptr<CamTrack[]> parsed = CopyOfTracks(tracks);
    const std::int32_t count = ParseTrackFile(data, size, parsed.get());
    std::free(block);
    if (count < 0) return E_FAIL;
    Commit(parsed.get(), count);
    return 0;
}

HRESULT CamTracks::LoadText(const char* fileName) {
    std::ifstream in(fileName);
    if (!in) return E_FAIL;
    std::unique_ptr<CamTrack[]> parsed = CopyOfTracks(tracks);
    const std::int32_t count = ParseTrackText(in, parsed.get());
    if (count < 0) return E_FAIL;
    Commit(parsed.get(), count);
    return 0;
}

void CamTracks::Commit(const CamTrack* parsed, std::int32_t count) {
    trackCount = count;
    for (std::int32_t i = 0; i < count; ++i) {
        tracks[i] = parsed[i];
        tracks[i].curveSlot = SlotHandle();
        currentTrack = i;
        RebuildCurve();
    }
    currentTrack = 0;
}

HRESULT CamTracks::Save(const char* fileName) const {
    const std::vector<std::uint8_t> bytes = TrackFileBytes(tracks, trackCount);
    return WriteWholeFile(fileName, bytes.data(), bytes.size()) ? 0 : E_FAIL;
}

HRESULT CamTracks::SaveText(const char* fileName) const {
    std::ofstream out(fileName);
    if (!out) return E_FAIL;
    WriteTrackText(out, tracks, trackCount);
    out.close();
    return out ? 0 : E_FAIL;
}
