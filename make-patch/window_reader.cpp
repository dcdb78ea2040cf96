/*
 * Serves parts of a file from one reused buffer. Get looks in the window first, then checks the
 * range against the file, and only then refills the buffer from the requested offset.
 */
#include "make-patch/window_reader.h"

#include <algorithm>

namespace mp {

namespace {

// Blocks of the art archive are padded to the next 256 bytes; parts that
// are this close count as one walk.
constexpr std::uint64_t kInOrderGap = 64u << 10;

}  // namespace

WindowReader::WindowReader(const CString& path, std::uint32_t window) : m_window(window), m_buffer(new std::uint8_t[window]) {
    CFileException why(CFileException::none, 0, path);
    if (!m_file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &why)) throw why;
    m_length = m_file.GetLength();
}

const std::uint8_t* WindowReader::Get(std::uint64_t offset, std::uint32_t size, std::uint64_t ahead) {
    // After a part ending at 1000, one at 1024 is in order; one at 900 is not.
    const bool inOrder = offset >= m_lastEnd && offset - m_lastEnd <= kInOrderGap;
    m_lastEnd = offset + size;
    if (offset >= m_start && offset + size <= m_start + m_filled) return m_buffer.get() + (offset - m_start);
    if (size > m_window || offset > m_length || m_length - offset < size)
        throw CFileException(CFileException::endOfFile, 0, m_file.GetFilePath());
    // With a 4 MiB window, an out-of-order part of 4 KiB with `ahead` at 100 KiB reads 100 KiB.
    std::uint64_t want = inOrder ? m_window : std::min<std::uint64_t>(std::max<std::uint64_t>(ahead, size), m_window);
    want = std::min(want, m_length - offset);
    // Emptied first, so that a throwing Seek or Read leaves no stale bytes to be served later.
    m_filled = 0;
    m_file.Seek(static_cast<std::int64_t>(offset), CFile::begin);
    m_start = offset;
    m_filled = m_file.Read(m_buffer.get(), static_cast<std::uint32_t>(want));
    if (m_filled < size) throw CFileException(CFileException::endOfFile, 0, m_file.GetFilePath());
    return m_buffer.get();
}

}  // namespace mp
