/*
 * Does the vector, matrix, culling, picking and screen-quad arithmetic for Direct3D 8. Points are
 * row vectors, so the left factor of a matrix product acts first. ExtractFrustumPlanes turns the
 * device's matrices into normalized planes, which BoxInFrustum tests box corners against;
 * ViewFrustum is shared storage for one such set. The quad writers compute four corners as
 * viewport fractions and pass them to WriteQuadCorners, which locks the buffer and stores pixels.
 * InitScreenQuad's z and rhw must already be in that buffer, since the writers leave both alone.
 */
#include "core/Geometry.h"

#include <cmath>
#include <cstring>

#include "core/Records.h"

Plane ViewFrustum[kFrustumPlanes] = {};

D3DXVECTOR3 MakeVector(float x, float y, float z) {
    return D3DXVECTOR3(x, y, z);
}

D3DXVECTOR3 AddVectors(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.x + b.x, a.y + b.y, a.z + b.z);
}

D3DXVECTOR3 ScaleVector(float s, const D3DXVECTOR3& v) {
    return D3DXVECTOR3(s * v.x, s * v.y, s * v.z);
}

D3DXVECTOR3* Vec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = AddVectors(*a, *b);
    return out;
}

D3DXVECTOR3* Vec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s) {
    *out = ScaleVector(s, *v);
    return out;
}

float Vec3LengthSquared(const D3DXVECTOR3* v) {
    return v->x * v->x + v->y * v->y + v->z * v->z;
}

float Vec3Length(const D3DXVECTOR3* v) {
    return std::sqrt(Vec3LengthSquared(v));
}

float Vec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

D3DXVECTOR3* Vec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    // Built in a local before out is written, so out may be a or b; storing component by component
    // would feed new values into the later ones.
    const D3DXVECTOR3 r(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    *out = r;
    return out;
}

// Both zeros give 0; a NaN fails both tests and gives -1.
float Sign(float x) {
    if (x > 0) return 1.0f;
    if (x == 0) return 0.0f;
    return -1.0f;
}

D3DXMATRIX* MatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    D3DXMATRIX product;
    // The loop adds into each element, so they must start at zero. Working in a local is what lets
    // out be a or b, as in DeviceClipMatrix.
    std::memset(&product, 0, sizeof product);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                product.m[i][j] += a->m[i][k] * b->m[k][j];
    *out = product;
    return out;
}

D3DXVECTOR3* BezierPoint(D3DXVECTOR3* out, float t, const D3DXVECTOR3 p[4]) {
    // The four weights sum to 1. For t = 0.25 they are 0.015625, 0.140625, 0.421875 and 0.421875,
    // so a small t stays near p[3] and a path from p[0] to p[3] runs t from 1 down to 0.
    const float s = 1.0f - t;
    D3DXVECTOR3 sum = ScaleVector(t * t * t, p[0]);
    sum = AddVectors(sum, ScaleVector(3.0f * t * t * s, p[1]));
    sum = AddVectors(sum, ScaleVector(3.0f * t * s * s, p[2]));
    sum = AddVectors(sum, ScaleVector(s * s * s, p[3]));
    *out = sum;
    return out;
}

