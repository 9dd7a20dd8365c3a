// The geometry routines: small vector operations, the matrix product, cubic Bezier
// points, the left-handed look-at, the view-frustum planes and the box test, a
// two-sided ray-triangle test, a 3x3 determinant, and the screen-quad writers.
// Single precision throughout, in the exact order of operations the callers' data
// was made with; angles are degrees. Nothing allocates; only ViewFrustum holds state.
#pragma once

#include "platform/d3d8/D3D8.h"
#include "platform/d3dx8/D3DX8Math.h"

// Plane a·x + b·y + c·z + d; a point with a value >= 0 lies on the kept side.
struct Plane {
    float a, b, c, d;
};

// Frustum planes in the order right, left, bottom, top, far, near.
enum FrustumPlaneIndex {
    kPlaneRight,
    kPlaneLeft,
    kPlaneBottom,
    kPlaneTop,
    kPlaneFar,
    kPlaneNear,
    kFrustumPlanes
};

// The planes of the current frame's camera, refilled by the frame update; all zero
// (every box passes) until then.
extern Plane ViewFrustum[kFrustumPlanes];

D3DXVECTOR3 MakeVector(float x, float y, float z);
D3DXVECTOR3 AddVectors(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
D3DXVECTOR3 ScaleVector(float s, const D3DXVECTOR3& v);
D3DXVECTOR3* Vec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXVECTOR3* Vec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s);
float Vec3LengthSquared(const D3DXVECTOR3* v);
float Vec3Length(const D3DXVECTOR3* v);
float Vec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXVECTOR3* Vec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
float Sign(float x);

// out = a * b (a applied first); out may be a or b.
D3DXMATRIX* MatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
// t = 1 gives p[0], t = 0 gives p[3].
D3DXVECTOR3* BezierPoint(D3DXVECTOR3* out, float t, const D3DXVECTOR3 p[4]);
// Left-handed look-at; E_INVALIDARG (and identity) when no view can be built.
HRESULT BuildViewMatrix(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* target,
                        const D3DXVECTOR3* up);
void ExtractFrustumPlanes(IDirect3DDevice8* device, Plane planes[kFrustumPlanes]);
// World x view x projection as the device holds them: model space to clip space, for picking.
D3DXMATRIX DeviceClipMatrix(IDirect3DDevice8* device);
void NormalizePlane(Plane* plane);
bool BoxInFrustum(const D3DXVECTOR3 corners[8], const Plane planes[kFrustumPlanes]);
bool IntersectTriangle(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction, const D3DXVECTOR3* p,
                       const D3DXVECTOR3* q, const D3DXVECTOR3* r, float* distance);
// rows[i][0..2] are the three rows; rows[i][3] is not read.
float Determinant3(const float rows[3][4]);
// Extents are max x, min x, max y, min y, max z, min z.
void TransformBox(float out[6], const float extents[6], const D3DXMATRIX* m);
D3DXMATRIX* MakeBillboardMatrix(D3DXMATRIX* out, float a, float b, float sx, float sy);

struct ScreenVertex;

// The four ScreenVertex of a new screen quad in strip order: all at (0, 0) with z 0.99 and
// rhw 0.5, white, texture corners (0, 1), (0, 0), (1, 1), (1, 0). The writers below move them.
void InitScreenQuad(ScreenVertex vertices[4]);
// Four ScreenVertex of a strip at fractions of the viewport; z and rhw are kept.
HRESULT WriteScreenQuad(D3DVIEWPORT8 viewport, IDirect3DVertexBuffer8* buffer, float x, float y, float w,
                        float h, DWORD diffuse, float u0, float v0, float u1, float v1);
HRESULT WriteRotatedScreenQuad(D3DVIEWPORT8 viewport, IDirect3DVertexBuffer8* buffer, float angle, float cx,
                               float cy, float w, float h, DWORD diffuse, float u0, float v0, float u1,
                               float v1);
