// The --timeline picture: rows of layers over the music's positions, the
// loudness below them, the problems in red.
#include "app/timeline_svg.h"

#include <algorithm>
#include <cstdio>

namespace corvale {

namespace {

// In pixels. Over the 60 dB of kQuietDb this gives 1.33 pixels a decibel, so a value of -30 dB
// lies 40 pixels below the top of the lane.
constexpr double kLoudnessHeight = 80;
constexpr double kQuietDb = 60;       // the bottom of the loudness lane, dB below full scale
constexpr double kNameRepeat = 1200;  // pixels between a row's repeated names
// Pixels from one line of the problem list to the next. The picture's height and the list itself
// both count in it, so the list keeps its room when it changes.
constexpr double kProblemLine = 16;
// How much wider than TextWidth a row's name is, set at 12 pixels in bold
// (upper-case names are the rule).
constexpr double kBoldNameScale = 1.45;

// Text as XML character data: markup characters escaped, script bytes read
// as Latin-1 (as the player draws them), control characters other than line
// feeds and tabs shown as '?'.
std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Plain char may be signed: without the cast, 0xE9 would be negative, miss the test for
        // 0x80 and above, and pass for a control character.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                if (byte >= 0x80) {
                    // The longest reference, such as &#xE9;, takes six characters and the
                    // terminator. Each byte becomes one character, so a UTF-8 sequence in a script
                    // shows as several.
                    char ref[16];
                    std::snprintf(ref, sizeof ref, "&#x%02X;", byte);
                    out += ref;
                } else {
                    // XML 1.0 does not allow most control characters, even as references, and a
                    // single one would make the whole picture unreadable. Line feeds have to stay
                    // because Marks separates the lines of a tooltip with them.
                    const bool control = (byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F;
                    out += control ? '?' : c;
                }
        }
    }
    return out;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string Seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", value);
    return text;
}

// Escapes `text` itself, so callers pass it raw; escaping it beforehand would show "&amp;" as
// words. `style` goes into the tag unescaped and must be finished attributes. `y` is the baseline
// of the letters, not their top.
std::string Text(double x, double y, const std::string& text, const std::string& style) {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" " + style + ">" + Escape(text) +
           "</text>\n";
}

std::string Rect(double x, double y, double width, double height, const std::string& style,
                 const std::string& title = "") {
    // At least one pixel wide, so that a span that begins and ends at the same time, such as a
    // layer made and deleted in one pass, can still be seen and pointed at.
    std::string out = "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" +
                      Number(std::max(width, 1.0)) + "\" height=\"" + Number(height) + "\" " +
                      style;
    if (title.empty()) return out + "/>\n";
    // A title inside the shape is what SVG viewers show as its tooltip, so the element can't be
    // self-closing here.
    return out + "><title>" + Escape(title) + "</title></rect>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& style) {
    return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
           "\" y2=\"" + Number(y2) + "\" " + style + "/>\n";
}

// Roughly how wide a text of `characters` is at 10 pixels.
double TextWidth(size_t characters) {
    // Callers scale this to their own font size: 0.9 for text at 9 pixels, kBoldNameScale for row
    // names. It is an estimate by length alone, so "PLAY" counts 24 pixels whatever its letters
    // are.
    return double(characters) * 6.0;
}

std::string MajorLabel(ChartAxis axis, int32_t major) {
    switch (axis) {
        case ChartAxis::Orders:
            return "order " + std::to_string(major);
        case ChartAxis::Bars:
            return "bar " + std::to_string(major);
        // Leaves the switch for the return below, which also serves as the function's final
        // return. With no default case, compilers can warn when an axis is added without a label.
        case ChartAxis::Seconds:
            break;
    }
    return std::to_string(major) + " s";
}

