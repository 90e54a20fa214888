/*
 * Builds rotations as three rows, chains them and turns them into quaternions. The axis rotations
 * and LookRotation fill the rows with the images of the x, y and z axes, and QuatFromMatrix reads
 * that same layout, so a sign changed in one must be matched in the others. Angles are in radians.
 */
#include "pose.h"

#include <cmath>

namespace corvale {

Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Normalize(Vec3 v) {
    const float length = std::sqrt(Dot(v, v));
    // A zero vector comes back unchanged instead of dividing by zero.
    return length > 0 ? v * (1.0f / length) : v;
}

Mat3 RotationX(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return Mat3{{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
}

Mat3 RotationY(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return Mat3{{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
}

Mat3 RotationZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return Mat3{{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}

Mat3 Then(const Mat3& first, const Mat3& then) {
    Mat3 out;
    for (int i = 0; i < 3; ++i) {
        const Vec3 r = first.rows[i];
        // Row i of `first` is treated as a point, which `then` carries on.
        out.rows[i] = then.rows[0] * r.x + then.rows[1] * r.y + then.rows[2] * r.z;
    }
    return out;
}

Quat QuatFromMatrix(const Mat3& m) {
    const float m11 = m.rows[0].x, m12 = m.rows[0].y, m13 = m.rows[0].z;
    const float m21 = m.rows[1].x, m22 = m.rows[1].y, m23 = m.rows[1].z;
    const float m31 = m.rows[2].x, m32 = m.rows[2].y, m33 = m.rows[2].z;
    const float trace = m11 + m22 + m33;
    Quat q;
    // The largest of w, x, y, z is found first so the division is safe.
    if (trace > 0) {
        // Here s is 4w. A quarter turn about z has trace 1, so s is 2.83 and both z and w come out
        // as 0.71.
        const float s = std::sqrt(trace + 1) * 2;
        q = {(m23 - m32) / s, (m31 - m13) / s, (m12 - m21) / s, s / 4};
    } else if (m11 > m22 && m11 > m33) {
        const float s = std::sqrt(1 + m11 - m22 - m33) * 2;
        q = {s / 4, (m12 + m21) / s, (m13 + m31) / s, (m23 - m32) / s};
    } else if (m22 > m33) {
        const float s = std::sqrt(1 + m22 - m11 - m33) * 2;
        q = {(m12 + m21) / s, s / 4, (m23 + m32) / s, (m31 - m13) / s};
    } else {
        const float s = std::sqrt(1 + m33 - m11 - m22) * 2;
        q = {(m13 + m31) / s, (m23 + m32) / s, s / 4, (m12 - m21) / s};
    }
    return q;
}

Quat LookRotation(Vec3 eye, Vec3 target) {
    const Vec3 forward = Normalize(target - eye);
    // Taking away the part of world up that lies along forward leaves a right angle. A vertical
    // view leaves nothing, so it is not a valid input.
    const Vec3 up = Normalize(Vec3{0, 1, 0} - forward * forward.y);
    const Vec3 right = Cross(up, forward);
    return QuatFromMatrix(Mat3{{right, up, forward}});
}

}  // namespace corvale
