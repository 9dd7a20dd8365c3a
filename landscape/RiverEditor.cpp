// The river's editor operations: pick a control point on screen, drag it along the
// unlocked axes, change a key point's width with the wheel. A key point carries its
// handles along, a handle keeps the opposite handle of its key point on one line, and a
// closed path keeps its two ends together. Every change asks for two mesh rebuilds.
#include <algorithm>
#include <cmath>

#include "core/Geometry.h"
#include "landscape/River.h"

namespace {

constexpr float kDragPerStep = 0.25f;
constexpr float kWidthPerWheelStep = 0.005f;
constexpr float kMinimumWidth = 0.1f;
constexpr float kPickTolerance = 2.0f; // clip-space units either side of a point

bool IsKeyPoint(std::int32_t index) {
    return index >= 0 && index % 3 == 0;
}

D3DXVECTOR3 PositionOf(const RiverPoint& point) {
    return {point.x, point.y, point.z};
}

D3DXVECTOR3 Difference(const RiverPoint& a, const RiverPoint& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The control points a move of `selected` carries, each once: the point itself, a key
// point's handles, and on a closed path the closing point with its handle.
std::int32_t MovedPoints(const RiverPath& path, std::int32_t selected, std::int32_t moved[5]) {
    const std::int32_t n = path.pointCount;
    std::int32_t count = 0;
    auto add = [&](std::int32_t index) {
        if (index >= 0 && index < n && std::find(moved, moved + count, index) == moved + count)
            moved[count++] = index;
    };
    add(selected);
    if (IsKeyPoint(selected) && n > 1) {
        if (selected > 0) add(selected - 1);
        if (selected / 3 != path.segmentCount) add(selected + 1);
        if (selected == 0 && path.closed) {
            add(n - 1);
            add(n - 2);
        }
    }
    return count;
}

// Turns point `target` onto the line from `pivot` along `direction`, keeping its distance
// from the pivot. Nothing changes when the direction has no length (no line to keep) or
// when the target is the moved point or the pivot itself.
void AlignHandle(RiverPath& path, std::int32_t selected, std::int32_t pivot, std::int32_t target,
                 const D3DXVECTOR3& direction) {
    const std::int32_t n = path.pointCount;
    if (target < 0 || target >= n || pivot < 0 || pivot >= n || target == selected || target == pivot) return;
    const float length = Vec3Length(&direction);
    if (!(length > 0)) return;
    RiverPoint& point = path.points[target];
    const RiverPoint& centre = path.points[pivot];
    const D3DXVECTOR3 arm = Difference(point, centre);
    const float reach = Vec3Length(&arm) / length;
    point.x = centre.x + direction.x * reach;
    point.y = centre.y + direction.y * reach;
    point.z = centre.z + direction.z * reach;
}

// Keeps the handle opposite to a moved handle on the line through their key point.
void AlignOppositeHandle(RiverPath& path, std::int32_t p) {
    const std::int32_t n = path.pointCount;
    if (n < 2) return;
    const RiverPoint* P = path.points;
    if (p % 3 == 2 && p + 2 < n)
        AlignHandle(path, p, p + 1, p + 2, Difference(P[p + 1], P[p]));
    else if (p + 2 == n && path.closed)
        AlignHandle(path, p, 0, 1, Difference(P[p + 1], P[p]));
    else if (p % 3 == 1 && p >= 4)
        AlignHandle(path, p, p - 1, p - 2, Difference(P[p - 1], P[p]));
    else if (p == 1 && path.closed)
        AlignHandle(path, p, n - 1, n - 2, Difference(P[0], P[1]));
}

// Whether the mouse (fractions of the viewport from its top left) lies within the pick
// tolerance around the clip-space point c.
bool PickHits(const D3DXVECTOR4& c, float mouseX, float mouseY) {
    const float left = ((c.x - kPickTolerance) / c.w + 1) * 0.5f;
    const float right = ((c.x + kPickTolerance) / c.w + 1) * 0.5f;
    const float top = (1 - (c.y + kPickTolerance) / c.w) * 0.5f;
    const float bottom = (1 - (c.y - kPickTolerance) / c.w) * 0.5f;
    return left < mouseX && mouseX < right && top < mouseY && mouseY < bottom;
}

// The last built point of the selected path under the mouse, -1 for none; the closing
// point of a closed path lies on the first and is never picked.
std::int32_t PickPoint(IDirect3DDevice8* device, const RiverPath& path, float mouseX, float mouseY) {
    const D3DXMATRIX m = DeviceClipMatrix(device);
    std::int32_t picked = -1;
    for (std::int32_t i = 0; i < path.pointCount; ++i) {
        if (path.closed && i == path.pointCount - 1) continue;
        const D3DXVECTOR3 position = PositionOf(path.builtPoints[i]);
        D3DXVECTOR4 c;
        D3DXVec3Transform(&c, &position, &m);
        if (c.z > 0 && PickHits(c, mouseX, mouseY)) picked = i;
    }
    return picked;
}

} // namespace

void River::EditorInput(IDirect3DDevice8* device, std::int32_t dx, std::int32_t dy, std::int32_t wheel,
                        bool click, DWORD, float mouseX, float mouseY) {
    RiverPath* path = SelectedPath();
    if (!editorMode || path == nullptr) return;
    if (path->selectedPoint != -1) {
        const float mx = editorLocks[kLockX] && dx != 0 ? dx * kDragPerStep : 0.0f;
        const float my = editorLocks[kLockY] && dy != 0 ? dy * kDragPerStep : 0.0f;
        const float mz = editorLocks[kLockZ] && dx != 0 ? dx * kDragPerStep : 0.0f;
        if (mx != 0 || my != 0 || mz != 0) MovePoint(mx, my, mz);
        if (editorLocks[kLockWidth] && wheel != 0) ChangeWidth(wheel * kWidthPerWheelStep);
    }
    if (click) path->selectedPoint = PickPoint(device, *path, mouseX, mouseY);
}

void River::MovePoint(float dx, float dy, float dz) {
    rebuildCountdown = 2;
    RiverPath* path = SelectedPath();
    if (path == nullptr) return;
    const std::int32_t p = path->selectedPoint;
    if (p < 0 || p >= path->pointCount) return;
    std::int32_t moved[5];
    const std::int32_t count = MovedPoints(*path, p, moved);
    for (std::int32_t i = 0; i < count; ++i) {
        RiverPoint& point = path->points[moved[i]];
        point.x += dx;
        point.y += dy;
        point.z += dz;
    }
    AlignOppositeHandle(*path, p);
}

void River::ChangeWidth(float delta) {
    rebuildCountdown = 2;
    RiverPath* path = SelectedPath();
    if (path == nullptr) return;
    const std::int32_t p = path->selectedPoint;
    if (!IsKeyPoint(p) || p >= path->pointCount) return;
    RiverPoint& point = path->points[p];
    point.width = std::max(point.width + delta, kMinimumWidth);
}
