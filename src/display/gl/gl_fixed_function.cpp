/*
 * Turns a ShaderKey into a GLSL program that reproduces Direct3D-style vertex transform, lighting,
 * texture stages and alpha test. VertexSource and FragmentSource build their text from the same
 * key, so the varyings and uniform names in the two must agree. Use is the way in: it finds the
 * key in variants_ or has Compile make it, makes the program current and remembers it in last_ and
 * lastKey_. The Variant it returns carries the uniform locations, through which the caller
 * supplies matrices, lights and other values. All of this needs a current GL context, Release
 * included.
 */
#include "display/gl/gl_fixed_function.h"

#include <SDL.h>

#include <cstring>

namespace corvale {
namespace {

// Shared by both stages: what the vertex stage hands on.
void AppendVaryings(std::string& s, const ShaderKey& key, const char* direction) {
    // Both stages call this with the same key because a varying must have the same name, type and
    // flat qualifier on each side to link. With "out" and FLAT set the first line becomes "flat
    // out vec4 v_diffuse;". Only the colours turn flat; texture coordinates are still
    // interpolated.
    const bool flat = (key.flags & ShaderKey::FLAT) != 0;
    const std::string qualifier = std::string(flat ? "flat " : "") + direction;
    s += qualifier + " vec4 v_diffuse;\n";
    if (key.flags & ShaderKey::USES_SPECULAR) s += qualifier + " vec4 v_specular;\n";
    // Sprites take their coordinates from gl_PointCoord in the fragment stage, so no texture
    // varyings are declared. VertexSource skips its coordinate code under the same flag; the two
    // must change together.
    if (key.flags & ShaderKey::POINT_SPRITE) return;
    for (int i = 0; i < key.stageCount; ++i) {
        if (key.textureMask & (1u << i)) {
            s += std::string(direction) + " vec2 v_texCoord" + std::to_string(i) + ";\n";
        }
    }
}

#if CORVALE_GLES
// GLSL ES 3.00 states its precisions. Vertex colours arrive as the bytes
// B G R A (ES has no GL_BGRA attribute size) and are swapped back here.
const char* const kVertexVersion =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n";
const char* const kFragmentVersion =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
// The macros swap the bytes back wherever the shared text says a_diffuse or a_specular, so the
// code after this point is the same on both platforms. The locations must stay equal to those in
// the desktop string below.
const char* const kColorAttributes = R"(layout(location = 3) in vec4 a_diffuseBgra;
layout(location = 4) in vec4 a_specularBgra;
#define a_diffuse (a_diffuseBgra.bgra)
#define a_specular (a_specularBgra.bgra)
)";
#else
const char* const kVertexVersion = "#version 330 core\n";
const char* const kFragmentVersion = "#version 330 core\n";
const char* const kColorAttributes = R"(layout(location = 3) in vec4 a_diffuse;
layout(location = 4) in vec4 a_specular;
)";
#endif

// A sprite's texture coordinates with t = 0 on its top row in the picture,
// which is rendered top-down: desktop GL is told to count from the lower left
// (glPointParameteri), ES always counts from the upper left.
#if CORVALE_GLES
const char* const kPointCoord = "vec2(gl_PointCoord.x, 1.0 - gl_PointCoord.y)";
#else
const char* const kPointCoord = "gl_PointCoord";
#endif

// Common start of each vertex shader, placed right after the version text. The arrays in kLighting
// are sized by MAX_LIGHTS from here, so u_lightCount must not exceed 8. The shift applied in main
// works in clip space, where the picture is 2 units wide, so PIXEL_SHIFT / width moves a vertex by
// 63/128 of a pixel, just short of one half.
const char* const kVertexHead =
    R"(// Pixel centres: Direct3D puts them at integer coordinates, GL half a pixel
// further. Shifting by just under half a pixel keeps Direct3D's top-left rule
// whatever way the rasteriser breaks ties.
const float PIXEL_SHIFT = 63.0 / 64.0;
const int MAX_LIGHTS = 8;

layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in float a_pointSize;

uniform vec4 u_viewport;  // x, y, width, height in render-target pixels
uniform bool u_zEnable;
uniform bool u_clipZFix;
uniform float u_pointSize;
uniform vec2 u_pointSizeRange;
uniform float u_pixelScale;  // storage pixels per pixel of the render target
uniform bool u_vertexPointSize;
)";

