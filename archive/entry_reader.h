#pragma once
// Reading an archive's directory and its entries' stored bytes for
// inspection, without changing or locking out anything: the file is opened
// for reading, shared with other readers.
#include <cstdint>
#include <vector>

#include "archive/directory.h"
#include "archive/file_header.h"
#include "framework/cfile.h"

namespace PackFileOperation {

class ArchiveReader {
public:
    using FileHeader = PackFileOperation::FileHeader;

    // False (with the cause in `error` when given) when it cannot be opened.
    bool Open(const CString& path, CFileException* error = nullptr);
    // Reads the count and the directory, with ReadDirectory's checks.
    DirectoryStatus ReadDirectory();

    const std::vector<FileHeader>& Records() const { return m_records; }
    // The smallest offset of all records; the directory's end without records.
    std::uint64_t FirstDataOffset() const;
    std::uint64_t Length() const { return m_file.GetLength(); }
    const CString& Path() const { return m_file.GetFilePath(); }

    // The stored bytes of a record (which ReadDirectory has checked to lie
    // in the file). The buffer is resized to exactly them.
    void ReadEntry(const FileHeader& record, std::vector<std::uint8_t>& bytes);
    // `count` bytes at `offset`; fewer only at the end of the file.
    std::uint32_t ReadAt(std::uint64_t offset, std::uint8_t* data, std::uint32_t count);

    // The index of the last record of each id, the record whose bytes the
    // art merge's workspace file of that id holds.
    std::vector<std::size_t> LastRecordOfEachId() const;

private:
    CFile m_file;
    std::vector<FileHeader> m_records;
};

}  // namespace PackFileOperation
