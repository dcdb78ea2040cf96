#pragma once
// A growable byte buffer that never throws and never initialises its bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "xdelta/result.h"

namespace xdelta {

class Buffer {
public:
    std::uint8_t* Data() { return m_data.get(); }

    // Makes room for `size` bytes; the contents are not kept. Grows by half
    // at least, so that windows of slowly rising sizes do not allocate (and
    // touch fresh pages) again and again.
    Result Reserve(std::size_t size) {
        if (size <= m_capacity && m_data) return XDELTA_OK;
        const std::size_t grown = m_capacity + m_capacity / 2;
        const std::size_t capacity = size > grown ? size : grown;
        m_data.reset();
        m_capacity = 0;
        m_data.reset(new (std::nothrow) std::uint8_t[capacity ? capacity : 1]);
        if (!m_data) return XDELTA_OUT_OF_MEMORY;
        m_capacity = capacity;
        return XDELTA_OK;
    }

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_capacity = 0;
};

}  // namespace xdelta
