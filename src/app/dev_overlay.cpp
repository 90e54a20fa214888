/*
 * Shows a small text panel over the picture. CountPass measures the main loop's rate, and Draw
 * composes the text with DevOverlayText, at most about four times a second, handing it to Upload
 * only when it differs from what is shown. Upload rasterises it on the CPU with RasteriseDevText
 * and copies the pixels into a texture, which Draw then draws as one blended quad. The uploaded_
 * flag ties this together: a lost device or a failed upload clears it, and the next Draw builds
 * the contents again.
 */
#include "app/dev_overlay.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "render/render_context.h"
#include "script/demo_script.h"

namespace corvale {
namespace {

constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;
// One blank column between characters and two blank rows between lines, all in font pixels, before
// scaling.
constexpr int kAdvance = kGlyphWidth + 1;
constexpr int kLineStep = kGlyphHeight + 2;
constexpr int kMargin = 2;
// Both colours are ARGB words. The paper's alpha of 0xA0 (160 of 255) lets some of the scene show
// through the box.
constexpr uint32_t kInk = 0xFFFFFFFFu;
constexpr uint32_t kPaper = 0xA0000000u;
constexpr uint32_t kRefreshMs = 250;

// The built-in font: five rows of three pixels per character (4 is the left
// column, 1 the right one). Lower case is drawn as upper case.
struct PixelGlyph {
    char character;
    uint8_t rows[kGlyphHeight];
};

constexpr PixelGlyph kPixelFont[] = {
    {'0', {7, 5, 5, 5, 7}},  {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}},  {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}},  {'9', {7, 5, 7, 1, 7}}, {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}},
    {'C', {3, 4, 4, 4, 3}},  {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}},
    {'G', {3, 4, 5, 5, 3}},  {'H', {5, 5, 7, 5, 5}}, {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}},
    {'K', {5, 5, 6, 5, 5}},  {'L', {4, 4, 4, 4, 7}}, {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}},
    {'O', {2, 5, 5, 5, 2}},  {'P', {6, 5, 6, 4, 4}}, {'Q', {2, 5, 5, 6, 3}}, {'R', {6, 5, 6, 5, 5}},
    {'S', {3, 4, 2, 1, 6}},  {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}},
    {'W', {5, 5, 7, 7, 5}},  {'X', {5, 5, 2, 5, 5}}, {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}},
    {':', {0, 2, 0, 2, 0}},  {'.', {0, 0, 0, 0, 2}}, {',', {0, 0, 0, 2, 4}}, {'-', {0, 0, 7, 0, 0}},
    {'+', {0, 2, 7, 2, 0}},  {'=', {0, 7, 0, 7, 0}}, {'/', {1, 1, 2, 4, 4}}, {'_', {0, 0, 0, 0, 7}},
    {'(', {1, 2, 2, 2, 1}},  {')', {4, 2, 2, 2, 4}}, {'[', {6, 4, 4, 4, 6}}, {']', {3, 1, 1, 1, 3}},
    {'<', {1, 2, 4, 2, 1}},  {'>', {4, 2, 1, 2, 4}}, {'%', {5, 1, 2, 4, 5}}, {'#', {5, 7, 5, 7, 5}},
    {'!', {2, 2, 2, 0, 2}},  {'?', {7, 1, 2, 0, 2}}, {'*', {0, 5, 2, 5, 0}}, {'"', {5, 5, 0, 0, 0}},
    {'\'', {2, 2, 0, 0, 0}},
};

// Returns a pointer into the static table, or null where nothing is to be drawn. The cast to
// unsigned char matters: toupper is undefined for the negative values a plain char can hold.
const PixelGlyph* FindGlyph(char character) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    for (const PixelGlyph& glyph : kPixelFont) {
        if (glyph.character == upper) return &glyph;
    }
    return nullptr;  // spaces and unknown characters leave a gap
}

}  // namespace

