// 3D math: rotation matrices, products, slerp's arcs and blends, look-at.
#include "scene/transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvale {
namespace {

constexpr float kPi = 3.14159265358979f;

Quaternion AboutZ(float degrees) {
    const float half = degrees * kPi / 360.0f;
    return {0.0f, 0.0f, std::sin(half), std::cos(half)};
}

Quaternion AxisAngle(Vector3 axis, float degrees) {
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    const float half = degrees * kPi / 360.0f, s = std::sin(half) / length;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

void ExpectNear(const Matrix4x3& a, const Matrix4x3& b, float tolerance = 1e-5f) {
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            EXPECT_NEAR(a.m[row][col], b.m[row][col], tolerance) << row << "," << col;
        }
    }
}

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Transform, QuaternionMatrixIsTheRowVectorRotation) {
    // 90 degrees about z (left-handed, row vectors) turns +x into +y.
    const Matrix4x3 z90 = MatrixFromQuaternion(AboutZ(90));
    ExpectNear(z90, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}}});

    const Quaternion q = AxisAngle({1, 2, -0.5f}, 73);
    const Matrix4x3 m = MatrixFromQuaternion(q);
    EXPECT_NEAR(m.m[0][1], 2 * (q.x * q.y + q.z * q.w), 1e-6f);
    EXPECT_NEAR(m.m[2][0], 2 * (q.x * q.z + q.y * q.w), 1e-6f);
    ExpectNear(MatrixFromQuaternion({-q.x, -q.y, -q.z, -q.w}), m);
    // Orthonormal: M * M^T = I.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float dot = m.m[i][0] * m.m[j][0] + m.m[i][1] * m.m[j][1] + m.m[i][2] * m.m[j][2];
            EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-5f);
        }
    }
}

TEST(Transform, ProductAppliesTheLeftMatrixFirst) {
    Matrix4x3 a = MatrixFromQuaternion(AxisAngle({0, 1, 0}, 30));
    a.m[3][0] = 1, a.m[3][1] = 2, a.m[3][2] = 3;
    Matrix4x3 b = MatrixFromQuaternion(AxisAngle({1, 1, 0}, -50));
    b.m[3][0] = -4, b.m[3][2] = 0.5f;
    const Vector3 p{0.3f, -2, 5};
    ExpectNear(TransformPoint(p, MultiplyMatrices(a, b)), TransformPoint(TransformPoint(p, a), b));
    ExpectNear(MultiplyMatrices(Matrix4x3::Identity(), b), b);
}

TEST(Transform, SlerpTakesTheShortArcAndBlendsCloseRotationsLinearly) {
    // Halfway along 90 degrees is 45 degrees, and unit length.
    const Quaternion half = Slerp(AboutZ(0), AboutZ(90), 0.5f);
    EXPECT_NEAR(half.z, AboutZ(45).z, 1e-6f);
    EXPECT_NEAR(half.w, AboutZ(45).w, 1e-6f);

    // q and -q are one rotation: every t gives it.
    const Quaternion q = AxisAngle({1, -1, 2}, 120);
    for (float t : {0.0f, 0.3f, 1.0f}) {
        ExpectNear(MatrixFromQuaternion(Slerp(q, {-q.x, -q.y, -q.z, -q.w}, t)),
                   MatrixFromQuaternion(q));
    }

    // The far way round (-90 degrees written as the negated quaternion) is taken short.
    const Quaternion far = AboutZ(90);
    const Quaternion shortArc = Slerp(AboutZ(0), {-far.x, -far.y, -far.z, -far.w}, 0.5f);
    ExpectNear(MatrixFromQuaternion(shortArc), MatrixFromQuaternion(AboutZ(45)));

    // Within about 16 degrees the blend is linear and not renormalised.
    const Quaternion a = AboutZ(0), b = AboutZ(10);
    const Quaternion linear = Slerp(a, b, 0.25f);
    EXPECT_FLOAT_EQ(linear.z, 0.75f * a.z + 0.25f * b.z);
    EXPECT_FLOAT_EQ(linear.w, 0.75f * a.w + 0.25f * b.w);
    EXPECT_LT(linear.z * linear.z + linear.w * linear.w, 1.0f);
    // Slightly beyond the threshold it is spherical again.
    const Quaternion wide = Slerp(a, AboutZ(17), 0.5f);
    EXPECT_NEAR(wide.z * wide.z + wide.w * wide.w, 1.0f, 1e-6f);
}

TEST(Transform, LookAtMapsTheEyeToTheOriginAndTheTargetOntoZ) {
    const Vector3 eye{1, 2, 3}, at{4, -1, 7};
    Matrix4x3 view;
    LookAt(eye, at, {0.2f, 1, 0.1f}, view);
    ExpectNear(TransformPoint(eye, view), {0, 0, 0});
    const float distance = std::sqrt(9.0f + 9.0f + 16.0f);
    ExpectNear(TransformPoint(at, view), {0, 0, distance});
    // Up stays up: a point above the eye has positive view y and no x.
    Matrix4x3 simple;
    LookAt({0, 0, -5}, {0, 0, 0}, {0, 1, 0}, simple);
    ExpectNear(simple, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 5}}});
}

TEST(Transform, LookAtFallsBackToWorldAxesOrLeavesTheMatrix) {
    Matrix4x3 expected;
    LookAt({0, 0, -5}, {0, 0, 0}, {0, 1, 0}, expected);
    Matrix4x3 parallelUp;
    LookAt({0, 0, -5}, {0, 0, 0}, {0, 0, 3}, parallelUp);  // up along the view: world Y
    ExpectNear(parallelUp, expected);

    Matrix4x3 alongY;
    LookAt({0, -5, 0}, {0, 0, 0}, {0, 1, 0}, alongY);  // looking along world Y: world Z is up
    ExpectNear(alongY, {{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 5}}});

    Matrix4x3 untouched = {{{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}}};
    LookAt({1, 1, 1}, {1, 1, 1}, {0, 1, 0}, untouched);
    ExpectNear(untouched, {{{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}}});
}

}  // namespace
}  // namespace corvale
