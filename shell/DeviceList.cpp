/*
 * Builds a table of what each adapter can do in full screen and keeps one selection out of it.
 * Create obtains the Direct3D object and enumerates the adapters; each one is filtered down to its
 * usable modes, and adapters left with none are dropped. Choices are written to the current
 * adapter's entry first, and UpdateSelection then copies them to the public fields, so each change
 * of an entry must be followed by that call. A requested mode or sample type that is not offered
 * leaves the earlier choice standing. Start-up failures are logged, shown in a message box and
 * returned as a code.
 */
#include "shell/DeviceList.h"

#include "core/LogFile.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr UINT kSdkVersion = 220;

struct ErrorText {
    HRESULT code;
    const char* text;
};

// Searched from the top by DeviceListErrorText. The codes have the top bit set and do not fit a
// signed HRESULT as written, hence the casts.
constexpr ErrorText kErrorTexts[] = {
    {DeviceListError::NoDirect3D, "Could not initialize Direct3D. You may\n"
                                  "want to check that the latest version of\n"
                                  "DirectX is correctly installed on your\n"
                                  "system."},
    {DeviceListError::NoCompatibleDevice, "Could not find any compatible Direct3D\n"
                                          "devices."},
    {static_cast<HRESULT>(0x82000004u), "This program cannot run in a desktop\n"
                                        "window with the current display settings.\n"
                                        "Please change your desktop settings to a\n"
                                        "16- or 32-bit display mode and re-run this\n"
                                        "program."},
    {static_cast<HRESULT>(0x82000005u), "No hardware-accelerated Direct3D devices\n"
                                        "were found."},
    {static_cast<HRESULT>(0x82000006u), "This program requires functionality that is\n"
                                        "not available on your Direct3D hardware\n"
                                        "accelerator."},
    {static_cast<HRESULT>(0x82000007u), "Your Direct3D hardware accelerator cannot\n"
                                        "render into a window."},
    {static_cast<HRESULT>(0x82000008u), "Your Direct3D hardware accelerator cannot\n"
                                        "render into a window with the current\n"
                                        "desktop display settings."},
    {static_cast<HRESULT>(0x82000009u), "This program requires functionality that is\n"
                                        "not available on your Direct3D hardware\n"
                                        "accelerator with the current desktop display\n"
                                        "settings."},
    {static_cast<HRESULT>(0x8200000Au), "A D3D object has a non-zero reference\n"
                                        "count (meaning things were not properly\n"
                                        "cleaned up."},
    {static_cast<HRESULT>(0x8200000Bu), "Could not load required media."},
    {static_cast<HRESULT>(0x8200000Cu), "Could not reset the Direct3D device."},
    {static_cast<HRESULT>(0x8876017Cu), "Not enough video memory."},
    {E_OUTOFMEMORY, "Not enough memory."},
};

constexpr D3DFORMAT kDepthFormats[] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32};

// Returns a reference so that callers can both set and test the flag. Any format other than D16
// and D24X8 lands on the D32 flag, so pass only members of kDepthFormats.
std::int32_t& DepthFlag(AdapterEntry& entry, D3DFORMAT format) {
    if (format == D3DFMT_D16) return entry.d16Supported;
    if (format == D3DFMT_D24X8) return entry.d24x8Supported;
    return entry.d32Supported;
}

// Orders by width, then height: 1024x768 comes before 1280x720. The format is left out, so modes
// of equal size compare as equal and the stable sort keeps them in the driver's order.
bool CompareModes(const ModeEntry& a, const ModeEntry& b) {
    if (a.width != b.width) return a.width < b.width;
    return a.height < b.height;
}

} // namespace

const char* DeviceListErrorText(HRESULT code) {
    for (const ErrorText& entry : kErrorTexts)
        if (entry.code == code) return entry.text;
    return "Generic application error.";
}

int FormatBits(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ? 32 : 16;
}

void DeviceList::Log(const char* text) {
    if (log) log->Write(text);
}

