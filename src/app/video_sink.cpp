#include "app/video_sink.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "music/music_source.h"

extern char** environ;

namespace corvale {
namespace {

constexpr VideoCodec kH264{"libx264", "aac", "192k", 18, 51};
constexpr VideoCodec kVp9{"libvpx-vp9", "libopus", "160k", 31, 63};

std::string Extension(const std::string& file) {
    const size_t slash = file.rfind('/');
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = file.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= directories.size()) {
        size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        std::string directory = directories.substr(start, end - start);
        if (directory.empty()) directory = ".";
        const std::string candidate = directory + "/" + program;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// `directory/.name.tag.extension` beside `file`: hidden, same file system.
std::string PartName(const std::string& file, const char* tag, const char* extension) {
    const size_t slash = file.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : file.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    return directory + "." + name + "." + tag + "." + extension;
}

// Starts ffmpeg with `arguments` (after the program name) in a process group
// of its own, its stdin from /dev/null, and `input` (when not -1) as fd 3.
// Returns the pid, or -1 with errno.
pid_t SpawnFfmpeg(const std::vector<std::string>& arguments, int input) {
    std::vector<std::string> words = {"ffmpeg", "-hide_banner", "-loglevel",
                                      "error",  "-nostdin",     "-y"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
#if defined(__EMSCRIPTEN__)
    const int error = ENOSYS;  // a web page starts no programs
#else
    const int error = posix_spawnp(&pid, "ffmpeg", &actions, &attributes, argv.data(), environ);
#endif
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

// Waits for `pid`; true when it exited with status 0.
bool Succeeded(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

const VideoCodec* CodecFor(const std::string& file, std::string& error) {
    const std::string extension = Extension(file);
    if (extension == "mp4" || extension == "mkv" || extension == "mov") return &kH264;
    if (extension == "webm") return &kVp9;
    error = "--video wants a file ending in .mp4, .mkv, .mov or .webm: " + file;
    return nullptr;
}

bool CheckVideoOutput(const std::string& file, int crf, std::string& error) {
    const VideoCodec* codec = CodecFor(file, error);
    if (codec == nullptr) return false;
    if (crf > codec->maxCrf) {
        error = "--video-crf goes from 0 to " + std::to_string(codec->maxCrf) + " for " + file;
        return false;
    }
    if (!OnPath("ffmpeg")) {
        error = "--video needs ffmpeg, which is not on PATH (scripts/setup installs it)";
        return false;
    }
    return true;
}

VideoSink::VideoSink(std::string file, int fps, int crf)
    : file_(std::move(file)),
      videoPart_(PartName(file_, "picture", Extension(file_).c_str())),
      soundPart_(PartName(file_, "sound", "wav")),
      fps_(fps),
      crf_(crf) {
    std::string error;
    codec_ = CodecFor(file_, error);
    joinedPart_ = PartName(file_, "joined", Extension(file_).c_str());
}

VideoSink::~VideoSink() {
    Finish();
}

bool VideoSink::Open() {
    if (codec_ == nullptr) {
        std::string error;
        CodecFor(file_, error);
        Fail(error);
        return false;
    }
    // A closed ffmpeg shows as a failed write, not as a signal.
    signal(SIGPIPE, SIG_IGN);
    if (const int error = wav_.Create(soundPart_.c_str()); error != 0) {
        Fail("cannot write " + soundPart_ + ": " + std::strerror(error));
        return false;
    }
    return true;
}

bool VideoSink::StartEncoder(int width, int height) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string crf = std::to_string(crf_ >= 0 ? crf_ : codec_->defaultCrf);
    // yuv420p, which players expect, wants even sizes: an odd one gets a
    // black line.
    std::vector<std::string> arguments = {"-f",         "rawvideo",
                                          "-pix_fmt",   "rgba",
                                          "-s",         size,
                                          "-framerate", std::to_string(fps_),
                                          "-i",         "pipe:3",
                                          "-vf",        "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                                          "-c:v",       codec_->video,
                                          "-pix_fmt",   "yuv420p",
                                          "-crf",       crf};
    if (codec_ == &kVp9) arguments.insert(arguments.end(), {"-b:v", "0", "-row-mt", "1"});
    arguments.push_back(videoPart_);
    encoder_ = SpawnFfmpeg(arguments, ends[0]);
    close(ends[0]);
    if (encoder_ < 0) {
        close(ends[1]);
        return false;
    }
    pipe_ = ends[1];
    width_ = width;
    height_ = height;
    return true;
}

void VideoSink::Submit() {
    if (Failed() || finished_) return;
    const CaptureFrame& frame = frame_;
    const std::string which = "frame " + std::to_string(written_);
    if (pipe_ < 0 && !StartEncoder(frame.width, frame.height)) {
        Fail("cannot start ffmpeg: " + std::string(std::strerror(errno)));
        return;
    }
    if (frame.width != width_ || frame.height != height_) {
        Fail(which + " is " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
             ", the video " + std::to_string(width_) + " x " + std::to_string(height_) +
             ": a video keeps the size of its first frame");
        return;
    }
    const uint8_t* data = frame.rgba.data();
    size_t size = static_cast<size_t>(width_) * height_ * 4;
    while (size > 0) {
        const ssize_t sent = write(pipe_, data, size);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
            Fail("ffmpeg stopped taking frames at " + which);
            return;
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    if (const int error = wav_.Append(frame.sound.data(), frame.sound.size() / 2); error != 0) {
        Fail("cannot write " + soundPart_ + ": " + std::strerror(error));
        return;
    }
    ++written_;
}

bool VideoSink::StopEncoder() {
    if (encoder_ < 0) return true;
    close(pipe_);
    pipe_ = -1;
    const bool encoded = Succeeded(encoder_);
    encoder_ = -1;
    return encoded;
}

bool VideoSink::Join() {
    // The picture frames, a whole frame each, and exactly their sound: the
    // picture is copied, the sound encoded.
    std::vector<std::string> arguments = {"-i",   videoPart_,    "-i",   soundPart_,       "-map",
                                          "0:v",  "-map",        "1:a",  "-c:v",           "copy",
                                          "-c:a", codec_->audio, "-b:a", codec_->audioRate};
    if (codec_ == &kH264) arguments.insert(arguments.end(), {"-movflags", "+faststart"});
    // An MP4's edit lists count in the movie's clock, by default milliseconds:
    // in samples, they give the sound's exact length, so players trim the
    // encoder's last frame to the last captured sample.
    if (const std::string extension = Extension(file_); extension == "mp4" || extension == "mov") {
        arguments.insert(arguments.end(), {"-movie_timescale", std::to_string(kMixRate)});
    }
    arguments.push_back(joinedPart_);
    const pid_t joiner = SpawnFfmpeg(arguments, -1);
    if (joiner < 0 || !Succeeded(joiner)) return false;
    return rename(joinedPart_.c_str(), file_.c_str()) == 0;
}

bool VideoSink::Finish() {
    if (finished_) return !Failed();
    finished_ = true;
    const bool encoded = StopEncoder();
    if (const int error = wav_.Close(); error != 0) {
        Fail("cannot write " + soundPart_ + ": " + std::strerror(error));
    }
    if (!encoded) {
        Fail("ffmpeg could not encode " + file_ + " (its messages are above)");
    } else if (written_ == 0) {
        Fail("no frame was captured, so " + file_ + " was not made");
    } else if (!Join()) {
        Fail("ffmpeg could not join the picture and the sound into " + file_ +
             " (its messages are above)");
    }
    unlink(videoPart_.c_str());
    unlink(soundPart_.c_str());
    unlink(joinedPart_.c_str());
    return !Failed();
}

void VideoSink::Fail(const std::string& what) {
    if (failure_.empty()) failure_ = what;
}

}  // namespace corvale