// The music positions along the top and their lines down through the rows:
// each major position labelled, every row (or tenth) ticked, every beat a
// faint line and every fourth beat labelled.
std::string Grid(const TimelineChart& chart, double bottom) {
    std::string out;
    // Right edges of the last label drawn of each kind. They start far to the left so that the
    // first label always finds room.
    double labelEnd = -1e9, minorLabelEnd = -1e9;
    const ChartPosition* previous = nullptr;
    for (const ChartPosition& p : chart.positions) {
        const double x = ChartLayout::X(p.seconds);
        // A change of the major number counts, not a minor of 0, so a jump into the middle of an
        // order gets its line and label too. The first position has nothing to compare with and is
        // always major.
        const bool major = previous == nullptr || previous->major != p.major;
        previous = &p;
        if (major) {
            out += Line(x, 38, x, bottom, "stroke=\"#8a8a8a\" stroke-width=\"1\"");
            const std::string label = MajorLabel(chart.axis, p.major);
            // Where labels would collide only the text is dropped; the line above is drawn
            // regardless. "order 3" has 7 characters, so it blocks labels for 3 + 42 + 8 = 53
            // pixels from its line.
            if (x >= labelEnd) {
                out += Text(x + 3, 50, label, "font-size=\"12\" font-weight=\"bold\"");
                labelEnd = x + 3 + TextWidth(label.size()) + 8;
            }
            continue;
        }
        out += Line(x, 58, x, 66, "stroke=\"#9a9a9a\" stroke-width=\"1\"");
        // On this axis the minor numbers are tenths of a second, which have no beats to draw.
        if (chart.axis == ChartAxis::Seconds) continue;
        // Keeps the remainders below from dividing by zero if the chart holds 0 rows per beat.
        const int32_t beat = std::max(chart.rowsPerBeat, 1);
        if (p.minor % beat == 0) {
            out += Line(x, 66, x, bottom, "stroke=\"#e2e2e2\" stroke-width=\"1\"");
        }
        // With 4 rows a beat this picks rows 16, 32, 48 and so on. The label must clear the last
        // major label as well as the last one of its own kind.
        if (p.minor % (4 * beat) == 0 && x >= minorLabelEnd && x >= labelEnd) {
            const std::string label = std::to_string(p.major) + ":" + std::to_string(p.minor);
            out += Text(x + 2, 64, label, "font-size=\"9\" fill=\"#555\"");
            minorLabelEnd = x + 2 + TextWidth(label.size()) * 0.9 + 6;
        }
    }
    return out;
}

std::string MarkColour(size_t row, const std::string& command) {
    // Tested before the command, so whatever lands on the global row has one colour, even a NEW
    // that made no layer.
    if (row == 0) return "#7a3fa0";
    if (command == "NEW" || command == "DELETE") return "#222";
    if (command == "PLAY") return "#2a8a2a";
    if (command == "PAUSE") return "#8a8a8a";
    return "#1f5fa8";
}

// A row's marks, those within one pixel of each other drawn as one with all
// their lines in its tooltip; a label when there is room before the next.
std::string Marks(const ChartRow& row, size_t index, double top) {
    // Relies on the marks being in time order, as the recorder appends them: groups and the room
    // for labels are found by looking ahead only.
    std::string out;
    const std::vector<ChartMark>& marks = row.marks;
    for (size_t i = 0; i < marks.size();) {
        const double x = ChartLayout::X(marks[i].seconds);
        size_t end = i;
        std::string title;
        // Distance is taken from the group's first mark, not the previous one, so a long run of
        // close marks can't merge into one. The first mark is at distance 0 and always joins,
        // which is why `end` passes `i` and the outer loop moves on.
        while (end < marks.size() && ChartLayout::X(marks[end].seconds) - x < 1.0) {
            if (!title.empty()) title += "\n";
            title += "line " + std::to_string(marks[end].line) + " at " +
                     Seconds(marks[end].seconds) + ": " + marks[end].text;
            ++end;
        }
        // Two pixels wide and centred on the time. A group takes the colour of its first mark; the
        // others show only in the tooltip and the count.
        out += Rect(x - 1, top + 2, 2, ChartLayout::kRowHeight - 4,
                    "fill=\"" + MarkColour(index, marks[i].command) + "\"", title);
        std::string label = marks[i].command;
        // Three marks drawn as one, the first a PLAY, read "PLAY +2".
        if (end - i > 1) label += " +" + std::to_string(end - i - 1);
        // The last group has nothing to its right, so its label always fits. Elsewhere a lone
        // "PLAY" needs 24 * 0.9 + 6 = 27.6 pixels before the next group.
        const double room = end < marks.size() ? ChartLayout::X(marks[end].seconds) - x : 1e9;
        if (room >= TextWidth(label.size()) * 0.9 + 6) {
            out += Text(x + 3, top + 10, label, "font-size=\"9\" fill=\"#333\"");
        }
        i = end;
    }
    return out;
}

