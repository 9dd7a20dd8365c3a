// The terrain height field: loading the grid, building the blended mesh, drawing it,
// the height query and the file writer.
#include "landscape/Terrain.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/DataFile.h"
#include "core/Geometry.h"
#include "core/MediaArchive.h"
#include "core/TextureManager.h"
#include "landscape/TerrainFile.h"

namespace {

// The corners of triangles 1 to 4 as offsets (column, row) from the cell's vertex. 1 and 2
// cover a cell split along its main diagonal, 3 and 4 one split along its anti-diagonal;
// seen from above all four are wound the same way.
constexpr int kCorners[4][3][2] = {
    {{0, 0}, {1, 0}, {1, 1}},
    {{0, 1}, {0, 0}, {1, 1}},
    {{0, 1}, {0, 0}, {1, 0}},
    {{0, 1}, {1, 0}, {1, 1}},
};
// The corner whose texture decides a triangle's batch.
constexpr int kOwnerCorner[4] = {0, 1, 1, 2};
constexpr Terrain::Alphas kOpaque = {255, 255, 255};
// The buffers hold plain triangle lists without indices, so a triangle costs three full vertices.
constexpr UINT kTriangleBytes = 3 * sizeof(LitVertex);
constexpr DWORD kBufferUsage = D3DUSAGE_WRITEONLY;

// Triangles the whole grid covers.
std::int32_t GridTriangles(std::int32_t columns, std::int32_t rows) {
    // Two triangles per cell, with one cell fewer than vertices each way: a 3 x 3 grid has 8
    // triangles.
    return 2 * (columns - 1) * (rows - 1);
}

// trunc(value) clamped to 0..last, without converting a value an int cannot hold.
int CellIndex(float value, int last) {
    // Negated so that NaN also gives cell 0. With last 5, -3 gives 0, 4.9 gives 4 and 9 gives 5.
    if (!(value >= 1)) return 0;
    if (value >= static_cast<float>(last)) return last;
    return static_cast<int>(value);
}

void CopyName(char (&name)[128], const char* text) {
    // snprintf cuts a longer name to 127 characters and still terminates it.
    std::snprintf(name, sizeof name, "%s", text);
}

} // namespace

// The triangles of every batch, built in memory before they go to the buffers.
struct Terrain::MeshLists {
    // Both arrays are indexed by a cell's texture number, which must therefore stay below
    // kMaxTextures. Render draws base with blending off, then blend on top of it.
    std::vector<LitVertex> base[kMaxTextures];
    std::vector<LitVertex> blend[kMaxTextures];
};

Terrain::Terrain() : currentTexture(1), textureRepeat(3) {}

// Takes over block and frees it with std::free whether or not parsing succeeds, so it must come
// from malloc and must not be used afterwards. On a read or parse failure the old grid, textures
// and buffers stay, though currentTexture and textureRepeat are already reset.
HRESULT Terrain::Load(IDirect3DDevice8* newDevice, const char* name, std::uint8_t* block,
                      std::uint32_t size) {
    currentTexture = 1;
    textureRepeat = 3;
    if (!block) {
        void* disk = nullptr;
        if (!ReadDataFile(name, &disk, &size)) return E_FAIL;
        block = static_cast<std::uint8_t*>(disk);
    }
    TerrainFile file;
    const HRESULT parsed = ParseTerrainFile(block, size, &file);
    std::free(block);
    if (FAILED(parsed)) return parsed;

    ReleaseBuffers();
    AdoptFile(file);
    device = newDevice;
    // Without a device the grid is still adopted, so GetHeight and Save work; RestoreDeviceObjects
    // can build the mesh later.
    if (!device) return S_OK;
    const HRESULT created = CreateBuffers();
    // Runs even when CreateBuffers failed, because Upload tries again for a buffer that is
    // missing. The creation error still takes precedence in the result.
    const HRESULT built = BuildMesh();
    return FAILED(created) ? created : built;
}

