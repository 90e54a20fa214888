#include "display/gl/gl_fixed_function.h"

namespace corvale {
namespace {

const char* const kVertexSource = R"(#version 330 core
const int MAX_STAGES = 8;
const int MAX_LIGHTS = 8;
// Pixel centres: Direct3D puts them at integer coordinates, GL half a pixel
// further. Shifting by just under half a pixel keeps Direct3D's top-left rule
// whatever way the rasteriser breaks ties.
const float PIXEL_SHIFT = 63.0 / 64.0;

layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in float a_pointSize;
layout(location = 3) in vec4 a_diffuse;
layout(location = 4) in vec4 a_specular;
layout(location = 5) in vec4 a_texCoord[MAX_STAGES];

uniform bool u_pretransformed;
uniform mat4 u_worldView;
uniform mat4 u_projection;
uniform mat3 u_normalMatrix;
uniform vec4 u_viewport;  // x, y, width, height in render-target pixels
uniform bool u_zEnable;
uniform bool u_clipZFix;

uniform bool u_lighting;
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
uniform bool u_specularEnable;
uniform bool u_localViewer;
uniform bool u_normalizeNormals;

uniform int u_texGen[MAX_STAGES];  // 0 vertex set, 1 normal, 2 position, 3 reflection
uniform int u_texCoordDims[MAX_STAGES];
uniform int u_texTransformCount[MAX_STAGES];
uniform bool u_texProjected[MAX_STAGES];
uniform mat4 u_texMatrix[MAX_STAGES];

uniform float u_pointSize;
uniform vec2 u_pointSizeRange;
uniform bool u_vertexPointSize;
uniform int u_stageCount;

out vec4 v_diffuse;
flat out vec4 v_diffuseFlat;
out vec4 v_specular;
flat out vec4 v_specularFlat;
out vec4 v_texCoord[MAX_STAGES];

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
            if (u_specularEnable) {
                vec3 H = L + V;
                float NdotH = dot(H, H) > 0.0 ? max(dot(N, normalize(H)), 0.0) : 0.0;
                float power = u_materialPower;
                float s = NdotH > 0.0 ? pow(NdotH, power) : (power == 0.0 ? 1.0 : 0.0);
                specular += u_lightSpecular[i].rgb * s * attenuation;
            }
        }
    }
    vec3 color = matEmissive.rgb + matAmbient.rgb * (u_globalAmbient.rgb + ambient) +
                 matDiffuse.rgb * diffuse;
    diffuseOut = vec4(clamp(color, 0.0, 1.0), clamp(matDiffuse.a, 0.0, 1.0));
    specularOut = vec4(clamp(matSpecular.rgb * specular, 0.0, 1.0), clamp(matSpecular.a, 0.0, 1.0));
}

vec4 StageCoord(int i, vec3 P, vec3 N) {
    vec4 c;
    int gen = u_texGen[i];
    if (gen == 1) {
        c = vec4(N, 1.0);
    } else if (gen == 2) {
        c = vec4(P, 1.0);
    } else if (gen == 3) {
        vec3 E = vec3(0.0, 0.0, -1.0);
        if (u_localViewer && dot(P, P) > 0.0) E = normalize(-P);
        c = vec4(2.0 * dot(E, N) * N - E, 1.0);
    } else {
        vec4 t = a_texCoord[i];
        int dims = u_texCoordDims[i];
        if (dims == 1) c = vec4(t.x, 1.0, 0.0, 0.0);
        else if (dims == 2) c = vec4(t.xy, 1.0, 0.0);
        else if (dims == 3) c = vec4(t.xyz, 1.0);
        else c = t;
    }
    int count = u_texTransformCount[i];
    if (count > 0) {
        c = u_texMatrix[i] * c;
        if (u_texProjected[i]) {
            float q = c[count - 1];
            if (q != 0.0) c /= q;
        }
    }
    return c;
}

