// --timeline: the script played through with stand-in layers, recorded.
#include "app/timeline_chart.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>

#include "app/layer_registry.h"
#include "app/script_check.h"
#include "effects/panel.h"
#include "files/file_system.h"
#include "music/capture_clock.h"
#include "music/music_player.h"
#include "music/offline_audio_output.h"
#include "script/demo_script.h"
#include "tokens/tokens.h"

namespace corvale {

namespace {

// The timeline runs on the clock of a capture at 100 frames a second: events
// land within 10 ms of where any capture puts them.
constexpr uint32_t kPassesPerSecond = 100;
// The music has stopped when its position has not moved for this long.
constexpr double kStoppedSeconds = 5;
constexpr double kQuietest = -90;  // dB: silence draws as this

// A layer that only keeps its name, flags and children.
class StandInLayer : public Layer {
public:
    ~StandInLayer() override { StandInLayer::Close(); }
    int Init(DemoScript* owner, const char* name) { return Layer::Init(owner, name); }
};

// Image and text panels run their transitions as the real ones do (eased,
// re-timed by later ones, advancing only while playing); they draw nothing.
class StandInPanel : public Panel {
public:
    ~StandInPanel() override { StandInPanel::Close(); }
    void DrawPanel(RenderContext&, float, float, float, float, uint32_t) override {}
};

std::unique_ptr<Layer> MakeStandIn(DemoScript& owner, const char* name, const char*) {
    auto layer = std::make_unique<StandInLayer>();
    layer->Init(&owner, name);
    return layer;
}

// A panel after the class's own leading arguments: `words` tokens (picture;
// font and text) and `numbers` integers (tint; colour and shadow). Without the
// words the real class makes nothing, and neither does its stand-in.
std::unique_ptr<Layer> MakePanel(DemoScript& owner, const char* name, const char* arguments,
                                 int words, int numbers) {
    const char* cursor = arguments != nullptr ? arguments : "";
    for (int i = 0; i < words; ++i) {
        char word[kTokenScratch];
        if (!ReadToken(word, sizeof word, cursor)) return nullptr;
    }
    for (int i = 0; i < numbers; ++i) ReadInt(cursor, 0);
    auto panel = std::make_unique<StandInPanel>();
    if (panel->Init(&owner, name, cursor) != 0) return nullptr;
    return panel;
}

std::unique_ptr<Layer> MakeImagePanel(DemoScript& owner, const char* name, const char* arguments) {
    return MakePanel(owner, name, arguments, 1, 1);
}

std::unique_ptr<Layer> MakeTextPanel(DemoScript& owner, const char* name, const char* arguments) {
    return MakePanel(owner, name, arguments, 2, 2);
}

// The program's class table with stand-in factories: the same names and
// commands, so dispatch (and its unknown-command reports) runs as it would.
std::vector<LayerRegistryEntry> StandInRegistry() {
    std::vector<LayerRegistryEntry> entries(std::begin(kLayerRegistry), std::end(kLayerRegistry));
    for (LayerRegistryEntry& entry : entries) {
        if (entry.factory == nullptr) continue;
        entry.factory = NamesEqual(entry.name, "ImagePanel")  ? MakeImagePanel
                        : NamesEqual(entry.name, "TextPanel") ? MakeTextPanel
                                                              : MakeStandIn;
        entry.assets = nullptr;
    }
    return entries;
}

bool StartsTransition(const std::string& command) {
    return command == "SETPOS" || command == "SETSCALE" || command == "SETRGB" ||
           command == "SETALL";
}

std::string EventText(const ScriptEvent& event) {
    std::string text = std::to_string(event.timeMajor) + " " + std::to_string(event.timeMinor) +
                       " " + (event.target.empty() ? "-" : event.target) + " " + event.command;
    if (!event.arguments.empty()) text += " " + event.arguments;
    return text;
}

// One layer the script made, while it lives.
struct Instance {
    size_t row = 0;
    size_t bar = 0;
    bool playing = false;     // a playing span is open
    bool transition = false;  // a transition span is open
};

class Recorder {
public:
    Recorder(TimelineChart& chart, DemoScript& script) : chart_(chart), script_(script) {
        chart_.rows.push_back(ChartRow{});  // the global lines
    }

