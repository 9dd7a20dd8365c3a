// The saver's sound wrapper over the audio library: process-wide lists of samples and
// streams addressed by index, the library's start and shutdown, volumes, and playing.
// Every indexed operation ignores an index outside the list or an entry not loaded.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/Bass.h"
#include "platform/d3dx8/D3DX8Math.h"
#include "platform/win32/Win32Types.h"

class LogFile;

struct SampleEntry {
    std::uint32_t handle = 0; // 0 when the library refused the data
    char name[128] = {};      // "Sample", or the file name
    std::uint8_t loaded = 0;
    std::uint32_t channel = 0; // the channel last started
    D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 velocity{0.0f, 0.0f, 0.0f};

    SampleEntry() = default;
};

struct StreamEntry {
    std::uint32_t handle = 0;
    char name[128] = {}; // "Stream", or the file name
    std::uint8_t loaded = 0;

    StreamEntry() = default;
};

// The lists every SoundSys shares, built on first use (so before any SoundSys).
std::vector<SampleEntry>& SampleList();
std::vector<StreamEntry>& StreamList();

class SoundSys {
public:
    // The output volume found at start-up is only put back when one was read.
    static constexpr std::uint8_t kNoSavedVolume = 255;

    SoundSys();

    // Loads and starts the library; log (optional) receives why the sound stays off.
    void Init(HWND window, LogFile* log = nullptr);
    void SetMasterVolume(std::uint8_t volume);
    void SetStreamVolume(std::uint8_t volume);
    void SetSampleVolume(std::uint8_t volume);

    std::int32_t LoadSampleMemory(const void* data, std::uint32_t length, std::uint32_t flags);
    std::int32_t LoadSampleFile(const char* fileName, std::uint32_t flags);
    std::int32_t LoadStreamMemory(const void* data, std::uint32_t length, std::uint32_t flags);
    std::int32_t LoadStreamFile(const char* fileName, std::uint32_t flags);

    void PlaySample(std::int32_t index, std::int32_t loop);
    void SetSampleAttributes(std::int32_t index, std::int32_t frequency, std::int32_t volume,
                             std::int32_t pan);
    void PauseSample(std::int32_t index);
    void ResumeSample(std::int32_t index);
    void StopSample(std::int32_t index);
    void SetSample3DAttributes(std::int32_t index, float minDistance, float maxDistance,
                               std::int32_t insideAngle, std::int32_t outsideAngle,
                               std::int32_t outsideVolume);
    void SetSample3DPosition(std::int32_t index, float x, float y, float z, float vx, float vy, float vz);
    // Frees the sample; later entries move down one index.
    void FreeSample(std::int32_t index);

    void PlayStream(std::int32_t index, std::int32_t loop);
    void PauseStream(std::int32_t index);
    void ResumeStream(std::int32_t index);
    void StopStream(std::int32_t index);
    void SetStreamSync(std::int32_t index, std::uint32_t type, SYNCPROC* callback);
    // Frees the stream; later entries move down one index.
    void FreeStream(std::int32_t index);

    void Shutdown();

    std::int32_t enabled = 1;
    std::uint8_t masterVolume = 100;
    std::uint8_t savedSystemVolume = kNoSavedVolume;
    std::uint8_t streamVolume = 100;
    std::uint8_t sampleVolume = 100;
};

// The second wrapper, which only loads and plays the music, and the music's index.
extern SoundSys MusicSoundSys;
extern std::int32_t MusicStreamIndex;
