// Drawing: sending the recorded states to GL, vertex arrays and the draw calls.
#include <algorithm>
#include <cmath>

#include "display/gl/gl_device.h"

namespace corvale {
namespace {

// Turns recorded Direct3D states into GL calls and issues the draws. The helpers at the top
// translate enumerations and do the matrix and vertex format arithmetic; the Send methods upload
// GL state, samplers and uniforms. Each draw call checks its arguments and ranges first, then runs
// PrepareDraw and SetupVertexArrays, and only then calls GL to draw. PrepareDraw's order matters:
// the context must be current before any GL call, and SendGlState raises the viewport's uniform
// version that SendUniforms compares afterwards. Uniforms are tracked per program variant by
// version, so switching between variants resends just the groups that are behind.
GLenum GlCompare(uint32_t func) {
    switch (func) {
        case D3DCMP_NEVER:
            return GL_NEVER;
        case D3DCMP_LESS:
            return GL_LESS;
        case D3DCMP_EQUAL:
            return GL_EQUAL;
        case D3DCMP_LESSEQUAL:
            return GL_LEQUAL;
        case D3DCMP_GREATER:
            return GL_GREATER;
        case D3DCMP_NOTEQUAL:
            return GL_NOTEQUAL;
        case D3DCMP_GREATEREQUAL:
            return GL_GEQUAL;
        default:
            return GL_ALWAYS;
    }
}

// Values without a case, D3DBLEND_ONE among them, give GL_ONE. The BOTH* factors must not reach
// this function, since one factor cannot express them; GlBlendPair handles them first.
GLenum GlBlendFactor(uint32_t blend) {
    switch (blend) {
        case D3DBLEND_ZERO:
            return GL_ZERO;
        case D3DBLEND_SRCCOLOR:
            return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA:
            return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA:
            return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR:
            return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR:
            return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT:
            return GL_SRC_ALPHA_SATURATE;
        case D3DBLEND_BLENDFACTOR:
            return GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        default:
            return GL_ONE;
    }
}

// The source and destination factors of a pair; the BOTH* source factors set both.
void GlBlendPair(uint32_t src, uint32_t dest, GLenum& glSrc, GLenum& glDest) {
    // The destination state is ignored for these two: BOTHSRCALPHA with a destination of ZERO
    // still blends by source alpha and one minus source alpha.
    if (src == D3DBLEND_BOTHSRCALPHA) {
        glSrc = GL_SRC_ALPHA;
        glDest = GL_ONE_MINUS_SRC_ALPHA;
    } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
        glSrc = GL_ONE_MINUS_SRC_ALPHA;
        glDest = GL_SRC_ALPHA;
    } else {
        glSrc = GlBlendFactor(src);
        glDest = GlBlendFactor(dest);
    }
}

GLenum GlBlendEquation(uint32_t op) {
    switch (op) {
        case D3DBLENDOP_SUBTRACT:
            return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT:
            return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN:
            return GL_MIN;
        case D3DBLENDOP_MAX:
            return GL_MAX;
        default:
            return GL_FUNC_ADD;
    }
}

GLenum GlStencilOp(uint32_t op) {
    // The cases are Direct3D's stencil operation values. 4 and 5 are the saturating forms, which
    // match GL_INCR and GL_DECR because those clamp; 7 and 8 wrap around. 1 (keep) and unknown
    // values fall to the default.
    switch (op) {
        case 2:
            return GL_ZERO;
        case 3:
            return GL_REPLACE;
        case 4:
            return GL_INCR;
        case 5:
            return GL_DECR;
        case 6:
            return GL_INVERT;
        case 7:
            return GL_INCR_WRAP;
        case 8:
            return GL_DECR_WRAP;
        default:
            return GL_KEEP;
    }
}

GLenum GlAddress(uint32_t address) {
    switch (address) {
        case D3DTADDRESS_MIRROR:
            return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP:
            return GL_CLAMP_TO_EDGE;
#if CORVALE_GLES
        // WebGL 2 has no border colour and no mirror-once.
        case D3DTADDRESS_BORDER:
        case D3DTADDRESS_MIRRORONCE:
            return GL_CLAMP_TO_EDGE;
#else
        case D3DTADDRESS_BORDER:
            return GL_CLAMP_TO_BORDER;
        case D3DTADDRESS_MIRRORONCE:
            // GL_MIRROR_CLAMP_TO_EDGE became core in OpenGL 4.4. On older contexts plain clamping
            // takes its place, so coordinates between -1 and 0 show the edge texel and not the
            // mirrored picture.
            return epoxy_gl_version() >= 44 ? GL_MIRROR_CLAMP_TO_EDGE : GL_CLAMP_TO_EDGE;
#endif
        default:
            return GL_REPEAT;
    }
}

// Triangle lists share the default with unknown values, but the draw calls have already refused
// unknown ones through KnownPrimitive.
GLenum GlPrimitive(PrimitiveType type) {
    switch (type) {
        case D3DPT_POINTLIST:
            return GL_POINTS;
        case D3DPT_LINELIST:
            return GL_LINES;
        case D3DPT_LINESTRIP:
            return GL_LINE_STRIP;
        case D3DPT_TRIANGLESTRIP:
            return GL_TRIANGLE_STRIP;
        case D3DPT_TRIANGLEFAN:
            return GL_TRIANGLE_FAN;
        default:
            return GL_TRIANGLES;
    }
}

// Row-vector order: the result applies `a` first and then `b`, so world times view takes a vertex
// from model space to camera space.
DeviceMatrix Multiply(const DeviceMatrix& a, const DeviceMatrix& b) {
    DeviceMatrix r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    }
    return r;
}