int DeviceList::Create() {
    // A missing factory and a factory that returns null end the same way, as NoDirect3D.
    direct3D = createDirect3D ? createDirect3D(kSdkVersion) : nullptr;
    if (!direct3D) return ReportError(DeviceListError::NoDirect3D);
    Log("\xD1reate D3D complete");

    const int result = Enumerate();
    if (result == 0) {
        Log("Enumerate Device List complete");
        return 0;
    }
    // The object is released and the pointer cleared before the error is shown, so a failed Create
    // leaves no Direct3D object behind.
    Log("Cant Enumerate Device List");
    direct3D->Release();
    direct3D = nullptr;
    return ReportError(result);
}

// Works in three passes: collect distinct modes and their formats, test each format once, then
// copy the modes whose format passed. Testing by format saves repeating the device checks for
// every resolution.
void DeviceList::EnumerateAdapter(UINT ordinal, AdapterEntry& entry) {
    ModeEntry working[kMaxWorkingModes];
    int workingCount = 0;
    D3DFORMAT formats[kMaxWorkingFormats];
    int formatCount = 0;

    const UINT modeTotal = direct3D->GetAdapterModeCount(ordinal);
    // Stops at 100 distinct modes; skipped modes do not count towards the limit.
    for (UINT n = 0; n < modeTotal && workingCount < kMaxWorkingModes; ++n) {
        // Zeroed on each turn, so if the call fills nothing in, the size test below drops the
        // entry.
        D3DDISPLAYMODE mode = {};
        direct3D->EnumAdapterModes(ordinal, n, &mode);
        if (mode.Width < 640 || mode.Height < 400) continue;
        const ModeEntry candidate{mode.Width, mode.Height, mode.Format};
        // Direct3D lists a mode once per refresh rate, and the rate is not compared, so 800x600 at
        // 60 Hz and at 75 Hz in one format become a single entry.
        const bool known = std::any_of(working, working + workingCount, [&](const ModeEntry& m) {
            return m.width == candidate.width && m.height == candidate.height && m.format == candidate.format;
        });
        if (known) continue;
        const bool newFormat =
            std::find(formats, formats + formatCount, mode.Format) == formats + formatCount;
        // The mode is skipped, not only its format, because the last pass looks up the format of
        // each collected mode in this array.
        if (newFormat && formatCount == kMaxWorkingFormats) continue; // no room to check its format
        working[workingCount++] = candidate;
        if (newFormat) formats[formatCount++] = mode.Format;
    }
    std::stable_sort(working, working + workingCount, CompareModes);

    direct3D->GetDeviceCaps(ordinal, D3DDEVTYPE_HAL, &entry.caps);
    // The slot may hold leftovers from an adapter that was rejected or from an earlier
    // enumeration, so counts and flags start again from zero.
    entry.modeCount = 0;
    entry.selectedMode = 0;
    entry.windowed = 0;
    entry.multisampleType = D3DMULTISAMPLE_NONE;
    std::fill(std::begin(entry.multisampleSupported), std::end(entry.multisampleSupported), 0);
    entry.d16Supported = entry.d24x8Supported = entry.d32Supported = 0;
    entry.ordinal = ordinal;

    bool usable[kMaxWorkingFormats] = {};
    for (int i = 0; i < formatCount; ++i) {
        const D3DFORMAT f = formats[i];
        // The format is tested as display and back buffer alike, and FALSE asks about full-screen
        // use.
        usable[i] = SUCCEEDED(direct3D->CheckDeviceType(ordinal, D3DDEVTYPE_HAL, f, f, FALSE));
        if (!usable[i]) continue;
        // A depth format must both exist on the device and work with this colour format. The flags
        // belong to the adapter: one usable colour format that passes is enough to set them, and
        // the multisample flags below are gathered in the same way.
        for (D3DFORMAT depth : kDepthFormats) {
            if (SUCCEEDED(direct3D->CheckDeviceFormat(ordinal, D3DDEVTYPE_HAL, f, D3DUSAGE_DEPTHSTENCIL,
                                                      D3DRTYPE_SURFACE, depth)) &&
                SUCCEEDED(direct3D->CheckDepthStencilMatch(ordinal, D3DDEVTYPE_HAL, f, f, depth)))
                DepthFlag(entry, depth) = 1;
        }
        for (int k = 0; k < kMultisampleTypes; ++k) {
            if (SUCCEEDED(direct3D->CheckDeviceMultiSampleType(ordinal, D3DDEVTYPE_HAL, f, FALSE,
                                                               MultisampleTypeAt(k))))
                entry.multisampleSupported[k] = 1;
        }
    }

    for (int m = 0; m < workingCount && entry.modeCount < AdapterEntry::kMaxModes; ++m) {
        // The search finds a match each time, because a mode was collected only when its format
        // was recorded. Copying in order keeps the final list sorted by size.
        const int formatIndex =
            static_cast<int>(std::find(formats, formats + formatCount, working[m].format) - formats);
        if (usable[formatIndex]) entry.modes[entry.modeCount++] = working[m];
    }
}

