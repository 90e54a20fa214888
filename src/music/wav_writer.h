// A 16-bit stereo kMixRate WAV file written as the sound comes: after every
// append the header describes exactly the samples before it, so a run that
// stops at any point between appends leaves a whole file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/output_file.h"

namespace corvale {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter() { Close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (or empties) `path` as a WAV file with no samples.
    // Returns 0, or the errno of the failure.
    int Create(const char* path);
    // Appends `frames` interleaved stereo frames, then updates the header.
    // On failure the file is cut back to what it held before. Returns 0, or
    // the errno of the failure (EFBIG past the 4 GB a RIFF size can count).
    int Append(const int16_t* samples, size_t frames);
    // Closes the file; returns 0, or the errno of the failure.
    int Close();

    uint64_t Frames() const { return dataBytes_ / 4; }

private:
    OutputFile file_;
    uint64_t dataBytes_ = 0;
};

}  // namespace corvale