// The matrix that takes row-vector normals through `m`: the inverse transpose
// of its 3 x 3 part, laid out for a GLSL mat3 uploaded untransposed.
void NormalMatrix(const DeviceMatrix& m, float out[9]) {
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // A matrix that flattens space has no inverse. The scale of 0 then makes the whole result
    // zero, which avoids dividing by zero and sending infinities to the program.
    const float s = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
    // inv = adjugate / det, row-major.
    const float inv[9] = {(e * i - f * h) * s, (c * h - b * i) * s, (b * f - c * e) * s,
                          (f * g - d * i) * s, (a * i - c * g) * s, (c * d - a * f) * s,
                          (d * h - e * g) * s, (b * g - a * h) * s, (a * e - b * d) * s};
    // N = transpose(inv); GLSL reads the upload column by column, so
    // G * n equals n (row) times N.
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) out[r * 3 + col] = inv[col * 3 + r];
    }
}

// Components of texture coordinate set `set` in `fvf`.
int TexCoordDims(uint32_t fvf, uint32_t set) {
    // Each set has two bits from bit 16 up, so set 1 uses bits 18 and 19. The codes are not the
    // sizes: 0 means two components, 1 three, 2 four and 3 one.
    switch ((fvf >> (16 + set * 2)) & 3) {
        case D3DFVF_TEXTUREFORMAT1:
            return 1;
        case D3DFVF_TEXTUREFORMAT3:
            return 3;
        case D3DFVF_TEXTUREFORMAT4:
            return 4;
        default:
            return 2;
    }
}

uint32_t TexCoordSetCount(uint32_t fvf) {
    // The field is four bits wide and could say up to 15. The limit of 8 keeps the shifts in
    // TexCoordDims below 32 and the indices into setOffset in range.
    return std::min<uint32_t>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
}

// Relies on the primitive types being consecutive values from point list to triangle fan.
bool KnownPrimitive(PrimitiveType type) {
    return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN;
}

void Uniform(GLint location, const ColorValue& c) {
    glUniform4f(location, c.r, c.g, c.b, c.a);
}

}  // namespace

// ---------------------------------------------------------------------------
// Sending state

bool GlDevice::BindDrawFramebuffer() {
    // Bound on every call, dirty or not, so that drawing goes to this framebuffer whatever was
    // bound in between.
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
    if (dirty_ & DIRTY_FRAMEBUFFER) {
        renderTarget_->Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
        if (depthStencil_ && depthStencil_->HasStencil()) {
            depthStencil_->Attach(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT);
        } else {
            // The stencil attachment left by an earlier depth-stencil surface must go, or the
            // framebuffer would keep that surface's stencil beside the new depth buffer, or with
            // no depth buffer at all.
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            if (depthStencil_) {
                depthStencil_->Attach(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT);
            } else {
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            }
        }
        // The check is made only after attachments change, and its result is kept for later draws.
        framebufferComplete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        dirty_ &= ~DIRTY_FRAMEBUFFER;
    }
    return framebufferComplete_;
}

GlDevice::StorageRect GlDevice::ToStorage(const DeviceViewport& viewport) const {
    const GlSurface& target = *renderTarget_;
    // Each edge is scaled and rounded on its own, so neighbouring rectangles
    // still meet.
    auto scale = [](uint64_t at, uint32_t size, uint32_t storage) {
        // Adding half the size rounds to nearest. With size 15 stored as 20, a rectangle from 5 to
        // 10 becomes (100 + 7) / 15 = 7 to (200 + 7) / 15 = 13, and one starting at 10 also starts
        // at 13. The 64-bit product keeps large sizes from overflowing.
        return static_cast<GLint>((at * storage + size / 2) / size);
    };
    const GLint left = scale(viewport.x, target.Width(), target.StorageWidth());
    const GLint top = scale(viewport.y, target.Height(), target.StorageHeight());
    const GLint right =
        scale(uint64_t{viewport.x} + viewport.width, target.Width(), target.StorageWidth());
    const GLint bottom =
        scale(uint64_t{viewport.y} + viewport.height, target.Height(), target.StorageHeight());
    // Width and height are differences of rounded edges, so equally wide rectangles may differ by
    // a pixel in storage.
    return {left, top, right - left, bottom - top};
}

void GlDevice::SendGlState() {
    const uint32_t* rs = renderStates_;
    const DeviceViewport& vp = viewport_;
    const StorageRect area = ToStorage(vp);
    glViewport(area.x, area.y, area.width, area.height);
    // Nothing is drawn outside the viewport, pre-transformed vertices included.
    glEnable(GL_SCISSOR_TEST);
    glScissor(area.x, area.y, area.width, area.height);
    glDepthRangef(vp.minZ, vp.maxZ);
    // The viewport also exists as uniforms. Raising the version here makes each program variant
    // fetch the new values the next time it is used.
    ++uniformVersions_[UNIFORMS_VIEWPORT];

    // A test that always passes and writes nothing changes no pixel (the
    // stencil sees it pass either way); GL's test stays off, sparing the
    // fill its depth reads.
    const bool depthInert =
        rs[D3DRS_ZFUNC] == D3DCMP_ALWAYS && !rs[D3DRS_ZWRITEENABLE] && !options_.keepInertDepthTest;
    // Disabling GL's depth test also stops depth writes, so the other branch need not touch the
    // depth mask. Without a depth surface there is nothing to test against, even if the state asks
    // for it.
    if (rs[D3DRS_ZENABLE] && depthStencil_ && !depthInert) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GlCompare(rs[D3DRS_ZFUNC]));
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // The stencil test needs a surface that really has stencil bits; with a depth-only surface it
    // stays off.
    if (rs[D3DRS_STENCILENABLE] && depthStencil_ && depthStencil_->HasStencil()) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GlCompare(rs[D3DRS_STENCILFUNC]), static_cast<GLint>(rs[D3DRS_STENCILREF]),
                      rs[D3DRS_STENCILMASK]);
        glStencilOp(GlStencilOp(rs[D3DRS_STENCILFAIL]), GlStencilOp(rs[D3DRS_STENCILZFAIL]),
                    GlStencilOp(rs[D3DRS_STENCILPASS]));
        glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    } else {
        glDisable(GL_STENCIL_TEST);
    }

    if (rs[D3DRS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        GLenum src, dest;
        GlBlendPair(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], src, dest);
        // Without separate alpha blending, the colour factors and equation apply to the alpha
        // channel too, and the alpha states are ignored.
        if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
            GLenum srcAlpha, destAlpha;
            GlBlendPair(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], srcAlpha, destAlpha);
            glBlendFuncSeparate(src, dest, srcAlpha, destAlpha);
            glBlendEquationSeparate(GlBlendEquation(rs[D3DRS_BLENDOP]),
                                    GlBlendEquation(rs[D3DRS_BLENDOPALPHA]));
        } else {
            glBlendFunc(src, dest);
            glBlendEquation(GlBlendEquation(rs[D3DRS_BLENDOP]));
        }
        // Sent whenever blending is on, whether or not a factor uses it, so the constant is right
        // as soon as a BLENDFACTOR state is chosen.
        const ColorValue factor = ColorValueFromArgb(rs[D3DRS_BLENDFACTOR]);
        glBlendColor(factor.r, factor.g, factor.b, factor.a);
    } else {
        glDisable(GL_BLEND);
    }

    // Rendering top-down turns Direct3D's clockwise front faces into GL's
    // counter-clockwise ones: CCW culling removes GL back faces.
    switch (rs[D3DRS_CULLMODE]) {
        case D3DCULL_CW:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            break;
        case D3DCULL_CCW:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            break;
        default:
            glDisable(GL_CULL_FACE);
            break;
    }
