// Sampling node animation into world poses; handedness mirroring.
#include "pose_sampler.h"

#include <algorithm>
#include <cmath>

namespace corvale::sceneconv {
namespace {

// Index of the last key at or before `ticks` (0 when none is).
template <typename Key>
unsigned KeyBefore(const Key* keys, unsigned count, double ticks) {
    // upper_bound finds the first key later than the time, and the one before it is the answer.
    // With keys at 0, 10 and 20, time 10 gives index 1 and time -5 gives index 0. The keys must be
    // sorted by time.
    const Key* end = keys + count;
    const Key* after =
        std::upper_bound(keys, end, ticks, [](double t, const Key& k) { return t < k.mTime; });
    return after == keys ? 0u : static_cast<unsigned>(after - keys - 1);
}

template <typename Key>
double Fraction(const Key& a, const Key& b, double ticks) {
    // Two keys at the same time give 0, the earlier key's value, instead of a division by zero.
    const double span = b.mTime - a.mTime;
    return span > 0.0 ? std::clamp((ticks - a.mTime) / span, 0.0, 1.0) : 0.0;
}

}  // namespace

aiMatrix4x4 Mirror(const aiMatrix4x4& m) {
    aiMatrix4x4 r = m;
    // Row 3 and column 3 change sign; their shared element keeps it.
    r.a3 = -r.a3, r.b3 = -r.b3, r.d3 = -r.d3;
    r.c1 = -r.c1, r.c2 = -r.c2, r.c4 = -r.c4;
    return r;
}

Pose Decompose(const aiMatrix4x4& m) {
    Pose pose;
    m.Decompose(pose.scale, pose.rotation, pose.position);
    // Later comparisons of rotations by dot product need unit length, which rounding can disturb.
    pose.rotation.Normalize();
    return pose;
}

aiVector3D SampleVectorKeys(const aiVectorKey* keys, unsigned count, double ticks,
                            const aiVector3D& fallback) {
    if (keys == nullptr || count == 0) return fallback;
    const unsigned i = KeyBefore(keys, count, ticks);
    // Returning here for the last key also keeps keys[i + 1] below within the array. A single key
    // holds at every time.
    if (i + 1 >= count || ticks <= keys[0].mTime)
        return keys[ticks <= keys[0].mTime ? 0 : i].mValue;
    // With values 0 at tick 0 and 5 at tick 10, tick 4 gives a fraction of 0.4 and the value 2.
    const float f = static_cast<float>(Fraction(keys[i], keys[i + 1], ticks));
    return keys[i].mValue + (keys[i + 1].mValue - keys[i].mValue) * f;
}

aiQuaternion SampleRotationKeys(const aiQuatKey* keys, unsigned count, double ticks,
                                const aiQuaternion& fallback) {
    if (keys == nullptr || count == 0) return fallback;
    const unsigned i = KeyBefore(keys, count, ticks);
    if (i + 1 >= count || ticks <= keys[0].mTime)
        return keys[ticks <= keys[0].mTime ? 0 : i].mValue;
    aiQuaternion out;
    aiQuaternion::Interpolate(out, keys[i].mValue, keys[i + 1].mValue,
                              static_cast<float>(Fraction(keys[i], keys[i + 1], ticks)));
    return out.Normalize();
}

PoseSampler::PoseSampler(const aiScene& scene, const aiAnimation* animation)
    : animation_(animation) {
    // Leaving early keeps the channel table empty and the duration 0, so LocalAt returns static
    // transforms.
    if (animation_ == nullptr || scene.mRootNode == nullptr) return;
    if (animation_->mTicksPerSecond > 0.0) ticksPerSecond_ = animation_->mTicksPerSecond;
    // 50 ticks at 25 ticks a second last 2 seconds. A rate of zero or less in the file leaves the
    // default of 25 in use.
    duration_ = std::max(0.0, animation_->mDuration / ticksPerSecond_);
    for (unsigned c = 0; c < animation_->mNumChannels; ++c) {
        const aiNodeAnim* channel = animation_->mChannels[c];
        // A channel whose node is not in the tree is dropped. If two channels name the same node,
        // emplace keeps the first.
        if (const aiNode* node = scene.mRootNode->FindNode(channel->mNodeName)) {
            channels_.emplace(node, channel);
        }
    }
}

aiMatrix4x4 PoseSampler::LocalAt(const aiNode& node, double ticks) const {
    const auto found = channels_.find(&node);
    if (found == channels_.end()) return node.mTransformation;
    // Channels replace the whole local transform; parts without keys keep
    // the node's static value.
    aiVector3D scale, position;
    aiQuaternion rotation;
    node.mTransformation.Decompose(scale, rotation, position);
    const aiNodeAnim& channel = *found->second;
    position = SampleVectorKeys(channel.mPositionKeys, channel.mNumPositionKeys, ticks, position);
    rotation = SampleRotationKeys(channel.mRotationKeys, channel.mNumRotationKeys, ticks, rotation);
    scale = SampleVectorKeys(channel.mScalingKeys, channel.mNumScalingKeys, ticks, scale);
    return aiMatrix4x4(scale, rotation, position);
}

// Parents are multiplied on the left while walking up, since matrices act on column vectors: the
// result is root * ... * parent * node.
aiMatrix4x4 PoseSampler::WorldAt(const aiNode& node, double seconds) const {
    const double ticks = seconds * ticksPerSecond_;
    aiMatrix4x4 world = LocalAt(node, ticks);
    for (const aiNode* parent = node.mParent; parent != nullptr; parent = parent->mParent) {
        world = LocalAt(*parent, ticks) * world;
    }
    return world;
}

// Parents count because their motion moves the node too. A channel counts even if its keys hold
// one value.
bool PoseSampler::IsAnimated(const aiNode& node) const {
    for (const aiNode* n = &node; n != nullptr; n = n->mParent) {
        if (channels_.count(n) != 0) return true;
    }
    return false;
}

}  // namespace corvale::sceneconv
