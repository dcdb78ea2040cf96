#pragma once
// Zero-filled heap buffers that report allocation failure instead of throwing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

class CZeroBuffer {
public:
    CZeroBuffer() = default;
    ~CZeroBuffer() { Free(); }
    CZeroBuffer(const CZeroBuffer&) = delete;
    CZeroBuffer& operator=(const CZeroBuffer&) = delete;

    // Replaces the content with `size` zero bytes; false when the memory
    // cannot be had (the buffer is then empty).
    bool Allocate(std::size_t size) {
        Free();
        m_data = static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
        m_size = m_data ? size : 0;
        return m_data != nullptr;
    }
    void Free() {
        std::free(m_data);
        m_data = nullptr;
        m_size = 0;
    }
    std::uint8_t* data() { return m_data; }
    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};