    void SetTime(double seconds) { now_ = seconds; }

    void Dispatched(const ScriptEvent& event, const DispatchReport& report) {
        ran_[event.line] = now_;
        const std::string& verb = event.command;
        if (verb == "NEW") return New(event, report);
        if (verb == "FRAME") return Mark(0, event, verb);
        if (verb == "MOVEOUTSIDE") {
            const char* cursor = event.arguments.c_str();
            char name[kTokenScratch];
            bool any = false;
            while (ReadToken(name, sizeof name, cursor)) {
                if (Layer* layer = script_.FindLayer(name)) {
                    if (auto it = live_.find(layer); it != live_.end()) {
                        Mark(it->second.row, event, verb);
                        any = true;
                    }
                }
            }
            if (!any) Mark(0, event, verb);
            return;
        }
        if (verb == "DELETE" && report.outcome == DispatchOutcome::VerbDone) return Delete(event);
        Layer* layer = script_.FindLayer(event.target.c_str());
        const auto it = layer != nullptr ? live_.find(layer) : live_.end();
        if (it == live_.end()) {
            // No such layer: the mark goes where a layer of that name was.
            const auto named = lastRow_.find(event.target);
            return Mark(named != lastRow_.end() ? named->second : 0, event, verb);
        }
        Instance& instance = it->second;
        Mark(instance.row, event, verb);
        ChartBar& bar = Bar(instance);
        auto* panel = dynamic_cast<Panel*>(layer);
        if (verb == "PLAY" && !instance.playing) {
            bar.playing.push_back({now_, now_});
            instance.playing = true;
        } else if (verb == "PAUSE" && instance.playing) {
            bar.playing.back().to = now_;
            instance.playing = false;
        } else if (panel != nullptr && StartsTransition(verb)) {
            // A new transition re-times the one running: it ends here.
            if (instance.transition) bar.transitions.back().to = now_;
            instance.transition = false;
        }
        // A transition from here: a new one, or the slide-in of a NEW that
        // waited for the first PLAY.
        if (panel != nullptr && (verb == "PLAY" || StartsTransition(verb)) &&
            panel->Duration() != 0 && !instance.transition) {
            bar.transitions.push_back({now_, now_});
            instance.transition = true;
        }
    }

    // After each timeline update: transitions that have landed, and the
    // music position.
    void Updated() {
        for (auto& [layer, instance] : live_) {
            const auto* panel = dynamic_cast<const Panel*>(layer);
            if (instance.transition && panel != nullptr && panel->Duration() == 0) {
                Bar(instance).transitions.back().to = now_;
                instance.transition = false;
            }
        }
        const int32_t major = script_.musicMajor, minor = script_.musicMinor;
        if (chart_.positions.empty() || chart_.positions.back().major != major ||
            chart_.positions.back().minor != minor) {
            chart_.positions.push_back({now_, major, minor});
        }
    }

    // Everything still open ends with the demo.
    void Finish() {
        for (auto& [layer, instance] : live_) Close(instance);
        live_.clear();
    }

    // When each line ran, by line.
    const std::map<int, double>& Ran() const { return ran_; }
    const std::map<int, size_t>& Rows() const { return rowOfLine_; }
    // The last row of a layer name (upper case), or row 0.
    size_t RowOfName(const std::string& name) const {
        const auto it = lastRow_.find(name);
        return it != lastRow_.end() ? it->second : 0;
    }

private:
    ChartBar& Bar(const Instance& instance) { return chart_.rows[instance.row].bars[instance.bar]; }

    void Mark(size_t row, const ScriptEvent& event, const std::string& command) {
        chart_.rows[row].marks.push_back({now_, event.line, command, EventText(event)});
        rowOfLine_[event.line] = row;
    }

