// Extraction speed of a large deflated archive member: FileSystem::LoadFile
// (read, inflate, size and CRC check) against zlib's raw inflate of the same
// compressed bytes into a buffer that already exists, the limit of any
// extraction. Prints both (best of several runs, in thread CPU time) and
// their ratio.
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/resources/zip_writer.h"
#include "resources/file_system.h"

namespace {

constexpr size_t kMemberSize = 20 << 20;
constexpr int kRuns = 15;
constexpr double kGoal = 1.15;

// Script-like lines with stretches of noise, as a demo's data mixes text
// with already-compressed pictures and sound.
std::string MakeContent() {
    std::string out;
    out.reserve(kMemberSize + 256);
    uint32_t state = 1;
    const auto next = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    };
    static const char* const kWords[] = {"ImagePanel", "TextPanel",  "PLAY", "STOP",  "SETALL",
                                         "fade",       "0xFF00FF00", "BACK", "FRONT", "scene"};
    while (out.size() < kMemberSize) {
        if (next() % 64 == 0) {
            const unsigned length = 64 + next() % 1024;
            for (unsigned i = 0; i < length; ++i) out += static_cast<char>(next() & 0xFF);
        } else {
            out += std::to_string(next() % 200) + ' ' + std::to_string(next() % 64);
            for (int w = 0; w < 4; ++w) {
                out += ' ';
                out += kWords[next() % 10];
            }
            out += "\r\n";
        }
    }
    out.resize(kMemberSize);
    return out;
}

// CPU time of this thread: other programs sharing the machine do not count.
double ThreadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <typename F>
double Milliseconds(F&& run) {
    const double start = ThreadMilliseconds();
    if (!run()) {
        std::fprintf(stderr, "zip_extract_bench: run failed\n");
        std::exit(1);
    }
    return ThreadMilliseconds() - start;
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
    if (!corvale::zipfixture::WriteBytes(directory + "/bench.zip", zip.bytes)) return 1;

    corvale::FileSystem::ResetFileSystem("");
    corvale::FileSystem::AddArchives(directory.c_str(), "zip", nullptr);

    const auto ourPath = [&] {
        const auto data = corvale::FileSystem::LoadFile("bench\\member.bin", "rb");
        return data && data->size() == content.size();
    };
    std::vector<uint8_t> output(content.size());
    const auto rawInflate = [&] {
        z_stream stream{};
        if (inflateInit2(&stream, -15) != Z_OK) return false;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
        stream.avail_in = static_cast<uInt>(compressed.size());
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        const int result = inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        return result == Z_STREAM_END;
    };
    // Alternating runs see the same conditions; the best of each counts.
    double ours = 1e30;
    double limit = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        ours = std::min(ours, Milliseconds(ourPath));
        limit = std::min(limit, Milliseconds(rawInflate));
    }

    corvale::FileSystem::ShutdownFileSystem();
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);

    std::printf("member: %zu bytes, %zu compressed\n", content.size(), compressed.size());
    std::printf("LoadFile (inflate + size + CRC check): %8.2f ms\n", ours);
    std::printf("raw inflate into a ready buffer:       %8.2f ms\n", limit);
    std::printf("ratio %.3f (goal <= %.2f)\n", ours / limit, kGoal);
    return 0;
}