void Terrain::AdoptFile(TerrainFile& file) {
    for (TerrainTexture& entry : textures)
        entry = TerrainTexture();
    // Slot 0 is the underlay, so the file's names move up by one: three names give a count of 4,
    // and a cell with texture 1 uses the first name.
    textureCount = static_cast<std::int32_t>(file.names.size()) + 1;
    CopyName(textures[0].name, kUnderlayName);
    for (std::size_t k = 0; k < file.names.size(); ++k)
        CopyName(textures[k + 1].name, file.names[k].c_str());

    columns = file.columns;
    rows = file.rows;
    extentX = file.extentX;
    extentZ = file.extentZ;
    // Needs at least two columns and two rows, or these divide by zero. An extent of 1000 with 101
    // columns gives cells 10 wide.
    cellSizeX = extentX / static_cast<float>(columns - 1);
    cellSizeZ = extentZ / static_cast<float>(rows - 1);
    // Starts from default cells, so fields the file does not carry, such as shade, do not survive
    // from the previous terrain.
    cells.assign(file.cells.size(), TerrainCell());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const TerrainFileCell& from = file.cells[i];
        cells[i].texture = from.texture;
        cells[i].x = from.x;
        cells[i].y = from.y;
        cells[i].z = from.z;
    }
    // The selection's size depends on the number of cells, so it is rebuilt with the grid and the
    // old selection is dropped.
    selection.assign(cells.size() * 4, TerrainSelectionEntry());
    selectionCount = 0;
}

HRESULT Terrain::CreateBuffers() {
    HRESULT first = S_OK;
    // One triangle per grid triangle is enough for a base list, but not always for a blend list,
    // which can receive two copies of the same triangle from SortTriangle. Upload enlarges the
    // buffer in that case.
    const std::int32_t room = GridTriangles(columns, rows);
    const auto create = [&](IDirect3DVertexBuffer8*& buffer, std::int32_t& bufferRoom) {
        const HRESULT hr = device->CreateVertexBuffer(static_cast<UINT>(room) * kTriangleBytes, kBufferUsage,
                                                      LitVertex::kFvf, D3DPOOL_MANAGED, &buffer);
        // A room of 0 tells Upload that there is no usable buffer and it has to create one.
        bufferRoom = SUCCEEDED(hr) && buffer ? room : 0;
        if (FAILED(hr)) buffer = nullptr;
        // Keeps the first error while the remaining buffers are still attempted.
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    };
    for (std::int32_t i = 0; i < textureCount; ++i) {
        create(batches[i].baseBuffer, batches[i].baseRoom);
        create(batches[i].blendBuffer, batches[i].blendRoom);
    }
    return first;
}

void Terrain::ReleaseBuffers() {
    for (TerrainBatch& batch : batches) {
        if (batch.baseBuffer) batch.baseBuffer->Release();
        if (batch.blendBuffer) batch.blendBuffer->Release();
        // Clears the counts and rooms along with the pointers, so Render skips the batch and a
        // second release does nothing.
        batch = TerrainBatch();
    }
}

// Works from the names and count that AdoptFile stored, so it belongs after Load. An entry that
// cannot be extracted is skipped and its record stays as it was.
void Terrain::LoadTextures() {
    MemoryFile archive;
    LoadMediaData(&archive, kSceneArchive);
    for (std::int32_t i = 0; i < textureCount; ++i) {
        const std::string entry = std::string(kTextureFolder) + textures[i].name;
        void* data = nullptr;
        std::uint32_t size = 0;
        if (ExtractFromArchive(&data, &size, entry.c_str(), &archive, kSceneArchivePassword) != 1) continue;
        textures[i].texture = Textures.LoadFromMemory(data, size, textures[i].name, kTextureFolder, false);
        std::free(data);
    }
}

