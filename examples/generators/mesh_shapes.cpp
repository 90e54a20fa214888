/*
 * Builds the knot, sphere, crystal and floor as vertex and index lists. The three grid shapes lay
 * out their vertices row after row and then hand the mesh to StitchGrid, which relies on that
 * order and on the normals already being set. The crystal writes its own triangles because its
 * faces share no vertices. Indices are 16-bit, so a mesh must not exceed 65536 vertices.
 */
#include "mesh_shapes.h"

#include <cmath>

namespace corvale {

namespace {

constexpr float kPi = 3.14159265f;

// A grid of (rows + 1) x (columns + 1) vertices becomes two triangles per
// cell, each turned so it faces the way its vertex normals point.
void StitchGrid(Mesh& mesh, int rows, int columns) {
    auto triangle = [&mesh](int a, int b, int c) {
        const MeshVertex &va = mesh.vertices[a], &vb = mesh.vertices[b], &vc = mesh.vertices[c];
        const Vec3 face = Cross(vb.position - va.position, vc.position - va.position);
        // Summing the three vertex normals lets the whole face decide, not one corner. Swapping
        // two corners then reverses the winding without moving the triangle.
        const Vec3 normal = va.normal + vb.normal + vc.normal;
        // Clockwise seen from outside means the face normal points outwards.
        if (Dot(face, normal) < 0) std::swap(b, c);
        mesh.indices.insert(mesh.indices.end(), {static_cast<uint16_t>(a), static_cast<uint16_t>(b),
                                                 static_cast<uint16_t>(c)});
    };
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            // Rows are columns + 1 vertices long. With 16 columns, cell (1, 2) has a = 19, b = 20,
            // c = 36 and d = 37; both triangles share the diagonal a-d.
            const int a = i * (columns + 1) + j, b = a + 1, c = a + columns + 1, d = c + 1;
            triangle(a, b, d);
            triangle(a, d, c);
        }
    }
}

Vec3 KnotPoint(int p, int q, float radius, float t) {
    // The distance from the axis swings between a third of the radius and the full radius: 20 to
    // 60 for a radius of 60.
    const float r = radius * (2 + std::cos(q * t)) / 3;
    return {r * std::cos(p * t), radius * -std::sin(q * t) / 3, r * std::sin(p * t)};
}

}  // namespace

Mesh TorusKnot(int p, int q, float radius, float tube, int segments, int sides, float repeat) {
    Mesh mesh;
    // One ring more than there are segments: the last lies on the first but carries u = repeat, so
    // the texture doesn't run backwards across the join.
    for (int i = 0; i <= segments; ++i) {
        const float t = 2 * kPi * i / segments;
        const float e = 0.001f;
        const Vec3 center = KnotPoint(p, q, radius, t);
        const Vec3 before = KnotPoint(p, q, radius, t - e), after = KnotPoint(p, q, radius, t + e);
        // The frame follows the curve's own tangent and bend, so the last
        // ring meets the first.
        const Vec3 tangent = Normalize(after - before);
        // The second difference of three nearby points gives the direction in which the curve
        // turns.
        const Vec3 bend = Normalize(after + before - center * 2);
        const Vec3 side = Cross(tangent, bend);
        for (int j = 0; j <= sides; ++j) {
            const float a = 2 * kPi * j / sides;
            const Vec3 normal = bend * std::cos(a) + side * std::sin(a);
            MeshVertex v;
            v.position = center + normal * tube;
            v.normal = normal;
            v.u = repeat * i / segments;
            v.v = static_cast<float>(j) / sides;
            mesh.vertices.push_back(v);
        }
    }
    StitchGrid(mesh, segments, sides);
    return mesh;
}

Mesh Sphere(float radius, int rings, int segments) {
    Mesh mesh;
    for (int i = 0; i <= rings; ++i) {
        const float polar = kPi * i / rings;
        for (int j = 0; j <= segments; ++j) {
            const float azimuth = 2 * kPi * j / segments;
            MeshVertex v;
            v.normal = {std::sin(polar) * std::cos(azimuth), std::cos(polar),
                        std::sin(polar) * std::sin(azimuth)};
            // The unit vector from the centre serves as the normal and, scaled, as the position.
            v.position = v.normal * radius;
            v.u = static_cast<float>(j) / segments;
            v.v = static_cast<float>(i) / rings;
            mesh.vertices.push_back(v);
        }
    }
    StitchGrid(mesh, rings, segments);
    // The poles' degenerate triangles are harmless: they have no area.
    return mesh;
}

Mesh Crystal(float size) {
    Mesh mesh;
    // The vertical tips reach 1.4 times the size: a size of 18 gives 18 sideways and 25.2 up and
    // down.
    const Vec3 tips[6] = {{size, 0, 0},         {-size, 0, 0}, {0, size * 1.4f, 0},
                          {0, -size * 1.4f, 0}, {0, 0, size},  {0, 0, -size}};
    const int faces[8][3] = {{0, 2, 4}, {4, 2, 1}, {1, 2, 5}, {5, 2, 0},
                             {0, 4, 3}, {4, 1, 3}, {1, 5, 3}, {5, 0, 3}};
    for (const auto& face : faces) {
        Vec3 a = tips[face[0]], b = tips[face[1]], c = tips[face[2]];
        Vec3 normal = Normalize(Cross(b - a, c - a));
        // Facing outwards: the centre is at the origin.
        if (Dot(normal, a + b + c) < 0) {
            // The normal is turned together with the winding, so the two still agree.
            std::swap(b, c);
            normal = normal * -1.0f;
        }
        const float uv[3][2] = {{0, 1}, {0.5f, 0}, {1, 1}};
        const Vec3 corners[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            MeshVertex v;
            v.position = corners[k];
            v.normal = normal;
            v.u = uv[k][0];
            v.v = uv[k][1];
            mesh.indices.push_back(static_cast<uint16_t>(mesh.vertices.size()));
            mesh.vertices.push_back(v);
        }
    }
    return mesh;
}

Mesh Floor(float size, float y, int cells, float repeat) {
    Mesh mesh;
    for (int i = 0; i <= cells; ++i) {
        for (int j = 0; j <= cells; ++j) {
            MeshVertex v;
            // A size of 900 spans -450 to 450 on both axes, and row 0 lies at z = 450.
            v.position = {size * (static_cast<float>(j) / cells - 0.5f), y,
                          size * (0.5f - static_cast<float>(i) / cells)};
            v.normal = {0, 1, 0};
            v.u = repeat * j / cells;
            v.v = repeat * i / cells;
            mesh.vertices.push_back(v);
        }
    }
    StitchGrid(mesh, cells, cells);
    return mesh;
}

}  // namespace corvale