const char* const kTransformUniforms = R"(
uniform mat4 u_worldView;
uniform mat4 u_projection;
uniform mat3 u_normalMatrix;
uniform bool u_localViewer;
uniform bool u_normalizeNormals;
)";

// Light sums the lights in camera space. Type 3 has a direction only, with no range or
// attenuation; other types measure the distance d, and one beyond its range adds nothing, not even
// ambient. With attenuation (1, 0, 0.01) and d = 10 the factor is 1 / (1 + 0 + 1) = 0.5. Ambient
// is added even to surfaces facing away, while diffuse and specular need NdotL > 0. The
// zero-length tests avoid normalizing a null vector, and power 0 is handled apart because GLSL
// leaves pow(0, 0) undefined.
const char* const kLighting = R"(
uniform int u_lightCount;
uniform int u_lightType[MAX_LIGHTS];
uniform vec3 u_lightPosition[MAX_LIGHTS];   // camera space
uniform vec3 u_lightDirection[MAX_LIGHTS];  // camera space, towards the light
uniform vec4 u_lightDiffuse[MAX_LIGHTS];
uniform vec4 u_lightSpecular[MAX_LIGHTS];
uniform vec4 u_lightAmbient[MAX_LIGHTS];
uniform float u_lightRange[MAX_LIGHTS];
uniform vec3 u_lightAttenuation[MAX_LIGHTS];
uniform vec4 u_materialDiffuse;
uniform vec4 u_materialAmbient;
uniform vec4 u_materialSpecular;
uniform vec4 u_materialEmissive;
uniform float u_materialPower;
uniform vec4 u_globalAmbient;
uniform ivec4 u_colorSources;  // diffuse, ambient, specular, emissive: 0 material, 1 and 2 vertex colours

vec4 ColorSource(int source, vec4 material) {
    if (source == 1) return a_diffuse;
    if (source == 2) return a_specular;
    return material;
}

void Light(vec3 P, vec3 N, out vec4 diffuseOut, out vec4 specularOut) {
    vec4 matDiffuse = ColorSource(u_colorSources.x, u_materialDiffuse);
    vec4 matAmbient = ColorSource(u_colorSources.y, u_materialAmbient);
    vec4 matSpecular = ColorSource(u_colorSources.z, u_materialSpecular);
    vec4 matEmissive = ColorSource(u_colorSources.w, u_materialEmissive);
    vec3 V = vec3(0.0, 0.0, -1.0);
    if (u_localViewer && dot(P, P) > 0.0) V = normalize(-P);
    vec3 ambient = vec3(0.0);
    vec3 diffuse = vec3(0.0);
    vec3 specular = vec3(0.0);
    for (int i = 0; i < u_lightCount; ++i) {
        vec3 L;
        float attenuation = 1.0;
        if (u_lightType[i] == 3) {
            L = u_lightDirection[i];
        } else {
            L = u_lightPosition[i] - P;
            float d = length(L);
            if (d > u_lightRange[i]) continue;
            L = d > 0.0 ? L / d : vec3(0.0);
            vec3 k = u_lightAttenuation[i];
            float denominator = k.x + k.y * d + k.z * d * d;
            attenuation = denominator > 0.0 ? 1.0 / denominator : 1.0;
        }
        ambient += u_lightAmbient[i].rgb * attenuation;
        float NdotL = dot(N, L);
        if (NdotL > 0.0) {
            diffuse += u_lightDiffuse[i].rgb * NdotL * attenuation;
#ifdef SPECULAR
            vec3 H = L + V;
            float NdotH = dot(H, H) > 0.0 ? max(dot(N, normalize(H)), 0.0) : 0.0;
            float power = u_materialPower;
            float s = NdotH > 0.0 ? pow(NdotH, power) : (power == 0.0 ? 1.0 : 0.0);
            specular += u_lightSpecular[i].rgb * s * attenuation;
#endif
        }
    }
    vec3 color = matEmissive.rgb + matAmbient.rgb * (u_globalAmbient.rgb + ambient) +
                 matDiffuse.rgb * diffuse;
    diffuseOut = vec4(clamp(color, 0.0, 1.0), clamp(matDiffuse.a, 0.0, 1.0));
    specularOut = vec4(clamp(matSpecular.rgb * specular, 0.0, 1.0), clamp(matSpecular.a, 0.0, 1.0));
}
)";

