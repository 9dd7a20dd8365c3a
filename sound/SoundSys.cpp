/*
 * Plays samples and streams through the function pointers that LoadBassLibrary binds. Init loads
 * and starts the library, the Load methods append an entry and return its index, and the playing
 * methods turn that index back into an entry through LoadedSample or LoadedStream. The lists and
 * the library belong to the whole process, while the volumes and the enabled flag belong to one
 * SoundSys. Samples play on a channel obtained at each start, whereas a stream's handle is itself
 * the channel. Shutdown by one wrapper therefore ends sound for the others too.
 */
#include "sound/SoundSys.h"

#include <cstdio>
#include <cstring>

#include "core/LogFile.h"
#include "sound/BassLibrary.h"

namespace {

// The one start error after which Init leaves enabled set.
constexpr int kNoThreeDSupport = BASS_ERROR_NO3D;

// The loaded sample at index, or null.
SampleEntry* LoadedSample(std::int32_t index) {
    std::vector<SampleEntry>& list = SampleList();
    // The bounds are tested before list[index] is touched. The pointer returned is good only until
    // the list next grows or loses an entry, since either can move the elements.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size() || !list[index].loaded) return nullptr;
    // An entry keeps its loaded flag after the library is unloaded, when the bass pointers are
    // null; this test keeps callers from calling through them.
    return BassLibraryLoaded() ? &list[index] : nullptr;
}

StreamEntry* LoadedStream(std::int32_t index) {
    std::vector<StreamEntry>& list = StreamList();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size() || !list[index].loaded) return nullptr;
    return BassLibraryLoaded() ? &list[index] : nullptr;
}

bool IsActive(std::uint32_t channel) {
    // BASS returns zero only for a stopped channel. A paused one counts as active, which is what
    // lets ResumeSample find it.
    return bass::BASS_ChannelIsActive(channel) != 0;
}

void CopyName(char (&to)[128], const char* from) {
    // Names longer than 127 characters are cut to leave room for the terminator, and a null name
    // is stored as an empty one.
    std::snprintf(to, sizeof to, "%s", from ? from : "");
}

// A refused sound still gets an entry, with loaded 0, so the caller receives a usable index whose
// playing calls do nothing. The first entry gets index 0.
template <class Entry> std::int32_t Append(std::vector<Entry>& list, std::uint32_t handle, const char* name) {
    Entry entry;
    entry.handle = handle;
    CopyName(entry.name, name);
    entry.loaded = handle != 0;
    list.push_back(entry);
    return static_cast<std::int32_t>(list.size() - 1);
}

} // namespace

std::vector<SampleEntry>& SampleList() {
    static std::vector<SampleEntry> list;
    return list;
}

std::vector<StreamEntry>& StreamList() {
    static std::vector<StreamEntry> list;
    return list;
}

SoundSys MusicSoundSys;
// At -1 LoadedStream returns null, so stream calls made with this index before any music is loaded
// do nothing.
std::int32_t MusicStreamIndex = -1;

// The lists are shared, so constructing any SoundSys empties them for all wrappers; sounds must be
// loaded after the last construction.
SoundSys::SoundSys() {
    SampleList().clear();
    StreamList().clear();
}

void SoundSys::Init(HWND window, LogFile* log) {
    if (!LoadBassLibrary(log)) {
        enabled = 0;
        return;
    }
    if (bass::BASS_Init(1, 44100, BASS_DEVICE_3D, window, nullptr)) {
        bass::BASS_Start();
        // The system volume has to be read before SetMasterVolume replaces it. A reading of 70 is
        // saved as 70; one above 100, such as 0xFFFFFFFF, is saved as kNoSavedVolume.
        const DWORD volume = bass::BASS_GetVolume();
        savedSystemVolume = volume <= 100 ? static_cast<std::uint8_t>(volume) : kNoSavedVolume;
        SetMasterVolume(masterVolume);
    } else {
        // Read at once, because later BASS calls replace the stored error code.
        const int code = bass::BASS_ErrorGetCode();
        if (code != kNoThreeDSupport) enabled = 0;
        if (log) {
            char text[80];
            std::snprintf(text, sizeof text, "Sound library start failed (error %d).", code);
            log->Write(text);
        }
    }
    // Negative factors leave the distance and Doppler settings as they are, so only the rolloff is
    // set, to 1. BASS holds back 3D changes until BASS_Apply3D.
    bass::BASS_Set3DFactors(-1.0f, 1.0f, -1.0f);
    bass::BASS_Apply3D();
}

