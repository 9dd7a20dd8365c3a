// The one store of the system's textures, render-target textures and depth surfaces.
// Images are created from file bytes through D3DX, in a compressed format when the
// device offers one, retried once at a reduced size; a texture that cannot be created
// gets a warning box and leaves its entry not loaded, so its objects draw untextured.
// Entries are never removed: an index, once handed out, names its entry for good.
#pragma once

#include <cstdint>

#include "core/Records.h"
#include "platform/d3d8/D3D8.h"

enum class TextureKind : std::int32_t {
    Image = 0,        // from an image file, or an empty managed texture
    RenderTarget = 1, // one level, render-target usage, default pool, back-buffer format
    DepthStencil = 2, // D16 surface without multisampling, no texture
};

struct TextureEntry {
    IDirect3DTexture8* texture = nullptr; // null when not loaded and for depth-stencil entries
    IDirect3DSurface8* surface = nullptr; // depth-stencil entries only
    char name[128] = {};
    char folder[128] = {};
    bool loaded = false;
    std::int32_t width = 0, height = 0; // requested size of empty entries; 0 for images
    TextureKind kind = TextureKind::Image;
    D3DFORMAT format = D3DFMT_UNKNOWN; // back-buffer format of empty entries
};

class TextureManager {
public:
    static constexpr std::int32_t kMaxEntries = 1000;
    static constexpr std::int32_t kMaxStages = 8;

    constexpr TextureManager() = default;
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // Keeps the device, reads its texture width limit and probes the 16-bit fallback
    // and the compressed format on the device's adapter; a null device changes nothing.
    void AttachDevice(IDirect3D8* d3d, IDirect3DDevice8* device, D3DFORMAT backBufferFormat,
                      HWND warningOwner, UINT adapter);

    // A record of a new entry loaded from the image bytes (or, with reuse, of the first
    // entry of that name and folder); index -1 without a device or with a full table.
    TextureRecord LoadFromMemory(const void* data, std::uint32_t size, const char* name, const char* folder,
                                 bool reuse);
    // As LoadFromMemory, from the file folder + name; "none" or an empty name loads nothing.
    TextureRecord LoadFromFile(const char* name, const char* folder, bool reuse);
    // Loads the entry of that name and folder again from its file, without a warning.
    void ReloadFromFile(const char* name, const char* folder);
    // An empty texture, render target or depth surface; index -1 without a device or
    // with a full table.
    TextureRecord CreateEmpty(std::int32_t width, std::int32_t height, TextureKind kind, bool reuse);

    // Index -1 clears the stage; an entry's texture (null when it did not load) is set on
    // stages 0 to 7; anything else leaves the stage as it is.
    void Bind(std::uint32_t stage, TextureRecord record);
    // A depth-stencil entry's surface (no reference added), or the surface of a level of
    // the entry's texture (a reference added); null for a bad record or a missing object.
    IDirect3DSurface8* GetSurface(TextureRecord record, std::uint32_t level);
    // The entry's texture, no reference added; null for a bad record.
    IDirect3DTexture8* GetTexture(TextureRecord record);
    // Level 0's description; all zero when the entry has no texture.
    D3DSURFACE_DESC GetLevelDesc(TextureRecord record);

    void ReleaseOne(TextureRecord record);
    void ReleaseAll();
    void ReleaseTargets();
    void RecreateTargets();

    // Whether the record names an entry whose Direct3D object exists; false for a bad record.
    bool IsLoaded(TextureRecord record) const;

    std::int32_t Count() const { return count; }
    // An entry of the table; index must lie below Count().
    const TextureEntry& Entry(std::int32_t index) const { return entries[index]; }
    bool CompressedSupported() const { return compressedSupported; }
    D3DFORMAT CompressedFormat() const { return compressedFormat; }
    D3DFORMAT FallbackFormat() const { return fallbackFormat; }

private:
    struct ImageSource;

    TextureEntry* EntryOf(const TextureRecord& record);
    const TextureEntry* EntryOf(const TextureRecord& record) const;
    std::int32_t FindEntry(const char* name, const char* folder) const;
    std::int32_t NewEntry(const char* name, const char* folder);
    TextureRecord RecordOf(std::int32_t index) const;
    TextureRecord LoadImage(const ImageSource& source, const char* name, const char* folder, bool reuse,
                            bool reloadUnloaded);
    HRESULT CreateImage(const ImageSource& source, UINT size, D3DFORMAT format, IDirect3DTexture8** texture);
    HRESULT CreateImageWithRetry(TextureEntry& entry, const ImageSource& source);
    HRESULT CreateTarget(TextureEntry& entry, UINT width, UINT height);
    void ReleaseEntry(TextureEntry& entry);
    void ShowWarning(const TextureEntry& entry, HRESULT result) const;
    UINT ReducedSize(UINT limit) const;

    bool compressedSupported = false;
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    D3DFORMAT compressedFormat = D3DFMT_UNKNOWN;
    D3DFORMAT fallbackFormat = D3DFMT_UNKNOWN;
    std::int32_t maxTextureWidth = 0;
    std::int32_t count = 0;
    TextureEntry entries[kMaxEntries];
    HWND warningOwner = nullptr;
    IDirect3DDevice8* device = nullptr;
};

// The process-wide texture store, ready before any other object is constructed.
extern TextureManager Textures;