int DeviceList::Enumerate() {
    adapterCount = 0;
    const UINT total = direct3D->GetAdapterCount();
    for (UINT i = 0; i < total && adapterCount < kMaxAdapters; ++i) {
        // The slot is claimed only when the adapter has a usable mode; otherwise the next adapter
        // overwrites it. If adapter 0 has none, adapter 1 lands in slot 0 with ordinal 1, so
        // Direct3D calls need the ordinal and not the slot number.
        AdapterEntry& entry = adapters[adapterCount];
        EnumerateAdapter(i, entry);
        if (entry.modeCount > 0) ++adapterCount;
    }
    if (adapterCount == 0) return DeviceListError::NoCompatibleDevice;

    currentAdapter = 0;
    AdapterEntry& first = adapters[0];
    first.selectedMode = 0;
    first.multisampleType = D3DMULTISAMPLE_NONE;
    first.windowed = 0;
    // Takes the deepest supported format, with D16 when neither of the others is available.
    first.depthFormat = first.d32Supported ? D3DFMT_D32 : first.d24x8Supported ? D3DFMT_D24X8 : D3DFMT_D16;
    UpdateSelection();
    return 0;
}

// Returns the code it was given so that Create can report and return in one statement. The box has
// no owner window.
int DeviceList::ReportError(int code) {
    const char* text = DeviceListErrorText(code);
    Log(text);
    MessageBoxA(nullptr, text, "Error!", MB_ICONERROR);
    return code;
}

// Copies only from the entry to the public fields, so a value written straight to those fields is
// lost at the next call.
void DeviceList::UpdateSelection() {
    const AdapterEntry& entry = Current();
    depthFormat = entry.depthFormat;
    multisampleType = entry.multisampleType;
    const ModeEntry& mode = entry.modes[entry.selectedMode];
    backBufferFormat = mode.format;
    height = mode.height;
    width = mode.width;
    windowed = entry.windowed;
}

// Type 4, for instance, is found at position 3. Type 1 is not in the list and so fails, as does a
// type whose flag is 0; the entry then stays as it was.
bool DeviceList::SelectMultisample(int multisample) {
    AdapterEntry& entry = Current();
    for (int k = 0; k < kMultisampleTypes; ++k) {
        if (static_cast<int>(MultisampleTypeAt(k)) == multisample && entry.multisampleSupported[k]) {
            entry.multisampleType = MultisampleTypeAt(k);
            return true;
        }
    }
    return false;
}

// The first match in the sorted list wins. A8R8G8B8 and X8R8G8B8 both count as 32, so the one the
// driver listed first is taken. FormatBits yields only 16 or 32, so a request for any other depth,
// such as 24, finds nothing.
bool DeviceList::SelectDisplayMode(int width, int height, int bits) {
    AdapterEntry& entry = Current();
    for (std::uint32_t m = 0; m < entry.modeCount; ++m) {
        const ModeEntry& mode = entry.modes[m];
        if (mode.width == static_cast<std::uint32_t>(width) &&
            mode.height == static_cast<std::uint32_t>(height) && FormatBits(mode.format) == bits) {
            entry.selectedMode = m;
            return true;
        }
    }
    return false;
}

