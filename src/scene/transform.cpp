// Matrix, quaternion and view-matrix operations of the 3D code.
#include "scene/transform.h"

#include <cmath>

namespace corvale {
namespace {

float Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Length(const Vector3& v) {
    return std::sqrt(Dot(v, v));
}

Vector3 Scaled(const Vector3& v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}

Vector3 Minus(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// `v` with its component along the unit vector `f` removed.
Vector3 Perpendicular(const Vector3& v, const Vector3& f) {
    return Minus(v, Scaled(f, Dot(v, f)));
}

// Shortest length LookAt accepts as a direction; scaling anything shorter to unit length would
// mostly magnify rounding noise.
constexpr float kTiny = 1e-6f;

}  // namespace

Matrix4x3 MultiplyMatrices(const Matrix4x3& a, const Matrix4x3& b) {
    Matrix4x3 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            r.m[row][col] =
                a.m[row][0] * b.m[0][col] + a.m[row][1] * b.m[1][col] + a.m[row][2] * b.m[2][col];
        }
    }
    // The implied fourth column is 0, 0, 0, 1, so only the translation row takes b's translation:
    // moves by (1, 0, 0) and (0, 2, 0) combine to (1, 2, 0).
    for (int col = 0; col < 3; ++col) r.m[3][col] += b.m[3][col];
    return r;
}

// q and -q give the same matrix. For a quarter turn about z, z = w = 0.7071 makes zz = wz = 0.5,
// so row 0 is (0, 1, 0) and +x turns to +y.
Matrix4x3 MatrixFromQuaternion(const Quaternion& q) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x3 r;
    r.m[0][0] = 1.0f - 2.0f * (yy + zz);
    r.m[0][1] = 2.0f * (xy + wz);
    r.m[0][2] = 2.0f * (xz - wy);
    r.m[1][0] = 2.0f * (xy - wz);
    r.m[1][1] = 1.0f - 2.0f * (xx + zz);
    r.m[1][2] = 2.0f * (yz + wx);
    r.m[2][0] = 2.0f * (xz + wy);
    r.m[2][1] = 2.0f * (yz - wx);
    r.m[2][2] = 1.0f - 2.0f * (xx + yy);
    return r;
}

Quaternion Slerp(Quaternion q1, const Quaternion& q2, float t) {
    float c = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    // q and -q are the same rotation, so flipping q1 on a negative dot product takes the shorter
    // arc; t = 0 then returns -q1.
    if (c < 0.0f) {
        q1 = {-q1.x, -q1.y, -q1.z, -q1.w};
        c = -c;
    }
    float w1 = 1.0f - t;
    float w2 = t;
    // Close rotations blend linearly: sin(theta) would be too small to divide by.
    if (!(1.0f - c < 0.01f)) {
        // c is at most about 0.99 here, which keeps acos in range and the root, sin(theta), above
        // 0.14.
        const float theta = std::acos(c);
        const float s = 1.0f / std::sqrt(1.0f - c * c);
        w1 = std::sin((1.0f - t) * theta) * s;
        w2 = std::sin(t * theta) * s;
    }
    return {w1 * q1.x + w2 * q2.x, w1 * q1.y + w2 * q2.y, w1 * q1.z + w2 * q2.z,
            w1 * q1.w + w2 * q2.w};
}

void LookAt(const Vector3& eye, const Vector3& at, const Vector3& up, Matrix4x3& out) {
    Vector3 f = Minus(at, eye);
    const float fLength = Length(f);
    // The negated >= also catches a NaN length, before `out` is touched.
    if (!(fLength >= kTiny)) return;
    f = Scaled(f, 1.0f / fLength);

    Vector3 u = Perpendicular(up, f);
    // A zero `up`, or one parallel to f, leaves nothing here. Looking straight down with up = y
    // falls through to z, giving u = (0, 0, 1) and r = (1, 0, 0).
    if (!(Length(u) >= kTiny)) u = Perpendicular({0, 1, 0}, f);
    if (!(Length(u) >= kTiny)) u = Perpendicular({0, 0, 1}, f);
    const float uLength = Length(u);
    if (!(uLength >= kTiny)) return;
    u = Scaled(u, 1.0f / uLength);
    const Vector3 r = Cross(u, f);

    // The axes fill columns because points are row vectors: p * M then yields the dot products
    // with r, u and f.
    out.m[0][0] = r.x, out.m[0][1] = u.x, out.m[0][2] = f.x;
    out.m[1][0] = r.y, out.m[1][1] = u.y, out.m[1][2] = f.y;
    out.m[2][0] = r.z, out.m[2][1] = u.z, out.m[2][2] = f.z;
    // Moves the eye to the origin: from (0, 0, -5) looking at (0, 0, 0), the last term is 5, the
    // target's depth.
    out.m[3][0] = -Dot(r, eye), out.m[3][1] = -Dot(u, eye), out.m[3][2] = -Dot(f, eye);
}

Vector3 TransformPoint(const Vector3& p, const Matrix4x3& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

}  // namespace corvale