#if !CORVALE_GLES
    // ES fills every polygon: point and wireframe modes draw solid there.
    switch (rs[D3DRS_FILLMODE]) {
        case D3DFILL_POINT:
            glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
            break;
        case D3DFILL_WIREFRAME:
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            break;
        default:
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            break;
    }
#endif
    // Bits 1, 2, 4 and 8 enable red, green, blue and alpha. A value of 7 writes colour and leaves
    // the target's alpha as it is.
    const uint32_t mask = rs[D3DRS_COLORWRITEENABLE];
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
#if !CORVALE_GLES
    // ES always rasterises a multisampled target with its samples.
    if (rs[D3DRS_MULTISAMPLEANTIALIAS]) {
        glEnable(GL_MULTISAMPLE);
    } else {
        glDisable(GL_MULTISAMPLE);
    }
#endif
    // Cleared only here, at the end of a full resend; there is no finer tracking within this
    // group.
    dirty_ &= ~DIRTY_GL_STATE;
}

void GlDevice::SendSamplers() {
    for (uint32_t s = 0; s < kMaxTextureStages; ++s) {
        if (!(dirtySamplers_ & (1u << s))) continue;
        const uint32_t* ss = samplerStates_[s];
        const GLuint sampler = samplers_[s];
        // Filters above linear, such as anisotropic, are treated as linear.
        const bool linearMin = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
        // With no mip filter the plain filter chosen above stands, and GL then samples the base
        // level alone. Otherwise the pair is combined: linear minification with point mips gives
        // GL_LINEAR_MIPMAP_NEAREST.
        if (ss[D3DSAMP_MIPFILTER] == D3DTEXF_POINT) {
            minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        } else if (ss[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR) {
            minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        }
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                            ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GlAddress(ss[D3DSAMP_ADDRESSU]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GlAddress(ss[D3DSAMP_ADDRESSV]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GlAddress(ss[D3DSAMP_ADDRESSW]));
#if !CORVALE_GLES
        const ColorValue border = ColorValueFromArgb(ss[D3DSAMP_BORDERCOLOR]);
        const GLfloat borderColor[4] = {border.r, border.g, border.b, border.a};
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, borderColor);
        // The bias is a float stored as its bits in the state, unlike MAXMIPLEVEL below, which is
        // a plain integer.
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FloatFromBits(ss[D3DSAMP_MIPMAPLODBIAS]));
#endif
        // Direct3D's maximum mip level is the most detailed level allowed, which is GL's minimum
        // level of detail: a value of 2 keeps levels 0 and 1 from being used.
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD,
                            static_cast<float>(ss[D3DSAMP_MAXMIPLEVEL]));
    }
    dirtySamplers_ = 0;
}

void GlDevice::SendViewport(const FixedFunctionProgram::Locations& u) {
    const DeviceViewport& vp = viewport_;
    // These are the nominal viewport values, not the storage rectangle given to glViewport. A zero
    // width or height is sent as 1, so the program never receives an empty extent.
    glUniform4f(u.viewport, static_cast<float>(vp.x), static_cast<float>(vp.y),
                static_cast<float>(std::max(vp.width, 1u)),
                static_cast<float>(std::max(vp.height, 1u)));
    // A picture stored larger scales its points and its half-pixel shift.
    glUniform1f(u.pixelScale, static_cast<float>(renderTarget_->StorageHeight()) /
                                  static_cast<float>(renderTarget_->Height()));
}

