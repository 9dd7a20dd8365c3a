// The sky box's geometry, its face lists and textures, and its drawing around the eye.
#include "landscape/SkyBox.h"

#include <cstdlib>
#include <fstream>

#include "core/GeometryBufferPool.h"
#include "core/MediaArchive.h"
#include "core/TextureManager.h"
#include "platform/win32/Files.h"

namespace {

// One corner of the box as signs of the half sizes, and whether u and v sit at the far
// inset (1 - e) or the near one (e).
struct Corner {
    signed char x, y, z;
    bool uFar, vFar;
};

// Six corners spell out two triangles without indices. The normal points into the box, towards the
// eye: the face at +z has normal -z.
struct Face {
    D3DXVECTOR3 normal;
    Corner corners[6];
};

// Two triangles per face, in face order +z, -z, -x, +x, top, bottom. Seen from inside,
// the side faces show their images mirrored left to right.
constexpr Face kFaces[kSkyFaces] = {
    {{0, 0, -1},
     {{-1, -1, 1, 1, 1},
      {-1, 1, 1, 1, 0},
      {1, 1, 1, 0, 0},
      {1, 1, 1, 0, 0},
      {1, -1, 1, 0, 1},
      {-1, -1, 1, 1, 1}}},
    {{0, 0, 1},
     {{-1, 1, -1, 0, 0},
      {-1, -1, -1, 0, 1},
      {1, 1, -1, 1, 0},
      {1, -1, -1, 1, 1},
      {1, 1, -1, 1, 0},
      {-1, -1, -1, 0, 1}}},
    {{1, 0, 0},
     {{-1, -1, -1, 1, 1},
      {-1, 1, -1, 1, 0},
      {-1, 1, 1, 0, 0},
      {-1, 1, 1, 0, 0},
      {-1, -1, 1, 0, 1},
      {-1, -1, -1, 1, 1}}},
    {{-1, 0, 0},
     {{1, 1, -1, 0, 0},
      {1, -1, -1, 0, 1},
      {1, 1, 1, 1, 0},
      {1, 1, 1, 1, 0},
      {1, -1, -1, 0, 1},
      {1, -1, 1, 1, 1}}},
    {{0, -1, 0},
     {{-1, 1, -1, 0, 0},
      {1, 1, -1, 0, 1},
      {1, 1, 1, 1, 1},
      {1, 1, 1, 1, 1},
      {-1, 1, 1, 1, 0},
      {-1, 1, -1, 0, 0}}},
    {{0, 1, 0},
     {{1, -1, -1, 1, 1},
      {-1, -1, -1, 0, 1},
      {1, -1, 1, 1, 0},
      {1, -1, 1, 1, 0},
      {-1, -1, -1, 0, 1},
      {-1, -1, 1, 0, 0}}},
};

constexpr DWORD kWhite = 0xFFFFFFFF;

} // namespace

// Face f fills vertices 6f to 6f + 5, so the +x face, number 3, takes 18 to 23. Render draws by
// the same numbering, and the textures of a set follow the same face order.
void SkyBox::FaceVertices(LitVertex out[kVertexCount]) {
    // Keeping u and v slightly inside 0 and 1 stops filtering from mixing in texels of the
    // opposite edge where the texture wraps.
    const float nearInset = kEdgeInset, farInset = 1.0f - kEdgeInset;
    for (int f = 0; f < kSkyFaces; ++f) {
        for (int k = 0; k < 6; ++k) {
            const Corner& c = kFaces[f].corners[k];
            const D3DXVECTOR3 position(c.x * kHalfSize, c.y * kHalfHeight, c.z * kHalfSize);
            out[6 * f + k] = LitVertex(position, kFaces[f].normal, c.uFar ? farInset : nearInset,
                                       c.vFar ? farInset : nearInset, kWhite);
        }
    }
}

void SkyBox::BuildGeometry(IDirect3DDevice8*) {
    LitVertex vertices[kVertexCount];
    FaceVertices(vertices);
    BufferPool.CreateVertexBuffer(geometry, LitVertex::kFvf, kVertexCount);
    BufferPool.FillVertexBuffer(geometry.value, vertices, sizeof vertices);
}

HRESULT SkyBox::Load(const char* name, const void* block, std::uint32_t size) {
    std::vector<std::uint8_t> file;
    // Without a block the file is read from disk into the local vector, which must outlive the
    // parse because block then points into it. A block passed in stays the caller's and is not
    // freed here.
    if (!block) {
        if (!ReadWholeFile(name, &file)) return E_FAIL;
        block = file.data();
        size = static_cast<std::uint32_t>(file.size());
    }
    return ParseSkyBoxFile(block, size, &sets) ? S_OK : E_FAIL;
}

HRESULT SkyBox::LoadText(const char* name) {
    // The stream's constructor needs a real string, so a null name is turned away first.
    if (!name) return E_FAIL;
    std::ifstream file(name);
    if (!file) return E_FAIL;
    return ParseSkyBoxText(file, &sets) ? S_OK : E_FAIL;
}

void SkyBox::LoadTextures(IDirect3DDevice8*) {
    // The archive is loaded once and serves the faces of all sets.
    MemoryFile archive;
    LoadMediaData(&archive, kSceneArchive);
    for (SkyFaceSet& set : sets) {
        for (TextureRecord& face : set.faces) {
            void* bytes = nullptr;
            std::uint32_t size = 0;
            // A face that can't be extracted keeps the index it had, and the loop goes on with the
            // next one.
            if (!ExtractFromArchive(&bytes, &size, face.name, &archive, kSceneArchivePassword)) continue;
            const TextureRecord loaded = Textures.LoadFromMemory(bytes, size, face.name, "", false);
            std::free(bytes);
            // Only the index is taken over, so the face keeps its name from the list. The
            // extracted bytes are this function's to free once the texture is made.
            face.index = loaded.index;
        }
    }
}

void SkyBox::Render(IDirect3DDevice8* device, std::int32_t set) {
    if (set < 0 || set >= SetCount() || !BufferPool.HasVertexBuffer(geometry.value)) return;
    D3DMATRIX saved;
    device->GetTransform(D3DTS_VIEW, &saved);
    D3DMATRIX centred = saved;
    // Clearing the translation row leaves only the view's rotation, so the box stays centred on
    // the eye and its walls never come nearer as the camera moves.
    centred._41 = centred._42 = centred._43 = 0.0f;
    centred._44 = 1.0f;
    device->SetTransform(D3DTS_VIEW, &centred);
    BufferPool.BindVertices(0, geometry.value);
    // One draw per face, since each has its own texture: two triangles starting at vertex 6k.
    for (int k = 0; k < kSkyFaces; ++k) {
        Textures.Bind(0, sets[set].faces[k]);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 6 * k, 2);
    }
    // Puts the full view back, or whatever is drawn next would also be placed as if the eye stood
    // at the origin.
    device->SetTransform(D3DTS_VIEW, &saved);
}
