#include "archive/file_copy.h"

#include <algorithm>
#include <new>

#include "framework/fs.h"

namespace PackFileOperation {

namespace {
constexpr std::size_t kChunk = 1 << 20;
}

namespace {
std::vector<std::uint8_t>& Chunk() {
    // Room for a chunk and the zero fill of a block behind it.
    static thread_local std::vector<std::uint8_t> chunk(kChunk + 256);
    return chunk;
}
}  // namespace

bool CopyFileWithFill(CFile& from, std::uint64_t length, std::uint32_t fill, CFile& to) {
    std::vector<std::uint8_t>& chunk = Chunk();
    from.Seek(0, CFile::begin);
    do {
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, kChunk));
        if (from.Read(chunk.data(), want) != want) return false;
        length -= want;
        std::uint32_t out = want;
        if (length == 0) {
            std::fill(chunk.begin() + want, chunk.begin() + want + std::min<std::uint32_t>(fill, 256), 0);
            out += std::min<std::uint32_t>(fill, 256);
        }
        to.Write(chunk.data(), out);
    } while (length > 0);
    return true;
}

bool CopyRange(CFile& from, std::uint64_t offset, std::uint64_t count, CFile& to) {
    std::vector<std::uint8_t>& chunk = Chunk();
    from.Seek(static_cast<std::int64_t>(offset), CFile::begin);
    while (count > 0) {
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kChunk));
        const std::uint32_t got = from.Read(chunk.data(), want);
        if (got != want) return false;
        to.Write(chunk.data(), got);
        count -= got;
    }
    return true;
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
