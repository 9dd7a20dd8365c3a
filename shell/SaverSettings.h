// The user's settings and their store: DWORD values under one key of the current user,
// switches kept as 2 for on and 1 for off so that a missing or zero value means "never stored".
#pragma once

#include <cstdint>

struct SaverSettings {
    std::int32_t ShowFPS;
    std::int32_t ExitOnMouseMove;
    std::int32_t ShowTime;
    std::int32_t Music;
    std::int32_t SFX;
    std::int32_t MusicVolume; // 1..100
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t BitCount; // 16 or 32
    std::int32_t FSAA;     // multisample type: 0, or 2 to 16 samples
    std::int32_t UseDesktopSettings;
    std::uint8_t DigClock_24H;
    std::uint8_t GmCntrl; // gamma control in percent, 10..200

    bool operator==(const SaverSettings&) const = default;
};

inline constexpr SaverSettings DefaultSaverSettings{
    .ShowFPS = 0,
    .ExitOnMouseMove = 1,
    .ShowTime = 1,
    .Music = 1,
    .SFX = 1,
    .MusicVolume = 100,
    .Width = 800,
    .Height = 600,
    .BitCount = 32,
    .FSAA = 0,
    .UseDesktopSettings = 1,
    .DigClock_24H = 0,
    .GmCntrl = 100,
};

// The landscape's own setting, kept beside the record under the same key.
inline constexpr const char* MoreGrassValue = "UseMoreGrass";
inline constexpr std::uint8_t DefaultUseMoreGrass = 1;

inline constexpr const char* SettingsKey = "Software\\KESTREL Studio\\Fernmoor 3D Screensaver";

// Overlays the stored values on settings (creating the key when it is missing); a value that
// is missing, zero or not understood keeps its field. Returns false, with settings unchanged,
// when the key cannot be opened.
bool ReadSaverSettings(SaverSettings& settings);
// Stores the whole record; false when the key cannot be created or the store cannot be written.
bool WriteSaverSettings(const SaverSettings& settings);

// One switch of the key: 2 sets flag to 1, 1 sets it to 0, anything else leaves it.
bool ReadSettingSwitch(const char* name, std::uint8_t& flag);
bool WriteSettingSwitch(const char* name, bool on);
