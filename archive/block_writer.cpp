#include "archive/block_writer.h"

#include <cstring>

#include "archive/directory.h"

namespace PackFileOperation {

static_assert(BlockWriter::kDirectCopyBytes + 256 <= BlockWriter::kGatherBytes, "a small block always fits the buffer");

BlockWriter::BlockWriter(CFile& out, std::uint64_t position) : m_out(out), m_position(position), m_buffer(kGatherBytes) {}

bool BlockWriter::Append(CFile& from, std::uint64_t offset, std::uint64_t length) {
    const auto fill = static_cast<std::size_t>(BlockLength(length) - length);
    if (length >= kDirectCopyBytes) {
        WriteGathered();
        from.Seek(static_cast<std::int64_t>(offset), CFile::begin);
        const std::uint64_t copied = from.CopyTo(m_out, length);
        m_position += copied;
        if (copied != length) return false;
    } else {
        if (m_used + length + fill > m_buffer.size()) WriteGathered();
        const auto n = static_cast<std::uint32_t>(length);
        from.Seek(static_cast<std::int64_t>(offset), CFile::begin);
        const std::uint32_t got = from.Read(m_buffer.data() + m_used, n);
        m_used += got;
        m_position += got;
        if (got != n) return false;
    }
    // The fill of a large block starts the next gathered write.
    std::memset(m_buffer.data() + m_used, 0, fill);
    m_used += fill;
    m_position += fill;
    return true;
}

void BlockWriter::Finish() { WriteGathered(); }

void BlockWriter::WriteGathered() {
    if (m_used == 0) return;
    m_out.Write(m_buffer.data(), static_cast<std::uint32_t>(m_used));
    m_used = 0;
}

}  // namespace PackFileOperation
