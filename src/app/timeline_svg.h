// The --timeline picture: a recorded TimelineChart as an SVG file a browser
// opens. Time runs to the right at a fixed scale, so a long demo makes a wide
// picture; every mark has its script line as a tooltip.
#pragma once

#include <cstddef>
#include <string>

#include "app/timeline_chart.h"

namespace corvale {

// Where the picture puts things, in pixels.
struct ChartLayout {
    static constexpr double kLeft = 200;  // the column of names
    static constexpr double kPixelsPerSecond = 40;
    static constexpr double kTop = 72;  // the title and the music positions
    static constexpr double kRowHeight = 24;

    static double X(double seconds) { return kLeft + seconds * kPixelsPerSecond; }
    static double RowTop(size_t row) { return kTop + double(row) * kRowHeight; }
};

std::string TimelineSvg(const TimelineChart& chart);

}  // namespace corvale