void GlDevice::SendTransformsAndLights(const FixedFunctionProgram::Locations& u) {
    const DeviceMatrix worldView = Multiply(world_, view_);
    // A row-major matrix uploaded untransposed reads in GLSL as its transpose,
    // so M * v there is v * M in the row-vector convention.
    glUniformMatrix4fv(u.worldView, 1, GL_FALSE, &worldView.m[0][0]);
    glUniformMatrix4fv(u.projection, 1, GL_FALSE, &projection_.m[0][0]);
    float normal[9];
    // Normals need the inverse transpose of the combined matrix so that they stay perpendicular to
    // surfaces under uneven scaling.
    NormalMatrix(worldView, normal);
    glUniformMatrix3fv(u.normalMatrix, 1, GL_FALSE, normal);

    GLint types[kMaxActiveLights] = {};
    GLfloat position[kMaxActiveLights][3] = {}, direction[kMaxActiveLights][3] = {};
    GLfloat diffuse[kMaxActiveLights][4] = {}, specular[kMaxActiveLights][4] = {},
            ambient[kMaxActiveLights][4] = {};
    GLfloat range[kMaxActiveLights] = {}, attenuation[kMaxActiveLights][3] = {};
    int count = 0;
    const auto& v = view_.m;
    for (const auto& entry : lights_) {
        // Enabled lights are packed to the front without gaps, so position `count` in the arrays
        // is not the light's own index. Once the arrays are full the rest are passed over.
        if (!entry.second.enabled || count == static_cast<int>(kMaxActiveLights)) continue;
        const DeviceLight& light = entry.second.light;
        // Lights are given in world space; the view in effect now brings them to camera space.
        const DeviceVector& p = light.position;
        // Positions include the view's translation row; the direction below leaves it out, since
        // moving the camera does not turn a light.
        position[count][0] = p.x * v[0][0] + p.y * v[1][0] + p.z * v[2][0] + v[3][0];
        position[count][1] = p.x * v[0][1] + p.y * v[1][1] + p.z * v[2][1] + v[3][1];
        position[count][2] = p.x * v[0][2] + p.y * v[1][2] + p.z * v[2][2] + v[3][2];
        const DeviceVector& d = light.direction;
        float dx = d.x * v[0][0] + d.y * v[1][0] + d.z * v[2][0];
        float dy = d.x * v[0][1] + d.y * v[1][1] + d.z * v[2][1];
        float dz = d.x * v[0][2] + d.y * v[1][2] + d.z * v[2][2];
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Normalises and reverses in one step. With an identity view, (0, 0, 2) has length 2 and
        // scale -0.5, giving (0, 0, -1). A zero direction stays zero and is not divided by its
        // length.
        const float scale = length > 0 ? -1.0f / length : 0.0f;  // towards the light
        direction[count][0] = dx * scale;
        direction[count][1] = dy * scale;
        direction[count][2] = dz * scale;
        // Spot lights are lit as point lights (no cone).
        types[count] = light.type == D3DLIGHT_DIRECTIONAL ? 3 : 1;
        const ColorValue* colors[3] = {&light.diffuse, &light.specular, &light.ambient};
        GLfloat* targets[3] = {diffuse[count], specular[count], ambient[count]};
        for (int k = 0; k < 3; ++k) {
            targets[k][0] = colors[k]->r;
            targets[k][1] = colors[k]->g;
            targets[k][2] = colors[k]->b;
            targets[k][3] = colors[k]->a;
        }
        range[count] = light.range;
        attenuation[count][0] = light.attenuation0;
        attenuation[count][1] = light.attenuation1;
        attenuation[count][2] = light.attenuation2;
        ++count;
    }
    glUniform1i(u.lightCount, count);
    // With no lights the arrays are not uploaded and keep older values in the program; lightCount
    // of 0 is what tells it so.
    if (count > 0) {
        glUniform1iv(u.lightType, count, types);
        glUniform3fv(u.lightPosition, count, &position[0][0]);
        glUniform3fv(u.lightDirection, count, &direction[0][0]);
        glUniform4fv(u.lightDiffuse, count, &diffuse[0][0]);
        glUniform4fv(u.lightSpecular, count, &specular[0][0]);
        glUniform4fv(u.lightAmbient, count, &ambient[0][0]);
        glUniform1fv(u.lightRange, count, range);
        glUniform3fv(u.lightAttenuation, count, &attenuation[0][0]);
    }
}

void GlDevice::SendMaterial(const FixedFunctionProgram::Locations& u) {
    Uniform(u.materialDiffuse, material_.diffuse);
    Uniform(u.materialAmbient, material_.ambient);
    Uniform(u.materialSpecular, material_.specular);
    Uniform(u.materialEmissive, material_.emissive);
    glUniform1f(u.materialPower, material_.power);
}

void GlDevice::SendShaderStates(const FixedFunctionProgram::Locations& u) {
    const uint32_t* rs = renderStates_;
    glUniform1i(u.zEnable, rs[D3DRS_ZENABLE] != 0);
    glUniform1i(u.clipZFix, !clipControl_);
    Uniform(u.globalAmbient, ColorValueFromArgb(rs[D3DRS_AMBIENT]));
    // A vertex colour serves as a material colour only when the vertex has it.
    auto source = [&](RenderStateType state) -> GLint {
        // The result 0 stands for the material's own colour, 1 for the diffuse vertex colour and 2
        // for the specular one. Because this depends on the FVF, a change of FVF has to mark
        // DIRTY_SHADER_STATES.
        if (!rs[D3DRS_COLORVERTEX]) return 0;
        if (rs[state] == D3DMCS_COLOR1 && (fvf_ & D3DFVF_DIFFUSE)) return 1;
        if (rs[state] == D3DMCS_COLOR2 && (fvf_ & D3DFVF_SPECULAR)) return 2;
        return 0;
    };
    glUniform4i(u.colorSources, source(D3DRS_DIFFUSEMATERIALSOURCE),
                source(D3DRS_AMBIENTMATERIALSOURCE), source(D3DRS_SPECULARMATERIALSOURCE),
                source(D3DRS_EMISSIVEMATERIALSOURCE));
    glUniform1i(u.localViewer, rs[D3DRS_LOCALVIEWER] != 0);
    glUniform1i(u.normalizeNormals, rs[D3DRS_NORMALIZENORMALS] != 0);
    // The maximum is cut to the device limit first and the minimum then cut to the maximum, so the
    // range cannot be reversed. Both are raised to at least 1 when sent: a minimum of 0 and
    // maximum of 64 with a limit of 256 become 1 and 64.
    const float maxSize = std::min(FloatFromBits(rs[D3DRS_POINTSIZE_MAX]), pointSizeLimit_);
    const float minSize = std::min(FloatFromBits(rs[D3DRS_POINTSIZE_MIN]), maxSize);
    glUniform1f(u.pointSize, FloatFromBits(rs[D3DRS_POINTSIZE]));
    glUniform2f(u.pointSizeRange, std::max(minSize, 1.0f), std::max(maxSize, 1.0f));
    glUniform1i(u.vertexPointSize, (fvf_ & D3DFVF_PSIZE) != 0);
    Uniform(u.textureFactor, ColorValueFromArgb(rs[D3DRS_TEXTUREFACTOR]));
    // Sent on the 0 to 255 scale, not as a fraction; bits above the low byte are dropped.
    glUniform1f(u.alphaRef, static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF));
}