std::string Bars(const ChartRow& row, double top) {
    std::string out;
    for (const ChartBar& bar : row.bars) {
        const double x = ChartLayout::X(bar.from), width = ChartLayout::X(bar.to) - x;
        const std::string title =
            row.name + " (" + bar.className + "): made at " + Seconds(bar.from) +
            (bar.deleted ? ", deleted at " + Seconds(bar.to) : ", lives to the end");
        // Later shapes cover earlier ones in SVG, so the order here matters: the layer's whole
        // life first, then the playing spans over it at the same height.
        out += Rect(x, top + 6, width, 12,
                    "fill=\"#dfe6ee\" stroke=\"#9aaabb\" stroke-width=\"0.5\"", title);
        for (const ChartSpan& span : bar.playing) {
            out += Rect(ChartLayout::X(span.from), top + 6,
                        ChartLayout::X(span.to) - ChartLayout::X(span.from), 12, "fill=\"#7aa7d6\"",
                        "playing from " + Seconds(span.from) + " to " + Seconds(span.to));
        }
        for (const ChartSpan& span : bar.transitions) {
            // A thin strip along the lower edge, 15 to 19 pixels down the row, so the playing
            // colour stays visible above it.
            out += Rect(ChartLayout::X(span.from), top + 15,
                        ChartLayout::X(span.to) - ChartLayout::X(span.from), 4, "fill=\"#f0922b\"",
                        "transition from " + Seconds(span.from) + " to " + Seconds(span.to));
        }
    }
    return out;
}

std::string Loudness(const TimelineChart& chart, double top, double right) {
    const double bottom = top + kLoudnessHeight;
    std::string out = Text(8, top + 14, "music loudness", "font-size=\"12\" font-weight=\"bold\"");
    for (const double db : {0.0, 20.0, 40.0, 60.0}) {
        const double y = top + kLoudnessHeight * db / kQuietDb;
        out += Line(ChartLayout::kLeft, y, right, y, "stroke=\"#e0e0e0\" stroke-width=\"1\"");
        out += Text(ChartLayout::kLeft - 40, y + 4, "-" + std::to_string(int(db)) + " dB",
                    "font-size=\"9\" fill=\"#666\"");
    }
    // Without sound the lane still shows its scale.
    if (chart.loudness.empty()) return out;
    // The outline starts on the bottom line and returns to it at the end, so that the fill covers
    // the area under the curve.
    std::string path = "M" + Number(ChartLayout::X(0)) + "," + Number(bottom);
    for (size_t i = 0; i < chart.loudness.size(); ++i) {
        // Turns the value into decibels below full scale. The recorder stores silence as -90,
        // which is held at 60 and so lies on the bottom line instead of running out of the lane.
        const double db = std::clamp(-double(chart.loudness[i]), 0.0, kQuietDb);
        const double y = top + kLoudnessHeight * db / kQuietDb;
        // Two points at the same height make each value a flat step over its own time: at 0.05 s a
        // step, value 2 runs from 0.10 s to 0.15 s.
        path += " L" + Number(ChartLayout::X(double(i) * chart.loudnessStep)) + "," + Number(y);
        path += " L" + Number(ChartLayout::X(double(i + 1) * chart.loudnessStep)) + "," + Number(y);
    }
    path += " L" + Number(ChartLayout::X(double(chart.loudness.size()) * chart.loudnessStep)) +
            "," + Number(bottom) + " Z";
    return out + "<path d=\"" + path +
           "\" fill=\"#8cc4bf\" stroke=\"#3d8a83\" stroke-width=\"0.5\"/>\n";
}

std::string ProblemText(const TimelineChart& chart, const ChartProblem& problem) {
    // `problem.row` must be an index into the chart's rows. Row 0 has no name, so its problems
    // give only line and time. The result is unescaped: Text escapes it for the list, the marker's
    // tooltip does so itself.
    const std::string& name = chart.rows[problem.row].name;
    return "line " + std::to_string(problem.line) + " (" + Seconds(problem.seconds) +
           (name.empty() ? "" : ", " + name) + "): " + (problem.error ? "error" : "warning") +
           ": " + problem.text;
}

}  // namespace

