// Cost of the procedural effects per frame.
//
// Fire3D: one Update of the fire (floor feeding, the rising heat stencil over
// the 64^3 grid, 9000 particles) against its memory limit measured in the
// same run: a plain copy of one 1 MiB grid into another (the bytes a step
// over two grids of 32-bit cells, one read and one written, must move; ours
// keeps 16-bit cells in one grid and works in place). Goal: within 3x of the
// copy. The grid step and the particles are also shown apart.
//
// GridPlasm: PreRender (generator plus the vertex upload) of each generator
// on a 1024 x 768 headless display, and the generator alone. Goal: each
// under 0.2 ms.
//
// The machine is shared: the pieces of work take turns in every round (each
// the mean CPU time of several calls), and each figure is the median over
// rounds; a ratio is the median of the rounds' ratios. Exits 1 when a goal is
// missed.
#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_rounds.h"
#include "display/display.h"
#include "display/display_window.h"
#include "effects/fire_grid.h"
#include "effects/grid_plasm.h"
#include "effects/plasma_generators.h"
#include "files/file_system.h"
#include "script/demo_script.h"

namespace corvale {
namespace {

constexpr int kRounds = 101;
constexpr double kFireGoal = 3.0;
constexpr double kPlasmaGoalMs = 0.2;

using namespace bench;

// Per piece of work, per round: the mean CPU time of one of `calls` calls, in
// microseconds; the pieces take turns in every round.
template <typename... Work>
std::vector<std::vector<double>> RoundMicros(int calls, Work&&... work) {
    std::vector<std::vector<double>> micros = AlternatingRounds(kRounds, {[&] {
                                                                    for (int i = 0; i < calls; ++i)
                                                                        work();
                                                                }...});
    for (auto& piece : micros) {
        for (double& ms : piece) ms *= 1000.0 / calls;
    }
    return micros;
}

bool BenchFire(Goals& goals) {
    FireGrid grid;
    grid.Reset();
    for (int i = 0; i < 200; ++i) grid.Update(16);  // a burning fire, not an empty one

    // The limit: one 1 MiB grid of 32-bit cells copied into another; also
    // shown, both grids' bytes copied (2 MiB).
    std::vector<int32_t> from(2 * kFireCells, 7), to(2 * kFireCells, 0);
    const auto rounds = RoundMicros(
        20,
        [&] {
            std::memcpy(to.data(), from.data(), kFireCells * sizeof(int32_t));
            Consume(to.data());
        },
        [&] {
            std::memcpy(to.data(), from.data(), 2 * kFireCells * sizeof(int32_t));
            Consume(to.data());
        },
        [&] {
            grid.Update(16);
            Consume(grid.Cells());
        },
        [&] {
            grid.FeedFloor();
            grid.RiseAndSpread();
            Consume(grid.Cells());
        },
        [&] {
            grid.MoveParticles(16);
            Consume(grid.Particles().data());
        });
    const double copy = Median(rounds[0]), copyBoth = Median(rounds[1]), update = Median(rounds[2]),
                 step = Median(rounds[3]), particles = Median(rounds[4]);
    const double ratio = MedianRatio(rounds[2], rounds[0]);
    std::printf("fire: Update %.1f us per call (grid step %.1f us, particles %.1f us)\n", update,
                step, particles);
    std::printf("fire: limit: copy of one 1 MiB grid into another %.1f us (2 MiB: %.1f us)\n", copy,
                copyBoth);
    std::printf("fire: Update against the 2 MiB copy %.2f\n", MedianRatio(rounds[2], rounds[1]));
    std::printf("fire: grid step alone %.2f x the copy; particles %.1f ns each\n", step / copy,
                particles * 1000.0 / kFireParticleCount);
    return goals.AtMost("fire Update over the 1 MiB grid copy", ratio, kFireGoal);
}

// A 256 x 256 picture in a scratch directory, a headless 1024 x 768 display
// and a script to own the layer.
class PlasmaStage {
public:
    ~PlasmaStage() {
        script_.UnloadScript();
        display_.ReleaseDisplay();
        window_.reset();
        FileSystem::ShutdownFileSystem();
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    bool Open() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        char pattern[] = "/tmp/corvale-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return false;
        dir_ = pattern;
        std::ofstream(dir_ + "/script.txt") << "0 0 - DemoEnd\n";
        WritePicture(dir_ + "/plasma.tga");
        window_.reset(CreateDisplayWindow("procedural bench", 1024, 768, WindowMode::HIDDEN));
        if (!window_ || display_.Create(window_.get()) != 0) return false;
        FileSystem::ResetFileSystem(dir_.c_str());
        if (script_.LoadScript(nullptr, &display_, "script.txt", nullptr, 0) != 0) return false;
        return display_.SetDisplayMode(1024, 768, 32, false, MODE_DEPTH | MODE_COPY_SWAP) == 0;
    }

    std::unique_ptr<GridPlasm> Make(const char* arguments) {
        auto plasma = std::make_unique<GridPlasm>();
        if (plasma->Init(&script_, "P", arguments) != 0) return nullptr;
        plasma->SetFlags(LAYER_PLAYING);
        return plasma;
    }

private:
    static void WritePicture(const std::string& path) {
        std::vector<uint8_t> tga(18, 0);
        tga[2] = 2;
        tga[12] = tga[14] = 0;
        tga[13] = tga[15] = 1;  // 256 x 256
        tga[16] = 32;
        tga[17] = 0x28;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const uint8_t pixel[4] = {uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255};
                tga.insert(tga.end(), pixel, pixel + 4);
            }
        }
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(tga.data()), std::streamsize(tga.size()));
    }

    std::string dir_;
    DisplayWindowPtr window_;
    Display display_;
    DemoScript script_;
};

bool BenchPlasma(Goals& goals) {
    PlasmaStage stage;
    if (!stage.Open()) {
        std::printf("plasma: no headless display (%s)\n", SDL_GetError());
        goals.Failed("plasma");
        return false;
    }
    auto plasma = stage.Make("512 384 100 35 0.01 2 plasma.tga");
    if (!plasma) {
        goals.Failed("plasma (the layer could not be made)");
        return false;
    }
    plasma->Command("BLEND", "0.5 0.2");
    const char* modes[] = {"Sine", "Frost", "Circle", "PatDisplace", "FadePlasm"};
    std::vector<PlasmaVertex> vertices(kPlasmaVertexCount);
    bool met = true;
    for (int mode = 0; mode < 5; ++mode) {
        plasma->Command("MODE", modes[mode]);
        PlasmaParameters parameters = plasma->Parameters();
        const auto rounds = RoundMicros(
            10,
            [&] {
                parameters.phase += 0.1f;
                GeneratePlasma(mode, parameters, 5000, vertices.data());
                Consume(vertices.data());
            },
            [&] {
                plasma->Update(1);
                plasma->PreRender();
            });
        const double alone = Median(rounds[0]) / 1000.0, ms = Median(rounds[1]) / 1000.0;
        std::printf("plasma %-11s PreRender %.3f ms (generator alone %.3f ms)\n", modes[mode], ms,
                    alone);
        const std::string what = std::string("plasma ") + modes[mode] + " PreRender ms";
        met = goals.AtMost(what.c_str(), ms, kPlasmaGoalMs) && met;
    }
    return met;
}

}  // namespace
}  // namespace corvale

int main() {
    corvale::bench::Goals goals("procedural_bench");
    corvale::BenchFire(goals);
    corvale::BenchPlasma(goals);
    return goals.Status();
}