void GlDevice::SendStages(const FixedFunctionProgram::Locations& u) {
    // The location is negative when the linked program has no such uniform. Otherwise all the
    // stages' matrices go up in one call, which relies on DeviceMatrix being sixteen packed floats
    // so that the array is contiguous.
    if (u.texMatrix >= 0) {
        glUniformMatrix4fv(u.texMatrix, kMaxTextureStages, GL_FALSE, &textureMatrices_[0].m[0][0]);
    }
}

ShaderKey GlDevice::MakeShaderKey(PrimitiveType type, int stageCount,
                                  const bool hasTexture[kMaxTextureStages]) const {
    const uint32_t* rs = renderStates_;
    const bool pretransformed = (fvf_ & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    // Everything starts at zero and is filled only where it matters, so states that make no
    // difference do not lead to further program variants.
    ShaderKey key{};
    uint8_t flags = 0;
    if (pretransformed) flags |= ShaderKey::PRETRANSFORMED;
    // Must be settled before specularIsZero, which reads the flag. Pre-transformed vertices are
    // never lit, whatever the lighting state says.
    if (rs[D3DRS_LIGHTING] && !pretransformed) flags |= ShaderKey::LIGHTING;
    // Unlit vertices without a specular colour have a specular of zero: the sum
    // and the interpolated colour would cost every pixel for nothing.
    const bool specularIsZero = !(flags & ShaderKey::LIGHTING) && !(fvf_ & D3DFVF_SPECULAR);
    if (rs[D3DRS_SPECULARENABLE] && !specularIsZero) {
        flags |= ShaderKey::SPECULAR | ShaderKey::USES_SPECULAR;
    }
    if (rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT) flags |= ShaderKey::FLAT;
    if (type == D3DPT_POINTLIST && rs[D3DRS_POINTSPRITEENABLE]) flags |= ShaderKey::POINT_SPRITE;
    // ALWAYS and values out of range leave alphaFunc at 0, the same as a disabled test, so those
    // cases share a program.
    if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] >= D3DCMP_NEVER &&
        rs[D3DRS_ALPHAFUNC] < D3DCMP_ALWAYS) {
        key.alphaFunc = static_cast<uint8_t>(rs[D3DRS_ALPHAFUNC]);
    }
    // Operations outside the byte range act as the unknown operation 0 does.
    auto op = [](uint32_t value) { return static_cast<uint8_t>(value <= 0xFF ? value : 0); };
    // Only the selector and the complement and replicate bits count.
    auto arg = [](uint32_t value) { return static_cast<uint8_t>(value & 0x3F); };
    const uint32_t sets = TexCoordSetCount(fvf_);
    key.stageCount = static_cast<uint8_t>(stageCount);
    for (int i = 0; i < stageCount; ++i) {
        const uint32_t* ts = stageStates_[i];
        ShaderKey::Stage& stage = key.stages[i];
        // The range check comes before narrowing: a plain cast would turn 0x104 into 4, a valid
        // operation.
        stage.colorOp = op(ts[D3DTSS_COLOROP]);
        stage.colorArg1 = arg(ts[D3DTSS_COLORARG1]);
        stage.colorArg2 = arg(ts[D3DTSS_COLORARG2]);
        stage.alphaOp = op(ts[D3DTSS_ALPHAOP]);
        // The arguments of a disabled alpha operation stay 0, so stale values there neither split
        // the variants nor request the specular colour.
        if (stage.alphaOp != D3DTOP_DISABLE) {
            stage.alphaArg1 = arg(ts[D3DTSS_ALPHAARG1]);
            stage.alphaArg2 = arg(ts[D3DTSS_ALPHAARG2]);
        }
        // The arguments are looked at even when the operation ignores one of them, so the flag may
        // be set without need, but it is not missed.
        for (uint8_t a : {stage.colorArg1, stage.colorArg2, stage.alphaArg1, stage.alphaArg2}) {
            if ((a & D3DTA_SELECTMASK) == D3DTA_SPECULAR && !specularIsZero) {
                flags |= ShaderKey::USES_SPECULAR;
            }
        }
        // Coordinate generation and transforms matter only for sampling, so a stage without a
        // texture keeps zeros for them.
        if (!hasTexture[i]) continue;
        key.textureMask |= static_cast<uint8_t>(1u << i);
        const uint32_t index = ts[D3DTSS_TEXCOORDINDEX];
        // The high half selects generated coordinates and the low half a vertex set. An index of 1
        // reads set 1 from the vertex, while camera-space position combined with 1 generates
        // coordinates and ignores the set.
        switch (index & 0xFFFF0000u) {
            case D3DTSS_TCI_CAMERASPACENORMAL:
                stage.texGen = 1;
                break;
            case D3DTSS_TCI_CAMERASPACEPOSITION:
                stage.texGen = 2;
                break;
            case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR:
                stage.texGen = 3;
                break;
            default: {
                const uint32_t set = index & 0xFFFF;
                // A set the vertex lacks counts as two components; SetupVertexArrays feeds that
                // attribute the constant (0, 0, 0, 1).
                stage.dims = static_cast<uint8_t>(set < sets ? TexCoordDims(fvf_, set) : 2);
                break;
            }
        }
        const uint32_t transform = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
        // The low byte is the component count and the projected flag lies above it. 0x103 gives a
        // count of 3, projected; 0x100 alone gives a count of 0 and so no projection.
        stage.transformCount = static_cast<uint8_t>(std::min<uint32_t>(transform & 0xFF, 4));
        stage.projected = stage.transformCount > 0 && (transform & D3DTTFF_PROJECTED) != 0;
    }
    key.flags = flags;
    return key;
}

