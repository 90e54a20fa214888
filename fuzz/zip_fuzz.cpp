// Fuzzes ZIP registration and extraction with the input as an archive file.
// Whatever the bytes: a member that extracts holds exactly EntrySize bytes and
// a failed one leaves nothing and fails again for the same reason; opening a member's name through
// the file system gives the first member of that name that extracts; text reading of it ends.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/zip_archive.h"

namespace {

using corvale::FileData;
using corvale::FileSystem;
using corvale::VfsFilePtr;

// A directory of our own for the archive file.
const std::string& WorkDirectory() {
    static const std::string directory = [] {
        // Memory-backed when possible: the file is rewritten at every run.
        char shm[] = "/dev/shm/corvale-zip-fuzz-XXXXXX";
        char tmp[] = "/tmp/corvale-zip-fuzz-XXXXXX";
        const char* made = mkdtemp(shm);
        if (made == nullptr) made = mkdtemp(tmp);
        if (made == nullptr) std::abort();
        return std::string(made);
    }();
    return directory;
}

std::string ArchivePath() {
    return WorkDirectory() + "/input.zip";
}

void RemoveWorkDirectory() {
    unlink(ArchivePath().c_str());
    rmdir(WorkDirectory().c_str());
}

// Runs in the work directory while alive, so that relative member names
// cannot reach loose files elsewhere; libFuzzer's own paths are relative to
// the directory it was started in.
class InWorkDirectory {
public:
    InWorkDirectory() {
        if (getcwd(saved_, sizeof saved_) == nullptr || chdir(WorkDirectory().c_str()) != 0)
            std::abort();
    }
    ~InWorkDirectory() {
        if (chdir(saved_) != 0) std::abort();
    }

private:
    char saved_[4096];
};

struct Extracted {
    bool ok = false;
    uint32_t crc = 0;
    size_t size = 0;
};

uint32_t Crc(const FileData& data) {
    return static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ArchivePath();
    // Registered after the directory name exists, so that it runs before the
    // name is destroyed.
    static const bool cleanupRegistered = std::atexit(RemoveWorkDirectory) == 0;
    (void)cleanupRegistered;
    // Rewritten in place: truncating to nothing first makes some file
    // systems flush, which would slow every run down.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) std::abort();
    const bool written = pwrite(fd, data, size, 0) == static_cast<ssize_t>(size) &&
                         ftruncate(fd, static_cast<off_t>(size)) == 0;
    if (close(fd) != 0 || !written) std::abort();

    corvale::ZipArchive archive;
    if (archive.ReadDirectory(corvale::StreamPtr(std::fopen(path.c_str(), "rb")), nullptr) != 0) {
        Check(archive.EntryCount() == 0);
        return 0;
    }
    std::vector<Extracted> results(static_cast<size_t>(archive.EntryCount()));
    for (int i = 0; i < archive.EntryCount(); ++i) {
        FileData out;
        Extracted& result = results[static_cast<size_t>(i)];
        result.ok = archive.ExtractEntry(i, out) == 0;
        if (result.ok) {
            Check(static_cast<int64_t>(out.size()) == archive.EntrySize(i));
            result.crc = Crc(out);
            result.size = out.size();
        } else {
            Check(out.empty());
        }
        // A second try gives the same: a failure is remembered with its reason.
        const corvale::FileError first = archive.ExtractError();
        FileData again;
        Check((archive.ExtractEntry(i, again) == 0) == result.ok);
        Check(result.ok ? Crc(again) == result.crc : archive.ExtractError() == first);
    }

    InWorkDirectory inWorkDirectory;
    FileSystem::ResetFileSystem("");
    FileSystem::AddArchives("", "zip", nullptr);
    for (int i = 0; i < archive.EntryCount(); ++i) {
        const std::string name(archive.EntryName(i));
        if (name.empty() || name.find('\0') != std::string::npos) continue;
        const Extracted* expected = nullptr;
        for (int j = 0; j < archive.EntryCount() && expected == nullptr; ++j) {
            if (archive.NameMatches(j, name.c_str(), -1) && results[static_cast<size_t>(j)].ok)
                expected = &results[static_cast<size_t>(j)];
        }
        std::optional<FileData> loaded = FileSystem::LoadFile(name.c_str(), "rb");
        VfsFilePtr text(FileSystem::OpenFile(name.c_str(), "rt"));
        if (!text) {
            Check(expected == nullptr || name.size() >= 1000);  // full paths stay below 1000
            continue;
        }
        // Loose files of the same name (the input itself, absolute paths) win.
        if ((text->Flags() & corvale::VFS_MEMORY) == 0) continue;
        Check(expected != nullptr && loaded && loaded->size() == expected->size &&
              Crc(*loaded) == expected->crc && text->Size() == expected->size);
        char line[64];
        size_t lines = 0;
        while (text->ReadLine(line, sizeof line, true) != nullptr) Check(++lines <= expected->size);
        Check(text->AtEnd());
    }
    FileSystem::ShutdownFileSystem();
    return 0;
}
