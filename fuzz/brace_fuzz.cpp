// Fuzzes the brace reader the way the scene loader walks it: every key is
// offered to the scalar and vector readers, unknown items are skipped, and
// blocks are opened recursively. Walking must end, and a finished reader must
// stay finished.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/brace_reader.h"

namespace {

void WalkBlock(corvale::BraceReader& parent, int level) {
    corvale::BraceReader block;
    block.OpenBlock(parent);
    int32_t i = 0;
    uint8_t b = 0;
    float f = 0, v[4] = {};
    char s[32];
    while (!block.IsFinished()) {
        if (block.ReadIntKey("I", &i) || block.ReadBoolKey("B", &b) ||
            block.ReadFloatKey("F", &f) || block.ReadStringKey("S", s, sizeof s) ||
            block.ReadVector3Key("V3", v) || block.ReadVector4Key("V4", v)) {
            continue;
        }
        if (level < 8 && block.Token() == "Block") {
            WalkBlock(block, level + 1);
            block.NextToken();
            continue;
        }
        block.SkipItem();
    }
    if (block.NextToken()) std::abort();
    block.CloseBlock();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    corvale::BraceReader top;
    top.LoadBraceText(std::string_view(reinterpret_cast<const char*>(data), size));
    top.NextToken();
    while (!top.IsFinished()) {
        if (top.Token() == "Block") {
            WalkBlock(top, 0);
            top.NextToken();
        } else {
            top.SkipItem();
        }
    }
    top.CloseBlock();
    return 0;
}
