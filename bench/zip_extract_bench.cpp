// Extraction speed of a large deflated archive member: FileSystem::LoadFile
// (read, inflate, size and CRC check) against zlib's raw inflate of the same
// compressed bytes into a buffer that already exists, the limit of any
// extraction. Prints both (medians of CPU time over alternating rounds) and
// their ratio; exits 1 when the ratio misses its goal.
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/files/scratch_dir.h"
#include "../tests/files/zip_writer.h"
#include "bench_rounds.h"
#include "files/file_system.h"

namespace {

// 20 x 2^20 = 20,971,520 bytes.
constexpr size_t kMemberSize = 20 << 20;
constexpr int kRounds = 15;
constexpr double kGoal = 1.15;

// Script-like lines with stretches of noise, as a demo's data mixes text
// with already-compressed pictures and sound.
std::string MakeContent() {
    std::string out;
    out.reserve(kMemberSize + 256);
    // A fixed seed gives the same content, and so the same compressed size, on each run.
    uint32_t state = 1;
    // A linear congruential generator that wraps at 32 bits and returns bits 16 to 30, a value
    // from 0 to 32767. The first state is 2,745,024, which gives 41.
    const auto next = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    };
    static const char* const kWords[] = {"ImagePanel", "TextPanel",  "PLAY", "STOP",  "SETALL",
                                         "fade",       "0xFF00FF00", "BACK", "FRONT", "scene"};
    while (out.size() < kMemberSize) {
        // About one pass in 64 writes 64 to 1087 bytes of noise; the others write a line of two
        // numbers and four words.
        if (next() % 64 == 0) {
            const unsigned length = 64 + next() % 1024;
            for (unsigned i = 0; i < length; ++i) out += static_cast<char>(next() & 0xFF);
        } else {
            out += std::to_string(next() % 200) + ' ' + std::to_string(next() % 64);
            for (int w = 0; w < 4; ++w) {
                out += ' ';
                // The 10 must stay equal to the number of entries in kWords.
                out += kWords[next() % 10];
            }
            out += "\r\n";
        }
    }
    // The last line or noise stretch may run past the target, so it is cut to the exact size.
    out.resize(kMemberSize);
    return out;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/corvale-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string directory = pattern;

    const std::string content = MakeContent();
    const std::string compressed = corvale::zipfixture::RawDeflate(content);
    const auto zip =
        corvale::zipfixture::Build({corvale::zipfixture::Member("bench/member.bin", content)});
    if (!corvale::WriteTestFile(directory + "/bench.zip", zip.bytes)) return 1;

    corvale::FileSystem::ResetFileSystem("");
    corvale::FileSystem::AddArchives(directory.c_str(), "zip", nullptr);

    bool failed = false;
    // The member is stored with a forward slash and asked for with a backslash, so this relies on
    // the file system matching the two. Only the size is compared here.
    const auto ourPath = [&] {
        const auto data = corvale::FileSystem::LoadFile("bench\\member.bin", "rb");
        failed = failed || !data || data->size() != content.size();
    };
    // Allocated and filled before timing starts, so the baseline pays nothing for memory.
    std::vector<uint8_t> output(content.size());
    const auto rawInflate = [&] {
        z_stream stream{};
        // Negative window bits select raw deflate data, without zlib header or checksum, with a 32
        // KiB window.
        if (inflateInit2(&stream, -15) != Z_OK) {
            failed = true;
            return;
        }
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
        stream.avail_in = static_cast<uInt>(compressed.size());
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        // With all input present and room for all output, one Z_FINISH call must reach the end of
        // the stream. After a failure the short circuit skips inflate, so later timings mean
        // nothing, but the run is reported as failed.
        failed = failed || inflate(&stream, Z_FINISH) != Z_STREAM_END;
        inflateEnd(&stream);
    };
    const auto times = corvale::bench::AlternatingRounds(kRounds, {ourPath, rawInflate});

    // The archive is let go before its directory is deleted.
    corvale::FileSystem::ShutdownFileSystem();
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);

    corvale::bench::Goals goals("zip_extract_bench");
    std::printf("member: %zu bytes, %zu compressed\n", content.size(), compressed.size());
    std::printf("CPU time, median of %d alternating rounds:\n", kRounds);
    std::printf("  LoadFile (inflate + size + CRC check): %8.2f ms\n",
                corvale::bench::Median(times[0]));
    std::printf("  raw inflate into a ready buffer:       %8.2f ms\n",
                corvale::bench::Median(times[1]));
    if (failed) goals.Failed("LoadFile (a run failed)");
    goals.AtMost("LoadFile over raw inflate", corvale::bench::MedianRatio(times[0], times[1]),
                 kGoal);
    return goals.Status();
}
