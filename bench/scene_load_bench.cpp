// Scene loading speed: LoadScene on a generated 50,000-triangle scene file,
// beside the parse limit measured in the same run (reading the same file and
// converting every number in it with std::from_chars, the conversion the
// loader itself uses), and beside assimp importing the same geometry as an
// OBJ file.
//
// Goals: LoadScene within 1.5 x the parse limit, and faster than assimp.
// Loading runs without a device (parsing, checks and filling the buffers'
// memory copies); the three take turns in every round, and each figure is the
// median over rounds of CPU time.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_rounds.h"
#include "files/file_system.h"
#include "scene/geometry_buffer.h"
#include "scene/scene.h"

#ifdef CORVALE_HAVE_ASSIMP
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#endif

namespace corvale {
namespace {

using namespace bench;

constexpr int kRounds = 31;
constexpr double kParseGoal = 1.5;
// Two grid meshes of 125 x 100 quads: 2 x 25,000 triangles.
constexpr int kMeshes = 2;
// Each mesh has (125 + 1) x (100 + 1) = 12,726 vertices and 25,000 triangles. These two sizes can
// change freely, since the text writers and the check in Run derive from them. The mesh count
// cannot change alone: the scene text spells out two meshes, two materials and the instances grid0
// and grid1.
constexpr int kColumns = 125;
constexpr int kRows = 100;

// Only the two text writers read this. The vertex colour is not kept here, because SceneText
// writes the same constant for each vertex.
struct GridVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// Vertices come row by row, so the corner at row r and column c has index r * 126 + c, which
// GridFaces relies on. A mesh is about 21.6 units wide (125 x 0.173), so the shift of 40 per mesh
// keeps the two apart.
std::vector<GridVertex> GridVertices(int mesh) {
    std::vector<GridVertex> vertices;
    for (int r = 0; r <= kRows; ++r) {
        for (int c = 0; c <= kColumns; ++c) {
            const float x = c * 0.173f + mesh * 40.0f, z = r * 0.219f;
            const float y = 0.5f * std::sin(x * 0.7f) * std::cos(z * 1.3f);
            // The normal is not worked out from the height. It tilts by at most 0.1 in x and 0.05
            // in z, so its length stays close to 1.
            vertices.push_back({x, y, z, 0.1f * c / kColumns, 0.98f, -0.05f * r / kRows,
                                float(c) / kColumns, float(r) / kRows});
        }
    }
    return vertices;
}

// Three corners per triangle, clockwise from above.
std::vector<int> GridFaces() {
    // One index list serves both meshes, because indices count from 0 within a mesh; ObjText adds
    // its own offset.
    std::vector<int> faces;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            // Corners of one quad: a, its neighbour b in the next column, and d and e below them
            // in the next row. The first quad has 0, 1, 126 and 127 and gives the triangles (0,
            // 126, 1) and (1, 126, 127).
            const int a = r * (kColumns + 1) + c, b = a + 1, d = a + kColumns + 1, e = d + 1;
            faces.insert(faces.end(), {a, d, b, b, d, e});
        }
    }
    return faces;
}

// Seven significant digits without trailing zeros: 1.0 becomes "1", negative zero "-0", and a
// value below 0.0001 takes an exponent. ParseLimit therefore meets integers, decimals and
// exponents. Both files go through this function, so they carry the same rounding.
std::string Number(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", value);
    return buffer;
}

