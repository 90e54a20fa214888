// Triangle meshes for the scene file, in the vertex layout the player loads:
// position, normal, colour, one texture coordinate pair; 16-bit indices.
// Triangles are wound clockwise seen from outside, the front faces of the
// player's default culling.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pose.h"

namespace corvale {

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    uint32_t color = 0xFFFFFFFF;
    float u = 0, v = 0;
};

struct Mesh {
    std::string name;
    int material = -1;
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;  // three per triangle
};

// A (p, q) torus knot: a tube of `tube` radius around a knot of `radius`,
// `segments` rings of `sides` vertices; the texture repeats `repeat` times
// along the tube.
Mesh TorusKnot(int p, int q, float radius, float tube, int segments, int sides, float repeat);

// A sphere of `rings` x `segments` quads, texture wrapped once around it.
Mesh Sphere(float radius, int rings, int segments);

// An octahedron with flat faces (a cut crystal), points at +-size on each axis.
Mesh Crystal(float size);

// A square floor at height `y`, `cells` x `cells` quads, facing up, the
// texture repeated `repeat` times across.
Mesh Floor(float size, float y, int cells, float repeat);

}  // namespace corvale
