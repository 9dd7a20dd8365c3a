// The ground: a grid of vertices read from "Data/Land.eld", each with a position and one
// ground texture. It is drawn as two triangles a cell, batched by texture: opaque where a
// triangle's corners share one texture, and where they differ a black underlay with each
// texture added on top, weighted 1 at its own corners and 0 at the others, so the textures
// fade into each other. Also the height query, the file writer, and the operations of a
// terrain editor (TerrainEditor.cpp), which nothing in the saver calls.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Records.h"
#include "platform/d3d8/D3D8.h"
#include "show/Model.h"

struct TerrainFile;

// One entry of the texture table: a file in "Texture/Terra/" and its texture.
struct TerrainTexture {
    char name[128];
    TextureRecord texture;

    TerrainTexture() : name{} {}
};

// The two draw batches of one table entry, in vertex buffers the terrain owns. Counts and
// rooms are in triangles (three LitVertex each).
struct TerrainBatch {
    std::int32_t baseCount = 0;
    IDirect3DVertexBuffer8* baseBuffer = nullptr; // drawn opaque
    std::int32_t blendCount = 0;
    IDirect3DVertexBuffer8* blendBuffer = nullptr; // drawn additively, weighted by alpha
    std::int32_t baseRoom = 0;
    std::int32_t blendRoom = 0;
};

// One grid vertex.
struct TerrainCell {
    std::int32_t texture = 0; // index into the texture table
    float x = 0, y = 0, z = 0;
    std::uint8_t shade = 255;       // grey level of the vertex colour
    std::uint32_t markerColour = 0; // set by the editor display
};

struct TerrainSelectionEntry {
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::int32_t paintFlag = 0; // 1: PaintTexture paints this vertex
    float weight = 0;           // carried along from the brush
};

struct TerrainBrushCell {
    std::int32_t paintFlag = 0;
    float weight = 0;
};

// A square stamp of size x size cells, cell (i, j) at i + j x size, centred by half size.
struct TerrainBrush {
    std::int32_t size = 0;
    std::int32_t halfSize = 0;
    std::vector<TerrainBrushCell> cells;
};

class Terrain {
public:
    static constexpr int kMaxTextures = 50;
    static constexpr const char* kTextureFolder = "Texture/Terra/";
    static constexpr const char* kUnderlayName = "Black.bmp";
    // Brush files beyond these bounds are refused.
    static constexpr int kMaxBrushes = 1000;
    static constexpr int kMaxBrushSize = 256;

    Terrain();
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // Reads the grid from block (size bytes, which the terrain takes over and frees) or,
    // without a block, from the disk file `name`, creates the batches' buffers on the device
    // and builds the mesh. E_FAIL for a file that cannot be read or is not a sound grid; the
    // terrain then keeps what it had. A null device loads the grid without a mesh. A
    // Direct3D failure while building the mesh is returned with the grid loaded.
    HRESULT Load(IDirect3DDevice8* device, const char* name, std::uint8_t* block, std::uint32_t size);
    // Loads every table entry's texture from "Texture/Terra/" of media archive 453; a
    // missing one leaves its entry untextured.
    void LoadTextures();
    // Rewrites every batch from the cells; a buffer too small for its batch is made anew
    // at the size needed. The first Direct3D failure is returned; its batch stays empty.
    HRESULT BuildMesh();
    void ComputeVertexNormal(int column, int row, float* nx, float* ny, float* nz) const;

    using Alphas = std::array<std::uint8_t, 3>;

    // One triangle of cell (column, row), corners as in the corner table of Terrain.cpp,
    // with the corners' alphas and a lift added to every height.
    void WriteMeshTriangle1(LitVertex out[3], int column, int row, std::uint8_t alpha0, std::uint8_t alpha1,
                            std::uint8_t alpha2, float lift) const {
        WriteMeshTriangle(1, out, column, row, {alpha0, alpha1, alpha2}, lift);
    }
    void WriteMeshTriangle2(LitVertex out[3], int column, int row, std::uint8_t alpha0, std::uint8_t alpha1,
                            std::uint8_t alpha2, float lift) const {
        WriteMeshTriangle(2, out, column, row, {alpha0, alpha1, alpha2}, lift);
    }
    void WriteMeshTriangle3(LitVertex out[3], int column, int row, std::uint8_t alpha0, std::uint8_t alpha1,
                            std::uint8_t alpha2, float lift) const {
        WriteMeshTriangle(3, out, column, row, {alpha0, alpha1, alpha2}, lift);
    }
    void WriteMeshTriangle4(LitVertex out[3], int column, int row, std::uint8_t alpha0, std::uint8_t alpha1,
                            std::uint8_t alpha2, float lift) const {
        WriteMeshTriangle(4, out, column, row, {alpha0, alpha1, alpha2}, lift);
    }
    // The same triangles for the shadow overlay: opaque grey vertices with the caller's
    // texture coordinates (uStart/vStart at the cell's first column/row, uEnd/vEnd at the next).
    void WriteOverlayTriangle1(LitVertex out[3], int column, int row, float uStart, float vStart, float uEnd,
                               float vEnd) const {
        WriteOverlayTriangle(1, out, column, row, uStart, vStart, uEnd, vEnd);
    }
    void WriteOverlayTriangle2(LitVertex out[3], int column, int row, float uStart, float vStart, float uEnd,
                               float vEnd) const {
        WriteOverlayTriangle(2, out, column, row, uStart, vStart, uEnd, vEnd);
    }
    void WriteOverlayTriangle3(LitVertex out[3], int column, int row, float uStart, float vStart, float uEnd,
                               float vEnd) const {
        WriteOverlayTriangle(3, out, column, row, uStart, vStart, uEnd, vEnd);
    }
    void WriteOverlayTriangle4(LitVertex out[3], int column, int row, float uStart, float vStart, float uEnd,
                               float vEnd) const {
        WriteOverlayTriangle(4, out, column, row, uStart, vStart, uEnd, vEnd);
    }

