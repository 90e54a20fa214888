// make_music: writes the demo's soundtrack.
//   make_music MODULE.mod STREAM.wav
// The module is the tune of the main script (positions in orders and rows);
// the WAV is the short streamed groove of the second script (positions in
// seconds and tenths).
#include <cstdio>
#include <string>

#include "mod_file.h"
#include "output_file.h"
#include "song.h"
#include "stream_groove.h"
#include "wav_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_music MODULE.mod STREAM.wav\n");
        return 2;
    }
    std::string error;
    const std::vector<uint8_t> module = corvale::EncodeModFile(corvale::ComposeSong(), error);
    if (module.empty()) {
        std::fprintf(stderr, "make_music: %s\n", error.c_str());
        return 1;
    }
    const std::vector<uint8_t> stream =
        corvale::EncodeWavFile(corvale::RenderGroove(), corvale::kGrooveRate);
    return corvale::WriteOutputFile(argv[1], module) && corvale::WriteOutputFile(argv[2], stream)
               ? 0
               : 1;
}