// Each piece after the position line brings its own leading newline, while the pause lines end
// with one, so the text never starts or ends with an empty line. Only numbers go through the fixed
// buffer; layer names and the loop text are appended to the string directly, so their length
// cannot cut them short.
std::string DevOverlayText(const DemoScript& script, MusicUnits units, double passesPerSecond,
                           DevPause pause, const std::string& loop) {
    char line[128];
    std::string text;
    if (pause == DevPause::MusicAndTimeline) text += "paused: music and timeline (space)\n";
    if (pause == DevPause::Timeline) text += "paused: timeline only, music plays (p)\n";
    if (units == MusicUnits::SecondsTenths) {
        std::snprintf(line, sizeof line, "music %d.%d s", script.musicMajor, script.musicMinor);
    } else if (units == MusicUnits::BarRow) {
        std::snprintf(line, sizeof line, "music bar %d row %d", script.musicMajor,
                      script.musicMinor);
    } else {
        std::snprintf(line, sizeof line, "music order %d row %d", script.musicMajor,
                      script.musicMinor);
    }
    text += line;
    std::snprintf(line, sizeof line, "\n%.0f passes/s", passesPerSecond);
    text += line;
    if (const ScriptEvent* next = script.Cursor()) {
        std::snprintf(line, sizeof line, "\nnext: line %d at %d:%d", next->line, next->timeMajor,
                      next->timeMinor);
        text += line;
    }
    if (!loop.empty()) text += "\n" + loop;
    // Playing layers, front first, wrapped at about 60 characters.
    std::string names = "\nplaying:";
    // The leading newline takes no column, so it is not counted.
    size_t lineLength = names.size() - 1;
    int count = 0;
    const auto& layers = script.Layers();
    for (auto node = layers.rbegin(); node != layers.rend(); ++node) {
        if (!(*node)->IsPlaying()) continue;
        ++count;
        const std::string& name = (*node)->Name();
        // The 1 is the space before the name. With 55 columns used, a five-letter name would make
        // 61 and moves to a new line. That line starts with one space and the name adds its own,
        // so continuation lines are indented by two. A name is never split, even if it is longer
        // than a line.
        if (lineLength + 1 + name.size() > 60) {
            names += "\n ";
            lineLength = 1;
        }
        names += " " + name;
        lineLength += 1 + name.size();
    }
    if (count == 0) names += " none";
    text += names;
    text += units == MusicUnits::SecondsTenths ? "\nleft/right: 5 s back/on"
            : units == MusicUnits::BarRow      ? "\nleft/right: bar back/on"
                                               : "\nleft/right: order back/on";
    text += "\np: pause timeline, space: pause all";
    text += "\ni/o: loop start/end here, backspace: no loop";
    return text;
}

// Works in two passes: the first measures the text to size the box, the second sets the glyphs.
// Pixels outside the box stay 0, fully transparent, so the scene is untouched there.
std::vector<uint32_t> RasteriseDevText(const std::string& text, int width, int height, int scale) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    // The box fits the text: the widest line and the lines there are.
    int columns = 0, lines = 1, column = 0;
    for (char c : text) {
        if (c == '\n') {
            ++lines;
            column = 0;
        } else {
            columns = std::max(columns, ++column);
        }
    }
    // One line of 10 characters at scale 2 gives a box of (4 + 40) * 2 = 88 by (4 + 7 - 2) * 2 =
    // 18 pixels. The 2 taken off the height is the gap below the last line, which would otherwise
    // add to the bottom margin.
    const int boxWidth = std::min(width, (2 * kMargin + columns * kAdvance) * scale);
    const int boxHeight = std::min(height, (2 * kMargin + lines * kLineStep - 2) * scale);
    for (int y = 0; y < boxHeight; ++y) {
        std::fill_n(pixels.begin() + static_cast<ptrdiff_t>(y) * width, boxWidth, kPaper);
    }
    // The pen counts font pixels; scaling happens only when a pixel is written.
    int penX = kMargin, penY = kMargin;
    for (char c : text) {
        if (c == '\n') {
            penX = kMargin;
            penY += kLineStep;
            continue;
        }
        if (const PixelGlyph* glyph = FindGlyph(c)) {
            for (int row = 0; row < kGlyphHeight; ++row) {
                for (int bit = 0; bit < kGlyphWidth; ++bit) {
                    // The mask 4 >> bit runs 4, 2, 1 from left to right, so a row value of 6 sets
                    // the left and middle columns.
                    if (!(glyph->rows[row] & (4 >> bit))) continue;
                    for (int dy = 0; dy < scale; ++dy) {
                        const int y = (penY + row) * scale + dy;
                        // Clipping is needed on the bottom and right only, as the pen starts
                        // inside the picture and never moves to a negative position.
                        if (y >= height) break;
                        for (int dx = 0; dx < scale; ++dx) {
                            const int x = (penX + bit) * scale + dx;
                            if (x < width) pixels[static_cast<size_t>(y) * width + x] = kInk;
                        }
                    }
                }
            }
        }
        // Advances for characters without a glyph too, which is how a space gets its width.
        penX += kAdvance;
    }
    return pixels;
}