bool Terrain::IsAntiDiagonal(int column, int row) const {
    // Neighbouring cells alternate like a chessboard: (0, 0) is split along the main diagonal, (1,
    // 0) along the other. diagonalFlag forces the anti-diagonal everywhere.
    return diagonalFlag || (column + row) % 2 != 0;
}

// Puts one triangle into the lists by the textures at its corners. Corners 2, 2, 5 with owner 2
// give a copy in blend[2] with alphas 255, 255, 0, an underlay in base[0], and a copy in blend[5]
// with alphas 0, 0, 255.
void Terrain::SortTriangle(MeshLists& lists, int triangle, int column, int row) const {
    const auto append = [&](std::vector<LitVertex>& list, Alphas alpha) {
        LitVertex vertices[3];
        WriteMeshTriangle(triangle, vertices, column, row, alpha, 0.0f);
        list.insert(list.end(), vertices, vertices + 3);
    };
    const int(&corners)[3][2] = kCorners[triangle - 1];
    std::int32_t texture[3];
    for (int k = 0; k < 3; ++k)
        texture[k] = Cell(column + corners[k][0], row + corners[k][1]).texture;
    // The owner corner is the cell's own vertex for triangles 1 to 3 and the opposite vertex
    // (column + 1, row + 1) for triangle 4.
    const std::int32_t owner = texture[kOwnerCorner[triangle - 1]];
    Alphas alpha;
    for (int k = 0; k < 3; ++k)
        alpha[k] = texture[k] == owner ? 255 : 0;
    // With one texture on every corner no blending is needed, so the triangle is drawn once in the
    // opaque pass.
    if (alpha[0] == 255 && alpha[1] == 255 && alpha[2] == 255) {
        append(lists.base[owner], alpha);
        return;
    }
    // A border: the owner's weighted copy, a black underlay, and one copy per other corner
    // weighted 1 there, so the weights at every corner add up to 1.
    append(lists.blend[owner], alpha);
    // The weights in this copy do not matter for blending, since the base pass runs with it off.
    // It gives the weighted copies a surface to add to.
    append(lists.base[0], alpha);
    for (int k = 0; k < 3; ++k) {
        if (alpha[k] != 0) continue;
        Alphas single = {0, 0, 0};
        single[k] = 255;
        // Two corners that share a foreign texture add two triangles to the same list, one for
        // each corner's weight.
        append(lists.blend[texture[k]], single);
    }
}

HRESULT Terrain::BuildMesh() {
    // Cleared before anything can fail, so a missing grid or a failed upload leaves an empty batch
    // instead of a count for old geometry.
    for (TerrainBatch& batch : batches)
        batch.baseCount = batch.blendCount = 0;
    if (!HasGrid()) return S_OK;
    MeshLists lists;
    for (int row = 0; row + 1 < rows; ++row)
        for (int column = 0; column + 1 < columns; ++column) {
            // Triangles come in pairs: 1 and 2 for the main diagonal, 3 and 4 for the
            // anti-diagonal.
            const int first = IsAntiDiagonal(column, row) ? 3 : 1;
            for (int triangle = first; triangle < first + 2; ++triangle) {
                if (textureCount == 1) {
                    // No ground texture: the whole grid drawn untextured.
                    LitVertex vertices[3];
                    WriteMeshTriangle(triangle, vertices, column, row, kOpaque, 0.0f);
                    lists.base[0].insert(lists.base[0].end(), vertices, vertices + 3);
                } else {
                    SortTriangle(lists, triangle, column, row);
                }
            }
        }
    HRESULT first = S_OK;
    for (std::int32_t i = 0; i < textureCount; ++i) {
        TerrainBatch& batch = batches[i];
        // Each batch is uploaded even after an earlier failure, so one lost buffer costs only its
        // own triangles; the first error is returned.
        const HRESULT base = Upload(batch.baseBuffer, batch.baseRoom, batch.baseCount, lists.base[i]);
        const HRESULT blend = Upload(batch.blendBuffer, batch.blendRoom, batch.blendCount, lists.blend[i]);
        if (SUCCEEDED(first)) first = FAILED(base) ? base : blend;
    }
    return first;
}