// Assembles the text in dependency order: version, common uniforms, colour attributes, varyings,
// then the optional blocks and main. Parts the key does not ask for are left out instead of being
// switched off by a uniform, which is why each key needs its own program.
std::string VertexSource(const ShaderKey& key) {
    const bool pretransformed = (key.flags & ShaderKey::PRETRANSFORMED) != 0;
    const bool lighting = (key.flags & ShaderKey::LIGHTING) != 0;
    const bool sprite = (key.flags & ShaderKey::POINT_SPRITE) != 0;
    // GLSL requires the #version directive ahead of all other code, so the version string has to
    // stay first.
    std::string s = std::string(kVertexVersion) + kVertexHead + kColorAttributes;
    // Has to come before kLighting, which tests it with #ifdef. Without it Light still runs but
    // its specular sum stays zero.
    if (key.flags & ShaderKey::SPECULAR) s += "#define SPECULAR 1\n";
    AppendVaryings(s, key, "out");
    bool texMatrix = false;
    for (int i = 0; i < key.stageCount; ++i) {
        if (!(key.textureMask & (1u << i)) || sprite) continue;
        const ShaderKey::Stage& stage = key.stages[i];
        // Only stages that read coordinates from the vertex get an attribute. Stage i reads
        // location kAttribTexCoord0 + i, so the vertex setup must place its coordinates by stage
        // number.
        if (stage.texGen == 0) {
            s += "layout(location = " + std::to_string(kAttribTexCoord0 + i) +
                 ") in vec4 a_texCoord" + std::to_string(i) + ";\n";
        }
        texMatrix = texMatrix || stage.transformCount > 0;
    }
    if (texMatrix) s += "uniform mat4 u_texMatrix[8];\n";
    if (!pretransformed) s += kTransformUniforms;
    // Must follow kTransformUniforms, since Light reads u_localViewer, which is declared there.
    if (lighting) s += kLighting;

    // P and N are the camera-space position and normal. They begin at zero because the
    // pretransformed branch never sets them, while generated texture coordinates below may read
    // them.
    s += "\nvoid main() {\n    vec3 P = vec3(0.0);\n    vec3 N = vec3(0.0);\n    vec4 clip;\n";
    // Unlit vertices keep their own colours. Light, when called, overwrites both through its out
    // parameters.
    s += "    vec4 diffuseColor = a_diffuse;\n    vec4 specularColor = a_specular;\n";
    if (pretransformed) {
        // Maps screen pixels back to clip space. With a viewport at x = 0 and 640 wide, x = 320
        // gives ndc 0. Multiplying by w cancels the later perspective divide while still giving
        // perspective-correct interpolation, and a stored rhw of 0 is taken as w = 1 to avoid
        // dividing by zero.
        s += R"(    // Screen pixels with depth z and w = 1 / rhw.
    float w = a_position.w == 0.0 ? 1.0 : 1.0 / a_position.w;
    vec2 ndc = vec2(2.0 * (a_position.x - u_viewport.x) / u_viewport.z - 1.0,
                    1.0 - 2.0 * (a_position.y - u_viewport.y) / u_viewport.w);
    float z = u_zEnable ? a_position.z : 0.0;
    clip = vec4(ndc * w, z * w, w);
)";
    } else {
        // The normal is scaled to unit length only on request, and a zero normal is left alone
        // because normalizing it is undefined.
        s += R"(    vec4 eye = u_worldView * vec4(a_position.xyz, 1.0);
    P = eye.xyz;
    N = u_normalMatrix * a_normal;
    if (u_normalizeNormals && dot(N, N) > 0.0) N = normalize(N);
    clip = u_projection * eye;
)";
        if (lighting) s += "    Light(P, N, diffuseColor, specularColor);\n";
    }
    s += "    v_diffuse = diffuseColor;\n";
    if (key.flags & ShaderKey::USES_SPECULAR) s += "    v_specular = specularColor;\n";
    for (int i = 0; i < key.stageCount && !sprite; ++i) {
        if (!(key.textureMask & (1u << i))) continue;
        const ShaderKey::Stage& stage = key.stages[i];
        const std::string n = std::to_string(i);
        s += "    {\n        vec4 c;\n";
        // Picks the coordinate source: 1 is the camera-space normal, 2 the camera-space position,
        // 3 the view vector reflected about the normal, and anything else the vertex's own
        // coordinates. The surrounding braces in the generated text give each stage its own c, E
        // and q.
        switch (stage.texGen) {
            case 1:
                s += "        c = vec4(N, 1.0);\n";
                break;
            case 2:
                s += "        c = vec4(P, 1.0);\n";
                break;
            case 3:
                // E points from the vertex to the viewer, using the same rule as V in Light. With
                // N and E both (0, 0, -1) the result is 2 * 1 * N - E = (0, 0, -1), straight back
                // at the viewer.
                s += R"(        vec3 E = vec3(0.0, 0.0, -1.0);
        if (u_localViewer && dot(P, P) > 0.0) E = normalize(-P);
        c = vec4(2.0 * dot(E, N) * N - E, 1.0);
)";
                break;
            default: {
                const std::string t = "a_texCoord" + n;
                // The 1 goes right after the last supplied component, so the matrix column at that
                // position acts as a translation. For two components c is (x, y, 1, 0), and a
                // third column starting with 0.25 moves the first coordinate by 0.25.
                switch (stage.dims) {
                    case 1:
                        s += "        c = vec4(" + t + ".x, 1.0, 0.0, 0.0);\n";
                        break;
                    case 2:
                        s += "        c = vec4(" + t + ".xy, 1.0, 0.0);\n";
                        break;
                    case 3:
                        s += "        c = vec4(" + t + ".xyz, 1.0);\n";
                        break;
                    default:
                        s += "        c = " + t + ";\n";
                        break;
                }
                break;
            }
        }
        if (stage.transformCount > 0) {
            s += "        c = u_texMatrix[" + n + "] * c;\n";
            // Projected coordinates are divided by the last component the transform yields: a
            // count of 3 divides by c[2], a count of 4 by c[3]. A zero divisor leaves them
            // undivided.
            if (stage.projected) {
                s += "        float q = c[" + std::to_string(stage.transformCount - 1) +
                     "];\n        if (q != 0.0) c /= q;\n";
            }
        }
        s += "        v_texCoord" + n + " = c.xy;\n    }\n";
    }
    // The offsets are multiplied by clip.w so that they survive the perspective divide as a
    // constant screen distance. The y offset is applied before the flip, while y still points up,
    // so subtracting moves down the screen. With u_clipZFix, Direct3D's depth range 0..w becomes
    // GL's -w..w: z = 0 turns into -w and z = w stays w. Point size is clamped in render-target
    // pixels first and then scaled to storage pixels.
    s += R"(    // Half a pixel of the stored picture, so a larger one keeps exact edges.
    clip.x += clip.w * PIXEL_SHIFT / (u_viewport.z * u_pixelScale);
    clip.y -= clip.w * PIXEL_SHIFT / (u_viewport.w * u_pixelScale);
    clip.y = -clip.y;  // render top-down: GL window y is Direct3D's screen y
    if (u_clipZFix) clip.z = 2.0 * clip.z - clip.w;
    gl_Position = clip;
    float size = u_vertexPointSize ? a_pointSize : u_pointSize;
    gl_PointSize = clamp(size, u_pointSizeRange.x, u_pointSizeRange.y) * u_pixelScale;
}
)";
    return s;
}