    // Draws the batches, then the editor display when the editor flag is set.
    void Render(IDirect3DDevice8* device);
    // The surface height at (x, z) plus a small lift per layer; 0 on an empty terrain.
    void GetHeight(float x, float* y, float z, int layer) const;
    // Writes the grid as a "Data/Land.eld" file, through a temporary file renamed into
    // place; E_FAIL when there is no grid or any write fails (the old file is then kept).
    HRESULT Save(const char* name) const;

    void RestoreDeviceObjects(IDirect3DDevice8* device);
    void InvalidateDeviceObjects();
    void DeleteDeviceObjects();

    // Editor operations (TerrainEditor.cpp). None rebuilds the mesh.
    // Replaces the brush list from a text file; E_FAIL (list kept) when it cannot be read.
    HRESULT LoadBrushes(const char* name);
    void ClearSegment(float x1, float* y1, float z1, float x2, float* y2, float z2) const;
    void MoveSelection(float dx, float dy, float dz);
    void SelectInRectangle(IDirect3DDevice8* device, std::int32_t keep, float x0, float y0, float x1,
                           float y1);
    void PickVertex(IDirect3DDevice8* device, float mx, float my);
    void ApplyBrush();
    void PaintTexture();
    void PreviousTexture();
    void NextTexture();
    void DeleteTexture();

    // Whether cell (column, row) is split from (column + 1, row) to (column, row + 1).
    bool IsAntiDiagonal(int column, int row) const;
    TerrainCell& Cell(int column, int row) { return cells[Index(column, row)]; }
    const TerrainCell& Cell(int column, int row) const { return cells[Index(column, row)]; }
    float NominalX(int column) const { return -extentX / 2 + column * cellSizeX; }
    float NominalZ(int row) const { return extentZ / 2 - row * cellSizeZ; }
    bool HasGrid() const { return columns >= 2 && rows >= 2; }

    bool diagonalFlag = false;       // every cell split along the anti-diagonal
    std::int32_t currentTexture = 0; // the texture the editor paints with
    std::int32_t textureRepeat = 0;  // cells one copy of a ground texture spans
    std::int32_t textureCount = 0;   // used entries of the table
    TerrainTexture textures[kMaxTextures];
    std::int32_t columns = 0; // vertices along x
    std::int32_t rows = 0;    // vertices along z
    TerrainBatch batches[kMaxTextures];
    std::vector<TerrainCell> cells; // row by row, column by column within a row
    float extentX = 0;
    float cellSizeX = 0;
    float extentZ = 0;
    float cellSizeZ = 0;
    bool editorFlag = false; // draw the editor display
    Model marker;            // drawn at the selected vertices by the editor display; holds no mesh
    std::int32_t selectionCount = 0;
    std::vector<TerrainSelectionEntry> selection; // room for columns x rows x 4 entries
    std::vector<TerrainBrush> brushes;
    std::int32_t currentBrush = 0;

private:
    std::size_t Index(int column, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>(column);
    }
    struct MeshLists;

    void AdoptFile(TerrainFile& file);
    HRESULT CreateBuffers();
    void ReleaseBuffers();
    void SortTriangle(MeshLists& lists, int triangle, int column, int row) const;
    HRESULT Upload(IDirect3DVertexBuffer8*& buffer, std::int32_t& room, std::int32_t& count,
                   const std::vector<LitVertex>& vertices);
    void WriteMeshTriangle(int triangle, LitVertex out[3], int column, int row, Alphas alpha,
                           float lift) const;
    void WriteOverlayTriangle(int triangle, LitVertex out[3], int column, int row, float uStart, float vStart,
                              float uEnd, float vEnd) const;
    void RenderEditorDisplay(IDirect3DDevice8* device);
    bool AppendSelection(const TerrainSelectionEntry& entry);
    bool IsSelected(int column, int row, std::int32_t count) const;

    IDirect3DDevice8* device = nullptr; // the device the buffers live on
};
