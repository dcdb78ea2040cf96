/*
 * Reads the entry count and the directory records of an archive and checks them against the file's
 * length. ReadDirectory hands out records only after every check has passed, so callers can use
 * the offsets and sizes as ranges within the file.
 */
#include "archive/directory.h"

#include <new>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are read as they lie in the file");

namespace PackFileOperation {

std::uint32_t ReadEntryCount(CFile& archive) {
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    archive.Seek(kCountOffset, CFile::begin);
    archive.Read(bytes, 4);
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

DirectoryStatus ReadDirectory(CFile& archive, std::vector<FileHeader>& records) {
    const std::uint64_t length = archive.GetLength();
    const std::uint32_t count = ReadEntryCount(archive);
    // Computed in 64 bits, because 12 times a large count does not fit 32 bits and would wrap to a
    // small, plausible end.
    const std::uint64_t directoryEnd = kDirectoryOffset + std::uint64_t{kRecordSize} * count;
    if (count != 0 && directoryEnd > length) return DirectoryStatus::doesNotFit;

    std::vector<FileHeader> read;
    try {
        read.resize(count);
    } catch (const std::bad_alloc&) {
        return DirectoryStatus::outOfMemory;
    }
    if (count != 0) {
        archive.Seek(kDirectoryOffset, CFile::begin);
        const auto bytes = static_cast<std::uint32_t>(directoryEnd - kDirectoryOffset);
        if (archive.Read(read.data(), bytes) != bytes) return DirectoryStatus::doesNotFit;
    }
    for (const auto& r : read) {
        // The sum needs 64 bits too: offset 0xFFFFFF00 plus size 0x200 would wrap to 0x100 and
        // pass.
        if (r.offset < directoryEnd || std::uint64_t{r.offset} + r.size > length) return DirectoryStatus::pointsOutside;
    }
    // On any failure above, the caller's records stay as they were.
    records.swap(read);
    return DirectoryStatus::ok;
}

}  // namespace PackFileOperation
