// The terrain's editor operations: brushes from a text file, the vertex selection (picked
// under the mouse, taken in a screen rectangle, stamped with a brush), moving and painting
// the selection, stepping through and deleting table textures, a ground-clearance query
// for segments, and the selection display at the end of Terrain::Render.
#include <cmath>
#include <fstream>

#include "core/Geometry.h"
#include "landscape/Terrain.h"

namespace {

constexpr std::uint32_t kSelectedColour = 0xFFFF00FF;
constexpr std::uint32_t kPlainColour = 0xFFFFFFFF;

// trunc(value) clamped to low..high, without converting a value an int cannot hold.
int TruncateInto(float value, int low, int high) {
    // The test is negated so that a NaN, which fails every comparison, comes back as low instead
    // of reaching the cast.
    if (!(value > static_cast<float>(low))) return low;
    if (value >= static_cast<float>(high)) return high;
    return static_cast<int>(value);
}

// Where a vertex lands on the screen, widened by a margin of clip units: left and right
// in x, and ya above yb in y (y downwards), scaled by the given half sizes.
struct ScreenSpan {
    // With a positive w, left is less than right and yb less than ya; the callers' containment
    // tests rely on that order.
    float left, right, ya, yb;
};

// False for a vertex at or behind the camera plane.
bool ProjectVertex(const D3DXMATRIX& m, const TerrainCell& cell, float margin, float halfWidth,
                   float halfHeight, ScreenSpan* span) {
    // The position is a row vector with w of 1, so the matrix's fourth row adds the translation.
    const float cx = cell.x * m._11 + cell.y * m._21 + cell.z * m._31 + m._41;
    const float cy = cell.x * m._12 + cell.y * m._22 + cell.z * m._32 + m._42;
    const float cz = cell.x * m._13 + cell.y * m._23 + cell.z * m._33 + m._43;
    const float cw = cell.x * m._14 + cell.y * m._24 + cell.z * m._34 + m._44;
    // This comes before the divisions by cw, and the negated form refuses a NaN depth too.
    if (!(cz > 0)) return false;
    // The margin is added before the divide, so the span shrinks with distance: margin 2 and half
    // width 400 give 16 pixels at cw 100, but 8 at cw 200.
    span->left = ((cx - margin) / cw + 1) * halfWidth;
    span->right = ((cx + margin) / cw + 1) * halfWidth;
    span->ya = (1 - (cy - margin) / cw) * halfHeight;
    span->yb = (1 - (cy + margin) / cw) * halfHeight;
    return true;
}

// The text holds the size, then size x size pairs of weight and paint flag, with i running fastest
// to match the i + j x size layout. The size is checked before it sets the allocation.
bool ReadBrush(std::istream& in, TerrainBrush* brush) {
    if (!(in >> brush->size) || brush->size < 1 || brush->size > Terrain::kMaxBrushSize) return false;
    // Integer halving centres odd sizes exactly, while even ones reach one cell further to the low
    // side: size 4 covers offsets -2 to +1.
    brush->halfSize = brush->size / 2;
    brush->cells.resize(static_cast<std::size_t>(brush->size) * static_cast<std::size_t>(brush->size));
    for (TerrainBrushCell& cell : brush->cells)
        if (!(in >> cell.weight >> cell.paintFlag)) return false;
    return true;
}

} // namespace

// Brushes are parsed into a local list that replaces the member only once all have been read. The
// current brush goes back to 0 even when the load fails.
HRESULT Terrain::LoadBrushes(const char* name) {
    currentBrush = 0;
    if (!name) return E_FAIL;
    std::ifstream in(name);
    int count = 0;
    if (!in || !(in >> count) || count < 0 || count > kMaxBrushes) return E_FAIL;
    std::vector<TerrainBrush> list(static_cast<std::size_t>(count));
    for (TerrainBrush& brush : list)
        if (!ReadBrush(in, &brush)) return E_FAIL;
    brushes = std::move(list);
    return S_OK;
}