// Works out the whole layout first, because the opening tag needs the final size, then appends
// shapes from back to front: background, stripes, grid lines, rows, problem markers, loudness lane
// and problem list. Moving a step changes what covers what.
std::string TimelineSvg(const TimelineChart& chart) {
    const double rowsBottom = ChartLayout::RowTop(chart.rows.size());
    const double loudnessTop = rowsBottom + 20;
    const double listTop = loudnessTop + kLoudnessHeight + 36;
    const double right = ChartLayout::X(chart.seconds);
    // A very short demo still gets 900 pixels, for the heading and the problem list.
    const double width = std::max(right + 60, 900.0);
    // One line more than there are problems, for the list's heading: 3 problems take 16 * 4 = 64
    // pixels, plus the margin.
    const double height = listTop + kProblemLine * double(chart.problems.size() + 1) + 24;

    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        Number(width) + "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(width) +
        " " + Number(height) + "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n" +
        Rect(0, 0, width, height, "fill=\"white\"");
    const std::string heading = chart.scriptName + ": " + std::to_string(chart.eventCount) +
                                " events, " + Seconds(chart.seconds) + " (" + chart.ending + ")";
    out += Text(8, 20, heading, "font-size=\"15\" font-weight=\"bold\"");
    out += Text(8, 50,
                chart.axis == ChartAxis::Orders ? "orders and rows"
                : chart.axis == ChartAxis::Bars ? "bars and rows"
                                                : "seconds and tenths",
                "font-size=\"11\" fill=\"#555\"");
    for (size_t r = 0; r < chart.rows.size(); ++r) {
        // Stripes get a loop of their own before the grid; drawn along with the rows, they would
        // hide the grid lines.
        if (r % 2 == 1) {
            out +=
                Rect(0, ChartLayout::RowTop(r), width, ChartLayout::kRowHeight, "fill=\"#f4f6f8\"");
        }
    }
    out += Grid(chart, loudnessTop + kLoudnessHeight);
    for (size_t r = 0; r < chart.rows.size(); ++r) {
        const ChartRow& row = chart.rows[r];
        const double top = ChartLayout::RowTop(r);
        const std::string name = r == 0 ? "global lines" : row.name;
        const std::string style = r == 0 ? "font-size=\"12\" font-style=\"italic\""
                                         : "font-size=\"12\" font-weight=\"bold\"";
        // A long name keeps the column to itself (its bars' titles say the
        // class), and one longer than the column is set narrower to fit it.
        const double nameWidth = TextWidth(name.size()) * kBoldNameScale;
        const double room = ChartLayout::kLeft - 16;
        // The column names the class of the row's first layer only; a layer made later under the
        // same name may have another, which its bar's tooltip tells.
        const std::string className = row.bars.empty() ? "" : row.bars[0].className;
        const bool classFits =
            !className.empty() && nameWidth + TextWidth(className.size()) * 0.9 + 12 <= room;
        // textLength makes the viewer squeeze the letters into exactly `room` pixels, so it is set
        // only for names estimated to be wider than that.
        out += Text(8, top + 16, name,
                    nameWidth <= room ? style
                                      : style + " textLength=\"" + Number(room) +
                                            "\" lengthAdjust=\"spacingAndGlyphs\"");
        if (classFits) {
            out += Text(ChartLayout::kLeft - 8, top + 16, className,
                        "font-size=\"9\" fill=\"#777\" text-anchor=\"end\"");
        }
        out += Bars(row, top);
        out += Marks(row, r, top);
        // The name again along a wide picture, over the bar with a halo.
        for (double x = ChartLayout::kLeft + kNameRepeat; x < right; x += kNameRepeat) {
            // paint-order puts the white stroke beneath the letters, which makes the halo; in the
            // usual order it would eat into them.
            out += Text(x + 4, top + 16, name,
                        "font-size=\"10\" fill=\"#555\" stroke=\"white\" stroke-width=\"3\" "
                        "paint-order=\"stroke\" opacity=\"0.85\"");
        }
    }
    for (const ChartProblem& problem : chart.problems) {
        const double x = ChartLayout::X(problem.seconds);
        const double top = ChartLayout::RowTop(problem.row);
        // A triangle pointing down, its tip at the problem's time. This loop follows the one for
        // rows so that no bar or mark covers a marker.
        out += "<polygon points=\"" + Number(x - 6) + "," + Number(top + 1) + " " + Number(x + 6) +
               "," + Number(top + 1) + " " + Number(x) + "," + Number(top + 11) + "\" fill=\"" +
               (problem.error ? "#d40000" : "#ff6a55") +
               "\" stroke=\"#900\" stroke-width=\"0.8\"><title>" +
               Escape(ProblemText(chart, problem)) + "</title></polygon>\n";
    }
    out += Loudness(chart, loudnessTop, right);

    // Events that never ran are in the same list as the check's findings, so an empty list vouches
    // for both halves of the sentence.
    out += Text(8, listTop,
                chart.problems.empty() ? "No problems: --check finds nothing, and every line runs."
                                       : "Problems (red marks above):",
                "font-size=\"12\" font-weight=\"bold\"");
    for (size_t i = 0; i < chart.problems.size(); ++i) {
        const ChartProblem& problem = chart.problems[i];
        out += Text(8, listTop + kProblemLine * double(i + 1), ProblemText(chart, problem),
                    std::string("font-size=\"11\" fill=\"") +
                        (problem.error ? "#c00000" : "#a03020") + "\"");
    }
    return out + "</svg>\n";
}

}  // namespace corvale