// The GLSL value of a stage argument.
std::string Argument(uint8_t arg) {
    // The low four bits choose the source, 0x20 spreads its alpha over all components and 0x10
    // inverts the result. For example 0x32 becomes tex, then vec4(tex.a), then (vec4(1.0) -
    // vec4(tex.a)). An unknown source reads as zero, so the text still compiles.
    std::string v;
    switch (arg & 15) {
        case 0:
            v = "diffuse";
            break;
        case 1:
            v = "current";
            break;
        case 2:
            v = "tex";
            break;
        case 3:
            v = "u_textureFactor";
            break;
        case 4:
            v = "specular";
            break;
        default:
            v = "vec4(0.0)";
            break;
    }
    if (arg & 0x20) v = "vec4(" + v + ".a)";
    if (arg & 0x10) v = "(vec4(1.0) - " + v + ")";
    return v;
}

// The GLSL value of a stage operation on `a` and `b`.
std::string Operation(uint8_t op, const std::string& a, const std::string& b) {
    // The result has no outer parentheses, so the caller must add them before taking .rgb or .a.
    // The mix forms yield a where the factor is 1 and b where it is 0. Op 8 on 0.75 and 0.5 gives
    // 0.75, and op 9 doubles that to 1.5, which is why stages clamp. Unlisted ops pass a through.
    switch (op) {
        case 2:
            return a;
        case 3:
            return b;
        case 4:
            return a + " * " + b;
        case 5:
            return "2.0 * " + a + " * " + b;
        case 6:
            return "4.0 * " + a + " * " + b;
        case 7:
            return a + " + " + b;
        case 8:
            return a + " + " + b + " - 0.5";
        case 9:
            return "2.0 * (" + a + " + " + b + " - 0.5)";
        case 10:
            return a + " - " + b;
        case 11:
            return a + " + " + b + " - " + a + " * " + b;
        case 12:
            return "mix(" + b + ", " + a + ", diffuse.a)";
        case 13:
            return "mix(" + b + ", " + a + ", tex.a)";
        case 14:
            return "mix(" + b + ", " + a + ", u_textureFactor.a)";
        case 16:
            return "mix(" + b + ", " + a + ", current.a)";
        default:
            return a;
    }
}

