// Small scene-file fixtures written in the tests, and loading without a device.
#pragma once

#include <string>

#include "scene/scene.h"

namespace corvale::test {

// A unit quad (x and y from -1 to 1 at z 0, facing -z, white vertices, UVs
// with v = 0 at the top) as the Verts and Faces blocks of a mesh, with one
// subset of material `matId`.
inline std::string QuadMesh(const std::string& name, int matId, float half = 1.0f) {
    const std::string h = std::to_string(half);
    const std::string m = "-" + h;
    return "Mesh { Name = " + name +
           " NVerts = 4 NFaces = 2 NSubsets = 1"
           " Subset { MatId = " +
           std::to_string(matId) +
           " StartV = 0 NVerts = 4 StartF = 0 NFaces = 2 }"
           " Verts { " +
           m + " " + h + " 0  0 0 -1  0xFFFFFFFF  0 0   " + h + " " + h +
           " 0  0 0 -1  0xFFFFFFFF  1 0   " + m + " " + m + " 0  0 0 -1  0xFFFFFFFF  0 1   " + h +
           " " + m +
           " 0  0 0 -1  0xFFFFFFFF  1 1 }"
           " Faces { 0 1 2  2 1 3 } }\n";
}

// Loads `text` without a display or texture cache; the scene owns a cache.
inline int LoadText(Scene& scene, const std::string& text) {
    return scene.LoadSceneText(nullptr, text, nullptr);
}

// Whether the last load noted `code`.
inline bool HasProblem(const Scene& scene, SceneProblemCode code) {
    for (const SceneProblem& problem : scene.Problems()) {
        if (problem.code == code) return true;
    }
    return false;
}

}  // namespace corvale::test
