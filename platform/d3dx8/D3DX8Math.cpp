// The D3DX8 matrix, vector and quaternion operations in plain single-precision C++.
// Each result is built in a local first, so the output may alias an input.
#include "platform/d3dx8/D3DX8Math.h"

#include <cmath>

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// Entry [i][j] is row i of a times column j of b. With a scaling x by 2 and b moving x by 3,
// m[3][0] is 3 and a point x becomes 2x + 3; swapping the arguments would give 2x + 6.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    D3DXMATRIX product;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Float addition is not associative, so changing the order of k can change the last
            // bits of the result.
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a->m[i][k] * b->m[k][j];
            product.m[i][j] = sum;
        }
    *out = product;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    D3DXMATRIX t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t.m[i][j] = m->m[j][i];
    *out = t;
    return out;
}

// The inverse is the adjugate divided by the determinant. The s values are the 2 x 2 minors of
// rows 0 and 1, the c values those of rows 2 and 3, and each is shared by several cofactors. For a
// scaling by (2, 4, 5), s0 is 8, c5 is 5, the other products vanish and det is 40.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    // Cofactors by 2 x 2 minors of the upper and lower row pairs, in double precision.
    double a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            a[i][j] = m->m[i][j];
    const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1], s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3], s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3], s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3], c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2], c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2], c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // The determinant is stored before the singularity test, so the caller receives it even when
    // the result is null. It may round to 0 as a float while the inverse exists: a scaling by
    // 1e-20 on three axes has det 1e-60, which only the double can hold.
    if (determinant) *determinant = static_cast<float>(det);
    // Only an exact zero counts as singular. The finite test also stops infinite or NaN input
    // before out is touched.
    if (det == 0.0 || !std::isfinite(det)) return nullptr;
    const double r = 1.0 / det;
    const double inv[4][4] = {
        {(a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * r, (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * r,
         (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * r, (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * r},
        {(-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * r, (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * r,
         (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * r, (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * r},
        {(a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * r, (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * r,
         (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * r, (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * r},
        {(-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * r, (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * r,
         (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * r, (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * r},
    };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = static_cast<float>(inv[i][j]);
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

// A positive angle turns +y towards +z, as (0, 1, 0) times this matrix is (0, c, s).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// q must be of unit length, as nothing here normalises it; otherwise the matrix also scales or
// skews. A quarter turn about z has z = w = 0.7071, so the first row becomes (0, 1, 0), the same
// as D3DXMatrixRotationZ gives.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0, //
                      2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0, //
                      2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, //
                      0, 0, 0, 1);
    return out;
}

// Both inputs are taken to be unit quaternions, so that their dot product is the cosine of the
// angle between them. For a dot of 0 and t = 0.5, theta is 90 degrees and both weights are 0.7071.
D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2,
                                    float t) {
    constexpr float kParallel = 1e-4f;
    float dot = q1->x * q2->x + q1->y * q2->y + q1->z * q2->z + q1->w * q2->w;
    float sign = 1.0f;
    // q and -q are the same rotation, so a negative dot means the negated q2 is nearer. At t = 1
    // the result is then -q2, not q2 itself.
    if (dot < 0.0f) {
        dot = -dot;
        sign = -1.0f;
    }
    float w1 = 1.0f - t, w2 = t;
    // Near-parallel inputs keep the linear weights, because sinTheta would be close to 0 in the
    // division. This also catches a dot that rounding has pushed above 1, for which acos would
    // return NaN.
    if (1.0f - dot > kParallel) {
        const float theta = std::acos(dot), sinTheta = std::sin(theta);
        w1 = std::sin((1.0f - t) * theta) / sinTheta;
        w2 = std::sin(t * theta) / sinTheta;
    }
    w2 *= sign;
    *out = {w1 * q1->x + w2 * q2->x, w1 * q1->y + w2 * q2->y, w1 * q1->z + w2 * q2->z,
            w1 * q1->w + w2 * q2->w};
    return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    const float x = v->x, y = v->y, z = v->z;
    *out = {x * m->_11 + y * m->_21 + z * m->_31 + m->_41, x * m->_12 + y * m->_22 + z * m->_32 + m->_42,
            x * m->_13 + y * m->_23 + z * m->_33 + m->_43, x * m->_14 + y * m->_24 + z * m->_34 + m->_44};
    return out;
}

// Under an affine matrix w is 1 and the division changes nothing; under a projection it is the
// perspective divide. w is not tested, so a w of 0 yields infinities or NaN.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 h;
    D3DXVec3Transform(&h, v, m);
    *out = D3DXVECTOR3(h.x / h.w, h.y / h.w, h.z / h.w);
    return out;
}

// The result is not normalised. Surface normals stay perpendicular under rotation and uniform
// scaling; for uneven scaling the caller has to pass the inverse transpose.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    const float x = v->x, y = v->y, z = v->z;
    *out = D3DXVECTOR3(x * m->_11 + y * m->_21 + z * m->_31, x * m->_12 + y * m->_22 + z * m->_32,
                       x * m->_13 + y * m->_23 + z * m->_33);
    return out;
}