void main() {
    vec3 P = vec3(0.0);
    vec3 N = vec3(0.0);
    vec4 clip;
    if (u_pretransformed) {
        // Screen pixels with depth z and w = 1 / rhw.
        float w = a_position.w == 0.0 ? 1.0 : 1.0 / a_position.w;
        vec2 ndc = vec2(2.0 * (a_position.x - u_viewport.x) / u_viewport.z - 1.0,
                        1.0 - 2.0 * (a_position.y - u_viewport.y) / u_viewport.w);
        float z = u_zEnable ? a_position.z : 0.0;
        clip = vec4(ndc * w, z * w, w);
        v_diffuse = a_diffuse;
        v_specular = a_specular;
    } else {
        vec4 eye = u_worldView * vec4(a_position.xyz, 1.0);
        P = eye.xyz;
        N = u_normalMatrix * a_normal;
        if (u_normalizeNormals && dot(N, N) > 0.0) N = normalize(N);
        clip = u_projection * eye;
        if (u_lighting) {
            Light(P, N, v_diffuse, v_specular);
        } else {
            v_diffuse = a_diffuse;
            v_specular = a_specular;
        }
    }
    v_diffuseFlat = v_diffuse;
    v_specularFlat = v_specular;
    for (int i = 0; i < MAX_STAGES; ++i) v_texCoord[i] = vec4(0.0);
    for (int i = 0; i < u_stageCount; ++i) v_texCoord[i] = StageCoord(i, P, N);

    clip.x += clip.w * PIXEL_SHIFT / u_viewport.z;
    clip.y -= clip.w * PIXEL_SHIFT / u_viewport.w;
    clip.y = -clip.y;  // render top-down: GL window y is Direct3D's screen y
    if (u_clipZFix) clip.z = 2.0 * clip.z - clip.w;
    gl_Position = clip;
    float size = u_vertexPointSize ? a_pointSize : u_pointSize;
    gl_PointSize = clamp(size, u_pointSizeRange.x, u_pointSizeRange.y);
}
)";

const char* const kFragmentSource = R"(#version 330 core
const int MAX_STAGES = 8;

in vec4 v_diffuse;
flat in vec4 v_diffuseFlat;
in vec4 v_specular;
flat in vec4 v_specularFlat;
in vec4 v_texCoord[MAX_STAGES];

uniform sampler2D u_texture[MAX_STAGES];
uniform int u_stageCount;  // stages in effect: the cascade ends before the first disabled one
uniform bool u_stageHasTexture[MAX_STAGES];
uniform int u_colorOp[MAX_STAGES];
uniform int u_colorArg1[MAX_STAGES];
uniform int u_colorArg2[MAX_STAGES];
uniform int u_alphaOp[MAX_STAGES];
uniform int u_alphaArg1[MAX_STAGES];
uniform int u_alphaArg2[MAX_STAGES];
uniform vec4 u_textureFactor;
uniform bool u_specularAdd;
uniform int u_alphaFunc;
uniform float u_alphaRef;
uniform bool u_flatShade;
uniform bool u_pointSprite;

out vec4 o_color;

vec4 SampleStage(int i, vec2 uv) {
    switch (i) {
        case 0: return texture(u_texture[0], uv);
        case 1: return texture(u_texture[1], uv);
        case 2: return texture(u_texture[2], uv);
        case 3: return texture(u_texture[3], uv);
        case 4: return texture(u_texture[4], uv);
        case 5: return texture(u_texture[5], uv);
        case 6: return texture(u_texture[6], uv);
        default: return texture(u_texture[7], uv);
    }
}

vec4 Argument(int arg, vec4 current, vec4 diffuse, vec4 specular, vec4 tex) {
    int selector = arg & 15;
    vec4 v = vec4(0.0);
    if (selector == 0) v = diffuse;
    else if (selector == 1) v = current;
    else if (selector == 2) v = tex;
    else if (selector == 3) v = u_textureFactor;
    else if (selector == 4) v = specular;
    if ((arg & 0x20) != 0) v = vec4(v.a);
    if ((arg & 0x10) != 0) v = vec4(1.0) - v;
    return v;
}

vec4 Operation(int op, vec4 a, vec4 b, float diffuseAlpha, float textureAlpha, float currentAlpha) {
    if (op == 2) return a;
    if (op == 3) return b;
    if (op == 4) return a * b;
    if (op == 5) return 2.0 * a * b;
    if (op == 6) return 4.0 * a * b;
    if (op == 7) return a + b;
    if (op == 8) return a + b - 0.5;
    if (op == 9) return 2.0 * (a + b - 0.5);
    if (op == 10) return a - b;
    if (op == 11) return a + b - a * b;
    if (op == 12) return mix(b, a, diffuseAlpha);
    if (op == 13) return mix(b, a, textureAlpha);
    if (op == 14) return mix(b, a, u_textureFactor.a);
    if (op == 16) return mix(b, a, currentAlpha);
    return a;
}

bool AlphaPasses(float alpha) {
    float a = floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
    float ref = u_alphaRef;
    switch (u_alphaFunc) {
        case 1: return false;
        case 2: return a < ref;
        case 3: return a == ref;
        case 4: return a <= ref;
        case 5: return a > ref;
        case 6: return a != ref;
        case 7: return a >= ref;
        default: return true;
    }
}

