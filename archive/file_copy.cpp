/*
 * Copies byte ranges, reads whole files and cleans up new files that were not kept.
 */
#include "archive/file_copy.h"

#include <algorithm>
#include <new>

#include "framework/fs.h"

namespace PackFileOperation {

bool CopyRange(CFile& from, std::uint64_t offset, std::uint64_t count, CFile& to) {
    from.Seek(static_cast<std::int64_t>(offset), CFile::begin);
    return from.CopyTo(to, count) == count;
}

bool ReadWholeFile(const CString& path, unsigned openFlags, std::vector<std::uint8_t>& buffer, std::uint32_t& length) {
    CFile f;
    if (!f.Open(path, openFlags)) return false;
    const std::uint64_t size = f.GetLength();
    if (size > 0xFFFFFFFFu) return false;
    try {
        // Growing only lets a caller reuse one buffer for many files; the valid part is length,
        // not buffer.size().
        if (buffer.size() < size) buffer.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    length = static_cast<std::uint32_t>(size);
    if (f.Read(buffer.data(), length) != length) return false;
    f.Close();
    return true;
}

NewFile::~NewFile() {
    if (m_keep || !m_created) return;
    // The file is closed before it is deleted by name.
    m_file.Abort();
    DeleteFileQuietly(m_path);
}

bool NewFile::Create(unsigned share) {
    // Stays false when opening fails, so the destructor does not delete a file at this path that
    // the object never opened.
    m_created = m_file.Open(m_path, CFile::modeCreate | CFile::modeReadWrite | share);
    return m_created;
}

}  // namespace PackFileOperation
