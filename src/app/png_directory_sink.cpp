#include "app/png_directory_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/png_writer.h"

namespace corvale {

int WriteAll(uint64_t, int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : EIO;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

PngDirectorySink::PngDirectorySink(std::string directory, FrameFileWrite write)
    : directory_(std::move(directory)), write_(std::move(write)) {}

PngDirectorySink::~PngDirectorySink() {
    Finish();
}

bool PngDirectorySink::Open() {
    const std::string path = directory_ + "/audio.wav";
    if (const int error = wav_.Create(path.c_str()); error != 0) {
        Fail("cannot write " + path, error);
        return false;
    }
    return true;
}

std::string PngDirectorySink::FramePath(uint64_t index, bool temporary) const {
    // The temporary name is hidden and does not match frame-%06d.png, so
    // tools that read the frames never see a partial one.
    char name[64];
    std::snprintf(name, sizeof name, temporary ? "/.frame-%06llu.png.part" : "/frame-%06llu.png",
                  static_cast<unsigned long long>(index));
    return directory_ + name;
}

int PngDirectorySink::WriteTemporary(const CaptureFrame& frame) {
    const std::vector<uint8_t> png = EncodePng(frame.rgba.data(), frame.width, frame.height);
    if (png.empty()) return EINVAL;
    const std::string path = FramePath(frame.index, true);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int error = write_(frame.index, fd, png.data(), png.size());
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) unlink(path.c_str());
    return error;
}

int PngDirectorySink::Commit(const CaptureFrame& frame) {
    const std::string temporary = FramePath(frame.index, true);
    if (rename(temporary.c_str(), FramePath(frame.index, false).c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return error;
    }
    return 0;
}

void PngDirectorySink::Submit() {
    if (Failed()) return;
    if (const int error = WriteTemporary(frame_); error != 0) {
        Fail("cannot write frame " + std::to_string(frame_.index) + " into " + directory_, error);
        return;
    }
    if (const int error = Commit(frame_); error != 0) {
        Fail("cannot write frame " + std::to_string(frame_.index) + " into " + directory_, error);
        return;
    }
    // The picture is in place; its sound follows. When the sound cannot be
    // written the picture goes again, so the two keep covering one span.
    if (const int error = wav_.Append(frame_.sound.data(), frame_.sound.size() / 2); error != 0) {
        unlink(FramePath(frame_.index, false).c_str());
        Fail("cannot write " + directory_ + "/audio.wav", error);
        return;
    }
    ++written_;
}

bool PngDirectorySink::Finish() {
    if (const int error = wav_.Close(); error != 0 && !Failed()) {
        Fail("cannot write " + directory_ + "/audio.wav", error);
    }
    return !Failed();
}

void PngDirectorySink::Fail(const std::string& what, int error) {
    if (failure_.empty()) failure_ = what + ": " + std::strerror(error);
}

}  // namespace corvale