void SoundSys::SetMasterVolume(std::uint8_t volume) {
    // A disabled wrapper keeps its old masterVolume as well, unlike the stream and sample volumes,
    // which are recorded regardless.
    if (!enabled) return;
    masterVolume = volume;
    if (BassLibraryLoaded()) bass::BASS_SetVolume(volume);
}

void SoundSys::SetStreamVolume(std::uint8_t volume) {
    streamVolume = volume;
    // This is the library's global stream level, so it reaches the streams of every wrapper.
    if (BassLibraryLoaded()) bass::BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, volume);
}

void SoundSys::SetSampleVolume(std::uint8_t volume) {
    sampleVolume = volume;
    if (BassLibraryLoaded()) bass::BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, volume);
}

std::int32_t SoundSys::LoadSampleMemory(const void* data, std::uint32_t length, std::uint32_t flags) {
    // The 1 after length allows one playback of the sample at a time, in keeping with the single
    // channel stored per entry.
    const HSAMPLE handle = BassLibraryLoaded() ? bass::BASS_SampleLoad(TRUE, data, 0, length, 1, flags) : 0;
    return Append(SampleList(), handle, "Sample");
}

std::int32_t SoundSys::LoadSampleFile(const char* fileName, std::uint32_t flags) {
    const HSAMPLE handle = BassLibraryLoaded() ? bass::BASS_SampleLoad(FALSE, fileName, 0, 0, 1, flags) : 0;
    return Append(SampleList(), handle, fileName);
}

// BASS reads a memory stream from the caller's buffer as it plays, so data must stay alive until
// the stream is freed.
std::int32_t SoundSys::LoadStreamMemory(const void* data, std::uint32_t length, std::uint32_t flags) {
    const HSTREAM handle =
        BassLibraryLoaded() ? bass::BASS_StreamCreateFile(TRUE, data, 0, length, flags) : 0;
    return Append(StreamList(), handle, "Stream");
}

std::int32_t SoundSys::LoadStreamFile(const char* fileName, std::uint32_t flags) {
    const HSTREAM handle =
        BassLibraryLoaded() ? bass::BASS_StreamCreateFile(FALSE, fileName, 0, 0, flags) : 0;
    return Append(StreamList(), handle, fileName);
}

void SoundSys::PlaySample(std::int32_t index, std::int32_t loop) {
    SampleEntry* entry = LoadedSample(index);
    if (!entry || IsActive(entry->channel)) return; // still sounding: neither restarted nor doubled
    // The channel is fetched at every start and stored, because pausing, stopping and the
    // attribute calls act on it and not on the sample handle.
    entry->channel = bass::BASS_SampleGetChannel(entry->handle, FALSE);
    bass::BASS_ChannelPlay(entry->channel, TRUE);
    // Flags on the sample reach its channels, the one just started included.
    bass::BASS_ChannelSetFlags(entry->handle, loop ? BASS_SAMPLE_LOOP : 0);
}

void SoundSys::SetSampleAttributes(std::int32_t index, std::int32_t frequency, std::int32_t volume,
                                   std::int32_t pan) {
    // Before the first PlaySample the channel is still 0, so there is nothing yet for the
    // attributes to act on.
    if (SampleEntry* entry = LoadedSample(index))
        bass::BASS_ChannelSetAttributes(entry->channel, frequency, volume, pan);
}

void SoundSys::PauseSample(std::int32_t index) {
    SampleEntry* entry = LoadedSample(index);
    if (entry && IsActive(entry->channel)) bass::BASS_ChannelPause(entry->channel);
}

void SoundSys::ResumeSample(std::int32_t index) {
    SampleEntry* entry = LoadedSample(index);
    // FALSE continues from the paused position, where PlaySample passes TRUE to begin again. A
    // stopped sample is not active and stays silent.
    if (entry && IsActive(entry->channel)) bass::BASS_ChannelPlay(entry->channel, FALSE);
}

void SoundSys::StopSample(std::int32_t index) {
    SampleEntry* entry = LoadedSample(index);
    if (entry && IsActive(entry->channel)) bass::BASS_ChannelStop(entry->channel);
}