// The display holds a pointer to this object while it is registered, so it must be taken back
// before the object goes.
DevOverlay::~DevOverlay() {
    if (listening_ != nullptr) listening_->RemoveDeviceListener(this);
}

// The window closes at the first pass at least 1000 ms after its start, and the division uses the
// real span: 120 passes in 1005 ms give 119.4 per second. Until the first window closes the rate
// reads 0.
void DevOverlay::CountPass(uint32_t now) {
    if (windowPasses_ == 0 && windowStart_ == 0) windowStart_ = now;
    ++windowPasses_;
    const uint32_t span = now - windowStart_;
    if (span >= 1000) {
        passRate_ = windowPasses_ * 1000.0 / span;
        windowStart_ = now;
        windowPasses_ = 0;
    }
}

// Creates the texture when there is none, at first use or after a device loss, then fills it with
// the text. False means there is nothing to draw; the caller keeps that in uploaded_ and so tries
// again at the next draw.
bool DevOverlay::Upload(Display& display, const std::string& text) {
    if (!texture_.DeviceTexture()) {
        // The rasterised words are copied as they stand, hence the comparison with A8R8G8B8 and
        // the panel's size. A nonzero result from either call counts as failure.
        if (texture_.InitBlank("dev overlay", kWidth, kHeight, D3DFMT_A8R8G8B8, 0) ||
            texture_.CreateDeviceTexture(display) || texture_.GetFormat() != D3DFMT_A8R8G8B8 ||
            texture_.Width() < kWidth || texture_.Height() < kHeight) {
            return false;
        }
        block_.SetDefaults("dev overlay");
        StateSet& set = block_.sets[0];
        // The block keeps the address of a member, which stays valid because the overlay cannot be
        // copied.
        set.stages[0].texture = &texture_;
        set.stages[0].clamp = 1;
        set.srcBlend = D3DBLEND_SRCALPHA;
        set.destBlend = D3DBLEND_INVSRCALPHA;
        // The panel passes the depth test whatever was drawn before it and leaves the depth values
        // alone.
        set.zWrite = 0;
        set.zFunc = D3DCMP_ALWAYS;
    }
    const std::vector<uint32_t> pixels = RasteriseDevText(text, kWidth, kHeight, 2);
    Texture* device = texture_.DeviceTexture();
    LockedRect locked{};
    if (device->LockRect(0, locked, 0) != D3D_OK || locked.bits == nullptr) return false;
    // Copied row by row because the pitch may be larger than the 2048 bytes of a panel row.
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch,
                    &pixels[static_cast<size_t>(y) * kWidth], kWidth * sizeof(uint32_t));
    }
    device->UnlockRect(0);
    return true;
}

void DevOverlay::Draw(RenderContext& context, const DemoScript& script, MusicUnits units,
                      uint32_t now, DevPause pause, const std::string& loop) {
    Display* display = context.GetDisplay();
    if (display == nullptr) return;
    // Follows the context to another display: leaves the old one's listener list before joining
    // the new one's, so that one registration exists at a time.
    if (listening_ != display) {
        if (listening_ != nullptr) listening_->RemoveDeviceListener(this);
        listening_ = display;
        display->AddDeviceListener(this);
    }
    // The unsigned difference stays right when the millisecond counter wraps. Without an uploaded
    // panel the wait is skipped, so a failure is retried at each draw.
    if (!uploaded_ || now - lastRefresh_ >= kRefreshMs) {
        const std::string text = DevOverlayText(script, units, passRate_, pause, loop);
        // Unchanged text costs no upload, but after a device loss the same text must be uploaded
        // again, hence the test of the flag first.
        if (!uploaded_ || text != shown_) uploaded_ = Upload(*display, text);
        shown_ = text;
        lastRefresh_ = now;
    }
    if (!uploaded_) return;
    // Half a pixel up and left puts texel centres on pixel centres: the
    // picture is drawn 1:1, unblurred.
    context.DrawQuad(-0.5f, -0.5f, static_cast<float>(kWidth), static_cast<float>(kHeight),
                     0xFFFFFFFFu, block_, 1.0f);
}

// Clearing the flag along with the texture keeps Draw from using it and makes the next Upload
// create a new one.
bool DevOverlay::OnDeviceLost(Display&) {
    texture_.ReleaseDeviceTexture();
    uploaded_ = false;
    return true;
}

bool DevOverlay::OnDeviceRestored(Display&) {
    uploaded_ = false;  // made and filled again at the next draw
    return true;
}

}  // namespace corvale
