#pragma once
// Copies of source bytes for COPY instructions.
//
// Long copies are read straight into the output; short ones come from a
// cache of aligned blocks, so that a window with many small copies from
// the same region reads each block once. Reading (rather than mapping the
// file) keeps the copying inside the kernel and the memory use bounded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "xdelta/io.h"
#include "xdelta/result.h"

namespace xdelta {

class SourceReader {
public:
    // `source` may be null when no window will name it.
    explicit SourceReader(SourceInput* source) : m_source(source) {}
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // Copies source bytes [offset, offset + size) to `out`. The caller has
    // checked the range against the source's size.
    Result Copy(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
        if (size >= kDirectRead) return m_source->ReadAt(offset, out, size);
        const std::uint64_t block = offset / kBlockSize;
        const Slot& slot = m_slots[block % kSlots];
        const std::size_t at = static_cast<std::size_t>(offset % kBlockSize);
        if (slot.block == block && at + size <= slot.size) {
            std::memcpy(out, slot.data.get() + at, size);
            return XDELTA_OK;
        }
        return CopyThroughCache(offset, out, size);
    }

    // Cache: 64 blocks of 32 KiB (2 MiB at most), direct-mapped, each
    // allocated on first use. Small enough to stay in the processor's cache
    // and to cost few fresh pages; a larger one saved nothing measurable on
    // patches with copies scattered over tens of MiB.
    static constexpr std::size_t kBlockSize = 32 * 1024;
    static constexpr std::size_t kSlots = 64;
    static constexpr std::size_t kDirectRead = 16 * 1024;

private:
    struct Slot {
        std::uint64_t block = UINT64_MAX;
        std::size_t size = 0;  // shorter than kBlockSize at the end of the file
        std::unique_ptr<std::uint8_t[]> data;
    };

    Result CopyThroughCache(std::uint64_t offset, std::uint8_t* out, std::size_t size);
    Result Load(std::uint64_t block, Slot** slot);

    SourceInput* m_source;
    Slot m_slots[kSlots];
};

}  // namespace xdelta
