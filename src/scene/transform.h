// The math of the 3D code: vectors, quaternions and 4 x 3 affine matrices.
//
// Conventions: points are row vectors (p' = p * M), so a product A * B applies
// A first; rows 1 to 3 of a Matrix4x3 hold the linear part and row 4 the
// translation. Space is left-handed. Quaternions are stored x, y, z, w, the
// order of the scene file's samples.
#pragma once

namespace corvale {

struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Quaternion {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

// m[row][column], 0-based: m[3] is the translation row.
struct Matrix4x3 {
    float m[4][3] = {};

    static Matrix4x3 Identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}; }
};

// A * B: A applied first, then B.
Matrix4x3 MultiplyMatrices(const Matrix4x3& a, const Matrix4x3& b);

// The rotation matrix of q for row vectors (m12 = 2(xy + zw)); zero
// translation. q is used as given, not normalised.
Matrix4x3 MatrixFromQuaternion(const Quaternion& q);

// Spherical blend from q1 (t = 0) to q2 (t = 1) along the shorter arc; a plain
// linear blend when the two are within about 16 degrees. Not normalised.
Quaternion Slerp(Quaternion q1, const Quaternion& q2, float t);

// Left-handed view matrix looking from eye towards at. Leaves `out` unchanged
// when eye equals at or no usable up direction exists.
void LookAt(const Vector3& eye, const Vector3& at, const Vector3& up, Matrix4x3& out);

// p * M for a point (translation applied).
Vector3 TransformPoint(const Vector3& p, const Matrix4x3& m);

}  // namespace corvale
