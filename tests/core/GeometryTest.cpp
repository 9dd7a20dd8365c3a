/*
 * Checks the vector, matrix, curve, frustum, ray and screen quad routines against values worked
 * out by hand. The frustum tests set a view and a projection on a recording device, let
 * ExtractFrustumPlanes turn them into planes, and pass boxes of eight corners to BoxInFrustum. The
 * screen quad tests write through a vertex buffer over plain memory, so both the lock arguments
 * and the resulting vertices can be read directly. Matrices act on row vectors, with the
 * translation in the fourth row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/Geometry.h"
#include "core/Records.h"
#include "platform/d3d8/RecordingDevice.h"

namespace {

const D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-6f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "at " << r << c;
}

void ExpectVectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A recording device holding a view and a projection.
struct TransformDevice {
    // Must stay ahead of device, whose initializer calls it; members are initialized in the order
    // they are declared.
    RecordingDirect3D d3d;
    RecordingDevice* device = d3d.CreateTestDevice(640, 480);
    // Sets both transforms on the same device, as the planes depend on the two together. A second
    // call replaces the pair.
    IDirect3DDevice8* With(const D3DXMATRIX& view, const D3DXMATRIX& projection) {
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        return device;
    }
};

// A vertex buffer over plain memory that records its lock calls.
struct MemoryVertexBuffer : IDirect3DVertexBuffer8 {
    // Room for exactly one quad, 4 * 28 = 112 bytes, all zero at the start.
    std::vector<BYTE> bytes = std::vector<BYTE>(4 * sizeof(ScreenVertex));
    bool failLock = false;
    int locks = 0, unlocks = 0;
    // The 99s cannot be mistaken for a passed 0, so a test that expects 0 also proves that Lock
    // was called.
    UINT lockOffset = 99, lockSize = 0;
    DWORD lockFlags = 99;
    // The buffer is a local variable of its test, so the reference count is a constant and Release
    // deletes nothing.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override {
        // The attempt is counted and its arguments are kept even when the lock is set to fail. In
        // that case data is left unwritten.
        ++locks;
        lockOffset = offset;
        lockSize = size;
        lockFlags = flags;
        if (failLock) return E_FAIL;
        *data = bytes.data() + offset;
        return S_OK;
    }
    HRESULT Unlock() override {
        ++unlocks;
        return S_OK;
    }
    // The quad writers have to succeed without asking this buffer for its size.
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC*) override { return E_NOTIMPL; }
    ScreenVertex* vertices() { return reinterpret_cast<ScreenVertex*>(bytes.data()); }
};

// The projection the device state sets: fields of 54 and 44 degrees, near 0.05,
// far 300, and _44 left at the identity's 1, which moves the far plane out to ~6300.
D3DXMATRIX SaverProjection() {
    const float nearZ = 0.05f, farZ = 300.0f;
    D3DXMATRIX p = kIdentity;
    // Each scale is the cotangent of half the full angle in radians: 54 degrees gives 1 / tan(27)
    // = about 1.96, and 44 degrees gives 1 / tan(22) = about 2.48.
    p._11 = 1.0f / std::tan(0.9424778f / 2);
    p._22 = 1.0f / std::tan(0.7679449f / 2);
    p._33 = farZ / (farZ - nearZ);
    // Copies z into w. With _44 still 1 this makes w = z + 1 instead of z.
    p._34 = 1;
    // Makes depth 0 at the near distance: _33 * 0.05 + _43 = 0.
    p._43 = -nearZ * farZ / (farZ - nearZ);
    return p;
}

void BoxAround(D3DXVECTOR3 corners[8], D3DXVECTOR3 centre, float half) {
    // The low three bits of i choose the side on x, y and z. Corner 5, binary 101, lies at +x, -y,
    // +z.
    for (int i = 0; i < 8; ++i)
        corners[i] = centre + D3DXVECTOR3(i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half);
}

} // namespace

TEST(Geometry, SmallVectorRoutines) {
    const D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6);
    D3DXVECTOR3 out;
    // Each of these routines returns its output pointer, so the result can be used within the same
    // expression.
    ExpectVectorNear(*Vec3Add(&out, &a, &b), D3DXVECTOR3(5, 7, 9));
    ExpectVectorNear(*Vec3Scale(&out, &a, 2), D3DXVECTOR3(2, 4, 6));
    // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    ExpectVectorNear(*Vec3Cross(&out, &a, &b), D3DXVECTOR3(-3, 6, -3));
    EXPECT_EQ(Vec3Dot(&a, &b), 32);
    EXPECT_EQ(Vec3LengthSquared(&a), 14);
    EXPECT_FLOAT_EQ(Vec3Length(&b), std::sqrt(77.0f));
    // Cross product into one of its own inputs.
    out = a;
    // The inputs must be read before the output is stored. Writing x = -3 first would make y come
    // out as 3*4 - (-3)*6 = 30 instead of 6.
    ExpectVectorNear(*Vec3Cross(&out, &out, &b), D3DXVECTOR3(-3, 6, -3));
}

TEST(Geometry, SignOfEachKindOfValue) {
    const struct {
        float x, sign;
    } cases[] = {{2.5f, 1}, {1e-30f, 1}, {0.0f, 0}, {-0.0f, 0}, {-3.0f, -1}, {NAN, -1}};
    // Negative zero equals zero and so has sign 0. NaN is neither above nor equal to zero, and the
    // routine is expected to treat it as negative.
    for (const auto& c : cases)
        EXPECT_EQ(Sign(c.x), c.sign) << c.x;
}

TEST(Geometry, MatrixMultiplyAppliesTheFirstMatrixFirstAndMayAlias) {
    D3DXMATRIX scale = kIdentity, translate = kIdentity;
    scale._11 = scale._22 = scale._33 = 2;
    translate._41 = 10;
    D3DXMATRIX product;
    MatrixMultiply(&product, &scale, &translate);
    EXPECT_EQ(product._11, 2);
    EXPECT_EQ(product._41, 10); // scaled first, then moved: the translation is not scaled

    const D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const D3DXMATRIX b(2, 0, 1, 0, 0, 3, 0, 1, 1, 0, 4, 0, 0, 1, 0, 5);
    D3DXMATRIX separate, aliasA = a, aliasB = b;
    MatrixMultiply(&separate, &a, &b);
    // The output is also an input here and in the next call. Storing elements while rows and
    // columns are still being read would spoil the later sums.
    MatrixMultiply(&aliasA, &aliasA, &b);
    MatrixMultiply(&aliasB, &a, &aliasB);
    // A byte comparison is fair because all the products and sums are small whole numbers, which
    // float holds exactly.
    EXPECT_EQ(std::memcmp(&separate, &aliasA, sizeof separate), 0);
    EXPECT_EQ(std::memcmp(&separate, &aliasB, sizeof separate), 0);
    EXPECT_EQ(separate._11, 1 * 2 + 3 * 1);
    // Row 4 of a times column 4 of b: 13*0 + 14*1 + 15*0 + 16*5 = 94.
    EXPECT_EQ(separate._44, 14 * 1 + 16 * 5);
}

TEST(Geometry, BezierEndPointsAndMidpoint) {
    const D3DXVECTOR3 p[4] = {{0, 0, 0}, {8, 16, 0}, {16, 0, 8}, {24, 8, 32}};
    D3DXVECTOR3 out;
    // The parameter runs backwards: 1 gives the first control point and 0 gives the last.
    ExpectVectorNear(*BezierPoint(&out, 1.0f, p), p[0], 0);
    ExpectVectorNear(*BezierPoint(&out, 0.0f, p), p[3], 0);
    // The weights at one half are 1, 3, 3 and 1 eighths, giving (12, 7, 7). These values are exact
    // in float, so no tolerance is needed.
    const D3DXVECTOR3 mid = (p[0] + p[1] * 3 + p[2] * 3 + p[3]) / 8;
    ExpectVectorNear(*BezierPoint(&out, 0.5f, p), mid, 0);
}

TEST(Geometry, BuildViewMatrixCases) {
    // The columns of the expected matrix are the camera's x, y and z axes, and the fourth row
    // holds minus the eye's position along each. An up vector parallel to the view cannot define
    // y, so (0,1,0) is used instead, and (0,0,1) when the view is parallel to that too. Looking
    // straight up, z = (0,1,0) and y = (0,0,1) give x = y cross z = (-1,0,0).
    const struct {
        const char* what;
        D3DXVECTOR3 eye, target, up;
        HRESULT result;
        D3DXMATRIX expected;
    } cases[] = {
        {"looking along +z", {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, S_OK, kIdentity},
        {"moved eye",
         {1, 2, 3},
         {1, 2, 4},
         {0, 1, 0},
         S_OK,
         D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1)},
        {"eye on target", {5, 5, 5}, {5, 5, 5}, {0, 1, 0}, E_INVALIDARG, kIdentity},
        {"up along the view: y from (0,1,0)",
         {0, 0, 0},
         {3, 0, 0},
         {1, 0, 0},
         S_OK,
         D3DXMATRIX(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1)},
        {"looking straight up: y from (0,0,1)",
         {0, 0, 0},
         {0, 2, 0},
         {0, 1, 0},
         S_OK,
         D3DXMATRIX(-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1)},
        {"looking straight down: y from (0,0,1)",
         {0, 0, 0},
         {0, -2, 0},
         {0, -1, 0},
         S_OK,
         D3DXMATRIX(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The nines show that the routine writes the whole matrix. With the eye on the target it
        // reports an error but still stores the identity.
        D3DXMATRIX out(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
        EXPECT_EQ(BuildViewMatrix(&out, &c.eye, &c.target, &c.up), c.result);
        ExpectMatrixNear(out, c.expected);
    }
}

TEST(Geometry, FrustumPlanesOfTheSaverProjection) {
    TransformDevice device;
    Plane planes[kFrustumPlanes];
    ExtractFrustumPlanes(device.With(kIdentity, SaverProjection()), planes);

    // With normals of unit length, the plane equation gives a true distance.
    for (const Plane& p : planes)
        EXPECT_NEAR(p.a * p.a + p.b * p.b + p.c * p.c, 1.0f, 1e-5f);
    // Far: z <= ~6300, because _44 = 1 adds one to w.
    const double q = 300.0 / 299.95;
    // With w = z + 1 and depth q*z - 0.05*q, the condition depth <= w becomes (1 - q)*z + 1 +
    // 0.05*q >= 0. As q - 1 is just 1/5999, the limit lies near z = 1.05 * 5999, about 6299.
    // Dividing by the length of the normal turns c into -1.
    EXPECT_NEAR(planes[kPlaneFar].c, -1.0f, 1e-6f);
    EXPECT_NEAR(planes[kPlaneFar].d, (1 + 0.05 * q) / (q - 1), 3.0); // float rounding of q - 1
    EXPECT_GT(planes[kPlaneFar].d, 6290);
    EXPECT_LT(planes[kPlaneFar].d, 6310);
    // Near: z >= -w, so it lies behind the eye.
    EXPECT_NEAR(planes[kPlaneNear].c, 1.0f, 1e-6f);
    // Here depth >= -w becomes (1 + q)*z + 1 - 0.05*q >= 0, so d is about 0.95 / 2 = 0.475. That
    // puts the plane at z = -0.475, which is why a box around z = -0.2 passes below.
    EXPECT_NEAR(planes[kPlaneNear].d, (1 - 0.05 * q) / (1 + q), 1e-4);
    // Sides open by half of 54 degrees, top and bottom by half of 44 (plus the w offset).
    EXPECT_LT(planes[kPlaneRight].a, 0);
    // The normals point into the view, so the left plane faces +x and the right plane faces -x.
    EXPECT_GT(planes[kPlaneLeft].a, 0);
    EXPECT_GT(planes[kPlaneBottom].b, 0);
    EXPECT_LT(planes[kPlaneTop].b, 0);
    // A ratio of two coefficients is unchanged by normalizing the plane, so it can be compared
    // with the projection directly.
    EXPECT_NEAR(-planes[kPlaneRight].a / planes[kPlaneRight].c, 1 / std::tan(0.9424778 / 2),
                1e-5); // c4 - c1 = (-_11, 0, 1, 1)

    const struct {
        const char* what;
        D3DXVECTOR3 centre;
        float half;
        bool inside;
    } boxes[] = {
        {"ahead of the camera", {0, 0, 10}, 1, true},
        {"straddling the right edge", {10, 0, 10}, 6, true},
        {"beyond the right edge", {100, 0, 10}, 1, false},
        {"above the top", {0, 100, 10}, 1, false},
        {"behind the camera", {0, 0, -10}, 1, false},
        {"between z = -w and the near distance", {0, 0, -0.2f}, 0.1f, true},
        {"past 300 but before the far plane", {0, 0, 5000}, 10, true},
        {"past the far plane", {0, 0, 7000}, 10, false},
    };
    // At z = 10 the right edge lies at x = (10 + 1) / 1.96, about 5.6. The straddling box covers x
    // from 4 to 16 and counts as inside, since a box that is partly visible must be kept.
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.what);
        D3DXVECTOR3 corners[8];
        BoxAround(corners, b.centre, b.half);
        EXPECT_EQ(BoxInFrustum(corners, planes), b.inside);
    }
}

TEST(Geometry, FrustumPlanesFollowTheView) {
    TransformDevice device;
    const D3DXVECTOR3 eye(0, 0, 0), target(1, 0, 0), up(0, 1, 0);
    D3DXMATRIX view;
    BuildViewMatrix(&view, &eye, &target, &up);
    Plane planes[kFrustumPlanes];
    // The camera looks along +x, so a box at x = 10 is ahead of it and one at z = 10 is off to its
    // side. Planes taken from the projection alone would give the opposite answers.
    ExtractFrustumPlanes(device.With(view, SaverProjection()), planes);
    D3DXVECTOR3 corners[8];
    BoxAround(corners, D3DXVECTOR3(10, 0, 0), 1);
    EXPECT_TRUE(BoxInFrustum(corners, planes));
    BoxAround(corners, D3DXVECTOR3(0, 0, 10), 1);
    EXPECT_FALSE(BoxInFrustum(corners, planes));
}

TEST(Geometry, BoxTestCornerOnThePlaneCountsAsInside) {
    // The planes left at zero give 0 for every point and so reject nothing, which leaves the
    // result to the right plane.
    Plane planes[kFrustumPlanes] = {};
    planes[kPlaneRight] = {1, 0, 0, 0}; // keeps x >= 0
    D3DXVECTOR3 corners[8];
    BoxAround(corners, D3DXVECTOR3(-1, 0, 0), 1); // corners at x = -2 and x = 0
    EXPECT_TRUE(BoxInFrustum(corners, planes));
    // These corners lie at x = -2.5 and x = -0.5, all on the outer side.
    BoxAround(corners, D3DXVECTOR3(-1.5f, 0, 0), 1);
    EXPECT_FALSE(BoxInFrustum(corners, planes));

    const Plane zero[kFrustumPlanes] = {};
    EXPECT_TRUE(BoxInFrustum(corners, zero)); // before the first frame everything passes
}

TEST(Geometry, NormalizePlaneScalesAndLeavesADegeneratePlaneAlone) {
    // The normal (0, 3, 4) has length 5, and d must be divided by it as well: 10 / 5 = 2.
    Plane p{0, 3, 4, 10};
    NormalizePlane(&p);
    EXPECT_FLOAT_EQ(p.b, 0.6f);
    EXPECT_FLOAT_EQ(p.c, 0.8f);
    EXPECT_FLOAT_EQ(p.d, 2.0f);
    Plane degenerate{0, 0, 0, 5};
    // The normal has length 0, so dividing would turn a, b and c into NaN. The plane keeps its
    // values instead.
    NormalizePlane(&degenerate);
    EXPECT_EQ(degenerate.d, 5);
    EXPECT_FALSE(std::isnan(degenerate.a));
}

TEST(Geometry, IntersectTriangleCases) {
    const D3DXVECTOR3 p(0, 0, 5), q(1, 0, 5), r(0, 1, 5);
    // The triangle lies in the plane z = 5. Both of its sides and its edges count as hits, and a
    // triangle behind the origin is reported with a negative distance, so a caller interested in
    // what lies ahead has to check the sign.
    const struct {
        const char* what;
        D3DXVECTOR3 origin, direction;
        bool hit;
        float distance;
    } cases[] = {
        {"front", {0.25f, 0.25f, 0}, {0, 0, 1}, true, 5},
        {"back side", {0.25f, 0.25f, 10}, {0, 0, -1}, true, 5},
        {"behind the origin", {0.25f, 0.25f, 10}, {0, 0, 1}, true, -5},
        {"on the edge u = 0", {0, 0.5f, 0}, {0, 0, 1}, true, 5},
        {"on the edge u + v = det", {0.5f, 0.5f, 0}, {0, 0, 1}, true, 5},
        {"outside", {2, 2, 0}, {0, 0, 1}, false, 0},
        {"parallel", {0.25f, 0.25f, 0}, {1, 0, 0}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A value no case produces, used to show that a miss leaves the output as it was.
        float distance = 123;
        EXPECT_EQ(IntersectTriangle(&c.origin, &c.direction, &p, &q, &r, &distance), c.hit);
        EXPECT_FLOAT_EQ(distance, c.hit ? c.distance : 123.0f);
    }
}

TEST(Geometry, Determinant3) {
    // The fourth column holds values that would disturb the result if the routine read it.
    const float identity[3][4] = {{1, 0, 0, 7}, {0, 1, 0, 7}, {0, 0, 1, 7}};
    const float rows[3][4] = {{1, 2, 3, 99}, {4, 5, 6, 99}, {7, 8, 10, 99}};
    const float singular[3][4] = {{1, 2, 3, 0}, {2, 4, 6, 0}, {1, 1, 1, 0}};
    EXPECT_EQ(Determinant3(identity), 1);
    // 1*(50 - 48) - 2*(40 - 42) + 3*(32 - 35) = 2 + 4 - 9 = -3.
    EXPECT_EQ(Determinant3(rows), -3);
    // The second row is twice the first, so the determinant is 0.
    EXPECT_EQ(Determinant3(singular), 0);
}

TEST(Geometry, TransformBoxAndBillboard) {
    D3DXMATRIX m = kIdentity;
    m._41 = 10;
    m._11 = -1; // mirrors x, so max and min swap
    // The order is maximum then minimum for each axis. With x' = 10 - x, the old maximum 1 becomes
    // 9 and the old minimum -2 becomes 12, so the two must be sorted again before they are stored.
    const float extents[6] = {1, -2, 2, -2, 3, -3};
    float out[6];
    TransformBox(out, extents, &m);
    const float expected[6] = {12, 9, 2, -2, 3, -3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;

    D3DXMATRIX billboard;
    MakeBillboardMatrix(&billboard, 90, 0, 2, 3);
    // For 90 and 0 the result is a plain scale by 2 and 3. The third row is zero, so the z of a
    // transformed point has no effect.
    ExpectMatrixNear(billboard, D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
}

TEST(Geometry, ANewScreenQuadIsWhiteAtTheOriginInStripOrder) {
    ScreenVertex quad[4];
    InitScreenQuad(quad);
    // Bottom left, top left, bottom right, top right, with v = 1 at the bottom.
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].x, 0.0f);
        EXPECT_EQ(quad[i].y, 0.0f);
        EXPECT_EQ(quad[i].z, 0.99f);
        EXPECT_EQ(quad[i].rhw, 0.5f);
        EXPECT_EQ(quad[i].diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(quad[i].u, uv[i][0]);
        EXPECT_EQ(quad[i].v, uv[i][1]);
    }
}

TEST(Geometry, WriteScreenQuadMapsFractionsOfTheViewport) {
    MemoryVertexBuffer buffer;
    // The writer does not set z and rhw, so they are filled in first and checked for survival at
    // the end.
    for (int i = 0; i < 4; ++i) {
        buffer.vertices()[i].z = 0.99f;
        buffer.vertices()[i].rhw = 0.5f;
    }
    // An origin other than zero shows that it is added: left is 10 + 0.25*200 = 60, top is 20 +
    // 0.5*100 = 70, right is 10 + 0.75*200 = 160 and bottom is 20 + 0.75*100 = 95.
    const D3DVIEWPORT8 viewport{10, 20, 200, 100, 0, 1};
    EXPECT_EQ(
        WriteScreenQuad(viewport, &buffer, 0.25f, 0.5f, 0.5f, 0.25f, 0x80FF0000u, 0.1f, 0.2f, 0.3f, 0.4f),
        S_OK);
    EXPECT_EQ(buffer.lockOffset, 0u);
    // The lock covers just the four vertices, 4 * 28 bytes.
    EXPECT_EQ(buffer.lockSize, 112u);
    EXPECT_EQ(buffer.lockFlags, 0u);
    EXPECT_EQ(buffer.unlocks, 1);
    const struct {
        float x, y, u, v;
    } expected[4] = {
        {60, 95, 0.1f, 0.4f}, {60, 70, 0.1f, 0.2f}, {160, 95, 0.3f, 0.4f}, {160, 70, 0.3f, 0.2f}};
    for (int i = 0; i < 4; ++i) {
        const ScreenVertex& v = buffer.vertices()[i];
        EXPECT_FLOAT_EQ(v.x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(v.y, expected[i].y) << i;
        EXPECT_EQ(v.u, expected[i].u);
        EXPECT_EQ(v.v, expected[i].v);
        EXPECT_EQ(v.diffuse, 0x80FF0000u);
        EXPECT_EQ(v.z, 0.99f);
        EXPECT_EQ(v.rhw, 0.5f);
    }
}

TEST(Geometry, WriteScreenQuadFailuresLeaveTheBufferAlone) {
    MemoryVertexBuffer buffer;
    buffer.failLock = true;
    const D3DVIEWPORT8 viewport{0, 0, 640, 480, 0, 1};
    // The code of the failed lock is returned to the caller. There must be no Unlock after it, and
    // the 112 bytes stay zero.
    EXPECT_EQ(WriteScreenQuad(viewport, &buffer, 0, 0, 1, 1, 0, 0, 0, 1, 1), E_FAIL);
    EXPECT_EQ(WriteRotatedScreenQuad(viewport, &buffer, 0, 0.5f, 0.5f, 1, 1, 0, 0, 0, 1, 1), E_FAIL);
    EXPECT_EQ(buffer.unlocks, 0);
    EXPECT_EQ(std::vector<BYTE>(112, 0), buffer.bytes);
    // A missing buffer gives an error result and is not dereferenced.
    EXPECT_EQ(WriteScreenQuad(viewport, nullptr, 0, 0, 1, 1, 0, 0, 0, 1, 1), E_FAIL);
}

TEST(Geometry, RotatedScreenQuad) {
    MemoryVertexBuffer buffer;
    const D3DVIEWPORT8 viewport{0, 0, 600, 600, 0, 1};
    const float cx = 0.5f, cy = 0.5f, w = 0.2f, h = 0.1f;
    ASSERT_EQ(WriteRotatedScreenQuad(viewport, &buffer, 90, cx, cy, w, h, 0xFFFFFFFFu, 0, 0, 1, 1), S_OK);
    // The top left corner, offset (-w/2, -h/2) from the centre, turns by 90 degrees to (h/2,
    // -w/2). Its x is (0.5 + 0.05) * 600 = 330. Vertical offsets are scaled by 800/600 after the
    // turn, so its y is (0.5 - 0.1 * 4/3) * 600 = 220.
    EXPECT_NEAR(buffer.vertices()[1].x, (cx + h / 2) * 600, 1e-3);
    EXPECT_NEAR(buffer.vertices()[1].y, (cy - w / 2 * 800 / 600) * 600, 1e-3);

    MemoryVertexBuffer straight, plain;
    WriteRotatedScreenQuad(viewport, &straight, 0, cx, cy, w, h, 0, 0, 0, 1, 1);
    // At angle 0 the rotated quad must equal a plain one whose height has the same 4/3 factor: x
    // from 240 to 360 and y from 260 to 340.
    WriteScreenQuad(viewport, &plain, cx - w / 2, cy - h / 2 * 800 / 600, w, h * 800 / 600, 0, 0, 0, 1, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(straight.vertices()[i].x, plain.vertices()[i].x, 1e-3) << i;
        EXPECT_NEAR(straight.vertices()[i].y, plain.vertices()[i].y, 1e-3) << i;
        EXPECT_EQ(straight.vertices()[i].u, plain.vertices()[i].u);
    }
}
