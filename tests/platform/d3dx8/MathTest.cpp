/*
 * Checks the D3DX matrix, quaternion and vector functions against hand-worked values, written-out
 * formulas and the core MatrixMultiply. Vectors are rows multiplied from the left, so a matrix's
 * fourth row holds the translation and a product applies its left factor first. The tests share
 * three constant matrices and copy them wherever a function is to write over its own input.
 * Results that must be identical are compared by bits or with zero tolerance, the others within a
 * small rounding margin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/Geometry.h"
#include "platform/d3dx8/D3DX8Math.h"

namespace {

const D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
// An affine transform with a rotation, a non-uniform scale and a translation.
const D3DXMATRIX kAffine(0.6f, 0.8f, 0, 0, -1.6f, 1.2f, 0, 0, 0, 0, 3, 0, 5, -7, 2, 1);
// A general matrix with a projective column.
const D3DXMATRIX kGeneral(2, 1, 0, 0.5f, 0, 3, 1, 0, 1, 0, 4, 0.25f, 7, -2, 3, 1);

// A tolerance of 0 asks for equal values, which still lets -0 match 0; SameBits is the stricter
// check.
void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "at " << r << c;
}

// Compares the stored bytes, so 0 and -0 count as different and a difference in the last bit
// shows.
bool SameBits(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(D3DXMatrix, IdentityScalingAndTranspose) {
    // Starting from kGeneral rather than a blank matrix shows that the call overwrites the entries
    // it must clear.
    D3DXMATRIX m = kGeneral;
    EXPECT_EQ(D3DXMatrixIdentity(&m), &m);
    EXPECT_TRUE(SameBits(m, kIdentity));

    D3DXMatrixScaling(&m, 2, 3, 4);
    ExpectMatrixNear(m, D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1), 0);

    m = kGeneral;
    // In place, a plain entry-by-entry copy would read values it had already replaced, so the
    // result is compared with the untouched kGeneral.
    EXPECT_EQ(D3DXMatrixTranspose(&m, &m), &m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m.m[r][c], kGeneral.m[c][r]);
}

TEST(D3DXMatrix, MultiplyAppliesTheFirstFirstAndMatchesTheCoreProduct) {
    D3DXMATRIX scale, move = kIdentity, product;
    D3DXMatrixScaling(&scale, 2, 2, 2);
    move._41 = 10;
    D3DXMatrixMultiply(&product, &scale, &move); // scale, then move
    const D3DXVECTOR3 p(1, 1, 1);
    D3DXVECTOR3 q;
    // Scaling takes (1, 1, 1) to (2, 2, 2) and the move adds 10 to x, giving 12. In the opposite
    // order x would be (1 + 10) * 2 = 22.
    D3DXVec3TransformCoord(&q, &p, &product);
    EXPECT_EQ(q, D3DXVECTOR3(12, 2, 2));

    D3DXMATRIX core;
    MatrixMultiply(&core, &kAffine, &kGeneral);
    D3DXMatrixMultiply(&product, &kAffine, &kGeneral);
    // Equality to the last bit means that even the order of the additions matters, since another
    // order can round differently.
    EXPECT_TRUE(SameBits(product, core));

    D3DXMATRIX a = kAffine, b = kGeneral;
    D3DXMatrixMultiply(&a, &a, &kGeneral); // out aliases the first input
    D3DXMatrixMultiply(&b, &kAffine, &b);  // and the second
    EXPECT_TRUE(SameBits(a, core));
    EXPECT_TRUE(SameBits(b, core));
}

TEST(D3DXMatrix, InverseUndoesTheMatrixAndRefusesASingularOne) {
    for (const D3DXMATRIX& m : {kAffine, kGeneral}) {
        D3DXMATRIX inverse, product;
        float determinant = 0;
        ASSERT_EQ(D3DXMatrixInverse(&inverse, &determinant, &m), &inverse);
        // kGeneral has a projective column, so a shortcut that inverts only affine matrices would
        // fail on it.
        D3DXMatrixMultiply(&product, &m, &inverse);
        ExpectMatrixNear(product, kIdentity);
    }
    D3DXMATRIX inverse;
    float determinant = 0;
    D3DXMatrixInverse(&inverse, &determinant, &kAffine);
    // With (0, 0, 0, 1) as the last column, the determinant is that of the upper 3 x 3 part: 3 *
    // (0.72 + 1.28) = 6.
    EXPECT_NEAR(determinant, 3 * (0.6f * 1.2f + 0.8f * 1.6f), 1e-5f);

    D3DXMATRIX singular = kGeneral, out = kAffine;
    // Making one row twice another gives a determinant of zero. The output was filled with kAffine
    // beforehand, so the check below can tell that a refused inverse leaves it alone.
    for (int c = 0; c < 4; ++c)
        singular.m[2][c] = 2 * singular.m[1][c];
    EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &singular), nullptr);
    EXPECT_TRUE(SameBits(out, kAffine));
}

TEST(D3DXMatrix, RotationYTurnsXTowardsMinusZ) {
    D3DXMATRIX m;
    D3DXMatrixRotationY(&m, 0.5f);
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    ExpectMatrixNear(m, D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1), 0);
    // The float closest to a quarter turn has a cosine that is not quite zero, hence the tolerance
    // on the turned vector.
    D3DXMatrixRotationY(&m, 3.1415927f * 0.5f);
    const D3DXVECTOR3 x(1, 0, 0);
    D3DXVECTOR3 turned;
    D3DXVec3TransformNormal(&turned, &x, &m);
    EXPECT_NEAR(turned.x, 0, 1e-6f);
    EXPECT_NEAR(turned.z, -1, 1e-6f);
}

// A quarter turn about each axis carries the next axis round as D3DX turns it:
// x takes y to +z, z takes x to +y (row vectors on the left).
TEST(D3DXMatrix, RotationXAndZTurnTheNextAxisForward) {
    struct Case {
        // A function pointer lets the X and Z rotations share one loop.
        D3DXMATRIX* (*rotation)(D3DXMATRIX*, float);
        D3DXVECTOR3 from, to;
    };
    // Each rotation is tried on both axes it moves, which fixes the sign of both sine entries.
    const Case cases[] = {
        {D3DXMatrixRotationX, {0, 1, 0}, {0, 0, 1}},
        {D3DXMatrixRotationX, {0, 0, 1}, {0, -1, 0}},
        {D3DXMatrixRotationZ, {1, 0, 0}, {0, 1, 0}},
        {D3DXMatrixRotationZ, {0, 1, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        D3DXMATRIX m;
        c.rotation(&m, 3.1415927f * 0.5f);
        D3DXVECTOR3 turned;
        D3DXVec3TransformNormal(&turned, &c.from, &m);
        EXPECT_NEAR(turned.x, c.to.x, 1e-6f);
        EXPECT_NEAR(turned.y, c.to.y, 1e-6f);
        EXPECT_NEAR(turned.z, c.to.z, 1e-6f);
    }
    D3DXMATRIX x, z;
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    D3DXMatrixRotationX(&x, 0.5f);
    // Row r of the matrix is where axis r lands, so the y row reads (0, c, s) and the positive
    // sine stands above the diagonal.
    ExpectMatrixNear(x, D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1), 0);
    D3DXMatrixRotationZ(&z, 0.5f);
    ExpectMatrixNear(z, D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 0);
}

TEST(D3DXMatrix, RotationQuaternionMatchesTheAxisRotation) {
    // A half-angle quaternion about y gives the same matrix as RotationY.
    const float angle = 0.7f;
    const D3DXQUATERNION q{0, std::sin(angle / 2), 0, std::cos(angle / 2)};
    D3DXMATRIX fromQuaternion, fromAngle;
    D3DXMatrixRotationQuaternion(&fromQuaternion, &q);
    D3DXMatrixRotationY(&fromAngle, angle);
    ExpectMatrixNear(fromQuaternion, fromAngle, 1e-6f);

    // A general unit quaternion: the documented entries, translation zero, _44 one.
    const D3DXQUATERNION g{0.1f, 0.5f, -0.3f, 0.8062258f};
    // The squares of x, y and z add up to 0.35 and w is the root of 0.65, so the length is 1. The
    // formula below holds only for unit length.
    D3DXMatrixRotationQuaternion(&fromQuaternion, &g);
    const float x = g.x, y = g.y, z = g.z, w = g.w;
    ExpectMatrixNear(fromQuaternion,
                     D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
                                2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
                                2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, 0, 0, 0,
                                1),
                     1e-6f);
    // And it is orthonormal.
    D3DXMATRIX transposed, product;
    // For an orthonormal matrix the transpose is the inverse, so the product must be the identity.
    D3DXMatrixTranspose(&transposed, &fromQuaternion);
    D3DXMatrixMultiply(&product, &fromQuaternion, &transposed);
    ExpectMatrixNear(product, kIdentity);
}

// Gives the unit quaternion for a turn about y. Since all such turns share one axis, slerp between
// two of them must equal a plain blend of their angles.
D3DXQUATERNION AboutY(float angle) {
    return {0, std::sin(angle / 2), 0, std::cos(angle / 2)};
}

// Compares component by component, so q and -q count as different although they describe the same
// rotation.
void ExpectQuaternionNear(const D3DXQUATERNION& a, const D3DXQUATERNION& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

TEST(D3DXQuaternion, SlerpBlendsTheAngleAndTakesTheShorterArc) {
    const D3DXQUATERNION q1 = AboutY(0.2f), q2 = AboutY(1.4f);
    D3DXQUATERNION out;
    EXPECT_EQ(D3DXQuaternionSlerp(&out, &q1, &q2, 0), &out);
    ExpectQuaternionNear(out, q1, 1e-6f);
    D3DXQuaternionSlerp(&out, &q1, &q2, 1);
    ExpectQuaternionNear(out, q2);
    // A quarter of the way from 0.2 to 1.4 is 0.2 + 0.25 * 1.2 = 0.5.
    D3DXQuaternionSlerp(&out, &q1, &q2, 0.25f);
    ExpectQuaternionNear(out, AboutY(0.5f));

    // -q2 is the same rotation: the blend goes the short way and ends on q2's rotation.
    const D3DXQUATERNION flipped{-q2.x, -q2.y, -q2.z, -q2.w};
    // The dot product with q1 is negative here, about -0.83, which is the sign that the other arc
    // is shorter. The result must also come out on q1's side, not as the negated quaternion.
    D3DXQuaternionSlerp(&out, &q1, &flipped, 0.25f);
    ExpectQuaternionNear(out, AboutY(0.5f));

    // Nearly parallel inputs blend linearly instead of dividing by a vanishing sine.
    const D3DXQUATERNION near = AboutY(0.2000001f);
    D3DXQuaternionSlerp(&out, &q1, &near, 0.5f);
    EXPECT_TRUE(std::isfinite(out.w));
    ExpectQuaternionNear(out, q1);

    // The output may be an input.
    out = q1;
    // Halfway from 0.2 to 1.4 is 0.8; writing a component of the output before q1 is fully read
    // would spoil this.
    D3DXQuaternionSlerp(&out, &out, &q2, 0.5f);
    ExpectQuaternionNear(out, AboutY(0.8f));
}

TEST(D3DXVec3, TransformsAsRowVectors) {
    const D3DXVECTOR3 v(1, 2, 3);
    D3DXVECTOR4 h;
    // The vector is taken with w = 1, so the fourth row is added in full: the result is (12, 5,
    // 17, 2.25).
    D3DXVec3Transform(&h, &v, &kGeneral);
    EXPECT_FLOAT_EQ(h.x, 1 * 2 + 2 * 0 + 3 * 1 + 7);
    EXPECT_FLOAT_EQ(h.y, 1 * 1 + 2 * 3 + 3 * 0 - 2);
    EXPECT_FLOAT_EQ(h.z, 1 * 0 + 2 * 1 + 3 * 4 + 3);
    EXPECT_FLOAT_EQ(h.w, 0.5f + 0 + 0.75f + 1);

    D3DXVECTOR3 coord;
    // The same transform followed by a division by w, so x becomes 12 / 2.25. An affine matrix
    // would give w = 1 and hide a missing division.
    D3DXVec3TransformCoord(&coord, &v, &kGeneral);
    EXPECT_FLOAT_EQ(coord.x, h.x / h.w);
    EXPECT_FLOAT_EQ(coord.y, h.y / h.w);
    EXPECT_FLOAT_EQ(coord.z, h.z / h.w);

    D3DXVECTOR3 normal = v; // in place, and the translation row is not applied
    D3DXVec3TransformNormal(&normal, &normal, &kAffine);
    // Adding the translation of 5 would give 2.4 instead of -2.6.
    EXPECT_FLOAT_EQ(normal.x, 0.6f - 3.2f);
    EXPECT_FLOAT_EQ(normal.y, 0.8f + 2.4f);
    EXPECT_FLOAT_EQ(normal.z, 9);
}

} // namespace
