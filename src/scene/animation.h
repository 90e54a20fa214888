// Evaluation of a scene's sampled animation keys at a point in time.
#pragma once

namespace corvale {

class Scene;

// Sets the current pose of every node for the time `seconds`: each channel
// (position, rotation, scale) with keys blends between the two keys around the
// frame and loops over its keys, blending from the last key back to the first;
// a channel without keys shows the rest value. Keeps no state of its own.
void EvaluateAnimation(Scene& scene, float seconds);

}  // namespace corvale
