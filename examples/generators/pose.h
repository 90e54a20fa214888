// Poses for the scene file: vectors, 3x3 rotations and quaternions in the
// player's conventions (left-handed space, y up, row vectors: a point times
// the matrix; quaternions x, y, z, w with the D3DX rotation matrix).
#pragma once

namespace corvale {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, float s);
float Dot(Vec3 a, Vec3 b);
Vec3 Cross(Vec3 a, Vec3 b);
Vec3 Normalize(Vec3 v);

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
};

// Rows of a rotation: row i is where the unit axis i goes.
struct Mat3 {
    Vec3 rows[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

Mat3 RotationX(float angle);
Mat3 RotationY(float angle);
Mat3 RotationZ(float angle);
// first, then `then` (row vectors: first * then).
Mat3 Then(const Mat3& first, const Mat3& then);

// The quaternion whose D3DX rotation matrix is `m` (m must be a rotation).
Quat QuatFromMatrix(const Mat3& m);

// The pose of a camera at `eye` looking at `target` (world y up): its rows
// are right, up and forward, so the view is this pose inverted.
Quat LookRotation(Vec3 eye, Vec3 target);

}  // namespace corvale
