// The passage played over and over.
#include "app/loop_range.h"

#include <cstdio>

namespace corvale {

namespace {
// Two ints of up to 11 characters each and the separator fit the buffer.
std::string PositionText(MusicPosition position, bool stream) {
    char text[32];
    std::snprintf(text, sizeof text, stream ? "%d.%d" : "%d:%d", position.major, position.minor);
    return text;
}
}  // namespace

// With an end at 4:0, a start at 6:0 drops that end; an equal position does too, as the loop would
// be empty.
void LoopRange::SetStart(MusicPosition at) {
    start_ = at;
    if (end_ && !(at < *end_)) end_.reset();
}

// Mirrors SetStart: the end just set wins over the older start.
void LoopRange::SetEnd(MusicPosition at) {
    end_ = at;
    if (start_ && !(*start_ < at)) start_.reset();
}

void LoopRange::Clear() {
    start_.reset();
    end_.reset();
}

// The unit appears once, after the last position.
std::string LoopRange::Text(bool stream) const {
    const std::string unit = stream ? " s" : "";
    if (Active()) {
        return "loop " + PositionText(*start_, stream) + " to " + PositionText(*end_, stream) +
               unit;
    }
    if (start_) return "loop from " + PositionText(*start_, stream) + unit + " (o: its end)";
    if (end_) return "loop to " + PositionText(*end_, stream) + unit + " (i: its start)";
    return {};
}

}  // namespace corvale
