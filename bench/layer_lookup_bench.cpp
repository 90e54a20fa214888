// Layer lookup by name: the first timeline update of a script that creates N
// layers, plays each by name and sends each a command (3N events, 2N name
// lookups), for N = 1,000, 10,000 and 100,000, beside the list alone: the
// same update with the 2N events replaced by global lines that name no layer
// (the layers are made and updated, nothing is looked up).
//
// Goal: lookups cost a constant amount per layer, so the update keeps pace
// with the list alone: the ratio of the two at 100,000 layers stays within
// 3 x the ratio at 1,000 (a linear search makes it hundreds of times worse).
// The absolute time per layer is printed too; it grows with the count as
// memory outgrows the caches, for the list alone as well. Each figure is the
// best of several rounds of processor time; rounds alternate between sizes.
// The small sizes take a fraction of a millisecond, where one round on a busy
// machine can come out twice as slow: they get more rounds, which cost little.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/file_system.h"
#include "script/demo_script.h"

namespace corvale {
namespace {

constexpr double kGrowthGoal = 3.0;
constexpr int kCounts[] = {1000, 10000, 100000};
constexpr int kRounds[] = {31, 9, 5};

// The cheapest layer: the figures are the timeline's own.
class BenchLayer : public Layer {
public:
    ~BenchLayer() override { BenchLayer::Close(); }
    int Init(DemoScript* owner, const char* name, const char*) { return Layer::Init(owner, name); }
    int32_t Command(const char*, const char*) override { return ++commands_; }

private:
    int32_t commands_ = 0;
};

const LayerRegistryEntry kBenchRegistry[] = {{"Bench", CreateLayer<BenchLayer>}};

// With `lookups`, each layer is played and commanded by name; without, two
// global lines stand in for those events and every layer is made playing by
// the bench itself after the update.
std::string ScriptText(int count, bool lookups) {
    std::string text = "0 0 ";  // every event at the start
    for (int i = 0; i < count; ++i) text += "L" + std::to_string(i) + " NEW Bench\n";
    for (int i = 0; i < count; ++i)
        text += lookups ? "L" + std::to_string(i) + " PLAY\n" : "- NEW SetBlitMode 0\n";
    for (int i = count; i-- > 0;)
        text += lookups ? "L" + std::to_string(i) + " NUDGE 1\n" : "- NEW SetBlitMode 0\n";
    return text;
}

std::string FileName(int count, bool lookups) {
    return (lookups ? "named" : "alone") + std::to_string(count);
}

// The process's own processor time: the machine is shared, and waiting for a
// processor is no part of the update's cost.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Processor seconds of the first update (the list alone: plus one pass that
// plays every layer and updates it, as the timeline would), or -1.
double FirstUpdate(int count, bool lookups) {
    DemoScript script;
    const std::string name = FileName(count, lookups);
    if (script.LoadScript(nullptr, nullptr, name.c_str(), kBenchRegistry, 1) != 0) return -1;
    const double start = CpuSeconds();
    script.UpdateTimeline(1);
    if (!lookups) {
        for (const auto& layer : script.Layers()) {
            layer->SetFlags(LAYER_PLAYING);
            layer->Update(1);
        }
    }
    const double spent = CpuSeconds() - start;
    if (script.Layers().size() != static_cast<size_t>(count)) return -1;
    return spent;
}

}  // namespace
}  // namespace corvale

int main() {
    using namespace corvale;
    char pattern[] = "/tmp/corvale-layer-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::filesystem::path dir = pattern;
    FileSystem::ResetFileSystem(dir.c_str());
    for (int count : kCounts) {
        for (bool lookups : {false, true})
            std::ofstream(dir / FileName(count, lookups)) << ScriptText(count, lookups);
    }

    double named[std::size(kCounts)], alone[std::size(kCounts)];
    std::fill(std::begin(named), std::end(named), 1e30);
    std::fill(std::begin(alone), std::end(alone), 1e30);
    bool ran = true;
    for (int round = 0; round < kRounds[0]; ++round) {
        for (size_t i = 0; i < std::size(kCounts); ++i) {
            if (round >= kRounds[i]) continue;
            const double withLookups = FirstUpdate(kCounts[i], true);
            const double listAlone = FirstUpdate(kCounts[i], false);
            ran = ran && withLookups >= 0 && listAlone >= 0;
            named[i] = std::min(named[i], withLookups);
            alone[i] = std::min(alone[i], listAlone);
        }
    }
    FileSystem::ShutdownFileSystem();
    std::filesystem::remove_all(dir);
    if (!ran) {
        std::fprintf(stderr, "layer_lookup_bench: a script failed to load or play\n");
        return 1;
    }

    const double baseRatio = named[0] / alone[0];
    bool met = true;
    for (size_t i = 0; i < std::size(kCounts); ++i) {
        const double ratio = named[i] / alone[i];
        std::printf(
            "first update, %6d layers: %8.2f ms (%5.0f ns a layer), list alone %8.2f ms (%5.0f "
            "ns a layer): %.2f x the list, %.2f x the 1,000-layer ratio\n",
            kCounts[i], named[i] * 1e3, named[i] / kCounts[i] * 1e9, alone[i] * 1e3,
            alone[i] / kCounts[i] * 1e9, ratio, ratio / baseRatio);
        met = met && ratio <= kGrowthGoal * baseRatio;
    }
    std::printf("goal: beside the list alone, %d layers within %.0f x the ratio at %d: %s\n",
                kCounts[std::size(kCounts) - 1], kGrowthGoal, kCounts[0], met ? "met" : "NOT met");
    return met ? 0 : 1;
}
