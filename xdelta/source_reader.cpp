/*
 * Answers the small copies that Copy did not find in a slot. Miss chooses between reading just the
 * wanted bytes and going through the cache; CopyThroughCache splits the range at block borders and
 * has Load bring in each block. They share the slot table, the cache buffer and the miss counters.
 */
#include "xdelta/source_reader.h"

namespace xdelta {

Result SourceReader::Load(std::uint64_t block, std::size_t* index) {
    *index = static_cast<std::size_t>(block % kSlots);
    Slot& slot = m_slots[*index];
    if (slot.block != block) {
        // No more blocks than the source has: a small source, a small cache.
        const std::uint64_t blocks = (m_source->Size() + kBlockSize - 1) / kBlockSize;
        // With fewer than 64 blocks a block's index is its own number, so the smaller reservation
        // still holds it: 100,000 bytes make 4 blocks, slots 0 to 3.
        XD_TRY(m_cache.Reserve(static_cast<std::size_t>(blocks < kSlots ? blocks : kSlots) * kBlockSize));
        const std::uint64_t start = block * kBlockSize;
        const std::uint64_t end = m_source->Size();
        const std::size_t size = static_cast<std::size_t>(end - start < kBlockSize ? end - start : kBlockSize);
        slot.block = UINT64_MAX;  // not valid until read
        XD_TRY(m_source->ReadAt(start, SlotData(*index), size));
        slot.block = block;
        slot.size = size;
    }
    return XDELTA_OK;
}

Result SourceReader::Miss(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    ++m_misses;
    // Taken before the reset below; a count of 0 would make every sample-ending miss a probe.
    const bool probe = m_misses % kProbeEvery == 0;
    if (m_lookups >= kSampleLookups) {
        // Strictly over three quarters: of 256 lookups, 193 misses count as scattered, 192 do not.
        m_scattered = m_misses * 4 > m_lookups * 3;
        m_lookups = m_misses = 0;
    }
    if (m_scattered && !probe) return m_source->ReadAt(offset, out, size);
    return CopyThroughCache(offset, out, size);
}

Result SourceReader::CopyThroughCache(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    while (size > 0) {
        std::size_t index = 0;
        XD_TRY(Load(offset / kBlockSize, &index));
        const Slot& slot = m_slots[index];
        const std::size_t at = static_cast<std::size_t>(offset % kBlockSize);
        if (at >= slot.size) return XDELTA_SOURCE_IO;  // the file is shorter than it was
        // Stops at the block's end: 100 bytes from offset 32,700 take 68 from block 0 and 32 from
        // block 1.
        const std::size_t n = size < slot.size - at ? size : slot.size - at;
        std::memcpy(out, SlotData(index) + at, n);
        out += n;
        offset += n;
        size -= n;
    }
    return XDELTA_OK;
}

}  // namespace xdelta
