// The shared generator: a linear congruential sequence with a fixed start.
#include "effects/next_random.h"

namespace corvale {
namespace {

uint32_t randomState = 1;

}  // namespace

int32_t StepRandom(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFFu);
}

int32_t NextRandom() {
    return StepRandom(randomState);
}

uint32_t RandomState() {
    return randomState;
}

}  // namespace corvale
