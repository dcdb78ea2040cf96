/*
 * Sends the bytes of a rebuilt archive to its file strictly front to back. BlockWriter collects
 * small blocks and their fill in its buffer and hands them to ArchiveOutput::Write; a large block
 * goes through ArchiveOutput::Copy. Finish has to follow the last Append, because destroying the
 * writer does not write what is still gathered.
 */
#include "archive/block_writer.h"

#include <algorithm>
#include <cstring>

#include "archive/directory.h"
#include "archive/file_copy.h"

namespace PackFileOperation {

bool ArchiveOutput::Copy(CFile& from, std::uint64_t offset, std::uint64_t count) {
    if (!m_bytes) return CopyRange(from, offset, count, m_file);
    from.Seek(static_cast<std::int64_t>(offset), CFile::begin);
    while (count > 0) {
        std::size_t index = 0;
        std::uint8_t* buffer = m_bytes->Take(index);
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, m_bytes->Chunk()));
        // A buffer that was taken but never reached Written is given back, after a short read as
        // well as after an exception.
        try {
            if (from.Read(buffer, n) != n) {
                m_bytes->Give(index);
                return false;
            }
            m_file.Write(buffer, n);
        } catch (...) {
            m_bytes->Give(index);
            throw;
        }
        m_bytes->Written(buffer, n, index);
        count -= n;
    }
    return true;
}

void ArchiveOutput::Write(const std::uint8_t* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        // The count is cast to 32 bits, so longer data is written in pieces of at most 1 GiB.
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(size - done, 1u << 30));
        m_file.Write(data + done, n);
        done += n;
    }
    if (m_bytes) m_bytes->WrittenCopy(data, size);
}

static_assert(BlockWriter::kDirectCopyBytes + 256 <= BlockWriter::kGatherBytes, "a small block always fits the buffer");

BlockWriter::BlockWriter(ArchiveOutput& out, std::uint64_t position) : m_out(out), m_position(position), m_buffer(kGatherBytes) {}

bool BlockWriter::Append(CFile& from, std::uint64_t offset, std::uint64_t length) {
    // 1000 bytes take a block of 1024, so the fill is 24; 1024 bytes take 1280, so it is 256.
    const auto fill = static_cast<std::size_t>(BlockLength(length) - length);
    if (length >= kDirectCopyBytes) {
        // The gathered blocks lie before this one and must be written first; it also empties the
        // buffer, which leaves room for this block's fill.
        WriteGathered();
        if (!m_out.Copy(from, offset, length)) return false;
        m_position += length;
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
    m_out.Write(m_buffer.data(), m_used);
    m_used = 0;
}

}  // namespace PackFileOperation
