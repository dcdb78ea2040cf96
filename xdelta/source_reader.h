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
        ++m_lookups;
        const std::uint64_t block = offset / kBlockSize;
        const std::size_t index = static_cast<std::size_t>(block % kSlots);
        const Slot& slot = m_slots[index];
        const std::size_t at = static_cast<std::size_t>(offset % kBlockSize);
        if (slot.block == block && at + size <= slot.size) {
            std::memcpy(out, SlotData(index) + at, size);
            return XDELTA_OK;
        }
        return Miss(offset, out, size);
    }

    // Small copies scattered over a source much larger than the cache (a
    // restore patch copying back the small entries of an archive laid out
    // in another order) would load a block for every few bytes. When most
    // of the last kSampleLookups small copies missed, a miss reads just its
    // bytes; every kProbeEvery-th miss still loads its block, so that the
    // cache is back as soon as copies come close together again.
    static constexpr std::uint32_t kSampleLookups = 256;
    static constexpr std::uint32_t kProbeEvery = 8;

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
    Result Miss(std::uint64_t offset, std::uint8_t* out, std::size_t size);
    Result CopyThroughCache(std::uint64_t offset, std::uint8_t* out, std::size_t size);
    Result Load(std::uint64_t block, std::size_t* index);

    SourceInput* m_source;
    std::uint32_t m_lookups = 0;  // small copies in this sample
    std::uint32_t m_misses = 0;   // of them, not in the cache
    bool m_scattered = false;     // the last sample missed mostly
    Slot m_slots[kSlots];
    Buffer m_cache;  // the slots' bytes
};

}  // namespace xdelta
