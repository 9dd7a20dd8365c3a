// The texture manager: a fixed table of image textures, render targets and depth
// surfaces, checked on every use, and the warning box for a texture that fails.
#include "core/TextureManager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "platform/d3dx8/D3DX8Tex.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Window.h"

// Hands out indices into one table of Direct3D resources and turns them back into textures or
// surfaces on request. AttachDevice has to run first, because it stores the device and picks the
// formats that the loads use. Image loads go through LoadImage and targets through CreateEmpty;
// both look for an existing entry if asked to, append one otherwise, and try a smaller size when
// creation fails. Releasing an entry keeps its slot, name, size and kind, so records held
// elsewhere stay valid and the resource can be made again in place.
constinit TextureManager Textures;

// Where an image comes from: bytes in memory, or the file at path when path is set.
struct TextureManager::ImageSource {
    // Borrowed pointers: LoadImage uses them before it returns and keeps none, so a caller may
    // point path at a local string.
    const void* data = nullptr;
    std::uint32_t size = 0;
    const char* path = nullptr;
    D3DFORMAT format = D3DFMT_UNKNOWN;      // first attempt, at the image's own size
    D3DFORMAT retryFormat = D3DFMT_UNKNOWN; // second attempt, at the reduced size
};

namespace {

constexpr UINT kImageRetrySize = 256;
constexpr UINT kTargetRetrySize = 128;

// Copies at most 127 characters and terminates; null reads as empty.
void CopyBounded(char (&out)[128], const char* text) {
    // The search stops at 127, so the terminator fits even when the text fills the array.
    const std::size_t length = text ? strnlen(text, sizeof out - 1) : 0;
    std::memcpy(out, text ? text : "", length);
    out[length] = '\0';
}

// Names ending in a, A, s or S (".tga" among them) keep their alpha channel uncompressed.
bool KeepsAlpha(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length == 0) return false;
    const char last = name[length - 1];
    return last == 'a' || last == 'A' || last == 's' || last == 'S';
}

} // namespace

// A null device leaves the earlier device and formats as they were. The formats are tested against
// the back buffer format, so that is stored before the first test.
void TextureManager::AttachDevice(IDirect3D8* d3d, IDirect3DDevice8* newDevice, D3DFORMAT format,
                                  HWND owner, UINT adapter) {
    if (!newDevice) return;
    warningOwner = owner;
    device = newDevice;
    D3DCAPS8 caps = {};
    device->GetDeviceCaps(&caps);
    // The cap is unsigned and the field signed; clamping first keeps a huge value from turning
    // negative.
    maxTextureWidth = static_cast<std::int32_t>(
        std::min<UINT>(caps.MaxTextureWidth, std::numeric_limits<std::int32_t>::max()));
    backBufferFormat = format;

    // A null d3d makes every test fail, which leaves R5G6B5 as the fallback and chooses no
    // compressed format.
    const auto usable = [&](D3DFORMAT candidate) {
        return d3d && SUCCEEDED(d3d->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, backBufferFormat, 0,
                                                       D3DRTYPE_TEXTURE, candidate));
    };
    // The fallback is the second-attempt format of images loaded from memory; A1R5G5B5 is
    // preferred as it retains one bit of alpha.
    fallbackFormat = usable(D3DFMT_A1R5G5B5) ? D3DFMT_A1R5G5B5 : D3DFMT_R5G6B5;
    // The first usable format wins, so DXT2 or DXT3 is chosen only when DXT5, DXT4 and DXT1 are
    // all refused.
    for (D3DFORMAT candidate : {D3DFMT_DXT5, D3DFMT_DXT4, D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3}) {
        if (usable(candidate)) {
            compressedFormat = candidate;
            compressedSupported = true;
            return;
        }
    }
}

// With reuse, an entry already in the table is returned even if its texture has been released; the
// bytes are then not read.
TextureRecord TextureManager::LoadFromMemory(const void* data, std::uint32_t size, const char* name,
                                             const char* folder, bool reuse) {
    ImageSource source;
    source.data = data;
    source.size = size;
    // With compression available, "wall.bmp" ends in p and gets the compressed format, while
    // "leaf.tga" ends in a and leaves the format to D3DX.
    source.format = compressedSupported && !KeepsAlpha(name ? name : "") ? compressedFormat : D3DFMT_UNKNOWN;
    source.retryFormat = fallbackFormat;
    return LoadImage(source, name, folder, reuse, false);
}

