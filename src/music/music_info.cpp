// Module and stream facts for --music-info and --start.
#include "music/music_info.h"

#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "music/stream_source.h"

namespace corvale {

namespace {

// 40 frames at 8000 Hz last 5 ms, so PlaySong's times are multiples of 0.005 s and a new position
// is seen at most one read late. A longer read could step over a short row without a visit.
constexpr int32_t kSongRate = 8000;
constexpr size_t kSongRead = 40;

// Plays a module from `from` (order, row) as the player plays it, at a low
// rate in mono: quick, and the 5 ms reads are shorter than any row (a seek
// by time could not tell two orders holding the same pattern apart). After
// every read `visit(position, seconds since from)` may stop the song by
// returning true. Returns where the position stays once the song has ended
// (one order past the last order played, row 0), or major -1 when `visit`
// stopped it, `data` is no module or `from` no order of it.
template <typename Visit>
MusicPosition PlaySong(const uint8_t* data, size_t size, MusicPosition from, Visit&& visit) {
    const openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};
    openmpt_module* module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_ignore,
                                                                nullptr, nullptr, nullptr, ctls);
    if (module == nullptr) return {-1, 0};
    // This value stands unless the song is played to its end, so it serves both for a `from`
    // outside the song and for a stop by `visit`.
    MusicPosition stays{-1, 0};
    if (from.major >= 0 && from.major < openmpt_module_get_num_orders(module)) {
        openmpt_module_set_repeat_count(module, 0);
        // A start at the default position needs no seek, as a freshly loaded module is already
        // there.
        if (from != MusicPosition{})
            openmpt_module_set_position_order_row(module, from.major, from.minor);
        float buffer[kSongRead];
        double seconds = 0;
        int32_t last = openmpt_module_get_current_order(module);
        // The starting position is visited at 0 seconds, before any sound is read, so a caller
        // looking for the position it starts from finds it at once.
        bool stopped = visit(MusicPosition{last, openmpt_module_get_current_row(module)}, seconds);
        while (!stopped) {
            // A short read means the song is over. `last` still holds the order seen after the
            // previous full read, which matters because the player may by now report another one.
            // The few frames of the short read are not added to `seconds`.
            if (openmpt_module_read_float_mono(module, kSongRate, kSongRead, buffer) != kSongRead) {
                stays = {last + 1, 0};
                break;
            }
            seconds += static_cast<double>(kSongRead) / kSongRate;
            last = openmpt_module_get_current_order(module);
            stopped = visit(MusicPosition{last, openmpt_module_get_current_row(module)}, seconds);
        }
    }
    openmpt_module_destroy(module);
    return stays;
}

bool IsModule(const uint8_t* data, size_t size) {
    openmpt_module* module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_ignore,
                                                                nullptr, nullptr, nullptr, nullptr);
    if (module == nullptr) return false;
    openmpt_module_destroy(module);
    return true;
}

// Fills `info` from a module and leaves it untouched when the data is none, so that ReadMusicInfo
// can hand the same `info` to ReadStream next.
bool ReadModule(const uint8_t* data, size_t size, MusicInfo& info) {
    openmpt_module* module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_ignore,
                                                                nullptr, nullptr, nullptr, nullptr);
    if (module == nullptr) return false;
    info.module = true;
    if (const char* title = openmpt_module_get_metadata(module, "title")) {
        info.title = title;
        // libopenmpt allocates the string it returns, so it must go back through
        // openmpt_free_string once copied.
        openmpt_free_string(title);
    }
    info.seconds = openmpt_module_get_duration_seconds(module);
    const int32_t orders = openmpt_module_get_num_orders(module);
    const int32_t patterns = openmpt_module_get_num_patterns(module);
    // Which orders the song reaches, and where it stays, come from playing
    // it through.
    std::vector<bool> reached(static_cast<size_t>(std::max(orders, 0)), false);
    // PlaySong loads a module of its own, so playing it through does not move `module`. The
    // visitor never stops the song. A result of -1, as for a module without orders, becomes 0.
    info.endOrder = std::max(PlaySong(data, size, {},
                                      [&reached](MusicPosition position, double) {
                                          // The reported order is checked before it is used as an
                                          // index, since `reached` has just one entry for each
                                          // order of the module.
                                          if (position.major >= 0 &&
                                              static_cast<size_t>(position.major) < reached.size())
                                              reached[static_cast<size_t>(position.major)] = true;
                                          return false;
                                      })
                                 .major,
                             0);
    for (int32_t order = 0; order < orders; ++order) {
        MusicOrder entry;
        const int32_t pattern = openmpt_module_get_order_pattern(module, order);
        // Entries of the order list need not name a pattern: those outside the module's range keep
        // MusicOrder's defaults, and MusicInfoText lists them as skipped when `pattern` is
        // negative.
        if (pattern >= 0 && pattern < patterns) {
            entry.pattern = pattern;
            entry.rows = openmpt_module_get_pattern_num_rows(module, pattern);
            entry.reached = reached[static_cast<size_t>(order)];
            // The seek is made for its return value, the time in seconds at which row 0 of the
            // order begins. It is asked just for orders that playing reached.
            if (entry.reached)
                entry.startSeconds = openmpt_module_set_position_order_row(module, order, 0);
        }
        // Skipped orders are added too, so an index into info.orders is the order number, which
        // PositionInMusic and MusicInfoText rely on.
        info.orders.push_back(entry);
    }
    openmpt_module_destroy(module);
    return true;
}

