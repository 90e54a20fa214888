// Scene loading speed: LoadScene on a generated 50,000-triangle scene file,
// beside the parse limit measured in the same run (reading the same file and
// converting every number in it with strtod / strtol), and beside assimp
// importing the same geometry as an OBJ file.
//
// Goals: LoadScene within 1.5 x the parse limit, and faster than assimp.
// Loading runs without a device (parsing, checks and filling the buffers'
// memory copies); each figure is the best of several rounds.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "resources/file_system.h"
#include "scene/geometry_buffer.h"
#include "scene/scene.h"

#ifdef CORVALE_HAVE_ASSIMP
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#endif

namespace corvale {
namespace {

constexpr int kRounds = 5;
constexpr double kParseGoal = 1.5;
// Two grid meshes of 125 x 100 quads: 2 x 25,000 triangles.
constexpr int kMeshes = 2;
constexpr int kColumns = 125;
constexpr int kRows = 100;

struct GridVertex {
    float x, y, z, nx, ny, nz, u, v;
};

std::vector<GridVertex> GridVertices(int mesh) {
    std::vector<GridVertex> vertices;
    for (int r = 0; r <= kRows; ++r) {
        for (int c = 0; c <= kColumns; ++c) {
            const float x = c * 0.173f + mesh * 40.0f, z = r * 0.219f;
            const float y = 0.5f * std::sin(x * 0.7f) * std::cos(z * 1.3f);
            vertices.push_back({x, y, z, 0.1f * c / kColumns, 0.98f, -0.05f * r / kRows,
                                float(c) / kColumns, float(r) / kRows});
        }
    }
    return vertices;
}

// Three corners per triangle, clockwise from above.
std::vector<int> GridFaces() {
    std::vector<int> faces;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const int a = r * (kColumns + 1) + c, b = a + 1, d = a + kColumns + 1, e = d + 1;
            faces.insert(faces.end(), {a, d, b, b, d, e});
        }
    }
    return faces;
}

std::string Number(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", value);
    return buffer;
}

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
        text += "Mesh { Name = grid" + std::to_string(m) +
                " NVerts = " + std::to_string(vertices.size()) +
                " NFaces = " + std::to_string(faces.size() / 3) +
                " NSubsets = 1\n Subset { MatId = " + std::to_string(m) +
                " StartV = 0 NVerts = -1 StartF = 0 NFaces = " + std::to_string(faces.size() / 3) +
                " }\n Verts {\n";
        for (const GridVertex& v : vertices) {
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
        for (const GridVertex& v : vertices) {
            text += "vt " + Number(v.u) + " " + Number(1 - v.v) + "\n";
        }
        for (size_t i = 0; i < faces.size(); i += 3) {
            text += "f";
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

// Best wall time of `rounds` runs, in milliseconds.
double Best(const std::function<void()>& run, int rounds = kRounds) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

// The parse limit: the file read whole, then every token that starts like a
// number converted (hex and integers with strtol, the rest with strtod).
double ParseLimit(const std::string& path, size_t& numbers) {
    double sum = 0;
    const double ms = Best([&] {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) return;
        std::string text;
        char chunk[1 << 16];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
            text.append(chunk, got);
        }
        std::fclose(file);
        numbers = 0;
        const char* p = text.c_str();
        while (*p != '\0') {
            while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
            if (*p == '\0') break;
            const char* end = p;
            while (*end != '\0' && *end != ' ' && *end != '\n' && *end != '\t' && *end != '\r') {
                ++end;
            }
            const bool numeric = (*p >= '0' && *p <= '9') || *p == '-' || *p == '.';
            if (numeric) {
                char* stop = nullptr;
                if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
                    sum += static_cast<double>(std::strtol(p, &stop, 0));
                } else if (std::memchr(p, '.', size_t(end - p)) != nullptr ||
                           std::memchr(p, 'e', size_t(end - p)) != nullptr) {
                    sum += std::strtod(p, &stop);
                } else {
                    sum += static_cast<double>(std::strtol(p, &stop, 10));
                }
                ++numbers;
            }
            p = end;
        }
    });
    if (sum == 0.12345) std::puts("");  // keeps the conversions observable
    return ms;
}

int Run() {
    char pattern[] = "/tmp/corvale-scene-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern;
    const std::string text = SceneText();
    std::ofstream(dir + "/scene.txt", std::ios::binary) << text;
    std::ofstream(dir + "/scene.obj", std::ios::binary) << ObjText();
    FileSystem::ResetFileSystem(dir.c_str());

    Scene scene;
    int result = 0;
    const double load = Best([&] { result |= scene.LoadScene(nullptr, "scene.txt", nullptr); });
    size_t triangles = 0;
    for (const Mesh& mesh : scene.meshes) {
        if (mesh.geometry) triangles += static_cast<size_t>(mesh.geometry->FaceCount());
    }
    size_t numbers = 0;
    const double limit = ParseLimit(dir + "/scene.txt", numbers);

    std::printf("scene file: %.1f MB, %zu triangles loaded, %zu numbers, %zu problems\n",
                text.size() / 1e6, triangles, numbers, scene.Problems().size());
    std::printf("LoadScene:                 %8.2f ms\n", load);
    std::printf("parse limit (strtod/strtol): %6.2f ms   ratio %.2f (goal <= %.1f)  %s\n", limit,
                load / limit, kParseGoal, load / limit <= kParseGoal ? "met" : "NOT MET");
#ifdef CORVALE_HAVE_ASSIMP
    size_t assimpFaces = 0;
    const double assimp = Best([&] {
        Assimp::Importer importer;
        const aiScene* imported = importer.ReadFile(dir + "/scene.obj", 0);
        assimpFaces = 0;
        if (imported != nullptr) {
            for (unsigned m = 0; m < imported->mNumMeshes; ++m) {
                assimpFaces += imported->mMeshes[m]->mNumFaces;
            }
        }
    });
    std::printf(
        "assimp OBJ import:         %8.2f ms   (%zu triangles)   ratio %.2f (goal < 1)  %s\n",
        assimp, assimpFaces, load / assimp, load < assimp ? "met" : "NOT MET");
#else
    std::printf("assimp OBJ import: not built (assimp not found)\n");
#endif
    scene.ClearScene();
    FileSystem::ShutdownFileSystem();
    std::filesystem::remove_all(dir);
    return result;
}

}  // namespace
}  // namespace corvale

int main() {
    return corvale::Run();
}