// Binds the stages' textures and works out how many stages take part: the
// cascade ends at the first disabled colour operation, and also at a stage
// whose colour operation reads a texture that is not there.
int GlDevice::BindStageTextures(bool hasTexture[kMaxTextureStages]) {
    int count = 0;
    // Cleared in full beforehand because the loop below may stop early, and entries past that
    // point must not be left uninitialised.
    for (uint32_t i = 0; i < kMaxTextureStages; ++i) hasTexture[i] = false;
    for (uint32_t i = 0; i < kMaxTextureStages; ++i) {
        const uint32_t* ts = stageStates_[i];
        const uint32_t op = ts[D3DTSS_COLOROP];
        if (op == D3DTOP_DISABLE) break;
        // The lock keeps the texture alive while its name is bound, and tells a released texture
        // from a live one.
        std::shared_ptr<Texture> texture = textures_[i].lock();
        if (!texture) {
            // The two select operations read a single argument. SELECTARG2 with a diffuse second
            // argument therefore keeps the stage alive even if its unused first argument names the
            // missing texture.
            const bool readsArg1 = op != D3DTOP_SELECTARG2;
            const bool readsArg2 = op != D3DTOP_SELECTARG1;
            if ((readsArg1 && (ts[D3DTSS_COLORARG1] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) ||
                (readsArg2 && (ts[D3DTSS_COLORARG2] & D3DTA_SELECTMASK) == D3DTA_TEXTURE)) {
                break;
            }
        } else {
            // Stage i always uses texture unit i. Stages beyond the end of the cascade keep
            // whatever their units held before.
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, static_cast<GlTexture*>(texture.get())->Name());
            hasTexture[i] = true;
        }
        ++count;
    }
    return count;
}

bool GlDevice::SendUniforms(PrimitiveType type) {
    uint64_t* versions = uniformVersions_;
    // Dirty bits are turned into version steps because one bit could not tell which of the many
    // variants have received a change. A variant last used several changes ago still sees that its
    // version is old.
    if (dirty_ & (DIRTY_TRANSFORMS | DIRTY_LIGHTS)) ++versions[UNIFORMS_TRANSFORMS];
    if (dirty_ & DIRTY_MATERIAL) ++versions[UNIFORMS_MATERIAL];
    if (dirty_ & DIRTY_SHADER_STATES) ++versions[UNIFORMS_STATES];
    if (dirty_ & DIRTY_STAGES) ++versions[UNIFORMS_STAGES];
    // Clearing before the program is chosen loses nothing if that fails: the versions have already
    // moved on, so the next successful draw sends the values.
    dirty_ &=
        ~(DIRTY_TRANSFORMS | DIRTY_LIGHTS | DIRTY_MATERIAL | DIRTY_SHADER_STATES | DIRTY_STAGES);

    bool hasTexture[kMaxTextureStages];
    const int stageCount = BindStageTextures(hasTexture);
    const ShaderKey key = MakeShaderKey(type, stageCount, hasTexture);
    // The program has to be in use before the Send methods run, as glUniform calls act on the
    // current program.
    FixedFunctionProgram::Variant* variant = program_.Use(key);
    if (!variant) return false;
    const FixedFunctionProgram::Locations& u = variant->locations;
    uint64_t* sent = variant->sent;
    if (sent[UNIFORMS_VIEWPORT] != versions[UNIFORMS_VIEWPORT]) {
        SendViewport(u);
        sent[UNIFORMS_VIEWPORT] = versions[UNIFORMS_VIEWPORT];
    }
    // Pre-transformed vertices use neither the matrices nor the lights.
    if (!(key.flags & ShaderKey::PRETRANSFORMED) &&
        sent[UNIFORMS_TRANSFORMS] != versions[UNIFORMS_TRANSFORMS]) {
        // When the group is skipped for pre-transformed vertices, `sent` is deliberately not
        // updated either. It must record what this variant really holds.
        SendTransformsAndLights(u);
        sent[UNIFORMS_TRANSFORMS] = versions[UNIFORMS_TRANSFORMS];
    }
    // An unlit variant does not get the material; a lit one compares its own version and catches
    // up on first use.
    if ((key.flags & ShaderKey::LIGHTING) &&
        sent[UNIFORMS_MATERIAL] != versions[UNIFORMS_MATERIAL]) {
        SendMaterial(u);
        sent[UNIFORMS_MATERIAL] = versions[UNIFORMS_MATERIAL];
    }
    if (sent[UNIFORMS_STATES] != versions[UNIFORMS_STATES]) {
        SendShaderStates(u);
        sent[UNIFORMS_STATES] = versions[UNIFORMS_STATES];
    }
    if (sent[UNIFORMS_STAGES] != versions[UNIFORMS_STAGES]) {
        SendStages(u);
        sent[UNIFORMS_STAGES] = versions[UNIFORMS_STAGES];
    }
    return true;
}

bool GlDevice::PrepareDraw(PrimitiveType type) {
    // The evaluation order matters: the framebuffer must not be touched if the context could not
    // be made current.
    if (!shared_->MakeCurrent() || !BindDrawFramebuffer()) return false;
    // Runs after the framebuffer is bound and before SendUniforms, so a viewport change reaches
    // the program within this same draw.
    if (dirty_ & DIRTY_GL_STATE) SendGlState();
    if (dirtySamplers_) SendSamplers();
    return SendUniforms(type);
}

// ---------------------------------------------------------------------------
// Vertex arrays

