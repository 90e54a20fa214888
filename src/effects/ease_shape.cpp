// Ease shapes: cubic in and out, smoothstep, and the "out" forms of back,
// elastic and bounce (they overshoot or bounce as they arrive).
#include "effects/ease_shape.h"

#include <cmath>
#include <iterator>

#include "tokens/tokens.h"

namespace corvale {

namespace {

// Kept in EaseShape's order, because FindEaseShape casts an index in this table straight to the
// enum.
constexpr const char* kNames[] = {"linear", "in",      "out",    "inout", "smooth",
                                  "back",   "elastic", "bounce", "step"};
// Step has to stay the last enumerator for this count to hold. It catches a missing name, but not
// two names swapped.
static_assert(std::size(kNames) == static_cast<size_t>(EaseShape::Step) + 1);

constexpr double kBack = 1.70158;  // about a tenth of overshoot
constexpr double kPi = 3.14159265358979323846;

// Four parabolas of equal curvature. As kN is kD squared, each piece ends at 1, and the later ones
// dip to 0.75, 0.9375 and 0.984375 in between: t = 0.5 falls in the second and gives 0.765625.
double Bounce(double t) {
    constexpr double kN = 7.5625, kD = 2.75;
    if (t < 1 / kD) return kN * t * t;
    if (t < 2 / kD) {
        t -= 1.5 / kD;
        return kN * t * t + 0.75;
    }
    if (t < 2.5 / kD) {
        t -= 2.25 / kD;
        return kN * t * t + 0.9375;
    }
    t -= 2.625 / kD;
    return kN * t * t + 0.984375;
}

}  // namespace

float Ease(EaseShape shape, float t) {
    const double x = t;
    const double u = x - 1;  // from -1 to 0
    switch (shape) {
        case EaseShape::Linear:
            return t;
        case EaseShape::In:
            return static_cast<float>(x * x * x);
        case EaseShape::Out:
            return static_cast<float>(1 + u * u * u);
        case EaseShape::InOut:
            // Both halves give 0.5 at x = 0.5, so the curve has no jump there.
            return static_cast<float>(x < 0.5 ? 4 * x * x * x : 1 + 4 * u * u * u);
        case EaseShape::Smooth:
            return static_cast<float>(x * x * (3 - 2 * x));
        case EaseShape::Back:
            return static_cast<float>(1 + (kBack + 1) * u * u * u + kBack * u * u);
        case EaseShape::Elastic:
            // The ends are returned exactly: at x = 1 the formula below would still give about
            // 1.0005.
            if (x <= 0) return 0;
            if (x >= 1) return 1;
            return static_cast<float>(
                std::pow(2.0, -10 * x) * std::sin((10 * x - 0.75) * 2 * kPi / 3) + 1);
        case EaseShape::Bounce:
            return static_cast<float>(Bounce(x));
        case EaseShape::Step:
            return x >= 1 ? 1.0f : 0.0f;
    }
    // Reached only by a value outside the enum, which then moves linearly.
    return t;
}

// Leaves `shape` untouched when no name matches.
bool FindEaseShape(const char* name, EaseShape& shape) {
    for (size_t i = 0; i < std::size(kNames); ++i) {
        if (NamesEqual(name, kNames[i])) {
            shape = static_cast<EaseShape>(i);
            return true;
        }
    }
    return false;
}

std::span<const char* const> EaseShapeNames() {
    return kNames;
}

}  // namespace corvale