// A read cursor over the caller's bytes, passed as user data to the libsndfile callbacks below. It
// does not own the bytes, and 0 <= offset <= size holds throughout. Each opening starts with a new
// one at offset 0.
struct Memory {
    const uint8_t* data;
    sf_count_t size;
    sf_count_t offset;
};

sf_count_t Length(void* user) {
    return static_cast<Memory*>(user)->size;
}

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* memory = static_cast<Memory*>(user);
    const sf_count_t base = whence == SEEK_CUR   ? memory->offset
                            : whence == SEEK_END ? memory->size
                                                 : 0;
    // The end itself is a valid target, but anything outside 0 to size fails and leaves the offset
    // alone. With 100 bytes, -10 from SEEK_END lands on 90.
    if (base + offset < 0 || base + offset > memory->size) return -1;
    memory->offset = base + offset;
    return memory->offset;
}

sf_count_t Read(void* out, sf_count_t count, void* user) {
    auto* memory = static_cast<Memory*>(user);
    // The count is cut to what is left: 32 bytes asked for at offset 90 of 100 give 10, and at the
    // end the result is 0.
    const sf_count_t n = std::min(count, memory->size - memory->offset);
    if (n <= 0) return 0;
    std::copy(memory->data + memory->offset, memory->data + memory->offset + n,
              static_cast<uint8_t*>(out));
    memory->offset += n;
    return n;
}

// Fills the write slot of SF_VIRTUAL_IO; the files here are opened with SFM_READ only.
sf_count_t Write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t Tell(void* user) {
    return static_cast<Memory*>(user)->offset;
}

// Takes a stream's length and rate from its header without decoding the sound. On failure
// `problem` is set if the format opened but its shape was refused, and is left as it was if
// libsndfile could not open the data.
bool ReadStream(const uint8_t* data, size_t size, MusicInfo& info) {
    Memory memory{data, static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io = {Length, Seek, Read, Write, Tell};
    // libsndfile wants the format field zero when it opens a file for reading, and fills in the
    // rest.
    SF_INFO format = {};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &format, &memory);
    if (file == nullptr) return false;
    // What the player refuses to play has no length to tell.
    const std::string problem =
        StreamShapeProblem(format.channels, format.samplerate, format.frames);
    if (problem.empty()) {
        info.module = false;
        info.seconds = static_cast<double>(format.frames) / format.samplerate;
        info.rate = static_cast<uint32_t>(format.samplerate);
        info.frames = static_cast<uint64_t>(format.frames);
    } else {
        info.problem = problem;
    }
    sf_close(file);
    return problem.empty();
}

}  // namespace

// Decodes a stream into mono and passes it to `take` in order, `piece` frames at a time, the last
// piece possibly shorter. The buffer is reused, so `take` must copy whatever it wants to keep
// after it returns.
bool ReadStreamMono(const uint8_t* data, size_t size, size_t piece,
                    const std::function<void(const float* mono, size_t frames)>& take) {
    MusicInfo info;
    // Modules are turned away first, in the same order of preference as ReadMusicInfo. ReadStream
    // is called for its verdict on the shape; the sound is then decoded from a second opening with
    // its own cursor.
    if (data == nullptr || size == 0 || IsModule(data, size) || !ReadStream(data, size, info) ||
        piece == 0) {
        return false;
    }
    Memory memory{data, static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io = {Length, Seek, Read, Write, Tell};
    SF_INFO format = {};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &format, &memory);
    if (file == nullptr) return false;
    const auto channels = static_cast<size_t>(format.channels);
    std::vector<float> frames(piece * channels);
    std::vector<float> mono(piece);
    for (;;) {
        // sf_readf_float counts frames, not single values, so the buffer holds `piece` x
        // `channels` floats and `got` is already the number of mono samples.
        const sf_count_t got = sf_readf_float(file, frames.data(), static_cast<sf_count_t>(piece));
        if (got <= 0) break;
        for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
            float sum = 0;
            for (size_t c = 0; c < channels; ++c) sum += frames[i * channels + c];
            // The mean rather than the sum keeps the level within that of the channels: 0.5 and
            // -0.1 give 0.2.
            mono[i] = sum / static_cast<float>(channels);
        }
        take(mono.data(), static_cast<size_t>(got));
    }
    sf_close(file);
    return true;
}

