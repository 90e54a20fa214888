// Frame rate of 2D quad drawing through the Display (RenderContext::DrawQuad
// with a RenderStateBlock on the GL device) against a minimal OpenGL 3.3
// program doing the same work in the same process: one static VBO, one shader
// (texture times colour), the same blending, textures and frame size.
//
// A frame at 1024 x 768: clear, 200 textured blended 256 x 256 quads cycling
// through four textures, 20 full-screen textured blended quads; both paths end
// a round by reading the frame back. Rounds alternate the two paths; the
// figure is the median over rounds of the limit's CPU time over ours (goal
// >= 0.95). Also shows our path with the state cache off and with the inert
// depth test (ZFUNC ALWAYS, writes off) sent to GL as stated, and the device
// state calls per frame with the state cache on and off.
#include <SDL.h>
#include <epoxy/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "bench_rounds.h"
#include "display/display.h"
#include "display/display_window.h"
#include "display/gl/gl_backend.h"
#include "display/recording_device.h"
#include "render/render_context.h"
#include "textures/managed_texture.h"

namespace corvale {
namespace {

using namespace bench;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kTextures = 4;
constexpr int kTextureSize = 256;
constexpr int kSmallQuads = 200;
constexpr int kFullQuads = 20;
// A timed piece draws this many frames and then reads back once, so the read-back's cost is spread
// over them and the printed times are divided by this count.
constexpr int kFrames = 2;
// An even count gives both running orders of AlternatingRounds the same number of rounds, eight
// forward and eight reversed.
constexpr int kRounds = 16;
constexpr double kGoal = 0.95;

// One rectangle in pixels from the top left corner. The colour has alpha in its top byte, then
// red, green and blue; `texture` indexes the four textures that both paths build from MakeTexels.
struct Quad {
    float x, y, width, height;
    uint32_t color;
    int texture;
};

// Builds the one list that both paths draw, from a fixed seed, so every run and both paths get the
// same quads in the same order. The order matters because the quads are blended over each other.
std::vector<Quad> MakeQuads() {
    std::vector<Quad> quads;
    uint32_t state = 1;
    // A linear congruential generator that yields bits 16 to 30 of its state, 0 to 32767. From
    // state 1 the first values are 41, 18467 and 6334.
    const auto next = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    };
    for (int i = 0; i < kSmallQuads; ++i) {
        // The remainders keep a quad wholly inside the frame: x is below 768 and y below 512.
        // Braced initialisers run left to right, so the first quad takes x = 41, y = 18467 % 512 =
        // 35, and 6334 (0x18BE) gives the colour 0xC058FE40. OR-ing in 0x404040 keeps each colour
        // channel at 64 or more.
        quads.push_back({static_cast<float>(next() % (kWidth - kTextureSize)),
                         static_cast<float>(next() % (kHeight - kTextureSize)),
                         static_cast<float>(kTextureSize), static_cast<float>(kTextureSize),
                         0xC0000000u | (next() << 8 & 0xFFFFFF) | 0x404040u, i % kTextures});
    }
    // These come last and cover everything, with alpha 0x20 (32 of 255). Small quad 199 uses
    // texture 3 and the first of these uses texture 0, so the texture still changes from one quad
    // to the next.
    for (int i = 0; i < kFullQuads; ++i) {
        quads.push_back({0, 0, kWidth, kHeight, 0x20FFFFFFu, i % kTextures});
    }
    return quads;
}

// Texels in A8R8G8B8 memory order (B G R A): rings of colour with varying alpha.
std::vector<uint8_t> MakeTexels(int seed) {
    std::vector<uint8_t> texels(kTextureSize * kTextureSize * 4);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            uint8_t* p = &texels[(y * kTextureSize + x) * 4];
            const int dx = x - 128, dy = y - 128;
            // The integer quotient of the squared distance from the centre numbers the rings; a
            // larger seed gives wider ones. For seed 0 the point (128, 120) has distance squared
            // 64, so it is in ring 1 and gets B 37, G 91, R 242, A 255. Farther out the casts wrap
            // the values modulo 256.
            const int ring = (dx * dx + dy * dy) / (64 + seed * 16);
            p[0] = static_cast<uint8_t>(ring * 37 + seed * 60);
            p[1] = static_cast<uint8_t>(ring * 91);
            p[2] = static_cast<uint8_t>(255 - ring * 13);
            p[3] = static_cast<uint8_t>(ring % 2 ? 255 : 96);
        }
    }
    return texels;
}

