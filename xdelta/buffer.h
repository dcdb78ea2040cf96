#pragma once
// A growable byte buffer that never throws and never initialises its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "xdelta/result.h"

namespace xdelta {

class Buffer {
public:
    std::uint8_t* Data() { return m_data.get(); }

    // Makes room for `size` bytes; the contents are not kept. Starts at
    // 64 KiB and grows by half at least, so that windows of slowly rising
    // sizes do not allocate (and touch fresh pages) again and again.
    Result Reserve(std::size_t size) {
        if (size <= m_capacity && m_data) return XDELTA_OK;
        constexpr std::size_t kFirst = 64u << 10;
        const std::size_t grown = m_capacity ? m_capacity + m_capacity / 2 : kFirst;
        const std::size_t capacity = size > grown ? size : grown;
        m_data.reset();
        m_capacity = 0;
        m_data.reset(Allocate(capacity));
        if (!m_data) return XDELTA_OUT_OF_MEMORY;
        m_capacity = capacity;
        return XDELTA_OK;
    }

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };

    // A window's output is filled once per window, megabytes at a time. On
    // Linux such a buffer is aligned for the kernel's 2 MiB pages and asks
    // for them: a fresh page costs a fault each, and a virtual machine makes
    // each fault dear (with 4 KiB pages an 8 MiB window took 2048 of them).
    static std::uint8_t* Allocate(std::size_t size) {
#if defined(__linux__)
        constexpr std::size_t kHugePage = 2u << 20;
        if (size >= kHugePage) {
            void* p = nullptr;
            if (posix_memalign(&p, kHugePage, size) != 0) return nullptr;
            madvise(p, size, MADV_HUGEPAGE);  // a hint: without it, the same bytes in small pages
            return static_cast<std::uint8_t*>(p);
        }
#endif
        return static_cast<std::uint8_t*>(std::malloc(size));
    }

    std::unique_ptr<std::uint8_t, Free> m_data;
    std::size_t m_capacity = 0;
};

}  // namespace xdelta