void main() {
    vec4 diffuse = u_flatShade ? v_diffuseFlat : v_diffuse;
    vec4 specular = u_flatShade ? v_specularFlat : v_specular;
    vec4 current = diffuse;
    for (int i = 0; i < u_stageCount; ++i) {
        vec2 uv = u_pointSprite ? gl_PointCoord : v_texCoord[i].xy;
        vec4 tex = u_stageHasTexture[i] ? SampleStage(i, uv) : vec4(0.0);
        vec4 c1 = Argument(u_colorArg1[i], current, diffuse, specular, tex);
        vec4 c2 = Argument(u_colorArg2[i], current, diffuse, specular, tex);
        vec3 rgb = clamp(Operation(u_colorOp[i], c1, c2, diffuse.a, tex.a, current.a).rgb, 0.0, 1.0);
        float alpha = current.a;
        if (u_alphaOp[i] != 1) {
            vec4 a1 = Argument(u_alphaArg1[i], current, diffuse, specular, tex);
            vec4 a2 = Argument(u_alphaArg2[i], current, diffuse, specular, tex);
            alpha = clamp(Operation(u_alphaOp[i], a1, a2, diffuse.a, tex.a, current.a).a, 0.0, 1.0);
        }
        current = vec4(rgb, alpha);
    }
    if (u_specularAdd) current.rgb = min(current.rgb + specular.rgb, vec3(1.0));
    if (!AlphaPasses(current.a)) discard;
    o_color = current;
}
)";

GLuint CompileShader(GLenum kind, const char* source, std::string& log) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string text(length > 0 ? length : 1, '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(text.size()), nullptr, text.data());
    log += text;
    glDeleteShader(shader);
    return 0;
}

}  // namespace

void FixedFunctionProgram::Release() {
    if (program_) glDeleteProgram(program_);
    program_ = 0;
}

bool FixedFunctionProgram::Build(std::string& log) {
    GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexSource, log);
    GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kFragmentSource, log);
    if (!vertex || !fragment) {
        if (vertex) glDeleteShader(vertex);
        if (fragment) glDeleteShader(fragment);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vertex);
    glAttachShader(program_, fragment);
    glBindFragDataLocation(program_, 0, "o_color");
    glLinkProgram(program_);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program_, GL_INFO_LOG_LENGTH, &length);
        std::string text(length > 0 ? length : 1, '\0');
        glGetProgramInfoLog(program_, static_cast<GLsizei>(text.size()), nullptr, text.data());
        log += text;
        glDeleteProgram(program_);
        program_ = 0;
        return false;
    }

    auto at = [this](const char* name) { return glGetUniformLocation(program_, name); };
    Locations& u = locations_;
    u.pretransformed = at("u_pretransformed");
    u.worldView = at("u_worldView");
    u.projection = at("u_projection");
    u.normalMatrix = at("u_normalMatrix");
    u.viewport = at("u_viewport");
    u.zEnable = at("u_zEnable");
    u.clipZFix = at("u_clipZFix");
    u.lighting = at("u_lighting");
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
    u.specularEnable = at("u_specularEnable");
    u.localViewer = at("u_localViewer");
    u.normalizeNormals = at("u_normalizeNormals");
    u.texGen = at("u_texGen");
    u.texCoordDims = at("u_texCoordDims");
    u.texTransformCount = at("u_texTransformCount");
    u.texProjected = at("u_texProjected");
    u.texMatrix = at("u_texMatrix");
    u.pointSize = at("u_pointSize");
    u.pointSizeRange = at("u_pointSizeRange");
    u.vertexPointSize = at("u_vertexPointSize");
    u.stageCount = at("u_stageCount");
    u.stageHasTexture = at("u_stageHasTexture");
    u.colorOp = at("u_colorOp");
    u.colorArg1 = at("u_colorArg1");
    u.colorArg2 = at("u_colorArg2");
    u.alphaOp = at("u_alphaOp");
    u.alphaArg1 = at("u_alphaArg1");
    u.alphaArg2 = at("u_alphaArg2");
    u.textureFactor = at("u_textureFactor");
    u.specularAdd = at("u_specularAdd");
    u.alphaFunc = at("u_alphaFunc");
    u.alphaRef = at("u_alphaRef");
    u.flatShade = at("u_flatShade");
    u.pointSprite = at("u_pointSprite");

    glUseProgram(program_);
    const GLint units[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    glUniform1iv(at("u_texture"), 8, units);
    return true;
}

}  // namespace corvale