// Copies a list into its buffer and updates buffer, room and count in the caller's batch. The
// count becomes nonzero only after the copy has succeeded, so Render never draws from a buffer
// that was not filled.
HRESULT Terrain::Upload(IDirect3DVertexBuffer8*& buffer, std::int32_t& room, std::int32_t& count,
                        const std::vector<LitVertex>& vertices) {
    count = 0;
    const auto triangles = static_cast<std::int32_t>(vertices.size() / 3);
    if (triangles == 0 || !device) return S_OK;
    // Buffers only grow. A shorter list reuses the larger buffer, and count limits what is drawn.
    if (!buffer || room < triangles) {
        if (buffer) buffer->Release();
        buffer = nullptr;
        room = 0;
        const HRESULT hr =
            device->CreateVertexBuffer(static_cast<UINT>(triangles) * kTriangleBytes, kBufferUsage,
                                       LitVertex::kFvf, D3DPOOL_MANAGED, &buffer);
        if (FAILED(hr) || !buffer) {
            buffer = nullptr;
            return FAILED(hr) ? hr : E_FAIL;
        }
        room = triangles;
    }
    BYTE* data = nullptr;
    const HRESULT locked = buffer->Lock(0, 0, &data, 0);
    if (FAILED(locked) || !data) return FAILED(locked) ? locked : E_FAIL;
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(LitVertex));
    buffer->Unlock();
    count = triangles;
    return S_OK;
}

// Sums the cross products of neighbouring edges around the vertex. They are not normalised first,
// so larger faces weigh more. On the border, pairs with a missing neighbour are left out; a grid
// corner has just one pair.
void Terrain::ComputeVertexNormal(int column, int row, float* nx, float* ny, float* nz) const {
    const TerrainCell& centre = Cell(column, row);
    const D3DXVECTOR3 p(centre.x, centre.y, centre.z);
    const auto offset = [&](int c, int r) {
        const TerrainCell& cell = Cell(c, r);
        return D3DXVECTOR3(cell.x - p.x, cell.y - p.y, cell.z - p.z);
    };
    const bool west = column > 0, east = column + 1 < columns, north = row > 0, south = row + 1 < rows;
    D3DXVECTOR3 sum(0, 0, 0), product;
    const auto add = [&](bool present, int c1, int r1, int c2, int r2) {
        if (!present) return;
        const D3DXVECTOR3 a = offset(c1, r1), b = offset(c2, r2);
        Vec3Cross(&product, &a, &b);
        sum = sum + product;
    };
    // The order within each pair matters: x grows with the column and z falls with the row, so
    // west x north points up, as do the other three. Swapping two arguments would turn that share
    // downwards.
    add(west && north, column - 1, row, column, row - 1);
    add(north && east, column, row - 1, column + 1, row);
    add(east && south, column + 1, row, column, row + 1);
    add(south && west, column, row + 1, column - 1, row);
    const float length = Vec3Length(&sum);
    // Coinciding points give a zero sum, and the negated test also catches NaN; both get a normal
    // pointing straight up.
    if (!(length > 0)) {
        *nx = 0;
        *ny = 1;
        *nz = 0;
        return;
    }
    *nx = sum.x / length;
    *ny = sum.y / length;
    *nz = sum.z / length;
}