// Wraps every device the GL adapter makes in a RecordingDevice while `record` is set.
class BenchAdapter : public Adapter {
public:
    BenchAdapter(std::unique_ptr<Adapter> inner, bool record)
        : inner_(std::move(inner)), record_(record) {}
    // Points at the latest wrapped device without owning it, so it is usable only while that
    // device lives. It stays null when nothing is recorded.
    RecordingDevice* recorder = nullptr;

    DeviceResult GetAdapterDisplayMode(DisplayMode& mode) override {
        return inner_->GetAdapterDisplayMode(mode);
    }
    DeviceResult CheckDeviceType(Format d, Format b, bool w) override {
        return inner_->CheckDeviceType(d, b, w);
    }
    DeviceResult CheckDeviceFormat(Format a, uint32_t u, ResourceType t, Format f) override {
        return inner_->CheckDeviceFormat(a, u, t, f);
    }
    DeviceResult CheckDepthStencilMatch(Format a, Format r, Format d) override {
        return inner_->CheckDepthStencilMatch(a, r, d);
    }
    DeviceResult CheckDeviceMultiSampleType(Format f, bool w, MultiSampleType t,
                                            uint32_t* q) override {
        return inner_->CheckDeviceMultiSampleType(f, w, t, q);
    }
    // Takes the device made by the inner adapter and, when recording, hands the caller a
    // RecordingDevice that owns it. A failed creation passes through unwrapped with its result.
    DeviceResult CreateDevice(PresentParameters& params, std::unique_ptr<Device>& device) override {
        const DeviceResult result = inner_->CreateDevice(params, device);
        if (result == D3D_OK && device && record_) {
            auto wrapped = std::make_unique<RecordingDevice>(std::move(device));
            // The address is taken before ownership moves to the caller; after the move `wrapped`
            // is null.
            recorder = wrapped.get();
            device = std::move(wrapped);
        }
        return result;
    }

private:
    std::unique_ptr<Adapter> inner_;
    bool record_;
};

// Our path: a Display, four managed textures, one block per texture.
class DisplayPath {
public:
    // Sets up the display, then the textures that need its device, then the blocks that point at
    // those textures. A false return leaves the path half built, fit only to be destroyed.
    bool Open(SDL_Window* window, bool record, bool keepInertDepthTest = false) {
        GlDeviceOptions options;
        options.presentToWindow = false;
        options.keepInertDepthTest = keepInertDepthTest;
        auto adapter = std::make_unique<BenchAdapter>(CreateGlAdapter(window, options), record);
        // Kept for Recorder(), and read here because the next call moves the adapter into the
        // Display.
        adapter_ = adapter.get();
        if (display_.Create(window, std::move(adapter)) != 0 ||
            display_.SetDisplayMode(kWidth, kHeight, 32, false, MODE_DEPTH | MODE_COPY_SWAP) != 0) {
            return false;
        }
        for (int i = 0; i < kTextures; ++i) {
            if (textures_[i].InitBlank("", kTextureSize, kTextureSize, D3DFMT_A8R8G8B8, 0) ||
                textures_[i].CreateDeviceTexture(display_)) {
                return false;
            }
            LockedRect locked{};
            if (textures_[i].DeviceTexture()->LockRect(0, locked, 0) != D3D_OK) return false;
            const std::vector<uint8_t> texels = MakeTexels(i);
            // Copied row by row, since the pitch of the locked memory may be larger than the 1024
            // bytes of a row of texels.
            for (int y = 0; y < kTextureSize; ++y) {
                std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                            &texels[y * kTextureSize * 4], kTextureSize * 4);
            }
            textures_[i].DeviceTexture()->UnlockRect(0);
            // As an image panel's block: clamped, no depth test or writes, blended.
            blocks_[i].SetDefaults("");
            // The four blocks get the same settings apart from the texture, so a change of block
            // between quads calls for no other new state.
            StateSet& set = blocks_[i].sets[0];
            set.stages[0].texture = &textures_[i];
            set.stages[0].clamp = 1;
            set.zFunc = D3DCMP_ALWAYS;
            set.zWrite = 0;
            set.srcBlend = D3DBLEND_SRCALPHA;
            set.destBlend = D3DBLEND_INVSRCALPHA;
        }
        camera_.SetScreenCamera(0, 0, kWidth, kHeight, 1.5f, 2.0f, 1.0f, 1025.0f);
        camera_.SetFieldOfView(0.7853982f);
        return true;
    }

    void Frame(const std::vector<Quad>& quads) {
        RenderContext context;
        context.BeginContext(display_, camera_);
        context.ClearContext(0xFF000000, 1.0f, -1);
        // When the frame cannot begin, nothing is drawn, ended or presented; the caller is not
        // told.
        if (display_.BeginFrame() != 0) return;
        for (const Quad& q : quads) {
            context.DrawQuad(q.x, q.y, q.width, q.height, q.color, blocks_[q.texture], 1.0f);
        }
        display_.EndFrame();
        display_.PresentFrame();
    }

    // Waits for the device's GL work to end.
    void Finish() {
        int w = 0, h = 0;
        display_.GetDevice()->ReadBackBuffer(pixels_, w, h);
    }

    Display& GetDisplay() { return display_; }
    // Call it only after a successful Open, as it goes through adapter_. It returns null unless
    // that Open was asked to record.
    RecordingDevice* Recorder() { return adapter_->recorder; }