namespace {

// All four values go to snprintf as doubles, so a format may use only floating-point conversions;
// whole numbers are printed with %.0f. Values a format doesn't use are ignored. Text beyond 159
// characters is cut, so the title, which can be of any length, is appended by the caller instead.
std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

}  // namespace

// Starts from a cleared `info`, tries the data as a module and then as a stream. On failure
// `problem` is always filled: ReadStream's more exact reason is kept if there is one.
bool ReadMusicInfo(const uint8_t* data, size_t size, MusicInfo& info) {
    info = MusicInfo{};
    if (data != nullptr && size != 0 &&
        (ReadModule(data, size, info) || ReadStream(data, size, info))) {
        return true;
    }
    if (info.problem.empty()) info.problem = "neither a module nor a sound file the player reads";
    return false;
}

std::string MusicInfoText(const MusicInfo& info) {
    if (!info.module) {
        // Positions are whole seconds and tenths; the last one reached is the end's.
        const auto tenths = static_cast<int64_t>(std::floor(info.seconds * 10));
        // Rounding down keeps the last position within the stream: 12.34 s gives 123 tenths,
        // printed as 12 3.
        return Format("stream, %.2f s: positions 0 0 to %.0f %.0f (seconds, tenths)\n",
                      info.seconds, static_cast<double>(tenths / 10),
                      static_cast<double>(tenths % 10));
    }
    std::string text = "module";
    if (!info.title.empty()) text += " \"" + info.title + "\"";
    text += Format(", %.0f orders, %.2f s as played once\n",
                   static_cast<double>(info.orders.size()), info.seconds);
    text += "order  pattern  rows  starts at\n";
    for (size_t order = 0; order < info.orders.size(); ++order) {
        const MusicOrder& entry = info.orders[order];
        if (entry.pattern < 0) {
            text += Format("%5.0f        -     -  (skipped)\n", static_cast<double>(order));
        } else if (!entry.reached) {
            text += Format("%5.0f  %7.0f  %4.0f         -  (the song never plays it)\n",
                           static_cast<double>(order), entry.pattern, entry.rows);
        } else {
            text += Format("%5.0f  %7.0f  %4.0f  %8.2f s\n", static_cast<double>(order),
                           entry.pattern, entry.rows, entry.startSeconds);
        }
    }
    text += Format("once played, the position stays at %.0f 0 (one order past the last played)\n",
                   static_cast<double>(info.endOrder));
    return text;
}

// Returns the seconds of playing from `from` until the music is at or past `to`, 0 if it already
// is, and -1 if it never gets there. Streams are worked out by arithmetic, while a module has to
// be played because its orders may jump.
double SecondsUntilPosition(const uint8_t* data, size_t size, MusicPosition from, MusicPosition to,
                            const BeatGrid* grid) {
    if (data == nullptr || size == 0) return -1;
    if (!IsModule(data, size)) {
        // A stream reads (seconds, tenths), or rows of its grid, and stops at
        // its last one.
        MusicInfo info;
        if (!ReadStream(data, size, info)) return -1;
        if (grid != nullptr && grid->Valid()) {
            // Rows are compared as running indices over the whole grid. The last one is that of
            // the final frame, frames - 1, with a guard so that an empty stream doesn't wrap below
            // zero.
            const int64_t last = grid->RowAt(info.frames > 0 ? info.frames - 1 : 0, info.rate);
            const int64_t start = grid->Index(from.major, from.minor);
            const int64_t target = grid->Index(to.major, to.minor);
            if (start > last || target > last) return -1;
            if (target <= start) return 0;
            // Taking the difference of two first frames, rather than rows times a row length,
            // gives the same rounding as the places where the rows really begin.
            return static_cast<double>(grid->FirstFrameOf(target, info.rate) -
                                       grid->FirstFrameOf(start, info.rate)) /
                   info.rate;
        }
        const auto last = static_cast<int64_t>(std::floor(info.seconds * 10));
        // Both positions become tenths of a second: from 3 5 to 7 0 is 35 to 70, so 3.5 s.
        const int64_t start = int64_t{from.major} * 10 + from.minor;
        const int64_t target = int64_t{to.major} * 10 + to.minor;
        if (start > last || target > last) return -1;
        return target <= start ? 0 : static_cast<double>(target - start) / 10;
    }
    double reachedAt = -1, playedFor = 0;
    const MusicPosition stays =
        PlaySong(data, size, from, [&](MusicPosition position, double seconds) {
            playedFor = seconds;
            // Any position at or past `to` ends the search, so a song that jumps over `to` still
            // counts as reaching it. After a jump backwards the search simply goes on.
            if (position < to) return false;
            reachedAt = seconds;
            return true;
        });
    if (reachedAt >= 0) return reachedAt;
    // A target just after the song comes due when the song ends. If order 9 was the last played,
    // the position stays at 10 0, so 10 0 gives the playing time and 11 0 gives -1.
    return stays.major >= 0 && stays >= to ? playedFor : -1;
}

