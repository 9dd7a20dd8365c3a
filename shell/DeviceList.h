// What Direct3D offers on this machine: the usable adapters with their full-screen modes,
// depth formats and multisample types, the current selection, and the start-up error texts.
#pragma once

#include "platform/d3d8/D3D8.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>

class LogFile;

// The shell's start-up failures; DeviceList::ReportError knows a text for each.
namespace DeviceListError {
constexpr HRESULT NoDirect3D = static_cast<HRESULT>(0x82000001u);
constexpr HRESULT NoCompatibleDevice = static_cast<HRESULT>(0x82000003u);
} // namespace DeviceListError

// The message box texts of DeviceList::ReportError.
const char* DeviceListErrorText(HRESULT code);

// D3DFMT_A8R8G8B8 and D3DFMT_X8R8G8B8 count as 32 bits, every other format as 16.
int FormatBits(D3DFORMAT format);

struct ModeEntry {
    std::uint32_t width;
    std::uint32_t height;
    D3DFORMAT format;
};

struct AdapterEntry {
    static constexpr int kMaxModes = 150;

    D3DCAPS8 caps;
    std::uint32_t modeCount;
    ModeEntry modes[kMaxModes];
    std::uint32_t selectedMode;
    std::int32_t windowed;
    D3DMULTISAMPLE_TYPE multisampleType;
    std::int32_t multisampleSupported[16];
    D3DFORMAT depthFormat;
    std::int32_t d16Supported;
    std::int32_t d24x8Supported;
    std::int32_t d32Supported;
    UINT ordinal; // the adapter's number for Direct3D calls
};

class DeviceList {
public:
    static constexpr int kMaxAdapters = 10;
    static constexpr int kMaxWorkingModes = 100;
    static constexpr int kMaxWorkingFormats = 20;
    static constexpr int kMultisampleTypes = 16;

    // The type at position k of the multisample type list 0, 2, 3, ..., 16.
    static D3DMULTISAMPLE_TYPE MultisampleTypeAt(int position) {
        return static_cast<D3DMULTISAMPLE_TYPE>(position == 0 ? 0 : position + 1);
    }

    DeviceList() = default;

    // Creates the Direct3D object and enumerates; 0, or the code already reported.
    int Create();
    int Enumerate();
    // Logs and shows the message of code; returns code.
    int ReportError(int code);
    void UpdateSelection();
    // Fills and selects the antialiasing (1047) and video-mode (1011) lists of the
    // configuration dialog for the current adapter (shell/DeviceListDialog.cpp).
    void FillDialog(HWND dialog);
    void SelectMode(int width, int height, int bits, int multisample);

    // A text form of the selection: "game.ini" is read, "game.txt" written.
    void ReadSettingsFile();
    void SetDefaultSelection();
    void WriteSettingsFile();

    AdapterEntry& Current() { return adapters[currentAdapter]; }
    const AdapterEntry& Current() const { return adapters[currentAdapter]; }

    // The selection, copied from the current adapter's entry.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
    D3DMULTISAMPLE_TYPE multisampleType = D3DMULTISAMPLE_NONE;
    std::int32_t windowed = 0;

    AdapterEntry adapters[kMaxAdapters] = {};
    std::uint32_t adapterCount = 0;
    std::uint32_t currentAdapter = 0;
    IDirect3D8* direct3D = nullptr;
    LogFile* log = nullptr;

    // Where Create gets the Direct3D object: Direct3DCreate8 in the program, a fake in tests;
    // without one there is no Direct3D.
    IDirect3D8* (*createDirect3D)(UINT sdkVersion) = nullptr;

private:
    void Log(const char* text);
    void EnumerateAdapter(UINT ordinal, AdapterEntry& entry);
    bool SelectMultisample(int multisample);
    bool SelectDisplayMode(int width, int height, int bits);
};
