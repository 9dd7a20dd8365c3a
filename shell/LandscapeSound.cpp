// LandscapeApp's sound hooks: the library started from the settings, the music stream,
// the five effects the update fires at random and the three ambient loops.
#include "shell/LandscapeApp.h"

#include "platform/win32/Resources.h"

namespace {

// The bytes of a sound resource, or null when it is missing or empty.
const void* FindSound(LPCSTR type, WORD id, DWORD& size) {
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(id), type);
    size = found ? SizeofResource(self, found) : 0;
    return size ? LockResource(LoadResource(self, found)) : nullptr;
}

} // namespace

void LandscapeApp::StartSound() {
    if (settings.Music || settings.SFX) {
        sound.masterVolume = static_cast<std::uint8_t>(settings.MusicVolume & 0xFF);
        sound.Init(mainWindow, &log);
        sound.SetStreamVolume(100);
        sound.SetSampleVolume(100);
    }
    if (settings.Music) {
        DWORD size = 0;
        if (const void* data = FindSound("SOUND", 468, size))
            MusicStreamIndex = MusicSoundSys.LoadStreamMemory(data, size, 0);
        MusicSoundSys.PlayStream(MusicStreamIndex, 1);
    }
    if (settings.SFX) {
        struct Source {
            LPCSTR type;
            WORD id;
            std::int32_t* index;
            bool ambient;
        };
        const Source sources[] = {
            {"WAVE", 475, &effectSamples[0], false}, {"WAVE", 476, &effectSamples[1], false},
            {"WAVE", 477, &effectSamples[2], false}, {"WAVE", 478, &effectSamples[3], false},
            {"WAVE", 479, &effectSamples[4], false}, {"SOUND", 485, &ambientSamples[2], true},
            {"WAVE", 483, &ambientSamples[0], true}, {"WAVE", 482, &ambientSamples[1], true},
        };
        for (const Source& source : sources) {
            DWORD size = 0;
            const void* data = FindSound(source.type, source.id, size);
            if (!data) continue;
            *source.index = sound.LoadSampleMemory(data, size, 0);
            if (source.ambient) sound.PlaySample(*source.index, 1);
        }
    }
    log.Write("SoundSys Init Comlete.");
}

void LandscapeApp::StopSound() {
    if (settings.Music || settings.SFX) sound.Shutdown();
}