// Samples the segment where it crosses each grid column, finds the largest depth below the ground
// there, and raises both ends by that amount, so its slope is kept. Columns and rows are taken at
// their nominal places, not at the x and z stored in the cells.
void Terrain::ClearSegment(float x1, float* y1, float z1, float x2, float* y2, float z2) const {
    // A segment that does not run towards +x crosses no column after its first.
    if (!HasGrid() || !(x2 - x1 > 0)) return;
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (z2 - z1) * (z2 - z1));
    // Truncation gives the column left of x1 and the +1 the next one. With extentX 100 and
    // cellSizeX 10, x1 = -27 gives 2.3, so column 3 at x = -20. If first exceeds last, nothing is
    // sampled and the lift stays 0.
    const int first = TruncateInto((x1 + extentX / 2) / cellSizeX, -1, columns - 2) + 1;
    const int last = TruncateInto((x2 + extentX / 2) / cellSizeX, 0, columns - 1);
    const float slope = (z2 - z1) / (x2 - x1);
    float lift = 0;
    for (int column = first; column <= last; ++column) {
        const float xc = NominalX(column);
        const float zc = slope * xc + (z2 - slope * x2);
        const float along = std::sqrt((xc - x1) * (xc - x1) + (zc - z1) * (zc - z1));
        const float segment = (*y2 - *y1) * along / length + *y1;
        // Rows run towards falling z, hence the subtraction from extentZ / 2. The upper clamp is
        // rows - 2 because row + 1 is read as well.
        const int row = TruncateInto((extentZ / 2 - zc) / cellSizeZ, 0, rows - 2);
        const float top = Cell(column, row).y, bottom = Cell(column, row + 1).y;
        // Linear between the two vertices of the column edge: a quarter cell past a top of 4, with
        // a bottom of 8, the ground is 5.
        const float ground = top + (NominalZ(row) - zc) * (bottom - top) / cellSizeZ;
        if (segment < ground && ground - segment > lift) lift = ground - segment;
    }
    *y1 += lift;
    *y2 += lift;
}

// Paint flag and weight play no part here. An entry listed twice would move its vertex twice, so
// the selection must hold no duplicates.
void Terrain::MoveSelection(float dx, float dy, float dz) {
    for (std::int32_t i = 0; i < selectionCount; ++i) {
        TerrainCell& cell = Cell(selection[i].column, selection[i].row);
        cell.x += dx;
        cell.y += dy;
        cell.z += dz;
    }
}

// The vector's size is the fixed room and selectionCount the part in use; a full selection refuses
// the entry instead of growing.
bool Terrain::AppendSelection(const TerrainSelectionEntry& entry) {
    if (static_cast<std::size_t>(selectionCount) >= selection.size()) return false;
    selection[static_cast<std::size_t>(selectionCount++)] = entry;
    return true;
}

bool Terrain::IsSelected(int column, int row, std::int32_t count) const {
    for (std::int32_t i = 0; i < count; ++i)
        if (selection[i].column == column && selection[i].row == row) return true;
    return false;
}

// The first keep entries survive and the new ones follow them, so a keep of 0 starts afresh and a
// larger one extends the selection. The rectangle is in pixels of the viewport.
void Terrain::SelectInRectangle(IDirect3DDevice8* d, std::int32_t keep, float x0, float y0, float x1,
                                float y1) {
    // Only entries that exist can be kept.
    selectionCount = keep < 0 ? 0 : (keep < selectionCount ? keep : selectionCount);
    if (!HasGrid()) return;
    D3DVIEWPORT8 viewport = {};
    d->GetViewport(&viewport);
    const auto halfWidth = static_cast<float>(viewport.Width / 2);
    const auto halfHeight = static_cast<float>(viewport.Height / 2);
    const D3DXMATRIX m = DeviceClipMatrix(d);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            ScreenSpan span;
            if (!ProjectVertex(m, Cell(column, row), 2, halfWidth, halfHeight, &span)) continue;
            // The whole widened span must lie strictly inside, so the caller has to pass x0 below
            // x1 and y0 below y1; reversed corners select nothing.
            if (!(span.left > x0 && span.right < x1 && span.ya > y0 && span.yb < y1)) continue;
            if (!IsSelected(column, row, selectionCount)) AppendSelection({column, row, 1, 1.0f});
        }
}