// The name "none", like an empty one, yields index -1, which Bind turns into a cleared stage.
// Unlike the load from memory, reuse here fills a released entry again.
TextureRecord TextureManager::LoadFromFile(const char* name, const char* folder, bool reuse) {
    if (!name || !*name || std::strcmp(name, "none") == 0) return RecordOf(-1);
    // If DXT2 or DXT3 was chosen, names that keep alpha are compressed as well.
    const bool premultipliedDxt = compressedFormat == D3DFMT_DXT2 || compressedFormat == D3DFMT_DXT3;
    // Folder and name are joined as they are, so the folder must bring its own trailing separator.
    const std::string path = std::string(folder ? folder : "") + name;
    ImageSource source;
    source.path = path.c_str();
    source.format =
        compressedSupported && (!KeepsAlpha(name) || premultipliedDxt) ? compressedFormat : D3DFMT_UNKNOWN;
    source.retryFormat = D3DFMT_UNKNOWN;
    return LoadImage(source, name, folder, reuse, true);
}

// Replaces the texture in its existing slot, so records already handed out see the new image. A
// failure shows no warning and leaves the entry unloaded.
void TextureManager::ReloadFromFile(const char* name, const char* folder) {
    if (!device || !name || !*name) return;
    const std::int32_t index = FindEntry(name, folder);
    if (index < 0) return;
    TextureEntry& entry = entries[index];
    // CreateImageWithRetry overwrites the texture pointer without releasing it, so the old texture
    // has to go first.
    ReleaseEntry(entry);
    const std::string path = std::string(folder ? folder : "") + name;
    ImageSource source;
    source.path = path.c_str();
    CreateImageWithRetry(entry, source);
    entry.width = entry.height = 0;
    entry.kind = TextureKind::Image;
}

// A failed load still returns a record with a valid index; its texture is null, so binding it
// clears the stage. Index -1 comes back only without a device or with a full table.
TextureRecord TextureManager::LoadImage(const ImageSource& source, const char* name, const char* folder,
                                        bool reuse, bool reloadUnloaded) {
    if (!device) return RecordOf(-1);
    std::int32_t index = reuse ? FindEntry(name, folder) : -1;
    if (index >= 0) {
        if (entries[index].loaded || !reloadUnloaded) return RecordOf(index);
    } else {
        index = NewEntry(name, folder);
        if (index < 0) return RecordOf(-1);
    }
    TextureEntry& entry = entries[index];
    const HRESULT result = CreateImageWithRetry(entry, source);
    if (FAILED(result)) ShowWarning(entry, result);
    // Zero sizes keep loaded images out of the size search in CreateEmpty, which accepts only
    // positive sizes.
    entry.width = entry.height = 0;
    entry.kind = TextureKind::Image;
    entry.format = D3DFMT_UNKNOWN;
    return RecordOf(index);
}

