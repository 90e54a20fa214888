// The layer name index answers exactly as a walk of the layer list would,
// through additions, deletions, duplicate names, moves to the front, render
// target children and layers that close and lose their name.
#include <gtest/gtest.h>

#include "script_fixture.h"

namespace corvale::test {
namespace {

// A layer that closes itself on CLOSE: it stays listed, nameless, until the
// timeline's next pass over the layers drops it.
class ClosingLayer : public RecordingLayer {
public:
    int32_t Command(const char* command, const char* arguments) override {
        if (std::string(command) == "CLOSE") {
            Close();
            return 0;
        }
        return RecordingLayer::Command(command, arguments);
    }
};

const LayerRegistryEntry kIndexRegistry[] = {
    {"Recorder", CreateLayer<RecordingLayer>},
    {"Closer", CreateLayer<ClosingLayer>},
};

class LayerIndexTest : public ScriptFixture {
protected:
    // The rule the index must keep: the first listed layer of that name.
    Layer* ListSearch(const char* name) const {
        for (const auto& layer : script.Layers()) {
            if (NamesEqual(layer->Name().c_str(), name)) return layer.get();
        }
        return nullptr;
    }
    void ExpectIndexMatchesList(const std::string& where) {
        for (const char* name : {"a", "A", "b", "B", "ab", "AB", "rt", "x", "y", ""}) {
            EXPECT_EQ(script.FindLayer(name), ListSearch(name))
                << where << ", name '" << name << "'";
        }
    }
};

TEST_F(LayerIndexTest, FindsWhatTheListSearchFinds) {
    struct Case {
        const char* label;
        const char* script;  // rows 0 0 .. 0 3; an update runs after each row
    };
    const Case cases[] = {
        {"duplicates and deletion",
         "0 0 a NEW Recorder one\na NEW Recorder two\nA NEW Recorder three\n"
         "0 1 a DELETE\na PLAY\na DELETE\n"
         "0 2 a NEW Recorder four\na DELETE\na DELETE\na DELETE\n"
         "0 3 a NEW Recorder five\n"},
        {"moves to the front reorder duplicates",
         "0 0 a NEW Recorder one\na NEW Recorder two\nb NEW Recorder\n"
         "0 1 a TOFRONT\na TOFRONT\na TOFRONT\n"
         "0 2 a DELETE\nb TOFRONT\na NEW Recorder three\n"
         "0 3 a TOFRONT\na DELETE\n"},
        {"names differing in case",
         "0 0 Ab NEW Recorder\nAB NEW Recorder\naB NEW Recorder\n"
         "0 1 ab DELETE\nAB TOFRONT\n"
         "0 2 ab DELETE\nab DELETE\n"
         "0 3 aB NEW Recorder\n"},
        {"children of render targets",
         "0 0 rt NEW Recorder\nx NEW Recorder\ny NEW Recorder\nrt MOVEINSIDE x y\n"
         "0 1 x DELETE\n- MOVEOUTSIDE y\ny MOVEINSIDE rt\n"
         "0 2 rt DELETE\nx NEW Recorder\nx MOVEINSIDE y\n"
         "0 3 y DELETE\nx TOFRONT\n"},
        {"layers that close lose their name",
         "0 0 a NEW Closer one\na NEW Closer two\nb NEW Closer\n"
         "0 1 a CLOSE\na PLAY\n- PLAY\nb CLOSE\n- TOFRONT\n"
         "0 2 a CLOSE\na NEW Closer three\n"
         "0 3 a TOFRONT\n"},
        {"nameless layers of global lines",
         "0 0 - NEW Recorder\n- NEW Recorder\na NEW Recorder\n"
         "0 1 - DELETE\n- TOFRONT\n"
         "0 2 - DELETE\n- DELETE\n"
         "0 3 - NEW Recorder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::ofstream(dir / "script.txt", std::ios::binary) << c.script;
        ASSERT_EQ(script.LoadScript(&music, nullptr, "script.txt", kIndexRegistry, 2), 0);
        script.onDispatch = [&](const ScriptEvent& event, const DispatchReport&) {
            ExpectIndexMatchesList("after line " + std::to_string(event.line));
        };
        for (int row = 0; row <= 3; ++row) {
            UpdateAt(0, row);
            ExpectIndexMatchesList("after the update of row " + std::to_string(row));
        }
        script.onDispatch = nullptr;
    }
}

}  // namespace
}  // namespace corvale::test