// Casts a ray through the mouse position, given as fractions 0 to 1 of the view, and selects the
// first corner of the nearest cell hit, which the brush then stamps around. If the view matrix has
// no inverse, the old selection stays.
void Terrain::PickVertex(IDirect3DDevice8* d, float mx, float my) {
    if (!HasGrid()) return;
    D3DXMATRIX projection, view, inverse;
    d->GetTransform(D3DTS_PROJECTION, &projection);
    d->GetTransform(D3DTS_VIEW, &view);
    if (!D3DXMatrixInverse(&inverse, nullptr, &view)) return;
    // The view-space point at depth 1 under the mouse: mx 0.75 becomes 0.5 in clip space, and y is
    // negated because my grows downwards.
    const D3DXVECTOR3 ray((2 * mx - 1) / projection._11, -(2 * my - 1) / projection._22, 1);
    // The last row of the inverse view matrix is the camera's position in the world.
    const D3DXVECTOR3 origin(inverse._41, inverse._42, inverse._43);
    // Only the rotation part is applied, since a direction must not be translated.
    const D3DXVECTOR3 direction(ray.x * inverse._11 + ray.y * inverse._21 + ray.z * inverse._31,
                                ray.x * inverse._12 + ray.y * inverse._22 + ray.z * inverse._32,
                                ray.x * inverse._13 + ray.y * inverse._23 + ray.z * inverse._33);
    const auto position = [&](int column, int row) {
        const TerrainCell& cell = Cell(column, row);
        return D3DXVECTOR3(cell.x, cell.y, cell.z);
    };
    selectionCount = 0;
    bool hit = false;
    float best = 0;
    for (int column = 0; column + 1 < columns; ++column)
        for (int row = 0; row + 1 < rows; ++row) {
            const D3DXVECTOR3 corner = position(column, row), far = position(column + 1, row + 1);
            const D3DXVECTOR3 halves[2][3] = {{corner, position(column, row + 1), far},
                                              {corner, far, position(column + 1, row)}};
            for (const auto& half : halves) {
                float distance = 0;
                // A triangle behind the camera gives a negative distance and is not a hit.
                if (!IntersectTriangle(&origin, &direction, &half[0], &half[1], &half[2], &distance) ||
                    distance < 0)
                    continue;
                if (hit && distance >= best) continue;
                hit = true;
                best = distance;
                // A nearer hit replaces the earlier one, so at most one entry is left for
                // ApplyBrush to use as its centre.
                selectionCount = 0;
                AppendSelection({column, row, 1, 1.0f});
            }
        }
    if (hit) {
        ApplyBrush();
        return;
    }
    // No hit: the vertices of the far column and row, by where they land on the screen.
    const D3DXMATRIX m = DeviceClipMatrix(d);
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row) {
            // These vertices are the first corner of no cell, so the ray search above cannot
            // select them.
            if (column + 1 != columns && row + 1 != rows) continue;
            ScreenSpan span;
            // Half sizes of 0.5 put the span in the same 0 to 1 range as mx and my.
            if (!ProjectVertex(m, Cell(column, row), 4, 0.5f, 0.5f, &span)) continue;
            if (span.left < mx && mx < span.right && span.yb < my && my < span.ya)
                AppendSelection({column, row, 1, 1.0f});
        }
}

