// The archive of a demo: members in name order through the ZIP writer, then
// every member unpacked again by the player's ZIP reader.
#include "corvale-pak/pak_archive.h"

#include <algorithm>

#include "corvale-pak/zip_writer.h"

namespace corvale {

// Names each failure by Origin(), the place on disk, since the member name alone does not tell
// which archive it came from. On failure the stream holds an unfinished archive that the caller
// has to discard.
bool WritePakArchive(PakContents& contents, std::FILE* stream, PakTotals& totals,
                     std::string& error) {
    totals = PakTotals{};
    ZipWriter writer(stream);
    // One buffer serves all members; Read() clears it before filling it.
    FileData content;
    for (const PakMember& member : contents.Members()) {
        std::string why;
        if (!contents.Read(member, content, why) || !writer.Add(member.name, content, why)) {
            error = contents.Origin(member) + ": " + why;
            return false;
        }
        totals.contentBytes += content.size();
    }
    if (!writer.Finish(error)) return false;
    // Taken after Finish(), so the packed size is that of the completed archive.
    totals.members = writer.MemberCount();
    totals.packedBytes = writer.BytesWritten();
    return true;
}

// The file is opened by its path, so the writer's stream must be closed first or buffered bytes
// may be absent.
bool VerifyPakArchive(const PakContents& contents, const std::string& path, std::string& error) {
    ZipArchive archive;
    if (archive.ReadDirectory(StreamPtr(std::fopen(path.c_str(), "rb")), nullptr) != 0) {
        error = "the player cannot read it as an archive";
        return false;
    }
    const std::vector<PakMember>& members = contents.Members();
    // The counts must agree before the loop, which uses the archive's index `i` on `members` too.
    if (archive.EntryCount() != static_cast<int>(members.size())) {
        error = "it holds " + std::to_string(archive.EntryCount()) + " members instead of " +
                std::to_string(members.size());
        return false;
    }
    FileData content;
    for (int i = 0; i < archive.EntryCount(); ++i) {
        std::string expected = members[static_cast<size_t>(i)].name;
        // The reader gives names with `\`, while PakMember has `/`: `data/a.txt` is compared as
        // `data\a.txt`.
        std::replace(expected.begin(), expected.end(), '/', '\\');
        if (archive.EntryName(i) != expected) {
            error = "member " + std::to_string(i) + " is " + std::string(archive.EntryName(i)) +
                    " instead of " + expected;
            return false;
        }
        // Extraction checks the size and the CRC-32 the writer computed.
        if (archive.ExtractEntry(i, content) != 0) {
            error = expected + ": " + FileErrorText(archive.ExtractError());
            return false;
        }
    }
    return true;
}

}  // namespace corvale
