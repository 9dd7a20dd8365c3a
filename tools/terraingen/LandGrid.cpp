// Building the terrain's grid from the layout and painting it with the editor's operations.
#include "tools/terraingen/LandGrid.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "landscape/TerrainFile.h"

namespace terraingen {

namespace {

// Ground steeper than this (rise per unit, about 40 degrees) shows bare rock.
constexpr float kRockSlope = 0.85f;
// Bank vertices up to this height above the water show gravel, higher ones mud.
constexpr float kGravelAboveWater = 2.0f;

using Classes = std::vector<GroundTexture>;

GroundTexture GroundOf(const scene::SceneLayout& layout, const scene::Vec3& v) {
    if (layout.Slope(v.x, v.z) > kRockSlope) return GroundTexture::Rock;
    switch (layout.GroundAt(v.x, v.z)) {
    case scene::Ground::Bank:
        return v.y <= scene::kWaterLevel + kGravelAboveWater ? GroundTexture::Gravel : GroundTexture::Mud;
    case scene::Ground::Rock:
        return GroundTexture::Rock;
    case scene::Ground::Forest:
        return GroundTexture::Forest;
    case scene::Ground::Meadow:
        break;
    }
    return GroundTexture::Meadow;
}

std::size_t At(int column, int row) {
    return static_cast<std::size_t>(row) * scene::kTerrainVertices + static_cast<std::size_t>(column);
}

// A vertex that shares its ground with none of its four neighbours takes the ground most of
// its eight neighbours have: single vertices would blend into a speckle of small stars.
bool JoinLoneVertices(Classes& ground) {
    const int n = scene::kTerrainVertices;
    const Classes before = ground;
    bool changed = false;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const GroundTexture own = before[At(c, r)];
            std::array<int, std::size(kGroundTextures)> votes = {};
            bool shared = false;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    if ((dr == 0 && dc == 0) || c + dc < 0 || c + dc >= n || r + dr < 0 || r + dr >= n) continue;
                    const GroundTexture other = before[At(c + dc, r + dr)];
                    ++votes[static_cast<std::size_t>(other)];
                    if (other == own && (dr == 0 || dc == 0)) shared = true;
                }
            if (shared) continue;
            std::size_t best = 0;
            for (std::size_t k = 1; k < votes.size(); ++k)
                if (votes[k] > votes[best]) best = k;
            ground[At(c, r)] = static_cast<GroundTexture>(best);
            changed = true;
        }
    return changed;
}

// The layout's vertices, all of the first texture.
TerrainFile LayoutGrid(const scene::SceneLayout& layout) {
    TerrainFile file;
    for (GroundTexture texture : kGroundTextures)
        file.names.emplace_back(GroundTextureName(texture));
    file.extentX = file.extentZ = scene::kTerrainSize;
    file.columns = file.rows = scene::kTerrainVertices;
    for (int r = 0; r < file.rows; ++r)
        for (int c = 0; c < file.columns; ++c) {
            const scene::Vec3 v = layout.TerrainVertex(c, r);
            file.cells.push_back({1, v.x, v.y, v.z});
        }
    return file;
}

void Paint(Terrain& terrain, GroundTexture texture, const std::vector<TerrainSelectionEntry>& vertices) {
    terrain.selectionCount = 0;
    for (const TerrainSelectionEntry& entry : vertices)
        terrain.selection[static_cast<std::size_t>(terrain.selectionCount++)] = entry;
    terrain.currentTexture = TextureIndex(texture);
    terrain.PaintTexture();
}

// The trodden yard: the editor's brush, a plus of five vertices, stamped at the vertex
// nearest the house.
std::vector<TerrainSelectionEntry> YardVertices(const scene::SceneLayout& layout, Terrain& terrain) {
    const scene::House& house = layout.TheHouse();
    const int column = static_cast<int>((house.centre.x + terrain.extentX / 2) / terrain.cellSizeX + 0.5f);
    const int row = static_cast<int>((terrain.extentZ / 2 - house.centre.z) / terrain.cellSizeZ + 0.5f);
    TerrainBrush plus;
    plus.size = 3;
    plus.halfSize = 1;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            plus.cells.push_back({i == 1 || j == 1 ? 1 : 0, 1.0f});
    terrain.brushes = {plus};
    terrain.currentBrush = 0;
    terrain.selectionCount = 1;
    terrain.selection[0] = {column, row, 1, 1.0f};
    terrain.ApplyBrush();
    return {terrain.selection.begin(), terrain.selection.begin() + terrain.selectionCount};
}

// Every vertex's ground from the layout, the yard's mud over it, and then no vertex alone.
Classes ClassifyVertices(const scene::SceneLayout& layout, Terrain& terrain) {
    const int n = scene::kTerrainVertices;
    Classes ground(static_cast<std::size_t>(n) * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            ground[At(c, r)] = GroundOf(layout, layout.TerrainVertex(c, r));
    for (const TerrainSelectionEntry& entry : YardVertices(layout, terrain))
        if (entry.paintFlag == 1) ground[At(entry.column, entry.row)] = GroundTexture::Mud;
    for (int pass = 0; pass < 4; ++pass)
        if (!JoinLoneVertices(ground)) break;
    return ground;
}

} // namespace

int TextureIndex(GroundTexture texture) {
    return static_cast<int>(texture) + 1;
}

HRESULT BuildTerrain(const scene::SceneLayout& layout, Terrain& terrain) {
    const std::vector<std::uint8_t> bytes = EncodeTerrainFile(LayoutGrid(layout));
    auto* block = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    if (!block) return E_OUTOFMEMORY;
    std::memcpy(block, bytes.data(), bytes.size());
    const HRESULT loaded = terrain.Load(nullptr, "Data/Land.eld", block, static_cast<std::uint32_t>(bytes.size()));
    if (FAILED(loaded)) return loaded;

    const Classes ground = ClassifyVertices(layout, terrain);
    for (GroundTexture texture : kGroundTextures) {
        std::vector<TerrainSelectionEntry> vertices;
        for (int r = 0; r < terrain.rows; ++r)
            for (int c = 0; c < terrain.columns; ++c)
                if (ground[At(c, r)] == texture) vertices.push_back({c, r, 1, 1.0f});
        Paint(terrain, texture, vertices);
    }
    return S_OK;
}

} // namespace terraingen