// The counts in the General block are literals and have to be kept equal to the entries written
// further down, such as the three nodes and two instances.
std::string SceneText() {
    std::string text =
        "General { Start = 0 End = 100 FrameRate = 30 Nodes = 3 Meshes = 2 Instances = 2 "
        "Materials = 2 Textures = 1 Cameras = 1 Lights = 1 }\n"
        "Textures { Texture = ground.tga }\n"
        "Materials { Material { Name = ground DiffuseClr = 0xFFFFFFFF DiffuseTex = 0 }\n"
        "  Material { Name = rock DiffuseClr = 0xFF806040 SpecularClr = 0xFFFFFFFF "
        "Shininess = 0.2 ShnStrength = 1 } }\n"
        "Nodes { Node { Name = camera Position { 0 5 -10 } Rotation { 0 0 0 1 } Scale { 1 1 1 } }"
        " Node { Name = a Position { 0 0 0 } Rotation { 0 0 0 1 } Scale { 1 1 1 } }"
        " Node { Name = b Position { 0 0 0 } Rotation { 0 0 0 1 } Scale { 1 1 1 } } }\n"
        "Meshes {\n";
    const std::vector<int> faces = GridFaces();
    for (int m = 0; m < kMeshes; ++m) {
        const std::vector<GridVertex> vertices = GridVertices(m);
        // MatId is the mesh number, 0 or 1, to go with the two materials listed above. The single
        // subset covers the mesh's whole face list.
        text += "Mesh { Name = grid" + std::to_string(m) +
                " NVerts = " + std::to_string(vertices.size()) +
                " NFaces = " + std::to_string(faces.size() / 3) +
                " NSubsets = 1\n Subset { MatId = " + std::to_string(m) +
                " StartV = 0 NVerts = -1 StartF = 0 NFaces = " + std::to_string(faces.size() / 3) +
                " }\n Verts {\n";
        for (const GridVertex& v : vertices) {
            // Nine values per vertex: position, normal, colour, texture coordinates. The colour is
            // what sends ParseLimit through its hexadecimal branch for each vertex.
            text += "  " + Number(v.x) + " " + Number(v.y) + " " + Number(v.z) + " " +
                    Number(v.nx) + " " + Number(v.ny) + " " + Number(v.nz) + " 0xFFFFFFFF " +
                    Number(v.u) + " " + Number(v.v) + "\n";
        }
        text += " }\n Faces {\n";
        for (size_t i = 0; i < faces.size(); i += 3) {
            text += "  " + std::to_string(faces[i]) + " " + std::to_string(faces[i + 1]) + " " +
                    std::to_string(faces[i + 2]) + "\n";
        }
        text += " }\n}\n";
    }
    text +=
        "}\nInstances { Instance { Node = 1 MeshName = grid0 } Instance { Node = 2 MeshName = "
        "grid1 } }\nCameras { Camera { NodeID = 0 FOV = 0.8 } }\n"
        "Lights { Light { NodeID = 0 IsOn = 1 Color = 0xFFFFFFFF Intensity = 1 DoDiffuse = 1 } }\n"
        "Controllers { Controller { OwnerID = 2 KeyType = POS_ROT_SCALE SampleRate = 1 "
        "NumSamples = 100 Samples {\n";
    // A sample is ten numbers: position, rotation, scale. The rotation (0, sin, 0, cos) is a unit
    // quaternion about the y axis, turning 0.02 radians further per sample. The loop count must
    // match the NumSamples literal above.
    for (int i = 0; i < 100; ++i) {
        text += "  " + Number(i * 0.1f) + " 0 0 0 " + Number(std::sin(i * 0.01f)) + " 0 " +
                Number(std::cos(i * 0.01f)) + " 1 1 1\n";
    }
    return text + "} } }\n";
}

// The same geometry as an OBJ file (OBJ counts vertices from 1 and winds
// counter-clockwise).
std::string ObjText() {
    std::string text = "mtllib none.mtl\n";
    const std::vector<int> faces = GridFaces();
    // OBJ indices run on through the whole file instead of restarting per object, so the second
    // mesh starts at 1 + 12,726 = 12,727.
    int base = 1;
    for (int m = 0; m < kMeshes; ++m) {
        const std::vector<GridVertex> vertices = GridVertices(m);
        text += "o grid" + std::to_string(m) + "\n";
        for (const GridVertex& v : vertices) {
            text += "v " + Number(v.x) + " " + Number(v.y) + " " + Number(v.z) + "\n";
        }
        for (const GridVertex& v : vertices) {
            text += "vn " + Number(v.nx) + " " + Number(v.ny) + " " + Number(v.nz) + "\n";
        }
        // OBJ measures v upwards from the bottom of the picture, so it is turned over here: 0.25
        // is written as 0.75.
        for (const GridVertex& v : vertices) {
            text += "vt " + Number(v.u) + " " + Number(1 - v.v) + "\n";
        }
        for (size_t i = 0; i < faces.size(); i += 3) {
            text += "f";
            // Swapping the last two corners reverses the winding. The triangle (0, 126, 1) of the
            // first mesh is written with 1, 2, 127. Positions, normals and texture coordinates are
            // listed in the same order, so one index serves for all three.
            for (int k : {0, 2, 1}) {
                const std::string n = std::to_string(faces[i + k] + base);
                text += " " + n + "/" + n + "/" + n;
            }
            text += "\n";
        }
        base += static_cast<int>(vertices.size());
    }
    return text;
}