    void New(const ScriptEvent& event, const DispatchReport& report) {
        if (report.outcome != DispatchOutcome::LayerCreated || script_.Layers().empty()) {
            return Mark(
                0, event,
                report.outcome == DispatchOutcome::GlobalCommandRun ? report.name : event.command);
        }
        Layer* layer = script_.Layers().back().get();
        // The first row of this name whose layer has gone, else a new row.
        size_t row = 0;
        for (size_t r = 1; r < chart_.rows.size() && row == 0; ++r) {
            const ChartRow& candidate = chart_.rows[r];
            if (candidate.name == event.target && !candidate.bars.empty() &&
                candidate.bars.back().deleted) {
                row = r;
            }
        }
        if (row == 0) {
            row = chart_.rows.size();
            chart_.rows.push_back(ChartRow{event.target, {}, {}});
        }
        ChartBar bar;
        bar.from = bar.to = now_;
        bar.className = report.name;
        chart_.rows[row].bars.push_back(bar);
        Instance instance{row, chart_.rows[row].bars.size() - 1, false, false};
        lastRow_[event.target] = row;
        Mark(row, event, event.command);
        live_[layer] = instance;
    }

    // The layer the DELETE took is the one no longer listed.
    void Delete(const ScriptEvent& event) {
        std::set<const Layer*> listed;
        for (const auto& layer : script_.Layers()) listed.insert(layer.get());
        for (auto it = live_.begin(); it != live_.end(); ++it) {
            if (listed.count(it->first) != 0) continue;
            Mark(it->second.row, event, event.command);
            Close(it->second);
            Bar(it->second).deleted = true;
            live_.erase(it);
            return;
        }
        Mark(0, event, event.command);
    }

    void Close(Instance& instance) {
        ChartBar& bar = Bar(instance);
        bar.to = now_;
        if (instance.playing) bar.playing.back().to = now_;
        if (instance.transition) bar.transitions.back().to = now_;
        instance.playing = instance.transition = false;
    }

