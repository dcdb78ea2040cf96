/*
 * Gives read access to one archive through a file handle and the record list read from it. Open
 * comes first, then ReadDirectory, which fills the list that FirstDataOffset and
 * LastRecordOfEachId work on.
 */
#include "archive/entry_reader.h"

#include <algorithm>
#include <unordered_map>

namespace PackFileOperation {

bool ArchiveReader::Open(const CString& path, CFileException* error) {
    // Cleared even if opening fails, so that records of an earlier archive are never paired with
    // another file.
    m_records.clear();
    return m_file.Open(path, CFile::modeRead | CFile::shareDenyWrite, error);
}

DirectoryStatus ArchiveReader::ReadDirectory() { return PackFileOperation::ReadDirectory(m_file, m_records); }

std::uint64_t ArchiveReader::FirstDataOffset() const {
    std::uint64_t first = kDirectoryOffset + std::uint64_t{kRecordSize} * m_records.size();
    if (m_records.empty()) return first;
    first = m_records.front().offset;
    for (const FileHeader& r : m_records) first = std::min<std::uint64_t>(first, r.offset);
    return first;
}

void ArchiveReader::ReadEntry(const FileHeader& record, std::vector<std::uint8_t>& bytes) {
    bytes.resize(record.size);
    // A short read throws, because the resized buffer would otherwise pass off leftover bytes as
    // entry data.
    if (ReadAt(record.offset, bytes.data(), record.size) != record.size)
        throw CFileException(CFileException::endOfFile, 0, m_file.GetFilePath());
}

std::uint32_t ArchiveReader::ReadAt(std::uint64_t offset, std::uint8_t* data, std::uint32_t count) {
    m_file.Seek(static_cast<std::int64_t>(offset), CFile::begin);
    return m_file.Read(data, count);
}

std::vector<std::size_t> ArchiveReader::LastRecordOfEachId() const {
    std::unordered_map<std::uint32_t, std::size_t> last;
    // Later records overwrite earlier ones: ids 5, 7, 5 leave index 2 for 5 and index 1 for 7, and
    // the result is 1, 2.
    for (std::size_t i = 0; i < m_records.size(); ++i) last[m_records[i].id] = i;
    std::vector<std::size_t> indices;
    indices.reserve(last.size());
    for (const auto& kv : last) indices.push_back(kv.second);
    // The map has no useful order; sorting restores that of the directory.
    std::sort(indices.begin(), indices.end());
    return indices;
}

}  // namespace PackFileOperation