void Terrain::ApplyBrush() {
    // Without a brush or a vertex to stamp it at, the selection stays as it is.
    if (selectionCount <= 0 || currentBrush < 0 || static_cast<std::size_t>(currentBrush) >= brushes.size())
        return;
    const TerrainBrush& brush = brushes[static_cast<std::size_t>(currentBrush)];
    // The centre is copied out first because the stamp overwrites the selection from entry 0.
    const int c0 = selection[0].column, r0 = selection[0].row;
    selectionCount = 0;
    for (int i = 0; i < brush.size; ++i)
        for (int j = 0; j < brush.size; ++j) {
            const int column = c0 + i - brush.halfSize, row = r0 + j - brush.halfSize;
            // Stamp cells beyond the grid's edge are dropped, which keeps every entry a valid
            // index for Cell.
            if (column < 0 || column >= columns || row < 0 || row >= rows) continue;
            const TerrainBrushCell& cell = brush.cells[static_cast<std::size_t>(i + j * brush.size)];
            // Cells with a paint flag of 0 are selected too: MoveSelection moves them, but
            // PaintTexture passes them over.
            AppendSelection({column, row, cell.paintFlag, cell.weight});
        }
}

void Terrain::PaintTexture() {
    if (selectionCount <= 0 || textureCount <= 1) return;
    // Entry 0 is the black underlay and cannot be painted with.
    if (currentTexture < 1 || currentTexture >= textureCount) return;
    for (std::int32_t i = 0; i < selectionCount; ++i)
        if (selection[i].paintFlag == 1) Cell(selection[i].column, selection[i].row).texture = currentTexture;
}

void Terrain::PreviousTexture() {
    if (textureCount <= 1) return;
    // Wraps within 1 to textureCount - 1, leaving out the underlay: with four entries, 1 steps
    // back to 3.
    if (--currentTexture < 1) currentTexture = textureCount - 1;
}

void Terrain::NextTexture() {
    if (textureCount <= 1) return;
    if (++currentTexture >= textureCount) currentTexture = 1;
}

void Terrain::DeleteTexture() {
    if (textureCount <= 1 || currentTexture < 1 || currentTexture >= textureCount) return;
    const std::int32_t current = currentTexture;
    TerrainBatch& deleted = batches[current];
    // The buffers are released before the shift below overwrites their pointers.
    if (deleted.baseBuffer) deleted.baseBuffer->Release();
    if (deleted.blendBuffer) deleted.blendBuffer->Release();
    for (std::int32_t i = current; i + 1 < textureCount; ++i) {
        textures[i] = textures[i + 1];
        batches[i] = batches[i + 1];
    }
    textures[textureCount - 1] = TerrainTexture();
    // The last batch was copied down as bare pointers, so this slot is cleared without a release;
    // its buffers now belong to the slot before it.
    batches[textureCount - 1] = TerrainBatch();
    --textureCount;
    for (TerrainCell& cell : cells) {
        // Follows the shifted table. Deleting entry 2 turns 3 into 2, while vertices that used 2
        // fall back to 1.
        if (cell.texture >= current) --cell.texture;
        if (cell.texture < 1) cell.texture = 1;
        // With the black entry alone, every vertex takes it.
        if (textureCount == 1) cell.texture = 0;
    }
    // When only the underlay is left this gives 1, which is outside the table, and PaintTexture's
    // range check then refuses it.
    currentTexture = current > 1 ? current - 1 : 1;
}

void Terrain::RenderEditorDisplay(IDirect3DDevice8* d) {
    // One flag per vertex spares a search of the selection for each cell.
    std::vector<bool> selected(cells.size(), false);
    for (std::int32_t i = 0; i < selectionCount; ++i)
        selected[Index(selection[i].column, selection[i].row)] = true;
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i].markerColour = selected[i] ? kSelectedColour : kPlainColour;
    // With light 0 off, the ambient colour set per vertex is what tints the markers; the light is
    // switched on again at the end.
    d->LightEnable(0, FALSE);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const TerrainCell& cell = cells[i];
        d->SetRenderState(D3DRS_AMBIENT, cell.markerColour);
        if (!selected[i]) continue;
        marker.showAxes = true;
        marker.SetPosition(cell.x, cell.y, cell.z);
        marker.Render(d);
        marker.showAxes = false;
    }
    d->LightEnable(0, TRUE);
}
