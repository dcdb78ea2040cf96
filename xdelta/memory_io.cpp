/*
 * Serves a patch and a source from bytes held by the caller, copying out what is asked for; only
 * the patch keeps a position, which never passes its end.
 */
#include <cstring>

#include "xdelta/io.h"

namespace xdelta {

Result MemoryPatch::Read(std::uint8_t* buffer, std::size_t size, std::size_t* got) {
    const std::size_t n = size < m_size - m_pos ? size : m_size - m_pos;
    if (n > 0) std::memcpy(buffer, m_data + m_pos, n);
    m_pos += n;
    *got = n;
    return XDELTA_OK;
}

Result MemoryPatch::Skip(std::uint64_t size) {
    if (size > m_size - m_pos) return XDELTA_CORRUPT;
    m_pos += static_cast<std::size_t>(size);
    return XDELTA_OK;
}

Result MemorySource::ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
    // Tested by subtraction because `offset + size` could wrap around.
    if (offset > m_size || size > m_size - offset) return XDELTA_SOURCE_IO;
    std::memcpy(data, m_data + offset, size);
    return XDELTA_OK;
}

}  // namespace xdelta