namespace {

// A shorter vector counts as having no direction, which keeps BuildViewMatrix from dividing by a
// length near zero.
constexpr float kMinLength = 1e-6f;

void SetIdentity(D3DXMATRIX* m) {
    *m = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// The part of candidate perpendicular to the unit vector z.
D3DXVECTOR3 Perpendicular(const D3DXVECTOR3& candidate, const D3DXVECTOR3& z) {
    // Removes the part along z, which is right only for a unit z. Candidate (0, 1, 0) with z (0,
    // 0.6, 0.8) gives (0, 0.64, -0.48), of length 0.8, so the result still needs normalizing.
    return candidate - z * Vec3Dot(&candidate, &z);
}

} // namespace

HRESULT BuildViewMatrix(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* target,
                        const D3DXVECTOR3* up) {
    // Comes first so that the error returns leave identity, and because the assignments at the end
    // rely on its zeros in _14, _24 and _34.
    SetIdentity(out);
    D3DXVECTOR3 z = *target - *eye;
    const float zLength = Vec3Length(&z);
    if (zLength < kMinLength) return E_INVALIDARG;
    z = z / zLength;

    D3DXVECTOR3 y = Perpendicular(*up, z);
    float yLength = Vec3Length(&y);
    // An up vector that is zero or parallel to the view direction leaves nothing perpendicular, so
    // world Y is tried and then world Z. Looking straight down, z = (0, -1, 0): up (0, 1, 0) and
    // world Y both give zero, and world Z gives y = (0, 0, 1).
    if (yLength < kMinLength) {
        y = D3DXVECTOR3(0, 1, 0) - z * z.y;
        yLength = Vec3Length(&y);
        if (yLength < kMinLength) {
            y = D3DXVECTOR3(0, 0, 1) - z * z.z;
            yLength = Vec3Length(&y);
            if (yLength < kMinLength) return E_INVALIDARG;
        }
    }
    y = y / yLength;

    D3DXVECTOR3 x;
    // y and z are perpendicular unit vectors, so x already has length 1. The order y, z makes the
    // basis left-handed; swapping them would mirror the view.
    Vec3Cross(&x, &y, &z);

    out->_11 = x.x;
    out->_21 = x.y;
    out->_31 = x.z;
    out->_12 = y.x;
    out->_22 = y.y;
    out->_32 = y.z;
    out->_13 = z.x;
    out->_23 = z.y;
    out->_33 = z.z;
    // Expresses the move by -eye in the new axes, so that the eye itself maps to the origin.
    out->_41 = -Vec3Dot(eye, &x);
    out->_42 = -Vec3Dot(eye, &y);
    out->_43 = -Vec3Dot(eye, &z);
    out->_44 = 1.0f;
    return S_OK;
}

D3DXMATRIX DeviceClipMatrix(IDirect3DDevice8* device) {
    D3DXMATRIX world, view, projection, m;
    device->GetTransform(D3DTS_WORLD, &world);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    MatrixMultiply(&m, &world, &view);
    MatrixMultiply(&m, &m, &projection);
    return m;
}

void ExtractFrustumPlanes(IDirect3DDevice8* device, Plane planes[kFrustumPlanes]) {
    D3DXMATRIX view, projection, m;
    // The results of GetTransform are not tested; a matrix that a failed call leaves unwritten
    // stays identity.
    SetIdentity(&view);
    SetIdentity(&projection);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    // The world matrix is left out, so the planes are in world space and the corners given to
    // BoxInFrustum must be too.
    MatrixMultiply(&m, &view, &projection);

    // Column j of m, and plane = c4 + sign * cj.
    auto combine = [&m](int j, float sign) {
        // A point is within the right edge when clip x <= w, that is w - x >= 0. Clip x and w are
        // the point's products with columns 0 and 3 of m, so column 3 minus column 0 holds the
        // plane's coefficients.
        return Plane{m._14 + sign * m.m[0][j], m._24 + sign * m.m[1][j], m._34 + sign * m.m[2][j],
                     m._44 + sign * m.m[3][j]};
    };
    // Both tables follow FrustumPlaneIndex: entry 0 is column 0 with -1, the right plane.
    // Reordering the enum means reordering them.
    const int column[kFrustumPlanes] = {0, 0, 1, 1, 2, 2};
    const float sign[kFrustumPlanes] = {-1, 1, 1, -1, -1, 1};
    for (int i = 0; i < kFrustumPlanes; ++i) {
        planes[i] = combine(column[i], sign[i]);
        NormalizePlane(&planes[i]);
    }
}

// Scaling d along with the normal keeps the plane where it is and turns its value at a point into
// a signed distance. (0, 0, 2, -4) becomes (0, 0, 1, -2), so a point at z = 5 gives 3.
void NormalizePlane(Plane* plane) {
    const float r = std::sqrt(plane->a * plane->a + plane->b * plane->b + plane->c * plane->c);
    if (r == 0) return; // a degenerate plane stays as it is and keeps every point
    const float inverse = 1.0f / r;
    plane->a *= inverse;
    plane->b *= inverse;
    plane->c *= inverse;
    plane->d *= inverse;
}

// Rejects a box only when all eight corners are behind the same plane. The test is conservative: a
// box outside the frustum near an edge, with no single plane behind which it lies whole, still
// passes.
bool BoxInFrustum(const D3DXVECTOR3 corners[8], const Plane planes[kFrustumPlanes]) {
    for (int i = 0; i < kFrustumPlanes; ++i) {
        const Plane& p = planes[i];
        bool anyInside = false;
        for (int k = 0; k < 8 && !anyInside; ++k)
            anyInside = p.a * corners[k].x + p.b * corners[k].y + p.c * corners[k].z + p.d >= 0;
        if (!anyInside) return false;
    }
    return true;
}

// Solves for the hit in barycentric form, with u and v left multiplied by det so that the one
// division happens only on a hit. The distance is in multiples of direction's length and is
// negative for a triangle behind the origin. On a miss, distance is not written.
bool IntersectTriangle(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction, const D3DXVECTOR3* p,
                       const D3DXVECTOR3* q, const D3DXVECTOR3* r, float* distance) {
    const D3DXVECTOR3 e1 = *q - *p;
    const D3DXVECTOR3 e2 = *r - *p;
    D3DXVECTOR3 pv;
    Vec3Cross(&pv, direction, &e2);
    float det = Vec3Dot(&e1, &pv);

    D3DXVECTOR3 t;
    if (det > 0) {
        t = *origin - *p;
    } else {
        // A negative determinant means the ray meets the other face. Negating t and det together
        // keeps the signs of u, v and the distance, so both faces share the tests below.
        t = *p - *origin;
        det = -det;
    }
    // A determinant this small means the ray runs almost parallel to the triangle. It also grows
    // with the triangle's size and the length of direction.
    if (det < 0.0001f) return false;

    const float u = Vec3Dot(&t, &pv);
    if (u < 0 || u > det) return false;

    D3DXVECTOR3 qv;
    Vec3Cross(&qv, &t, &e1);
    const float v = Vec3Dot(direction, &qv);
    if (v < 0 || u + v > det) return false;

    *distance = Vec3Dot(&e2, &qv) * (1.0f / det);
    return true;
}

float Determinant3(const float rows[3][4]) {
    const float a = rows[0][0], b = rows[0][1], c = rows[0][2];
    const float d = rows[1][0], e = rows[1][1], f = rows[1][2];
    const float g = rows[2][0], h = rows[2][1], l = rows[2][2];
    float total = 0;
    total += a * e * l;
    total += b * f * g;
    total += c * d * h;
    total -= c * e * g;
    total -= a * f * h;
    total -= b * d * l;
    return total;
}

// Transforms all eight corners and takes their extremes, because a rotation can make any of them
// the outermost. The result encloses the turned box and may be larger than it. out must not be
// extents, which is read again for each corner.
void TransformBox(float out[6], const float extents[6], const D3DXMATRIX* m) {
    for (int i = 0; i < 8; ++i) {
        // Each bit of i picks max (clear) or min (set) on one axis: i = 5 takes min x, max y, min
        // z.
        const float x = extents[(i & 1) ? 1 : 0];
        const float y = extents[(i & 2) ? 3 : 2];
        const float z = extents[(i & 4) ? 5 : 4];
        const float tx = x * m->_11 + y * m->_21 + z * m->_31 + m->_41;
        const float ty = x * m->_12 + y * m->_22 + z * m->_32 + m->_42;
        const float tz = x * m->_13 + y * m->_23 + z * m->_33 + m->_43;
        const float value[3] = {tx, ty, tz};
        for (int axis = 0; axis < 3; ++axis) {
            float& maxValue = out[2 * axis];
            float& minValue = out[2 * axis + 1];
            if (i == 0 || value[axis] > maxValue) maxValue = value[axis];
            if (i == 0 || value[axis] < minValue) minValue = value[axis];
        }
    }
}

// Flattens z to 0 and scales x and y, then pitches by -b about X, then turns by 90 - a about Y.
// With a = 90 and b = 0 both rotations vanish and only the scale remains.
D3DXMATRIX* MakeBillboardMatrix(D3DXMATRIX* out, float a, float b, float sx, float sy) {
    const D3DXMATRIX scale(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    const float pitch = -b * kRadiansPerDegree;
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const D3DXMATRIX rotationX(1, 0, 0, 0, 0, cp, sp, 0, 0, -sp, cp, 0, 0, 0, 0, 1);
    const float yaw = (90.0f - a) * kRadiansPerDegree;
    const float cosYaw = std::cos(yaw), sinYaw = std::sin(yaw);
    const D3DXMATRIX rotationY(cosYaw, 0, -sinYaw, 0, 0, 1, 0, 0, sinYaw, 0, cosYaw, 0, 0, 0, 0, 1);
    D3DXMATRIX scaled;
    MatrixMultiply(&scaled, &scale, &rotationX);
    return MatrixMultiply(out, &scaled, &rotationY);
}

namespace {

struct QuadCorner {
    float px, py; // fractions of the viewport
    float u, v;
};

constexpr UINT kQuadBytes = 4 * sizeof(ScreenVertex);

HRESULT WriteQuadCorners(const D3DVIEWPORT8& viewport, IDirect3DVertexBuffer8* buffer,
                         const QuadCorner corners[4], DWORD diffuse) {
    BYTE* bytes = nullptr;
    if (!buffer || FAILED(buffer->Lock(0, kQuadBytes, &bytes, 0))) return E_FAIL;
    if (!bytes) {
        // The lock succeeded without giving a pointer, so it must still be released.
        buffer->Unlock();
        return E_FAIL;
    }
    auto* vertices = reinterpret_cast<ScreenVertex*>(bytes);
    for (int i = 0; i < 4; ++i) {
        // With a viewport at X = 0 and 800 wide, px = 0.25 becomes x = 200.
        vertices[i].x = static_cast<float>(viewport.X) + corners[i].px * static_cast<float>(viewport.Width);
        vertices[i].y = static_cast<float>(viewport.Y) + corners[i].py * static_cast<float>(viewport.Height);
        vertices[i].diffuse = diffuse;
        vertices[i].u = corners[i].u;
        vertices[i].v = corners[i].v;
    }
    buffer->Unlock();
    return S_OK;
}

} // namespace

void InitScreenQuad(ScreenVertex vertices[4]) {
    // The same strip order as the writers use: bottom left, top left, bottom right, top right.
    const float corners[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i)
        vertices[i] = ScreenVertex(D3DXVECTOR3(0, 0, 0.99f), 0.5f, corners[i][0], corners[i][1], 0xFFFFFFFF);
}

HRESULT WriteScreenQuad(D3DVIEWPORT8 viewport, IDirect3DVertexBuffer8* buffer, float x, float y, float w,
                        float h, DWORD diffuse, float u0, float v0, float u1, float v1) {
    const QuadCorner corners[4] = {
        {x, y + h, u0, v1}, {x, y, u0, v0}, {x + w, y + h, u1, v1}, {x + w, y, u1, v0}};
    return WriteQuadCorners(viewport, buffer, corners, diffuse);
}

HRESULT WriteRotatedScreenQuad(D3DVIEWPORT8 viewport, IDirect3DVertexBuffer8* buffer, float angle, float cx,
                               float cy, float w, float h, DWORD diffuse, float u0, float v0, float u1,
                               float v1) {
    // Turns the corner offsets about the centre (cx, cy); since y grows downward, a positive angle
    // is clockwise on screen. At angle 0, corner 0 is offset by (-w/2, h/2), the bottom left.
    const float c = std::cos(angle * kRadiansPerDegree);
    const float s = std::sin(angle * kRadiansPerDegree);
    const float dx[4] = {(-w * c - h * s) / 2, (-w * c + h * s) / 2, (w * c - h * s) / 2,
                         (w * c + h * s) / 2};
    const float dy[4] = {(-w * s + h * c) / 2, (-w * s - h * c) / 2, (w * s + h * c) / 2,
                         (w * s - h * c) / 2};
    const float u[4] = {u0, u0, u1, u1};
    const float v[4] = {v1, v0, v1, v0};
    // Offsets are in fractions of the viewport width, and 800/600 converts the vertical ones to
    // fractions of the height of a 4:3 viewport. At 800 by 600, w = h = 0.1 gives an 80 by 80
    // pixel square at any angle. In WriteScreenQuad h is a fraction of the height instead.
    QuadCorner corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = {cx + dx[i], cy + dy[i] * 800.0f / 600.0f, u[i], v[i]};
    return WriteQuadCorners(viewport, buffer, corners, diffuse);
}