// Lists where each bar of a stream begins, in seconds. It is empty for a module, without a valid
// grid or with a rate of 0, by which the times are divided.
std::string BeatGridListing(const MusicInfo& info, const BeatGrid& grid) {
    if (info.module || info.rate == 0 || !grid.Valid()) return "";
    // The last sample's row is the last position the stream reaches.
    int32_t lastBar = 0, lastRow = 0;
    grid.Split(grid.RowAt(info.frames > 0 ? info.frames - 1 : 0, info.rate), lastBar, lastRow);
    std::string text = Format("bars of %.0f beats of %.0f rows at %.3f BPM, first beat at %.1f ms:",
                              grid.beatsPerBar, grid.rowsPerBeat, grid.bpm, grid.offsetMs);
    text += Format(" positions 0 0 to %.0f %.0f (bar, row)\n", lastBar, lastRow);
    text += "  bar  starts at\n";
    for (int32_t bar = 0; bar <= lastBar; ++bar) {
        const uint64_t frame = grid.FirstFrameOf(grid.Index(bar, 0), info.rate);
        text += Format("%5.0f  %8.3f s\n", bar, static_cast<double>(frame) / info.rate);
    }
    return text;
}

// Tells whether a position exists in the music, and sets `why` only when it does not. For a module
// this is a check against the order list: an order that the song never plays is still accepted.
bool PositionInMusic(const MusicInfo& info, int32_t major, int32_t minor, std::string& why,
                     const BeatGrid* grid) {
    if (major < 0 || minor < 0) {
        why = "positions start at 0";
        return false;
    }
    if (!info.module && grid != nullptr && grid->Valid() && info.rate != 0) {
        // The row is checked against the bar first, since a row too large would otherwise be
        // turned into an index within a later bar.
        if (minor >= grid->RowsPerBar()) {
            why = Format("a bar has %.0f rows (0 to %.0f)", grid->RowsPerBar(),
                         grid->RowsPerBar() - 1.0);
            return false;
        }
        // The row's first frame must lie inside the stream, so a row that would begin exactly at
        // the end is refused.
        if (grid->FirstFrameOf(grid->Index(major, minor), info.rate) < info.frames) return true;
        int32_t lastBar = 0, lastRow = 0;
        grid->Split(grid->RowAt(info.frames > 0 ? info.frames - 1 : 0, info.rate), lastBar,
                    lastRow);
        why = Format("the stream ends at %.1f s, in bar %.0f, row %.0f", info.seconds, lastBar,
                     lastRow);
        return false;
    }
    if (!info.module) {
        // Compared in tenths without rounding: in a stream of 12.34 s, 12 3 is 123 against 123.4
        // and passes, while 12 4 does not.
        if (major * 10.0 + minor < info.seconds * 10.0) return true;
        why = Format("the stream ends at %.1f s", info.seconds);
        return false;
    }
    const auto orders = static_cast<int32_t>(info.orders.size());
    if (major >= orders) {
        why = Format("the module has %.0f orders (0 to %.0f)", orders, orders - 1.0);
        return false;
    }
    const MusicOrder& entry = info.orders[static_cast<size_t>(major)];
    if (minor >= entry.rows) {
        // An order without a pattern has no row range to quote, so it gets a message of its own.
        why = entry.pattern < 0 ? Format("order %.0f is skipped by the song", major)
                                : Format("order %.0f has %.0f rows (0 to %.0f)", major, entry.rows,
                                         entry.rows - 1.0);
        return false;
    }
    return true;
}

}  // namespace corvale
