#pragma once
// Copies of source bytes for COPY instructions.
//
// Copies of kDirectRead bytes or more are read straight into the output;
// shorter ones come from a cache of aligned blocks, so that a window with
// many tiny copies from the same region reads each block once. Reading
// (rather than mapping the file) keeps the copying inside the kernel, the
// memory use bounded, and a source that shrinks while we read it an error
// rather than a crash.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "xdelta/buffer.h"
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
        const std::size_t index = static_cast<std::size_t>(block % kSlots);
        const Slot& slot = m_slots[index];
        const std::size_t at = static_cast<std::size_t>(offset % kBlockSize);
        if (slot.block == block && at + size <= slot.size) {
            std::memcpy(out, SlotData(index) + at, size);
            return XDELTA_OK;
        }
        return CopyThroughCache(offset, out, size);
    }

    // Cache: 64 blocks of 32 KiB (2 MiB, less for a smaller source),
    // direct-mapped, allocated on first use. Small enough to stay in the processor's cache and to cost few
    // fresh pages; 512 blocks saved nothing measurable on patches with
    // copies scattered over tens of MiB. A copy of half a KiB or more is
    // worth a read of its own: loading a whole block for it copied up to
    // 64 times its bytes, and cost more than the extra system call.
    static constexpr std::size_t kBlockSize = 32 * 1024;
    static constexpr std::size_t kSlots = 64;
    static constexpr std::size_t kDirectRead = 512;

private:
    struct Slot {
        std::uint64_t block = UINT64_MAX;
        std::size_t size = 0;  // shorter than kBlockSize at the end of the file
    };

    std::uint8_t* SlotData(std::size_t index) { return m_cache.Data() + index * kBlockSize; }
    Result CopyThroughCache(std::uint64_t offset, std::uint8_t* out, std::size_t size);
    Result Load(std::uint64_t block, std::size_t* index);

    SourceInput* m_source;
    Slot m_slots[kSlots];
    Buffer m_cache;  // the slots' bytes
};

}  // namespace xdelta
