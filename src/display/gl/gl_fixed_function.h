// The GLSL program that stands in for the fixed-function pipeline.
//
// One program serves every state combination: the device sends the states as
// uniforms (texture stages, lighting, texture-coordinate generation, alpha test)
// and the shader branches on them. Branches depend on uniforms only, so every
// fragment of a draw takes the same path.
#pragma once

#include <epoxy/gl.h>

#include <string>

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

class FixedFunctionProgram {
public:
    FixedFunctionProgram() = default;
    // Does not delete the GL program: by then its context may be gone (see Release).
    ~FixedFunctionProgram() = default;
    FixedFunctionProgram(const FixedFunctionProgram&) = delete;
    FixedFunctionProgram& operator=(const FixedFunctionProgram&) = delete;

    // Compiles and links; false (with `log` filled) on failure. Needs a current context.
    bool Build(std::string& log);
    // Deletes the program; call while its context is current, before the context goes.
    void Release();
    GLuint Program() const { return program_; }

    // Uniform locations, filled by Build.
    struct Locations {
        GLint pretransformed, worldView, projection, normalMatrix, viewport, zEnable, clipZFix;
        GLint lighting, lightCount, lightType, lightPosition, lightDirection, lightDiffuse,
            lightSpecular, lightAmbient, lightRange, lightAttenuation;
        GLint materialDiffuse, materialAmbient, materialSpecular, materialEmissive, materialPower;
        GLint globalAmbient, colorSources, specularEnable, localViewer, normalizeNormals;
        GLint texGen, texCoordDims, texTransformCount, texProjected, texMatrix;
        GLint pointSize, pointSizeRange, vertexPointSize;
        GLint stageCount, stageHasTexture, colorOp, colorArg1, colorArg2, alphaOp, alphaArg1,
            alphaArg2, textureFactor, specularAdd, alphaFunc, alphaRef, flatShade, pointSprite;
    };
    const Locations& Uniforms() const { return locations_; }

private:
    GLuint program_ = 0;
    Locations locations_{};
};

}  // namespace corvale