HRESULT TextureManager::CreateImage(const ImageSource& source, UINT size, D3DFORMAT format,
                                    IDirect3DTexture8** texture) {
    if (source.path)
        return D3DXCreateTextureFromFileExA(device, source.path, size, size, 0, 0, format, D3DPOOL_MANAGED,
                                            D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
    return D3DXCreateTextureFromFileInMemoryEx(device, source.data, source.size, size, size, 0, 0, format,
                                               D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                               nullptr, texture);
}

// Expects an entry that holds no texture. The second attempt changes both size and format, and the
// result returned is that of the last attempt made.
HRESULT TextureManager::CreateImageWithRetry(TextureEntry& entry, const ImageSource& source) {
    IDirect3DTexture8* texture = nullptr;
    HRESULT result = CreateImage(source, 0, source.format, &texture);
    if (FAILED(result))
        result = CreateImage(source, ReducedSize(kImageRetrySize), source.retryFormat, &texture);
    // A success code without a texture counts as a failure, so loaded implies a non-null pointer.
    if (SUCCEEDED(result) && !texture) result = E_FAIL;
    entry.texture = SUCCEEDED(result) ? texture : nullptr;
    entry.loaded = SUCCEEDED(result);
    return result;
}

// Entries are matched by kind and size, not by name.
TextureRecord TextureManager::CreateEmpty(std::int32_t width, std::int32_t height, TextureKind kind,
                                          bool reuse) {
    if (!device || width <= 0 || height <= 0) return RecordOf(-1);
    std::int32_t index = -1;
    for (std::int32_t i = 0; reuse && i < count; ++i) {
        const TextureEntry& entry = entries[i];
        if (entry.kind != kind) continue;
        const bool same = entry.width == width && entry.height == height;
        // Direct3D accepts a depth surface larger than its render target, so a 512 x 512 one also
        // serves a 256 x 256 request. Other kinds must match exactly.
        const bool larger =
            kind == TextureKind::DepthStencil && entry.width >= width && entry.height >= height;
        if (same || larger) {
            index = i;
            break;
        }
    }
    // A match whose resource was released falls through and is created again in the same slot.
    if (index >= 0 && entries[index].loaded) return RecordOf(index);
    if (index < 0) {
        index = NewEntry("", "");
        if (index < 0) return RecordOf(-1);
        TextureEntry& entry = entries[index];
        entry.width = width;
        entry.height = height;
        entry.format = backBufferFormat;
        entry.kind = kind;
    }
    // A reused entry is made again at its stored size, which covers the request.
    TextureEntry& entry = entries[index];
    HRESULT result = CreateTarget(entry, static_cast<UINT>(entry.width), static_cast<UINT>(entry.height));
    if (FAILED(result)) {
        // The second attempt is square whatever the request: 512 x 256 becomes 128 x 128 if the
        // device allows that width. The entry keeps the requested size, so later searches still
        // match it and RecreateTargets tries the full size again.
        const UINT reduced = ReducedSize(kTargetRetrySize);
        result = CreateTarget(entry, reduced, reduced);
    }
    if (FAILED(result)) ShowWarning(entry, result);
    return RecordOf(index);
}

// Fills either texture or surface, depending on the kind, and overwrites both pointers; the
// callers pass entries that hold neither.
HRESULT TextureManager::CreateTarget(TextureEntry& entry, UINT width, UINT height) {
    HRESULT result = E_FAIL;
    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* surface = nullptr;
    switch (entry.kind) {
    case TextureKind::Image:
        result = D3DXCreateTexture(device, width, height, 1, 0, entry.format, D3DPOOL_MANAGED, &texture);
        break;
    case TextureKind::RenderTarget:
        // Render targets must live in the default pool, whose resources do not survive a device
        // reset; managed images do.
        result = D3DXCreateTexture(device, width, height, 1, D3DUSAGE_RENDERTARGET, entry.format,
                                   D3DPOOL_DEFAULT, &texture);
        break;
    case TextureKind::DepthStencil:
        result = device->CreateDepthStencilSurface(width, height, D3DFMT_D16, D3DMULTISAMPLE_NONE, &surface);
        break;
    }
    if (SUCCEEDED(result) && !texture && !surface) result = E_FAIL;
    entry.texture = SUCCEEDED(result) ? texture : nullptr;
    entry.surface = SUCCEEDED(result) ? surface : nullptr;
    entry.loaded = SUCCEEDED(result);
    return result;
}

// An index outside the table leaves the stage unchanged, whereas -1 clears it. A released entry
// has a null texture and so clears it too.
void TextureManager::Bind(std::uint32_t stage, TextureRecord record) {
    if (!device) return;
    if (record.index == -1) {
        device->SetTexture(stage, nullptr);
        return;
    }
    const TextureEntry* entry = EntryOf(record);
    if (entry && stage < kMaxStages) device->SetTexture(stage, entry->texture);
}

// Ownership differs by kind: a depth entry returns its own surface with no added reference, while
// GetSurfaceLevel adds one that the caller has to release. The level is ignored for depth entries.
IDirect3DSurface8* TextureManager::GetSurface(TextureRecord record, std::uint32_t level) {
    const TextureEntry* entry = EntryOf(record);
    if (!entry) return nullptr;
    if (entry->kind == TextureKind::DepthStencil) return entry->surface;
    IDirect3DSurface8* surface = nullptr;
    if (!entry->texture || FAILED(entry->texture->GetSurfaceLevel(level, &surface))) return nullptr;
    return surface;
}

// The pointer is borrowed: no reference is added, and releasing the entry drops the table's own.
IDirect3DTexture8* TextureManager::GetTexture(TextureRecord record) {
    const TextureEntry* entry = EntryOf(record);
    return entry ? entry->texture : nullptr;
}

// Returns an all-zero description when there is no texture, which includes depth entries.
D3DSURFACE_DESC TextureManager::GetLevelDesc(TextureRecord record) {
    D3DSURFACE_DESC desc = {};
    const TextureEntry* entry = EntryOf(record);
    if (entry && entry->texture) entry->texture->GetLevelDesc(0, &desc);
    return desc;
}

void TextureManager::ReleaseOne(TextureRecord record) {
    TextureEntry* entry = EntryOf(record);
    if (device && entry) ReleaseEntry(*entry);
}

void TextureManager::ReleaseAll() {
    for (std::int32_t i = 0; i < count; ++i)
        if (entries[i].loaded) ReleaseEntry(entries[i]);
}

// To be called before a device reset, which fails while default-pool resources are still held;
// RecreateTargets is its counterpart afterwards.
void TextureManager::ReleaseTargets() {
    for (std::int32_t i = 0; i < count; ++i)
        if (entries[i].loaded && entries[i].kind != TextureKind::Image) ReleaseEntry(entries[i]);
}

// Also remakes targets that had been released singly, since it does not look at loaded. There is
// no smaller second attempt and no warning here; a failure shows only through IsLoaded.
void TextureManager::RecreateTargets() {
    if (!device) return;
    for (std::int32_t i = 0; i < count; ++i) {
        TextureEntry& entry = entries[i];
        if (entry.kind == TextureKind::Image) continue;
        ReleaseEntry(entry);
        CreateTarget(entry, static_cast<UINT>(entry.width), static_cast<UINT>(entry.height));
    }
}

// Checks the index against the entries in use but not whether the entry is loaded, so callers must
// still expect null pointers inside it.
const TextureEntry* TextureManager::EntryOf(const TextureRecord& record) const {
    return record.index >= 0 && record.index < count ? &entries[record.index] : nullptr;
}

TextureEntry* TextureManager::EntryOf(const TextureRecord& record) {
    // Casting const away is valid because this overload runs only on a non-const manager.
    return const_cast<TextureEntry*>(std::as_const(*this).EntryOf(record));
}

bool TextureManager::IsLoaded(TextureRecord record) const {
    const TextureEntry* entry = EntryOf(record);
    return entry && entry->loaded;
}

// The search text is cut just as NewEntry cuts it, so a name longer than 127 characters still
// finds its entry. The lowest matching index wins.
std::int32_t TextureManager::FindEntry(const char* name, const char* folder) const {
    char boundedName[128], boundedFolder[128];
    CopyBounded(boundedName, name);
    CopyBounded(boundedFolder, folder);
    for (std::int32_t i = 0; i < count; ++i)
        if (std::strcmp(entries[i].name, boundedName) == 0 &&
            std::strcmp(entries[i].folder, boundedFolder) == 0)
            return i;
    return -1;
}

// Only appends: slots of released entries are not taken for new names. Returns the index before
// the increment, or -1 when the table is full.
std::int32_t TextureManager::NewEntry(const char* name, const char* folder) {
    if (count == kMaxEntries) return -1;
    TextureEntry& entry = entries[count];
    entry = TextureEntry();
    CopyBounded(entry.name, name);
    CopyBounded(entry.folder, folder);
    return count++;
}

TextureRecord TextureManager::RecordOf(std::int32_t index) const {
    TextureRecord record;
    record.index = index;
    if (index >= 0) {
        std::memcpy(record.name, entries[index].name, sizeof record.name);
        std::memcpy(record.folder, entries[index].folder, sizeof record.folder);
    }
    return record;
}

// Name, size, kind and format stay, as RecreateTargets and the reuse searches depend on them.
// Clearing the pointers makes a second call harmless.
void TextureManager::ReleaseEntry(TextureEntry& entry) {
    if (entry.texture) entry.texture->Release();
    if (entry.surface) entry.surface->Release();
    entry.texture = nullptr;
    entry.surface = nullptr;
    entry.loaded = false;
}

void TextureManager::ShowWarning(const TextureEntry& entry, HRESULT result) const {
    const std::string text = result == D3DERR_OUTOFVIDEOMEMORY
                                 ? "Not enought video memory to load " + std::string(entry.name) +
                                       ". There why some objects will be white color."
                                 : "Texture " + std::string(entry.name) +
                                       " not loaded. There why some objects will be white color.";
    // The box is modal, so the load that failed does not return until it is dismissed.
    MessageBoxA(warningOwner, text.c_str(), "Warning!", MB_ICONWARNING);
    SetCursor(nullptr);
}

// For a limit of 256, a device maximum of 2048 gives 256 and a maximum of 128 gives 128.
UINT TextureManager::ReducedSize(UINT limit) const {
    return std::min(limit, static_cast<UINT>(maxTextureWidth));
}