    TimelineChart& chart_;
    DemoScript& script_;
    double now_ = 0;
    std::map<const Layer*, Instance> live_;
    std::map<std::string, size_t> lastRow_;
    std::map<int, double> ran_;
    std::map<int, size_t> rowOfLine_;
};

// RMS of each step of the sound, in dB below full scale.
std::vector<float> Loudness(const std::vector<int16_t>& stereo, double step) {
    const size_t frames = stereo.size() / 2;
    const auto window = static_cast<size_t>(step * kMixRate);
    std::vector<float> out;
    for (size_t first = 0; window > 0 && first < frames; first += window) {
        const size_t last = std::min(frames, first + window);
        double sum = 0;
        for (size_t i = first * 2; i < last * 2; ++i) sum += double(stereo[i]) * stereo[i];
        const double rms = std::sqrt(sum / double((last - first) * 2)) / 32768.0;
        out.push_back(
            static_cast<float>(rms > 0 ? std::max(20 * std::log10(rms), kQuietest) : kQuietest));
    }
    return out;
}

std::string LoadFailure(const std::string& scriptName, const DemoScript& script) {
    std::string reason =
        scriptName + ":" + std::to_string(script.LoadErrorLine()) + ": " + script.LoadErrorText();
    if (script.LoadError() == ScriptLoadError::FileNotFound)
        reason += ": " + DescribeFileFailure(FileSystem::LastFailure());
    return reason;
}

}  // namespace

// A stream read on a beat grid counts bars and rows: ChartAxis::Bars, with
// the grid's rows per beat in the chart.
ChartAxis ChartAxisOf(const MusicPlayer& music) {
    if (music.Grid() != nullptr) return ChartAxis::Bars;
    return music.PlaysStream() || !music.HasMusic() ? ChartAxis::Seconds : ChartAxis::Orders;
}

bool RecordTimelineChart(const std::string& scriptName, TimelineChart& chart, std::string& error) {
    chart = TimelineChart{};
    chart.scriptName = scriptName;
    std::vector<CheckFinding> findings;
    {
        DemoScript checked;
        if (checked.LoadScript(nullptr, nullptr, scriptName.c_str(), kLayerRegistry,
                               kLayerRegistryCount) != 0) {
            error = LoadFailure(scriptName, checked);
            return false;
        }
        findings = CheckScript(checked);
    }

    MusicPlayer music;
    MusicOutputOptions output;
    output.mode = MusicOutputMode::Offline;
    music.SetOutputOptions(output);
    music.HoldStart(true);
    DemoScript script;
    const std::vector<LayerRegistryEntry> standIns = StandInRegistry();
    if (script.LoadScript(&music, nullptr, scriptName.c_str(), standIns.data(),
                          static_cast<int>(standIns.size())) != 0) {
        error = LoadFailure(scriptName, script);
        return false;
    }
    chart.eventCount = script.EventCount();
    Recorder recorder(chart, script);
    script.onDispatch = [&recorder](const ScriptEvent& event, const DispatchReport& report) {
        recorder.Dispatched(event, report);
    };

    // As a capture runs: the music rendered up to each pass's time before the
    // timeline reads it, and started only after the first pass.
    double moved = 0;
    for (uint64_t pass = 0;; ++pass) {
        const uint64_t now = CaptureMilliseconds(pass, kPassesPerSecond);
        recorder.SetTime(double(now) / 1000);
        music.RenderCaptureFrame(pass, kPassesPerSecond);
        const uint64_t before = pass == 0 ? 0 : CaptureMilliseconds(pass - 1, kPassesPerSecond);
        script.UpdateTimeline(static_cast<uint32_t>(now - before));
        if (music.StartHeld()) music.HoldStart(false);
        music.RenderCaptureFrame(pass + 1, kPassesPerSecond);
        const size_t changes = chart.positions.size();
        recorder.Updated();
        chart.seconds = double(now) / 1000;
        if (chart.positions.size() != changes) moved = chart.seconds;
        if (script.Cursor() == nullptr) {
            chart.ending = "the demo ends";
            break;
        }
        if (chart.seconds - moved >= kStoppedSeconds) {
            chart.ending = "the music stops with events still waiting";
            break;
        }
        if (chart.seconds >= kLongestChart) {
            chart.ending = "the picture stops at its limit of 15 minutes";
            break;
        }
    }
    recorder.Finish();
    chart.axis = ChartAxisOf(music);
    if (const BeatGrid* grid = music.Grid()) chart.rowsPerBeat = grid->rowsPerBeat;
    if (const OfflineAudioOutput* sound = music.Capture())
        chart.loudness = Loudness(sound->Pending(), chart.loudnessStep);

    // Findings where their line ran; a line that is no event (a dropped
    // global line) goes where the event before it ran.
    const std::map<int, double>& ran = recorder.Ran();
    auto when = [&](int line) {
        const auto it = ran.upper_bound(line);
        return it == ran.begin() ? 0.0 : std::prev(it)->second;
    };
    for (const CheckFinding& finding : findings) {
        const auto row = recorder.Rows().find(finding.line);
        std::string text = CheckCodeText(finding.code);
        if (!finding.detail.empty()) text += ": " + finding.detail;
        chart.problems.push_back({row != recorder.Rows().end() ? row->second : 0,
                                  when(finding.line), finding.line, finding.error, text});
    }
    // Events that never ran, at the end of their row.
    for (const ScriptEvent& event : script.Events()) {
        if (ran.count(event.line) != 0) continue;
        const std::string why = chart.ending == "the demo ends"
                                    ? "never runs: the demo ends before it"
                                    : "never runs: the music does not reach " +
                                          std::to_string(event.timeMajor) + " " +
                                          std::to_string(event.timeMinor);
        chart.problems.push_back(
            {recorder.RowOfName(event.target), chart.seconds, event.line, false, why});
    }
    std::stable_sort(chart.problems.begin(), chart.problems.end(),
                     [](const ChartProblem& a, const ChartProblem& b) { return a.line < b.line; });
    script.onDispatch = nullptr;
    script.UnloadScript();
    return true;
}

}  // namespace corvale