void SoundSys::SetSample3DAttributes(std::int32_t index, float minDistance, float maxDistance,
                                     std::int32_t insideAngle, std::int32_t outsideAngle,
                                     std::int32_t outsideVolume) {
    SampleEntry* entry = LoadedSample(index);
    if (!entry) return;
    bass::BASS_ChannelSet3DAttributes(entry->channel, 0, minDistance, maxDistance, insideAngle, outsideAngle,
                                      outsideVolume);
    bass::BASS_Apply3D();
}

void SoundSys::SetSample3DPosition(std::int32_t index, float x, float y, float z, float vx, float vy,
                                   float vz) {
    SampleEntry* entry = LoadedSample(index);
    if (!entry) return;
    entry->position = D3DXVECTOR3(x, y, z);
    entry->velocity = D3DXVECTOR3(vx, vy, vz);
    const BASS_3DVECTOR position{x, y, z}, velocity{vx, vy, vz};
    // The null orientation leaves the channel's current one unchanged.
    bass::BASS_ChannelSet3DPosition(entry->channel, &position, nullptr, &velocity);
    bass::BASS_Apply3D();
}

void SoundSys::FreeSample(std::int32_t index) {
    std::vector<SampleEntry>& list = SampleList();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return;
    if (BassLibraryLoaded()) bass::BASS_SampleFree(list[index].handle);
    // Freeing index 1 of four makes old index 2 the new 1, so callers must lower any higher index
    // they hold. An entry that never loaded is removed in the same way.
    list.erase(list.begin() + index);
}

void SoundSys::PlayStream(std::int32_t index, std::int32_t loop) {
    StreamEntry* entry = LoadedStream(index);
    if (!entry) return;
    // There is no activity test here, so a stream already playing starts again from the beginning.
    bass::BASS_ChannelPlay(entry->handle, TRUE);
    bass::BASS_ChannelSetFlags(entry->handle, loop ? BASS_SAMPLE_LOOP : 0);
}

void SoundSys::PauseStream(std::int32_t index) {
    if (StreamEntry* entry = LoadedStream(index)) bass::BASS_ChannelPause(entry->handle);
}

void SoundSys::ResumeStream(std::int32_t index) {
    if (StreamEntry* entry = LoadedStream(index)) bass::BASS_ChannelPlay(entry->handle, FALSE);
}

void SoundSys::StopStream(std::int32_t index) {
    if (StreamEntry* entry = LoadedStream(index)) bass::BASS_ChannelStop(entry->handle);
}

void SoundSys::SetStreamSync(std::int32_t index, std::uint32_t type, SYNCPROC* callback) {
    // BASS runs the callback on a thread of its own, so whatever it shares with the main program
    // needs care.
    if (StreamEntry* entry = LoadedStream(index))
        bass::BASS_ChannelSetSync(entry->handle, type, 0, callback, 0);
}

void SoundSys::FreeStream(std::int32_t index) {
    std::vector<StreamEntry>& list = StreamList();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return;
    if (BassLibraryLoaded()) bass::BASS_StreamFree(list[index].handle);
    // MusicStreamIndex is not adjusted here; it has to be lowered when a stream before the music
    // is freed.
    list.erase(list.begin() + index);
}

void SoundSys::Shutdown() {
    if (!enabled) {
        // A library that failed to start is still released, so its file goes too.
        UnloadBassLibrary();
        return;
    }
    // Must run while enabled is set and the library is loaded, or SetMasterVolume would not reach
    // the device. The value 255 fails the test, so an unread volume is never put back.
    if (savedSystemVolume <= 100) SetMasterVolume(savedSystemVolume);
    // Handles are released before BASS_Free, and the library is unloaded last because that clears
    // the pointers these calls go through.
    if (BassLibraryLoaded()) {
        for (const SampleEntry& entry : SampleList()) {
            bass::BASS_SampleStop(entry.handle);
            bass::BASS_SampleFree(entry.handle);
        }
        for (const StreamEntry& entry : StreamList())
            bass::BASS_StreamFree(entry.handle);
        bass::BASS_Stop();
        bass::BASS_Free();
    }
    UnloadBassLibrary();
    // A second Shutdown now takes the early branch, where unloading does nothing if no library is
    // loaded.
    enabled = 0;
}