private:
    // Members are destroyed in reverse order, so the blocks go before the textures they point at,
    // and the textures before the Display they were created on.
    Display display_;
    BenchAdapter* adapter_ = nullptr;
    ManagedTexture textures_[kTextures];
    RenderStateBlock blocks_[kTextures];
    ScreenCamera camera_;
    std::vector<uint8_t> pixels_;
};

// The limit: the same frame in plain GL 3.3 on a context of its own.
class MinimalGlPath {
public:
    // GL names belong to a context, so this path's own one has to be current before they are
    // deleted; a Display path may have left another current. Names still 0 after an Open that
    // stopped early are ignored by GL. The window must still exist here.
    ~MinimalGlPath() {
        if (context_) {
            SDL_GL_MakeCurrent(window_, context_);
            glDeleteTextures(kTextures, textures_);
            glDeleteBuffers(1, &vbo_);
            glDeleteVertexArrays(1, &vao_);
            glDeleteProgram(program_);
            glDeleteFramebuffers(1, &fbo_);
            glDeleteRenderbuffers(2, renderbuffers_);
            SDL_GL_DeleteContext(context_);
        }
    }

    bool Open(SDL_Window* window, const std::vector<Quad>& quads) {
        window_ = window;
        context_ = SDL_GL_CreateContext(window);
        if (!context_ || SDL_GL_MakeCurrent(window, context_) != 0) return false;
        if (!BuildProgram()) return false;

        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(2, renderbuffers_);
        // The frame is drawn into these renderbuffers, not into the window. The depth buffer is
        // cleared with each frame although the depth test is off.
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, kWidth, kHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  renderbuffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  renderbuffers_[1]);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;

        glGenTextures(kTextures, textures_);
        for (int i = 0; i < kTextures; ++i) {
            const std::vector<uint8_t> texels = MakeTexels(i);
            glBindTexture(GL_TEXTURE_2D, textures_[i]);
            // GL_BGRA matches the byte order of MakeTexels, so both paths sample the same colours.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_BGRA,
                         GL_UNSIGNED_BYTE, texels.data());
            // GL's default minifying filter reads mipmaps, and just level 0 is uploaded, so the
            // filter and the highest level are set to suit a single level.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        }