// Emits one block per stage, each reading current from the stage before it and writing it once at
// its end. With no stages the diffuse colour goes straight to the specular sum and the alpha test.
std::string FragmentSource(const ShaderKey& key) {
    std::string s = kFragmentVersion;
    AppendVaryings(s, key, "in");
    s += "uniform sampler2D u_texture[8];\nuniform vec4 u_textureFactor;\nuniform float "
         "u_alphaRef;\nout vec4 o_color;\n\nvoid main() {\n";
    s += "    vec4 diffuse = v_diffuse;\n";
    s += (key.flags & ShaderKey::USES_SPECULAR) ? "    vec4 specular = v_specular;\n"
                                                : "    vec4 specular = vec4(0.0);\n";
    s += "    vec4 current = diffuse;\n";
    // Every render target is fixed-point, and GL clamps what is written to one
    // (and what is blended into it) to [0, 1]: the last stage's own clamp is
    // needed only when the specular sum still follows it.
    const bool outputClamps = !(key.flags & ShaderKey::SPECULAR);
    for (int i = 0; i < key.stageCount; ++i) {
        const ShaderKey::Stage& stage = key.stages[i];
        const std::string n = std::to_string(i);
        const bool last = i == key.stageCount - 1;
        const auto saturate = [&](const std::string& value) {
            return last && outputClamps ? value : "clamp(" + value + ", 0.0, 1.0)";
        };
        s += "    {\n";
        if (key.textureMask & (1u << i)) {
            const std::string uv =
                (key.flags & ShaderKey::POINT_SPRITE) ? kPointCoord : "v_texCoord" + n;
            s += "        vec4 tex = texture(u_texture[" + n + "], " + uv + ");\n";
        } else {
            // A stage without a texture still gets a tex variable, because its arguments and
            // operations may name it. It then reads as zero, alpha included.
            s += "        vec4 tex = vec4(0.0);\n";
        }
        s += "        vec4 c1 = " + Argument(stage.colorArg1) + ";\n";
        s += "        vec4 c2 = " + Argument(stage.colorArg2) + ";\n";
        s +=
            "        vec3 rgb = " + saturate("(" + Operation(stage.colorOp, "c1", "c2") + ").rgb") +
            ";\n";
        // Alpha op 1 carries the previous alpha through unchanged. Otherwise colour and alpha are
        // both worked out before current is assigned, so the alpha arguments see the previous
        // stage's value and not this stage's new colour.
        if (stage.alphaOp != 1) {
            s += "        vec4 a1 = " + Argument(stage.alphaArg1) + ";\n";
            s += "        vec4 a2 = " + Argument(stage.alphaArg2) + ";\n";
            s += "        current = vec4(rgb, " +
                 saturate("(" + Operation(stage.alphaOp, "a1", "a2") + ").a") + ");\n";
        } else {
            s += "        current = vec4(rgb, current.a);\n";
        }
        s += "    }\n";
    }
    // Relies on the last stage having been clamped: a raw -0.5 plus 0.75 specular would give 0.25
    // instead of 0.75. Only the upper bound needs care here, since the clamped colour and the
    // specular from the vertex stage are not negative. Alpha is left alone.
    if (key.flags & ShaderKey::SPECULAR) {
        s += "    current.rgb = min(current.rgb + specular.rgb, vec3(1.0));\n";
    }
    // Indexed by alphaFunc and written as the condition to keep a pixel. Entry 1 is "false", so it
    // discards everything; entry 0 is a filler that the range check below never uses.
    static const char* const kCompare[8] = {"",         "false",   "a < ref",  "a == ref",
                                            "a <= ref", "a > ref", "a != ref", "a >= ref"};
    if (key.alphaFunc >= 1 && key.alphaFunc <= 7) {
        // The test compares whole steps of 0 to 255, so equality tests work as they would on 8-bit
        // alpha, and u_alphaRef must be on the same scale. An alpha of 0.5 becomes floor(127.5 +
        // 0.5) = 128. The clamp is needed because the last stage may have left alpha outside [0,
        // 1].
        s += "    float a = floor(clamp(current.a, 0.0, 1.0) * 255.0 + 0.5);\n";
        s += "    float ref = u_alphaRef;\n";
        s += std::string("    if (!(") + kCompare[key.alphaFunc] + ")) discard;\n";
    }
    s += "    o_color = current;\n}\n";
    return s;
}

