// The shapes a panel's transitions can take (SETEASE): how the shared timing
// t = elapsed / duration, from 0 to 1, becomes the fraction of the way every
// channel has moved.
#pragma once

#include <span>

namespace corvale {

// In the order of EaseShapeNames().
enum class EaseShape { Linear, In, Out, InOut, Smooth, Back, Elastic, Bounce, Step };

// The shape of `t` in [0, 1]: 0 at t = 0 and 1 at t = 1 for every shape, with
// back and elastic overshooting 1 on the way. Linear gives `t` itself.
float Ease(EaseShape shape, float t);

// The shape named `name` (ASCII case ignored); false for any other word.
bool FindEaseShape(const char* name, EaseShape& shape);

// The names SETEASE takes, as scripts spell them.
std::span<const char* const> EaseShapeNames();

}  // namespace corvale
