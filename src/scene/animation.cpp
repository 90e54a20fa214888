// Keyframe evaluation: per channel, the two keys around the frame, looping.
#include "scene/animation.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "scene/scene.h"

namespace corvale {
namespace {

// Key i of a channel. Keys that the file's Samples block left out are zero and
// not stored.
template <typename T>
T KeyAt(const std::vector<T>& keys, int64_t i, const T& zero) {
    return i < static_cast<int64_t>(keys.size()) ? keys[static_cast<size_t>(i)] : zero;
}

// Where a channel of n keys stands at `frames`: keys i and j and the fraction
// f between them.
struct KeySpan {
    int64_t i, j;
    float f;
};

KeySpan SpanAt(float frames, int32_t sampleRate, int32_t n) {
    // A sample rate of 0 or less has no meaning; it plays as one frame per key.
    const float s = frames / static_cast<float>(sampleRate > 0 ? sampleRate : 1);
    if (!std::isfinite(s)) return {0, n > 1 ? 1 : 0, 0.0f};
    // floor equals truncation for the non-negative times a layer plays; it
    // keeps the fraction in [0, 1) for negative ones too. Times too large for
    // 64 bits have no fraction left in a float anyway.
    const float whole = std::floor(s);
    const float f = s - whole;
    const int64_t k = std::fabs(whole) < 9.0e18f ? static_cast<int64_t>(whole) : 0;
    const int64_t i = ((k % n) + n) % n;
    return {i, (i + 1) % n, f};
}

Vector3 Lerp(const Vector3& a, const Vector3& b, float f) {
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
}

Vector3 EvaluateVector(const std::vector<Vector3>& keys, int32_t count, int32_t sampleRate,
                       float frames, const Vector3& rest) {
    if (count <= 0) return rest;
    const KeySpan span = SpanAt(frames, sampleRate, count);
    const Vector3 zero{0.0f, 0.0f, 0.0f};
    return Lerp(KeyAt(keys, span.i, zero), KeyAt(keys, span.j, zero), span.f);
}

Quaternion EvaluateRotation(const std::vector<Quaternion>& keys, int32_t count, int32_t sampleRate,
                            float frames, const Quaternion& rest) {
    if (count <= 0) return rest;
    const KeySpan span = SpanAt(frames, sampleRate, count);
    const Quaternion zero{0.0f, 0.0f, 0.0f, 0.0f};
    return Slerp(KeyAt(keys, span.i, zero), KeyAt(keys, span.j, zero), span.f);
}

}  // namespace

void EvaluateAnimation(Scene& scene, float seconds) {
    const float frames = static_cast<float>(scene.frameRate) * seconds;
    for (Node& node : scene.nodes) {
        node.position = EvaluateVector(node.positionKeys, node.positionKeyCount, node.sampleRate,
                                       frames, node.restPosition);
        node.rotation = EvaluateRotation(node.rotationKeys, node.rotationKeyCount, node.sampleRate,
                                         frames, node.restRotation);
        node.scale = EvaluateVector(node.scaleKeys, node.scaleKeyCount, node.sampleRate, frames,
                                    node.restScale);
    }
}

}  // namespace corvale