// The parse limit: the file read whole, then every token that starts like a
// number converted with std::from_chars (hex and integers as integers, the
// rest as doubles). Returns the sum of the values.
double ParseLimit(const std::string& path, size_t& numbers) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // An unreadable file gives 0 and leaves `numbers` as the caller had it.
    if (file == nullptr) return 0;
    std::string text;
    char chunk[1 << 16];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
    std::fclose(file);
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
    double sum = 0;
    numbers = 0;
    const char* p = text.data();
    const char* const last = p + text.size();
    while (p < last) {
        while (p < last && blank(*p)) ++p;
        const char* end = p;
        while (end < last && !blank(*end)) ++end;
        // Words, braces and equals signs are stepped over without conversion. A token that passes
        // counts as a number even if from_chars rejects it; its value then stays 0.
        if (p < end && ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.')) {
            const size_t length = size_t(end - p);
            // std::from_chars does not accept a 0x prefix, so conversion starts two characters in.
            // The value is unsigned because 0xFFFFFFFF needs all 32 bits.
            if (length > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
                uint32_t value = 0;
                std::from_chars(p + 2, end, value, 16);
                sum += value;
            } else if (std::memchr(p, '.', length) != nullptr ||
                       std::memchr(p, 'e', length) != nullptr) {
                double value = 0;
                std::from_chars(p, end, value);
                sum += value;
            } else {
                int32_t value = 0;
                std::from_chars(p, end, value);
                sum += value;
            }
            ++numbers;
        }
        p = end;
    }
    return sum;
}

int Run() {
    char pattern[] = "/tmp/corvale-scene-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern;
    const std::string text = SceneText();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(dir + "/scene.txt", std::ios::binary) << text;
    std::ofstream(dir + "/scene.obj", std::ios::binary) << ObjText();
    FileSystem::ResetFileSystem(dir.c_str());

    Scene scene;
    int result = 0;
    size_t numbers = 0;
    double sum = 0;
    // The order here fixes the indices into `times` below: 0 is LoadScene, 1 the parse limit, 2
    // assimp when it is built in. `result` collects with |=, so a failure in one round is not
    // hidden by a later success.
    std::vector<std::function<void()>> pieces = {
        [&] { result |= scene.LoadScene(nullptr, "scene.txt", nullptr); },
        [&] { sum += ParseLimit(dir + "/scene.txt", numbers); },
    };
#ifdef CORVALE_HAVE_ASSIMP
    size_t assimpFaces = 0;
    // The importer owns the imported scene and frees it on leaving the lambda, so that release is
    // part of the measured time. Flags of 0 ask for no post-processing steps.
    pieces.push_back([&] {
        Assimp::Importer importer;
        const aiScene* imported = importer.ReadFile(dir + "/scene.obj", 0);
        assimpFaces = 0;
        if (imported != nullptr) {
            for (unsigned m = 0; m < imported->mNumMeshes; ++m) {
                assimpFaces += imported->mMeshes[m]->mNumFaces;
            }
        }
    });
#endif
    const auto times = AlternatingRounds(kRounds, pieces);
    Consume(&sum);
    // Counted from what the last round left in the scene; a mesh without geometry adds nothing and
    // so makes the check below fail.
    size_t triangles = 0;
    for (const Mesh& mesh : scene.meshes) {
        if (mesh.geometry) triangles += static_cast<size_t>(mesh.geometry->FaceCount());
    }

    Goals goals("scene_load_bench");
    std::printf("scene file: %.1f MB, %zu triangles loaded, %zu numbers, %zu problems\n",
                text.size() / 1e6, triangles, numbers, scene.Problems().size());
    std::printf("CPU time, median of %d alternating rounds:\n", kRounds);
    std::printf("  LoadScene:                        %8.2f ms\n", Median(times[0]));
    std::printf("  parse limit (from_chars pass):    %8.2f ms\n", Median(times[1]));
    // 2 meshes x 100 rows x 125 columns x 2 triangles = 50,000. A fast load that dropped geometry
    // must not pass as a good time.
    if (result != 0 || triangles != size_t{kMeshes} * kRows * kColumns * 2) {
        goals.Failed("LoadScene (the scene did not load whole)");
    }
    goals.AtMost("LoadScene over the parse limit", MedianRatio(times[0], times[1]), kParseGoal);
#ifdef CORVALE_HAVE_ASSIMP
    std::printf("  assimp OBJ import:                %8.2f ms (%zu triangles)\n", Median(times[2]),
                assimpFaces);
    goals.AtMost("LoadScene over assimp's OBJ import", MedianRatio(times[0], times[2]), 1.0);
#else
    std::printf("assimp OBJ import: not built (assimp not found)\n");
#endif
    // The scene is emptied while the file system is still up, and the directory goes last. A
    // missed goal only shows in the returned status, so clean-up happens either way.
    scene.ClearScene();
    FileSystem::ShutdownFileSystem();
    std::filesystem::remove_all(dir);
    return goals.Status();
}

}  // namespace
}  // namespace corvale

int main() {
    return corvale::Run();
}