// The two choices are independent: one may succeed while the other keeps its old value. The
// results are ignored because UpdateSelection publishes whatever the entry now holds.
void DeviceList::SelectMode(int width, int height, int bits, int multisample) {
    SelectMultisample(multisample);
    SelectDisplayMode(width, height, bits);
    UpdateSelection();
}

void DeviceList::WriteSettingsFile() {
    std::FILE* file = std::fopen("game.txt", "w");
    if (!file) return;
    const int depthBits = depthFormat == D3DFMT_D16     ? 16
                          : depthFormat == D3DFMT_D24X8 ? 24
                          : depthFormat == D3DFMT_D32   ? 32
                                                        : 0;
    // The keys, Heigth included, are spelled as ReadSettingsFile scans for them, so a change to a
    // key has to be made in both methods.
    std::fprintf(file, "FullScreen=%s\n", windowed ? "0" : "1");
    std::fprintf(file, "Heigth=%i\n", static_cast<int>(height));
    std::fprintf(file, "Width=%i\n", static_cast<int>(width));
    std::fprintf(file, "BitCount=%i\n", FormatBits(backBufferFormat));
    std::fprintf(file, "ZBuffer_Depth=%i\n", depthBits);
    std::fprintf(file, "MultiSampleType=%i\n", static_cast<int>(multisampleType));
    std::fclose(file);
}

void DeviceList::SetDefaultSelection() {
    AdapterEntry& entry = Current();
    entry.windowed = 0;
    // Position 1 of the type list is two samples. This step and the depth step below change the
    // entry only where the adapter has support.
    if (entry.multisampleSupported[1]) entry.multisampleType = D3DMULTISAMPLE_2_SAMPLES;
    if (entry.d24x8Supported) entry.depthFormat = D3DFMT_D24X8;
    SelectDisplayMode(800, 600, 32);
    UpdateSelection();
    WriteSettingsFile();
}

void DeviceList::ReadSettingsFile() {
    std::FILE* file = std::fopen("game.ini", "r");
    if (!file) {
        SetDefaultSelection();
        return;
    }
    // Six words of at most 63 characters; a word that is missing or does not scan changes nothing.
    char words[6][64] = {};
    // Words are matched by position, so the lines must keep their order. Spaces around an equals
    // sign would split one setting into several words and shift those after it.
    for (auto& word : words)
        if (std::fscanf(file, "%63s", word) != 1) break;
    std::fclose(file);

    // fullScreen starts at 1, so a missing first word selects full screen. A number other than 0
    // or 1 leaves the entry's windowed value alone.
    int fullScreen = 1, height = 0, width = 0, bits = 0, depth = 0, multisample = 0;
    std::sscanf(words[0], "FullScreen=%i", &fullScreen);
    const bool hasHeight = std::sscanf(words[1], "Heigth=%d", &height) == 1;
    const bool hasWidth = std::sscanf(words[2], "Width=%d", &width) == 1;
    const bool hasBits = std::sscanf(words[3], "BitCount=%d", &bits) == 1;
    const bool hasDepth = std::sscanf(words[4], "ZBuffer_Depth=%d", &depth) == 1;
    const bool hasMultisample = std::sscanf(words[5], "MultiSampleType=%d", &multisample) == 1;

    AdapterEntry& entry = Current();
    if (fullScreen == 1) entry.windowed = 0;
    if (fullScreen == 0) entry.windowed = 1;
    if (hasMultisample) SelectMultisample(multisample);
    if (hasDepth) {
        for (D3DFORMAT format : kDepthFormats)
            if (depth == static_cast<int>(format) && DepthFlag(entry, format)) entry.depthFormat = format;
    }
    // Size and depth are used together or not at all, since a mode can be looked up only with all
    // three.
    if (hasHeight && hasWidth && hasBits) SelectDisplayMode(width, height, bits);
    UpdateSelection();
}