// Writes triangle 1 to 4 of the cell at (column, row), which must not lie in the last column or
// row because the corners reach one further. The cell's shade becomes a grey and alpha the blend
// weight.
void Terrain::WriteMeshTriangle(int triangle, LitVertex out[3], int column, int row, Alphas alpha,
                                float lift) const {
    // A repeat of 0 or less would break the remainders and divisions below, so it counts as 1.
    const int repeat = textureRepeat > 0 ? textureRepeat : 1;
    const float r = static_cast<float>(repeat);
    for (int k = 0; k < 3; ++k) {
        const int dc = kCorners[triangle - 1][k][0], dr = kCorners[triangle - 1][k][1];
        const TerrainCell& cell = Cell(column + dc, row + dr);
        LitVertex& v = out[k];
        v.x = cell.x;
        v.y = cell.y + lift;
        v.z = cell.z;
        ComputeVertexNormal(column + dc, row + dr, &v.nx, &v.ny, &v.nz);
        v.diffuse = (std::uint32_t{alpha[k]} << 24) | (std::uint32_t{cell.shade} << 16) |
                    (std::uint32_t{cell.shade} << 8) | cell.shade;
        // The row gives u and the column v: one copy of a texture spans repeat x repeat cells.
        v.u = 1.0f - static_cast<float>(row % repeat + dr) / r;
        // The remainder is taken before the corner offset is added, so a tile's far edge reaches 1
        // instead of wrapping to 0. With repeat 3, row 4 and dr 1 give u = 1 - 2/3, and column 5
        // and dc 1 give v = 1.
        v.v = static_cast<float>(column % repeat + dc) / r;
    }
}

// Unlike the mesh triangles, the column picks u and the row picks v, from the given start and end
// values. The vertices are opaque and lie exactly on the ground.
void Terrain::WriteOverlayTriangle(int triangle, LitVertex out[3], int column, int row, float uStart,
                                   float vStart, float uEnd, float vEnd) const {
    for (int k = 0; k < 3; ++k) {
        const int dc = kCorners[triangle - 1][k][0], dr = kCorners[triangle - 1][k][1];
        const TerrainCell& cell = Cell(column + dc, row + dr);
        LitVertex& v = out[k];
        v.x = cell.x;
        v.y = cell.y;
        v.z = cell.z;
        ComputeVertexNormal(column + dc, row + dr, &v.nx, &v.ny, &v.nz);
        v.diffuse =
            0xFF000000u | (std::uint32_t{cell.shade} << 16) | (std::uint32_t{cell.shade} << 8) | cell.shade;
        v.u = dc == 0 ? uStart : uEnd;
        v.v = dr == 0 ? vStart : vEnd;
    }
}

// Draws the opaque batches, then the weighted border copies over them. The border pass uses the
// blend factors already set on entry; the weights add up over the black underlay only with
// SRCALPHA and ONE, the pair this function leaves set at its end.
void Terrain::Render(IDirect3DDevice8* d) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetVertexShader(LitVertex::kFvf);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    for (std::int32_t i = 0; i < textureCount; ++i) {
        const TerrainBatch& batch = batches[i];
        if (batch.baseCount <= 0 || !batch.baseBuffer) continue;
        d->SetStreamSource(0, batch.baseBuffer, sizeof(LitVertex));
        if (textureCount == 1)
            d->SetTexture(0, nullptr);
        else
            Textures.Bind(0, textures[i].texture);
        d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(batch.baseCount));
    }
    // The copies have the same positions as the underlay, so they pass only if the depth test
    // accepts equal depth, as Direct3D's default comparison does.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    for (std::int32_t i = 0; i < textureCount; ++i) {
        const TerrainBatch& batch = batches[i];
        if (batch.blendCount <= 0 || !batch.blendBuffer) continue;
        d->SetStreamSource(0, batch.blendBuffer, sizeof(LitVertex));
        Textures.Bind(0, textures[i].texture);
        d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(batch.blendCount));
    }
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    if (editorFlag) RenderEditorDisplay(d);
}

