// The GLSL programs that stand in for the fixed-function pipeline.
//
// Each combination of the states that shape the pipeline (the stages in use and
// their operations, lighting, texture-coordinate generation, alpha test, vertex
// layout) gets its own program, generated from a compact key, compiled on first
// use and kept. Only the stages in use are emitted and every choice is made at
// compile time, so the fragment code of a common draw is a few instructions:
// software rasterisers run it once per pixel. Uniforms carry values only.
#pragma once

#include "display/gl/gl_api.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace corvale {

// Vertex attribute locations.
enum : GLuint {
    kAttribPosition = 0,
    kAttribNormal = 1,
    kAttribPointSize = 2,
    kAttribDiffuse = 3,
    kAttribSpecular = 4,
    kAttribTexCoord0 = 5,  // 5 .. 12: the coordinates of stages 0 .. 7
};

// Groups of uniforms that are sent together; a program remembers which
// version of each group it holds, so switching programs resends only what it lacks.
enum UniformGroup : int {
    UNIFORMS_VIEWPORT,
    UNIFORMS_TRANSFORMS,  // matrices and lights
    UNIFORMS_MATERIAL,
    UNIFORMS_STATES,  // values that follow render states
    UNIFORMS_STAGES,  // texture matrices
    UNIFORM_GROUP_COUNT,
};

// The states that select a program. Fields of stages past `stageCount` are zero.
struct ShaderKey {
    enum Flags : uint8_t {
        PRETRANSFORMED = 1 << 0,
        LIGHTING = 1 << 1,
        SPECULAR = 1 << 2,  // specular lighting and the specular sum
        FLAT = 1 << 3,
        POINT_SPRITE = 1 << 4,
        USES_SPECULAR = 1 << 5,  // the specular colour reaches the fragment stage
    };
    struct Stage {
        uint8_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
        uint8_t texGen;  // 0 vertex set, 1 normal, 2 position, 3 reflection
        uint8_t dims;    // components of the vertex set
        uint8_t transformCount;
        uint8_t projected;
        bool operator==(const Stage&) const = default;
    };
    uint8_t stageCount;
    uint8_t textureMask;  // stages with a texture bound
    uint8_t alphaFunc;    // comparison of the alpha test; 0 when off
    uint8_t flags;
    Stage stages[8];

    bool operator==(const ShaderKey&) const = default;
};

struct ShaderKeyHash {
    size_t operator()(const ShaderKey& key) const;
};

class FixedFunctionProgram {
public:
    // Uniform locations of one program; -1 where the program has no such uniform.
    struct Locations {
        GLint worldView, projection, normalMatrix, viewport, zEnable, clipZFix;
        GLint lightCount, lightType, lightPosition, lightDirection, lightDiffuse, lightSpecular,
            lightAmbient, lightRange, lightAttenuation;
        GLint materialDiffuse, materialAmbient, materialSpecular, materialEmissive, materialPower;
        GLint globalAmbient, colorSources, localViewer, normalizeNormals;
        GLint texMatrix;
        GLint pointSize, pointSizeRange, pixelScale, vertexPointSize;
        GLint textureFactor, alphaRef;
    };
    struct Variant {
        GLuint program = 0;
        Locations locations{};
        uint64_t sent[UNIFORM_GROUP_COUNT] = {};  // versions of the groups it holds
    };

    FixedFunctionProgram() = default;
    // Does not delete the GL programs: by then their context may be gone (see Release).
    ~FixedFunctionProgram() = default;
    FixedFunctionProgram(const FixedFunctionProgram&) = delete;
    FixedFunctionProgram& operator=(const FixedFunctionProgram&) = delete;

    // Compiles the program of the default states, to learn early that GLSL works;
    // false (with `log` filled) on failure. Needs a current context.
    bool Build(std::string& log);
    // Deletes every program; call while the context is current, before it goes.
    void Release();
    // Makes the program of `key` current, compiling it on first use; null if it
    // does not compile.
    Variant* Use(const ShaderKey& key);

private:
    std::unique_ptr<Variant> Compile(const ShaderKey& key, std::string& log) const;

    std::unordered_map<ShaderKey, std::unique_ptr<Variant>, ShaderKeyHash> variants_;
    ShaderKey lastKey_{};
    Variant* last_ = nullptr;  // the program in use
};

}  // namespace corvale