bool GlDevice::SetupVertexArrays(GLuint buffer, uintptr_t offset, uint32_t stride) {
    VertexArrayKey key;
    key.buffer = buffer;
    key.offset = offset;
    key.stride = stride;
    key.fvf = fvf_;
    key.buffersDeleted = shared_->buffersDeleted;
    for (uint32_t i = 0; i < kMaxTextureStages; ++i) {
        // The generated-coordinate bits are cut off, as they do not change where the attribute
        // points.
        key.sets[i] = stageStates_[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
    }
    // Repeated draws from the same buffer with the same layout end here. This also works for
    // DrawPrimitiveUP: refilling the stream buffer keeps its name, so the pointers stay valid.
    if (vertexArraysValid_ && key == vertexArrays_) return true;

    GLint positionSize = 0;
    // Blended-vertex positions have other values under the mask and are refused before any GL
    // state is touched.
    switch (fvf_ & D3DFVF_POSITION_MASK) {
        case D3DFVF_XYZ:
            positionSize = 3;
            break;
        case D3DFVF_XYZRHW:
            positionSize = 4;
            break;
        default:
            return false;
    }
    // glVertexAttribPointer records the buffer bound at the time of the call, so this has to come
    // before the first array.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    uintptr_t at = offset;
    auto array = [&](GLuint location, GLint size, GLenum type, GLboolean normalized,
                     uintptr_t where) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, size, type, normalized, static_cast<GLsizei>(stride),
                              reinterpret_cast<const void*>(where));
    };
    array(kAttribPosition, positionSize, GL_FLOAT, GL_FALSE, at);
    // From here `at` walks through the vertex in the fixed FVF order, each present field moving it
    // on. For XYZ, normal, diffuse and one two-component set the offsets are 0, 12, 24 and 28, and
    // the vertex is 32 bytes. Changing the order of these blocks would misread every later field.
    at += positionSize * 4;
    if (fvf_ & D3DFVF_NORMAL) {
        array(kAttribNormal, 3, GL_FLOAT, GL_FALSE, at);
        at += 12;
    } else {
        // A disabled array makes GL use the attribute's constant value, so each missing field
        // needs both calls: disabling the old array and setting a defined default.
        glDisableVertexAttribArray(kAttribNormal);
        glVertexAttrib3f(kAttribNormal, 0, 0, 0);
    }
    if (fvf_ & D3DFVF_PSIZE) {
        array(kAttribPointSize, 1, GL_FLOAT, GL_FALSE, at);
        at += 4;
    } else {
        glDisableVertexAttribArray(kAttribPointSize);
        glVertexAttrib1f(kAttribPointSize, 1);
    }
    // Colours are ARGB words, bytes B G R A in memory: GL_BGRA reads them as
    // they lie. ES has no GL_BGRA size; its programs swap red and blue.
#if CORVALE_GLES
    constexpr GLint kColorSize = 4;
#else
    // GL accepts GL_BGRA as a size only with normalised values, which is why the colour arrays
    // pass GL_TRUE.
    constexpr GLint kColorSize = GL_BGRA;
#endif
    if (fvf_ & D3DFVF_DIFFUSE) {
        array(kAttribDiffuse, kColorSize, GL_UNSIGNED_BYTE, GL_TRUE, at);
        at += 4;
    } else {
        glDisableVertexAttribArray(kAttribDiffuse);
        glVertexAttrib4f(kAttribDiffuse, 1, 1, 1, 1);  // opaque white
    }
    if (fvf_ & D3DFVF_SPECULAR) {
        array(kAttribSpecular, kColorSize, GL_UNSIGNED_BYTE, GL_TRUE, at);
        at += 4;
    } else {
        glDisableVertexAttribArray(kAttribSpecular);
        glVertexAttrib4f(kAttribSpecular, 0, 0, 0, 0);
    }
    const uint32_t sets = TexCoordSetCount(fvf_);
    // The offsets are gathered first because a set's position depends on the sizes of those before
    // it, while stages may choose sets in any order or share one.
    uintptr_t setOffset[8] = {};
    for (uint32_t set = 0; set < sets; ++set) {
        setOffset[set] = at;
        at += TexCoordDims(fvf_, set) * 4;
    }
    for (uint32_t i = 0; i < kMaxTextureStages; ++i) {
        const GLuint location = kAttribTexCoord0 + i;
        const uint32_t set = key.sets[i];
        // A stage may name a set beyond those in the vertex, up to 0xFFFF, so this test also
        // guards the array index.
        if (set < sets) {
            array(location, TexCoordDims(fvf_, set), GL_FLOAT, GL_FALSE, setOffset[set]);
        } else {
            glDisableVertexAttribArray(location);
            glVertexAttrib4f(location, 0, 0, 0, 1);
        }
    }
    // Stored only after the arrays are fully specified, so a refused FVF leaves the key in step
    // with what GL holds.
    vertexArrays_ = key;
    vertexArraysValid_ = true;
    return true;
}

// ---------------------------------------------------------------------------
// Draw calls

DeviceResult GlDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount,
                                       const void* vertices, uint32_t stride) {
    // Direct3D leaves stream 0 unset after drawing from user memory.
    stream_.reset();
    // The separate test for 0 matters when the FVF has no size of its own, as a stride of 0 would
    // then pass the comparison. The stream is already unset at this point, even for a refused
    // call.
    if (!KnownPrimitive(type) || !vertices || stride < FvfVertexSize(fvf_) || stride == 0) {
        return D3DERR_INVALIDCALL;
    }
    const uint32_t count = PrimitiveVertexCount(type, primitiveCount);
    // An empty draw or a lost device counts as success, and no GL call is made.
    if (count == 0 || loss_ != Loss::NONE) return D3D_OK;
    if (!PrepareDraw(type)) return D3DERR_INVALIDCALL;
    // Multiplied in 64 bits: 200,000,000 vertices of 32 bytes are 6.4 billion bytes, which would
    // wrap in 32 bits and pass the limit below.
    const uint64_t bytes = static_cast<uint64_t>(count) * stride;
    if (bytes > 0x7FFFFFFF) return D3DERR_INVALIDCALL;
    glBindBuffer(GL_ARRAY_BUFFER, streamBuffer_);
    // Replaces the buffer's whole storage, so the driver need not wait for earlier draws that
    // still read the old contents.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), vertices, GL_STREAM_DRAW);
    if (!SetupVertexArrays(streamBuffer_, 0, stride)) return D3DERR_INVALIDCALL;
    glDrawArrays(GlPrimitive(type), 0, static_cast<GLsizei>(count));
    return D3D_OK;
}