// Returns a shader the caller must delete, or 0 after appending the driver's message to log and
// deleting the failed object.
GLuint CompileShader(GLenum kind, const std::string& text, std::string& log) {
    GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one byte is allocated, so the buffer handed to GL has a valid size even when the
    // driver reports an empty log.
    std::string message(length > 0 ? length : 1, '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(message.size()), nullptr, message.data());
    log += message;
    glDeleteShader(shader);
    return 0;
}

}  // namespace

size_t ShaderKeyHash::operator()(const ShaderKey& key) const {
    // FNV-1a over the key's bytes; the key has no padding (all bytes).
    static_assert(sizeof(ShaderKey) == 4 + 8 * sizeof(ShaderKey::Stage));
    unsigned char bytes[sizeof(ShaderKey)];
    std::memcpy(bytes, &key, sizeof bytes);
    uint64_t h = 1469598103934665603ull;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
}

void FixedFunctionProgram::Release() {
    for (auto& entry : variants_) glDeleteProgram(entry.second->program);
    variants_.clear();
    // last_ points into a Variant that clear() has just destroyed. Left set, it would let Use
    // return a dangling pointer for the same key.
    last_ = nullptr;
}

// Compiles one ordinary key ahead of drawing and reports failure through log. Compile makes the
// new program current but last_ is not updated, so call this before the first Use or after
// Release.
bool FixedFunctionProgram::Build(std::string& log) {
    ShaderKey key{};
    key.stageCount = 1;
    key.textureMask = 1;
    key.stages[0] = {4, 2, 1, 2, 2, 1, 0, 2, 0, 0};  // texture times current
    std::unique_ptr<Variant> variant = Compile(key, log);
    if (!variant) return false;
    variants_.emplace(key, std::move(variant));
    return true;
}

FixedFunctionProgram::Variant* FixedFunctionProgram::Use(const ShaderKey& key) {
    // Skips both the lookup and the bind when the key repeats. This holds only while nothing else
    // changes the current program between calls.
    if (last_ && key == lastKey_) return last_;
    Variant* variant = nullptr;
    auto found = variants_.find(key);
    if (found != variants_.end()) {
        variant = found->second.get();
    } else {
        std::string log;
        std::unique_ptr<Variant> made = Compile(key, log);
        // A failed build never reaches glUseProgram in Compile, so the previous program stays
        // current and last_ still describes it. The failed key is not stored, and the caller must
        // handle the null.
        if (!made) {
            SDL_LogError(SDL_LOG_CATEGORY_RENDER, "fixed-function program: %s", log.c_str());
            return nullptr;
        }
        // The raw pointer is taken before the move empties made. It stays valid until Release,
        // because the map owns the Variant through a unique_ptr and moving that pointer does not
        // move the object.
        variant = made.get();
        variants_.emplace(key, std::move(made));
    }
    glUseProgram(variant->program);
    lastKey_ = key;
    last_ = variant;
    return variant;
}

