/*
 * Makes one video file in two ffmpeg runs. Open must succeed before the first Submit. Submit
 * starts the encoder on the first frame, when the size becomes known, then passes pixels to ffmpeg
 * and samples to the WAV file. The first failure is kept in failure_ and turns later Submit calls
 * into no-ops, yet Finish still stops the encoder and tries to join what was written. finished_
 * makes that work happen once, whether Finish is called directly or by the destructor.
 */
#include "app/video_sink.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "files/disk.h"
#include "music/music_source.h"

namespace corvale {
namespace {

// Other methods tell the codecs apart by comparing codec_ with the addresses of these two
// constants, so CodecFor must return pointers to them, not to copies.
constexpr VideoCodec kH264{"libx264", "aac", "192k", 18, 51};
constexpr VideoCodec kVp9{"libvpx-vp9", "libopus", "160k", 31, 63};

std::string Extension(const std::string& file) {
    const size_t dot = file.rfind('.');
    // A dot before the file name belongs to a directory: in "v1.2/clip" the dot is at 2 and the
    // name starts at 5, so the extension is empty.
    if (dot == std::string::npos || dot < FileNameStart(file)) return {};
    std::string extension = file.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// `directory/.name.tag.extension` beside `file`: hidden, same file system.
std::string PartName(const std::string& file, const char* tag, const char* extension) {
    // "out/clip.mp4" with tag "picture" and extension "mp4" gives "out/.clip.mp4.picture.mp4". The
    // ending matters: ffmpeg picks the container from it.
    const size_t start = FileNameStart(file);
    return file.substr(0, start) + "." + file.substr(start) + "." + tag + "." + extension;
}

// Starts ffmpeg quietly with `arguments`, fed through a pipe when `feed`.
int StartFfmpeg(ChildProcess& ffmpeg, const std::vector<std::string>& arguments, bool feed) {
    // With -nostdin nobody can answer a question, so -y lets ffmpeg overwrite a part left by an
    // earlier run.
    std::vector<std::string> words = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return ffmpeg.Start("ffmpeg", words, feed);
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
    // The limit depends on the codec: 60 passes for .webm (63) but not for .mp4 (51). A negative
    // value passes and makes StartEncoder use the default.
    if (crf > codec->maxCrf) {
        error = "--video-crf goes from 0 to " + std::to_string(codec->maxCrf) + " for " + file;
        return false;
    }
    if (!FindOnPath("ffmpeg")) {
        error = "--video needs " + NotOnPathText("ffmpeg");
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
    // An unknown extension leaves codec_ null and the message is dropped here; Open asks again to
    // report it.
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
    if (const int error = wav_.Create(soundPart_.c_str()); error != 0) {
        Fail("cannot write " + soundPart_ + ": " + std::strerror(error));
        return false;
    }
    return true;
}

int VideoSink::StartEncoder(int width, int height) {
    // Raw frames carry no header, so the options before -i must give ffmpeg their size, pixel
    // layout and rate. The pad filter turns 641 x 359 into 642 x 360.
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string crf = std::to_string(crf_ >= 0 ? crf_ : codec_->defaultCrf);
    // yuv420p, which players expect, wants even sizes: an odd one gets a
    // black line.
    std::vector<std::string> arguments = {"-f",         "rawvideo",
                                          "-pix_fmt",   "rgba",
                                          "-s",         size,
                                          "-framerate", std::to_string(fps_),
                                          "-i",         ChildProcess::FeedName(),
                                          "-vf",        "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                                          "-c:v",       codec_->video,
                                          "-pix_fmt",   "yuv420p",
                                          "-crf",       crf};
    // libvpx-vp9 takes -crf as a constant quality only when the bit rate is zero.
    if (codec_ == &kVp9) arguments.insert(arguments.end(), {"-b:v", "0", "-row-mt", "1"});
    arguments.push_back(videoPart_);
    if (const int error = StartFfmpeg(encoder_, arguments, true); error != 0) return error;
    width_ = width;
    height_ = height;
    return 0;
}

void VideoSink::Submit() {
    if (Failed() || finished_) return;
    const CaptureFrame& frame = frame_;
    const std::string which = "frame " + std::to_string(written_);
    if (!encoder_.Running()) {
        if (const int error = StartEncoder(frame.width, frame.height); error != 0) {
            Fail("cannot start ffmpeg: " + std::string(std::strerror(error)));
            return;
        }
    }
    if (frame.width != width_ || frame.height != height_) {
        Fail(which + " is " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
             ", the video " + std::to_string(width_) + " x " + std::to_string(height_) +
             ": a video keeps the size of its first frame");
        return;
    }
    // A 1280 x 720 frame is 3,686,400 bytes, and frame.rgba must hold that many. Casting width_
    // first keeps the whole product in size_t.
    if (encoder_.Feed(frame.rgba.data(), static_cast<size_t>(width_) * height_ * 4) != 0) {
        Fail("ffmpeg stopped taking frames at " + which);
        return;
    }
    if (const int error = wav_.Append(frame.sound.data(), frame.sound.size() / 2); error != 0) {
        Fail("cannot write " + soundPart_ + ": " + std::strerror(error));
        return;
    }
    ++written_;
}

bool VideoSink::StopEncoder() {
    // An encoder that never started counts as success, so Finish goes on to report that no frame
    // was captured.
    if (!encoder_.Running()) return true;
    return encoder_.Wait();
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
    ChildProcess joiner;
    // The final name is given only after ffmpeg succeeded, so a failed join leaves no partial file
    // under it.
    if (StartFfmpeg(joiner, arguments, false) != 0 || !joiner.Wait()) return false;
    return RenameFile(joinedPart_, file_) == 0;
}

bool VideoSink::Finish() {
    if (finished_) return !Failed();
    finished_ = true;
    // Join reads both parts, so the encoder must have finalised the picture and the WAV file must
    // be closed first.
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
    // The parts go after success and failure alike; after a good join joinedPart_ has already been
    // renamed to file_.
    RemoveFile(videoPart_);
    RemoveFile(soundPart_);
    RemoveFile(joinedPart_);
    return !Failed();
}

void VideoSink::Fail(const std::string& what) {
    if (failure_.empty()) failure_ = what;
}

}  // namespace corvale
