// The portable part of the file versions: the target's buffering.
#include "xdelta/file_io.h"

#include <cstring>

namespace xdelta {

Result FileTarget::Flush() {
    const std::size_t used = m_used;
    m_used = 0;
    return WriteThrough(m_buffer.Data(), used);
}

Result FileTarget::Write(const std::uint8_t* data, std::size_t size) {
    // Large pieces go to the file as they are: copying them into the buffer
    // first would only add a pass over their bytes.
    if (size >= kTargetWriteThrough) {
        XD_TRY(Flush());
        return WriteThrough(data, size);
    }
    if (m_used + size > kTargetBufferSize) XD_TRY(Flush());
    std::memcpy(m_buffer.Data() + m_used, data, size);
    m_used += size;
    return XDELTA_OK;
}

}  // namespace xdelta
