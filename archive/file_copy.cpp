#include "archive/file_copy.h"

#include <algorithm>
#include <new>

#include "framework/fs.h"

namespace PackFileOperation {

bool CopyFileWithFill(CFile& from, std::uint64_t length, std::uint32_t fill, CFile& to) {
    from.Seek(0, CFile::begin);
    if (from.CopyTo(to, length) != length) return false;
    WriteZeros(to, std::min<std::uint32_t>(fill, 256));
    return true;
}

bool CopyRange(CFile& from, std::uint64_t offset, std::uint64_t count, CFile& to) {
    from.Seek(static_cast<std::int64_t>(offset), CFile::begin);
    return from.CopyTo(to, count) == count;
}

void WriteZeros(CFile& to, std::uint64_t count) {
    static const std::uint8_t zeros[4096] = {};
    while (count > 0) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, sizeof zeros));
        to.Write(zeros, n);
        count -= n;
    }
}

bool ReadWholeFile(const CString& path, unsigned openFlags, std::vector<std::uint8_t>& buffer, std::uint32_t& length) {
    CFile f;
    if (!f.Open(path, openFlags)) return false;
    const std::uint64_t size = f.GetLength();
    if (size > 0xFFFFFFFFu) return false;
    try {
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
    m_file.Abort();
    DeleteFileQuietly(m_path);
}

bool NewFile::Create() {
    m_created = m_file.Open(m_path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
    return m_created;
}

}  // namespace PackFileOperation