// Finds the cell under (x, z), picks one of its two triangles and solves that triangle's plane for
// y. Points off the grid use the nearest border cell with its plane extended.
void Terrain::GetHeight(float x, float* y, float z, int layer) const {
    if (!HasGrid()) {
        *y = 0;
        return;
    }
    // columns - 2 is the last column that still has a cell to its right.
    const int column = CellIndex((x + extentX / 2) / cellSizeX, columns - 2);
    const int row = CellIndex((extentZ / 2 - z) / cellSizeZ, rows - 2);
    const float left = NominalX(column), top = NominalZ(row);
    // The cell is always split from (column, row) to (column + 1, row + 1) here; the sides
    // are compared in cells, so the choice holds for cells that are not square.
    const bool lowerLeft = (top - z) / cellSizeZ > (x - left) / cellSizeX;
    const TerrainCell& p1 = Cell(column, row);
    const TerrainCell& p2 = lowerLeft ? Cell(column, row + 1) : Cell(column + 1, row);
    const TerrainCell& p3 = Cell(column + 1, row + 1);
    const float corners[3][4] = {{p1.x, p1.y, p1.z, 0}, {p2.x, p2.y, p2.z, 0}, {p3.x, p3.y, p3.z, 0}};
    // Cramer's rule: replacing one coordinate column with ones gives the numerator for that
    // coefficient of the plane.
    const auto withOnes = [&](int axis) {
        float rowsOut[3][4];
        std::memcpy(rowsOut, corners, sizeof rowsOut);
        for (auto& r : rowsOut)
            r[axis] = 1;
        return Determinant3(rowsOut);
    };
    const float d = Determinant3(corners);
    // Lifts the result slightly above the ground, more for higher layers; layer -1 gives the bare
    // surface.
    const float lift = static_cast<float>(layer + 1);
    // The determinant vanishes when the plane passes through the origin, as level ground at height
    // 0 does, and the equation below has no solution. The height of the cell's first corner stands
    // in for it.
    if (d >= -0.0001f && d <= 0.0001f) {
        *y = p1.y + lift * 0.085f;
        return;
    }
    // The plane a x + b y + c z = 1 through the three corners.
    const float a = withOnes(0) / d, b = withOnes(1) / d, c = withOnes(2) / d;
    *y = (1 - a * x - c * z) / b + lift * 0.075f;
}

HRESULT Terrain::Save(const char* name) const {
    if (!name || !HasGrid()) return E_FAIL;
    TerrainFile file;
    // Starts at 1 because AdoptFile adds the underlay itself; writing it would shift the texture
    // numbers on the next load.
    for (std::int32_t i = 1; i < textureCount; ++i)
        file.names.emplace_back(textures[i].name);
    file.extentX = extentX;
    file.extentZ = extentZ;
    file.columns = columns;
    file.rows = rows;
    file.cells.reserve(cells.size());
    for (const TerrainCell& cell : cells)
        file.cells.push_back({cell.texture, cell.x, cell.y, cell.z});
    // The data goes to a temporary file first and reaches the real name only by the rename, so a
    // failed write leaves an earlier file as it was.
    const std::string temporary = std::string(name) + ".tmp";
    const std::vector<std::uint8_t> bytes = EncodeTerrainFile(file);
    if (!WriteDataFile(temporary.c_str(), bytes.data(), bytes.size()) ||
        std::rename(temporary.c_str(), name) != 0) {
        std::remove(temporary.c_str());
        return E_FAIL;
    }
    return S_OK;
}

// Releases the old buffers before switching devices, then rebuilds the mesh from the cells kept in
// memory, without reading the file again. A null device stops after the release.
void Terrain::RestoreDeviceObjects(IDirect3DDevice8* newDevice) {
    ReleaseBuffers();
    device = newDevice;
    if (!device) return;
    CreateBuffers();
    BuildMesh();
    marker.RestoreDeviceObjects(device);
}

// Only the buffers go; the grid stays, so GetHeight keeps working and RestoreDeviceObjects can
// rebuild the mesh.
void Terrain::InvalidateDeviceObjects() {
    ReleaseBuffers();
    marker.InvalidateDeviceObjects();
}

// The terrain's own buffers are released by InvalidateDeviceObjects, not here.
void Terrain::DeleteDeviceObjects() {
    marker.DeleteDeviceObjects();
}
