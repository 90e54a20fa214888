// Output files on Windows: a handle and overlapped-offset writes.
#include "files/output_file.h"

#include <windows.h>

#include <cerrno>

#include "files/windows/utf16.h"

namespace corvale {

namespace {

// INVALID_HANDLE_VALUE is -1 as an integer, the same as kClosed, so a valid handle stored in
// `handle_` never looks closed.
HANDLE HandleOf(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Must run directly after the failing call, before another system call replaces the last error.
int ErrnoOfLastError() {
    switch (GetLastError()) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        default:
            return EIO;
    }
}

}  // namespace

int OutputFile::Create(const std::string& path) {
    Close();
    // Without FILE_SHARE_WRITE nobody else can open the file for writing while it is open here;
    // reading, renaming and deleting stay possible.
    HANDLE handle =
        CreateFileW(Utf16(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ErrnoOfLastError();
    handle_ = reinterpret_cast<intptr_t>(handle);
    return 0;
}

int OutputFile::WriteAt(const void* data, size_t size, uint64_t offset) {
    if (!IsOpen()) return EBADF;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        OVERLAPPED at{};
        // The handle is not opened for overlapped work, so WriteFile still waits; the structure
        // only carries the offset. Offset 0x100000005 splits into Offset 5 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        // WriteFile takes a 32-bit count, so large buffers go out in pieces of at most 1 GiB: 2.5
        // GiB takes at least three rounds.
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(HandleOf(handle_), bytes, chunk, &written, &at)) return ErrnoOfLastError();
        // Success with nothing written would otherwise loop forever.
        if (written == 0) return EIO;
        bytes += written;
        size -= written;
        offset += written;
    }
    return 0;
}

int OutputFile::Truncate(uint64_t size) {
    if (!IsOpen()) return EBADF;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    // Sets the length directly, without moving the file pointer as SetEndOfFile would require.
    if (!SetFileInformationByHandle(HandleOf(handle_), FileEndOfFileInfo, &end, sizeof end))
        return ErrnoOfLastError();
    return 0;
}

int OutputFile::Close() {
    if (!IsOpen()) return 0;
    const bool closed = CloseHandle(HandleOf(handle_)) != 0;
    // Cleared even after a failure, so that the destructor's Close does not close the same handle
    // value again.
    handle_ = kClosed;
    return closed ? 0 : EIO;
}

}  // namespace corvale
