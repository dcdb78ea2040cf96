#pragma once
// A bounds-checked reader over a byte range with a sticky error flag.
//
// Every read checks what is left first. A failed read returns 0 (or
// nullptr), consumes nothing and marks the reader failed; later reads fail
// too, so a caller may read several fields and test Ok() once before it
// uses any of them.
#include <cstddef>
#include <cstdint>

#include "xdelta/varint.h"

namespace xdelta {

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const std::uint8_t* data, std::size_t size) : m_pos(data), m_end(data + size) {}

    bool Ok() const { return !m_failed; }
    bool AtEnd() const { return m_pos == m_end; }
    std::size_t Remaining() const { return static_cast<std::size_t>(m_end - m_pos); }
    const std::uint8_t* Position() const { return m_pos; }

    std::uint8_t Byte() {
        if (m_failed || m_pos == m_end) return Fail<std::uint8_t>();
        return *m_pos++;
    }

    // `size` bytes in place; nullptr when fewer are left.
    const std::uint8_t* Take(std::size_t size) {
        if (m_failed || size > Remaining()) return Fail<const std::uint8_t*>();
        const std::uint8_t* p = m_pos;
        m_pos += size;
        return p;
    }

    std::uint32_t BigEndian32() {
        const std::uint8_t* p = Take(4);
        if (!p) return 0;
        return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
               static_cast<std::uint32_t>(p[2]) << 8 | p[3];
    }

    // VCDIFF integers (xdelta/varint.h). A value that does not fit the
    // result type is an error.
    std::uint32_t Varint32() { return Varint<std::uint32_t>(); }
    std::uint64_t Varint64() { return Varint<std::uint64_t>(); }

private:
    template <typename T>
    T Fail() {
        m_failed = true;
        return T();
    }

    template <typename T>
    T Varint() {
        if (m_failed) return Fail<T>();
        const std::uint8_t* p = m_pos;
        const std::uint8_t* const end = m_end;
        T value = 0;
        const auto next = [&p, end](std::uint8_t* b) {
            if (p == end) return false;
            *b = *p++;
            return true;
        };
        if (ReadVarint(next, &value) != VarintStatus::ok) return Fail<T>();
        m_pos = p;  // nothing is consumed by a failed read
        return value;
    }

    const std::uint8_t* m_pos = nullptr;
    const std::uint8_t* m_end = nullptr;
    bool m_failed = false;
};

}  // namespace xdelta