        // x, y, u, v as floats and the colour as four bytes, per corner.
        struct Vertex {
            float x, y, u, v;
            uint8_t color[4];
        };
        std::vector<Vertex> vertices;
        for (const Quad& q : quads) {
            // Reorders the packed colour into R, G, B, A bytes for the vertex attribute:
            // 0xC058FE40 becomes 58 FE 40 C0.
            const uint8_t c[4] = {static_cast<uint8_t>(q.color >> 16),
                                  static_cast<uint8_t>(q.color >> 8), static_cast<uint8_t>(q.color),
                                  static_cast<uint8_t>(q.color >> 24)};
            // Top left, top right, bottom left, bottom right: the order a four-vertex triangle
            // strip needs to fill the rectangle. v = 0 at the top puts the first row of texels
            // there.
            const float corners[4][4] = {{q.x, q.y, 0, 0},
                                         {q.x + q.width, q.y, 1, 0},
                                         {q.x, q.y + q.height, 0, 1},
                                         {q.x + q.width, q.y + q.height, 1, 1}};
            for (const auto& k : corners) {
                vertices.push_back({k[0], k[1], k[2], k[3], {c[0], c[1], c[2], c[3]}});
            }
        }
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &vbo_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        // Uploaded once: 220 quads of 4 corners at 20 bytes are 17,600 bytes. Frame sends no
        // vertex data, so a changed list of quads needs a new Open.
        glBufferData(GL_ARRAY_BUFFER, vertices.size() * sizeof(Vertex), vertices.data(),
                     GL_STATIC_DRAW);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        // The colour starts after four floats, at byte 16, which must follow any change to Vertex.
        // GL_TRUE scales the bytes to 0..1, so alpha 0xC0 reaches the shader as about 0.753.
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                              reinterpret_cast<void*>(16));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        quadTextures_.clear();
        // Kept in the order of the vertices, so that index i here and the vertices from i * 4
        // describe the same quad.
        for (const Quad& q : quads) quadTextures_.push_back(q.texture);
        return glGetError() == GL_NO_ERROR;
    }

    void Frame() {
        // The Display paths run between calls with GL contexts of their own, so the context is
        // made current again before any GL call.
        SDL_GL_MakeCurrent(window_, context_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program_);
        glBindVertexArray(vao_);
        glActiveTexture(GL_TEXTURE0);
        // No texture has index -1, so the first quad binds its own; after that a bind is issued
        // when the index changes. In the list from MakeQuads neighbours differ, which makes 220
        // binds a frame.
        int bound = -1;
        for (size_t i = 0; i < quadTextures_.size(); ++i) {
            if (quadTextures_[i] != bound) {
                bound = quadTextures_[i];
                glBindTexture(GL_TEXTURE_2D, textures_[bound]);
            }
            // Quad i owns vertices i * 4 to i * 4 + 3, so quad 3 starts at vertex 12. A draw per
            // quad lets the texture change in between.
            glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(i * 4), 4);
        }
    }

    // Reads the frame back as the Display path's Finish does.
    void Finish() {
        SDL_GL_MakeCurrent(window_, context_);
        pixels_.resize(size_t{kWidth} * kHeight * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        // Reading into client memory returns once the pixels have arrived, so the drawing before
        // it has to be complete. This brings the frames' rendering inside the timed piece.
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    }

private:
    bool BuildProgram() {
        // Maps pixels to clip space with y turned over: x 0 and 1024 become -1 and 1, y 0 and 768
        // become 1 and -1. The two sizes are written out in the source, so they must be changed
        // together with kWidth and kHeight.
        static const char* vertexSource = R"(#version 330 core
layout(location = 0) in vec4 corner;   // x, y in pixels, u, v
layout(location = 1) in vec4 colour;
out vec2 uv;
out vec4 tint;
void main() {
    gl_Position = vec4(corner.x * (2.0 / 1024.0) - 1.0, 1.0 - corner.y * (2.0 / 768.0), 0.0, 1.0);
    uv = corner.zw;
    tint = colour;
})";
        // `picture` is not set from the program; a sampler starts at 0, which is the texture unit
        // Frame selects.
        static const char* fragmentSource = R"(#version 330 core
in vec2 uv;
in vec4 tint;
uniform sampler2D picture;
out vec4 result;
void main() { result = texture(picture, uv) * tint; })";
        const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource);
        const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource);
        program_ = glCreateProgram();
        glAttachShader(program_, vs);
        glAttachShader(program_, fs);
        glLinkProgram(program_);
        // The shaders are still attached, so this just marks them; GL frees them when the program
        // is deleted.
        glDeleteShader(vs);
        glDeleteShader(fs);
        // A shader that failed to compile makes the link fail too, so this one check covers both
        // Compile calls.
        GLint linked = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        return linked != 0;
    }
    static GLuint Compile(GLenum kind, const char* source) {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, fbo_ = 0;
    GLuint renderbuffers_[2] = {};
    GLuint textures_[kTextures] = {};
    std::vector<int> quadTextures_;
    std::vector<uint8_t> pixels_;
};

// kFrames frames and the read-back that waits for them.
template <typename FrameFn, typename FinishFn>
std::function<void()> FramesOf(FrameFn frame, FinishFn finish) {
    // Copies both callables into the returned function. The lambdas passed by Measure hold
    // references to its locals, so the result must not outlive them.
    return [frame, finish] {
        for (int i = 0; i < kFrames; ++i) frame();
        finish();
    };
}

// Device state calls (Set*) of one frame after a first frame has settled the cache.
size_t StateCallsPerFrame(SDL_Window* window, const std::vector<Quad>& quads, bool caching,
                          size_t& draws) {
    // A new path for each call keeps the counts with and without the cache independent. If it
    // cannot be opened the result is 0 and `draws` is left as the caller set it.
    DisplayPath path;
    if (!path.Open(window, true)) return 0;
    path.GetDisplay().SetStateCaching(caching);
    path.Frame(quads);
    // Drops the calls of set-up and of the first frame, leaving just the second frame to be
    // counted.
    path.Recorder()->ClearCalls();
    path.Frame(quads);
    size_t calls = 0;
    draws = 0;
    for (const DeviceCall& call : path.Recorder()->Calls()) {
        // rfind from position 0 can match only at the start of the name, so this is a prefix test.
        if (call.name.rfind("Set", 0) == 0) ++calls;
        if (call.name.rfind("Draw", 0) == 0) ++draws;
    }
    return calls;
}

