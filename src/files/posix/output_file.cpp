// Output files on POSIX systems: a descriptor and positioned writes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/output_file.h"

namespace corvale {

int OutputFile::Create(const std::string& path) {
    // Releases a file still open from an earlier Create, whose descriptor would otherwise leak.
    Close();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    handle_ = fd;
    return 0;
}

int OutputFile::WriteAt(const void* data, size_t size, uint64_t offset) {
    if (!IsOpen()) return EBADF;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // `pwrite` may store fewer bytes than asked, so the loop advances pointer, size and offset
        // by what was written and tries again with the rest.
        const ssize_t written =
            pwrite(static_cast<int>(handle_), bytes, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno and would repeat forever, so it is reported as EIO.
        if (written <= 0) return written < 0 ? errno : EIO;
        bytes += written;
        size -= static_cast<size_t>(written);
        offset += static_cast<uint64_t>(written);
    }
    return 0;
}

int OutputFile::Truncate(uint64_t size) {
    if (!IsOpen()) return EBADF;
    return ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int OutputFile::Close() {
    if (!IsOpen()) return 0;
    const int result = close(static_cast<int>(handle_));
    // Cleared even when `close` failed: the number may already belong to another file, which a
    // second `close` would hit.
    handle_ = kClosed;
    return result == 0 ? 0 : errno;
}

}  // namespace corvale