DeviceResult GlDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex,
                                     uint32_t primitiveCount) {
    std::shared_ptr<VertexBuffer> stream = stream_.lock();
    // The stride must hold a whole vertex of the current FVF. This is checked at draw time because
    // FVF and stream can be set in either order.
    if (!KnownPrimitive(type) || !stream || streamStride_ == 0 ||
        streamStride_ < FvfVertexSize(fvf_)) {
        return D3DERR_INVALIDCALL;
    }
    GlBufferStorage& storage = static_cast<GlVertexBuffer*>(stream.get())->Storage();
    const uint32_t count = PrimitiveVertexCount(type, primitiveCount);
    // The first byte past the last vertex. Offset 64, start 10, 6 vertices and stride 32 give 64 +
    // 16 * 32 = 576, so a buffer of 576 bytes is just long enough.
    const uint64_t end =
        streamOffset_ + (static_cast<uint64_t>(startVertex) + count) * streamStride_;
    if (end > storage.Length()) return D3DERR_INVALIDCALL;
    // Comes after the range check, so a bad range is reported even while the device is lost.
    if (count == 0 || loss_ != Loss::NONE) return D3D_OK;
    if (!PrepareDraw(type) || !SetupVertexArrays(storage.Name(), streamOffset_, streamStride_)) {
        return D3DERR_INVALIDCALL;
    }
    glDrawArrays(GlPrimitive(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
    return D3D_OK;
}

DeviceResult GlDevice::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex,
                                            uint32_t /*minVertexIndex*/, uint32_t /*numVertices*/,
                                            uint32_t startIndex, uint32_t primitiveCount) {
    // Both locks are held to the end of the function, so the storage references and the index
    // memory below stay valid through the draw.
    std::shared_ptr<VertexBuffer> stream = stream_.lock();
    std::shared_ptr<IndexBuffer> indices = indices_.lock();
    if (!KnownPrimitive(type) || !stream || !indices || streamStride_ == 0 ||
        streamStride_ < FvfVertexSize(fvf_)) {
        return D3DERR_INVALIDCALL;
    }
    GlBufferStorage& vertexStorage = static_cast<GlVertexBuffer*>(stream.get())->Storage();
    auto* indexBuffer = static_cast<GlIndexBuffer*>(indices.get());
    GlBufferStorage& indexStorage = indexBuffer->Storage();
    const bool wide = indexBuffer->IndexFormat() == D3DFMT_INDEX32;
    const uint32_t indexSize = wide ? 4 : 2;
    const uint32_t count = PrimitiveVertexCount(type, primitiveCount);
    // The index range is checked before the loop below reads it. Widening first keeps a large
    // start index from wrapping around.
    if ((static_cast<uint64_t>(startIndex) + count) * indexSize > indexStorage.Length()) {
        return D3DERR_INVALIDCALL;
    }
    // GL would read past the vertex buffer without complaint: check every index.
    const uint64_t vertexCapacity = vertexStorage.Length() > streamOffset_
                                        ? (vertexStorage.Length() - streamOffset_) / streamStride_
                                        : 0;
    // Indices are read from the buffer's copy in memory, so the check needs no read back from GL.
    const uint8_t* memory = indexStorage.Memory() + static_cast<size_t>(startIndex) * indexSize;
    // Checks each index itself, which is why the caller's minimum index and vertex count are not
    // used. The cost grows with the number of indices drawn.
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t index;
        if (wide) {
            // Assembles the index from little-endian bytes. The top byte is widened before
            // shifting because a shift of a signed int by 24 could reach the sign bit.
            index = static_cast<uint32_t>(memory[k * 4]) | (memory[k * 4 + 1] << 8) |
                    (memory[k * 4 + 2] << 16) | (static_cast<uint32_t>(memory[k * 4 + 3]) << 24);
        } else {
            index = static_cast<uint32_t>(memory[k * 2]) | (memory[k * 2 + 1] << 8);
        }
        // Signed 64-bit arithmetic lets a negative base work and cannot overflow. With room for 98
        // vertices, index 8 and base 90 give 98, which is refused as the last valid vertex is 97.
        const int64_t vertex = static_cast<int64_t>(index) + baseVertexIndex;
        if (vertex < 0 || static_cast<uint64_t>(vertex) >= vertexCapacity) {
            return D3DERR_INVALIDCALL;
        }
    }
    if (count == 0 || loss_ != Loss::NONE) return D3D_OK;
#if CORVALE_GLES
    // ES 3.0 has no base vertex: the arrays start that many vertices later.
    const int64_t arraysAt =
        static_cast<int64_t>(streamOffset_) + static_cast<int64_t>(baseVertexIndex) * streamStride_;
    // A negative base moves the start backwards, which works as long as it stays within the
    // buffer: offset 128, base -2 and stride 32 start at byte 64. A start before byte 0 cannot be
    // expressed as an offset.
    if (arraysAt < 0) return D3DERR_INVALIDCALL;
    if (!PrepareDraw(type) ||
        !SetupVertexArrays(vertexStorage.Name(), static_cast<uintptr_t>(arraysAt), streamStride_)) {
        return D3DERR_INVALIDCALL;
    }
    // The base vertex is already part of the array offset here, so a change of base respecifies
    // the arrays.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexStorage.Name());
    glDrawElements(GlPrimitive(type), static_cast<GLsizei>(count),
                   wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * indexSize));
#else
    if (!PrepareDraw(type) ||
        !SetupVertexArrays(vertexStorage.Name(), streamOffset_, streamStride_)) {
        return D3DERR_INVALIDCALL;
    }
    // The index buffer is not part of the vertex array key, so it is bound for each draw, even
    // when SetupVertexArrays found nothing to do.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexStorage.Name());
    // With an element buffer bound, the pointer argument is a byte offset into it: start index 6
    // with 16-bit indices is 12. GL adds the base vertex to each index, so the arrays can stay as
    // they are between draws with different bases.
    glDrawElementsBaseVertex(
        GlPrimitive(type), static_cast<GLsizei>(count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
        reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * indexSize),
        baseVertexIndex);
#endif
    return D3D_OK;
}

}  // namespace corvale
