// World poses of an imported scene's nodes at points in time, in the player's
// left-handed space.
//
// The player does not compose a node with its parents, so every pose written
// is a world pose: each node's local transform (its animation channel at that
// time, or its static transform) times its parents' up to the root. Importers
// hand over right-handed scenes; mirroring z makes them left-handed, for
// matrices (M W M with M = diag(1, 1, -1)) and for points (M p) alike.
#pragma once

#include <assimp/anim.h>
#include <assimp/matrix4x4.h>
#include <assimp/scene.h>

#include <unordered_map>
#include <vector>

namespace corvale::sceneconv {

// Translation, rotation (x, y, z, w as the player stores it) and scale of a
// left-handed transform: W = T * R * S for column vectors, which is the
// player's S * R + T for row vectors with the same quaternion.
struct Pose {
    aiVector3D position;
    aiQuaternion rotation;
    aiVector3D scale{1, 1, 1};
};

// Mirrors z: a right-handed point or direction becomes left-handed and back.
inline aiVector3D Mirror(const aiVector3D& v) {
    return {v.x, v.y, -v.z};
}
// M W M: a right-handed transform becomes left-handed and back.
aiMatrix4x4 Mirror(const aiMatrix4x4& m);

// Splits a left-handed transform into a pose.
Pose Decompose(const aiMatrix4x4& m);

class PoseSampler {
public:
    // `animation` may be null: every node keeps its static transform.
    PoseSampler(const aiScene& scene, const aiAnimation* animation);

    // The node's right-handed world transform at `seconds` into the animation.
    aiMatrix4x4 WorldAt(const aiNode& node, double seconds) const;
    // Whether the node or one of its parents has an animation channel.
    bool IsAnimated(const aiNode& node) const;
    // Length of the animation in seconds (0 without one).
    double Duration() const { return duration_; }

private:
    aiMatrix4x4 LocalAt(const aiNode& node, double ticks) const;

    const aiAnimation* animation_;
    double ticksPerSecond_ = 25.0;
    double duration_ = 0.0;
    std::unordered_map<const aiNode*, const aiNodeAnim*> channels_;
};

// The channel's value at `ticks`, holding the first and last keys outside
// their range: linear for positions and scales, spherical for rotations.
aiVector3D SampleVectorKeys(const aiVectorKey* keys, unsigned count, double ticks,
                            const aiVector3D& fallback);
aiQuaternion SampleRotationKeys(const aiQuatKey* keys, unsigned count, double ticks,
                                const aiQuaternion& fallback);

}  // namespace corvale::sceneconv