int Measure() {
    // Declared before the paths so that it is destroyed after them, on the early returns as well;
    // MinimalGlPath's destructor still uses it.
    DisplayWindowPtr window(CreateDisplayWindow("bench", kWidth, kHeight, WindowMode::HIDDEN));
    if (!window) {
        std::fprintf(stderr, "display_quads_bench: no window: %s\n", SDL_GetError());
        return 1;
    }
    const std::vector<Quad> quads = MakeQuads();

    size_t drawsCached = 0, drawsUncached = 0;
    const size_t cached = StateCallsPerFrame(window.get(), quads, true, drawsCached);
    const size_t uncached = StateCallsPerFrame(window.get(), quads, false, drawsUncached);

    DisplayPath ours, statedDepth;
    MinimalGlPath limit;
    // These paths are opened without recording, so the wrapper's overhead stays out of the
    // timings.
    if (!ours.Open(window.get(), false) || !statedDepth.Open(window.get(), false, true) ||
        !limit.Open(window.get(), quads)) {
        std::fprintf(stderr, "display_quads_bench: set-up failed\n");
        return 1;
    }
    const auto oursFrames = FramesOf([&] { ours.Frame(quads); }, [&] { ours.Finish(); });
    const auto limitFrames = FramesOf([&] { limit.Frame(); }, [&] { limit.Finish(); });
    const auto uncachedFrames = FramesOf(
        [&] {
            // This piece shares `ours` with the first one, so the cache must be switched on again
            // after each frame; otherwise the first piece would be timed uncached too.
            ours.GetDisplay().SetStateCaching(false);
            ours.Frame(quads);
            ours.GetDisplay().SetStateCaching(true);
        },
        [&] { ours.Finish(); });
    const auto statedFrames =
        FramesOf([&] { statedDepth.Frame(quads); }, [&] { statedDepth.Finish(); });
    // The order fixes the indices into `times` below: 0 ours, 1 the limit, 2 cache off, 3 depth
    // test as stated.
    const std::vector<std::function<void()>> pieces = {oursFrames, limitFrames, uncachedFrames,
                                                       statedFrames};
    AlternatingRounds(1, pieces);  // warm-up: shaders, uploads
    const auto times = AlternatingRounds(kRounds, pieces);
    const double perFrame = 1.0 / kFrames;

    std::printf("frame: %dx%d, %d textured blended %dx%d quads + %d full-screen blended quads\n",
                kWidth, kHeight, kSmallQuads, kTextureSize, kTextureSize, kFullQuads);
    std::printf("CPU time per frame, median of %d alternating rounds of %d frames:\n", kRounds,
                kFrames);
    std::printf("  Display path (DrawQuad + RenderStateBlock): %7.2f ms\n",
                Median(times[0]) * perFrame);
    std::printf("  minimal GL 3.3 program (one VBO, one shader): %5.2f ms\n",
                Median(times[1]) * perFrame);
    std::printf("  Display path with the state cache off:      %7.2f ms\n",
                Median(times[2]) * perFrame);
    // The ratio is the limit's time over this path's, so higher is better. It is a median of
    // per-round ratios and can differ from the quotient of the printed medians.
    std::printf("  Display path, inert depth test sent to GL:  %7.2f ms (ratio %.3f)\n",
                Median(times[3]) * perFrame, MedianRatio(times[1], times[3]));
    std::printf(
        "device state calls per frame: %zu with the state cache, %zu without "
        "(%zu draw calls)\n",
        cached, uncached, drawsCached);
    Goals goals("display_quads_bench");
    // With 4.0 ms for the limit, 4.2 ms for ours gives 0.952 and meets the goal, while 4.3 ms
    // gives 0.930 and misses it.
    goals.AtLeast("speed of the Display path over the minimal GL program",
                  MedianRatio(times[1], times[0]), kGoal);
    return goals.Status();
}

int Run() {
    // SDL reads the variable during SDL_Init, so it is set first. The final 0 keeps a driver
    // already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "display_quads_bench: no video: %s\n", SDL_GetError());
        return 1;
    }
    // The window and GL contexts are locals of Measure, so they are gone by the time SDL_Quit
    // shuts the video system down.
    const int result = Measure();
    SDL_Quit();
    return result;
}

}  // namespace
}  // namespace corvale

int main() {
    return corvale::Run();
}