std::unique_ptr<FixedFunctionProgram::Variant> FixedFunctionProgram::Compile(
    const ShaderKey& key, std::string& log) const {
    GLuint vertex = CompileShader(GL_VERTEX_SHADER, VertexSource(key), log);
    GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, FragmentSource(key), log);
    // Both shaders are compiled before either is checked, so log can collect the messages of both.
    // Whichever one succeeded has to be deleted here.
    if (!vertex || !fragment) {
        if (vertex) glDeleteShader(vertex);
        if (fragment) glDeleteShader(fragment);
        return nullptr;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
#if !CORVALE_GLES
    // Takes effect only at link time, so it must come before glLinkProgram.
    glBindFragDataLocation(program, 0, "o_color");  // ES: a program's only output is 0
#endif
    glLinkProgram(program);
    // The shaders are still attached, so GL only marks them for deletion and frees them together
    // with the program. That also covers the failed-link path below.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string text(length > 0 ? length : 1, '\0');
        glGetProgramInfoLog(program, static_cast<GLsizei>(text.size()), nullptr, text.data());
        log += text;
        glDeleteProgram(program);
        return nullptr;
    }

    auto variant = std::make_unique<Variant>();
    variant->program = program;
    // GL gives -1 for a uniform the program lacks or has optimised away, as with the light
    // uniforms in an unlit variant. glUniform calls ignore location -1, so callers can set values
    // without checking the key. An array's bare name gives the location of its first element.
    auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
    Locations& u = variant->locations;
    u.worldView = at("u_worldView");
    u.projection = at("u_projection");
    u.normalMatrix = at("u_normalMatrix");
    u.viewport = at("u_viewport");
    u.zEnable = at("u_zEnable");
    u.clipZFix = at("u_clipZFix");
    u.lightCount = at("u_lightCount");
    u.lightType = at("u_lightType");
    u.lightPosition = at("u_lightPosition");
    u.lightDirection = at("u_lightDirection");
    u.lightDiffuse = at("u_lightDiffuse");
    u.lightSpecular = at("u_lightSpecular");
    u.lightAmbient = at("u_lightAmbient");
    u.lightRange = at("u_lightRange");
    u.lightAttenuation = at("u_lightAttenuation");
    u.materialDiffuse = at("u_materialDiffuse");
    u.materialAmbient = at("u_materialAmbient");
    u.materialSpecular = at("u_materialSpecular");
    u.materialEmissive = at("u_materialEmissive");
    u.materialPower = at("u_materialPower");
    u.globalAmbient = at("u_globalAmbient");
    u.colorSources = at("u_colorSources");
    u.localViewer = at("u_localViewer");
    u.normalizeNormals = at("u_normalizeNormals");
    u.texMatrix = at("u_texMatrix");
    u.pointSize = at("u_pointSize");
    u.pointSizeRange = at("u_pointSizeRange");
    u.pixelScale = at("u_pixelScale");
    u.vertexPointSize = at("u_vertexPointSize");
    u.textureFactor = at("u_textureFactor");
    u.alphaRef = at("u_alphaRef");

    // Setting the sampler units needs the program current; the caller makes
    // the one it wants current before drawing.
    glUseProgram(program);
    // Ties stage i to texture unit i, so the caller binds each stage's texture to the unit of the
    // same number. Sampler values are stored in the program, so setting them once here is enough.
    for (int unit = 0; unit < 8; ++unit) {
        const std::string name = "u_texture[" + std::to_string(unit) + "]";
        const GLint location = at(name.c_str());
        if (location >= 0) glUniform1i(location, unit);
    }
    return variant;
}

}  // namespace corvale
