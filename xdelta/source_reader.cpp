#include "xdelta/source_reader.h"

#include <new>

namespace xdelta {

Result SourceReader::Load(std::uint64_t block, Slot** result) {
    Slot& slot = m_slots[block % kSlots];
    if (slot.block != block) {
        if (!slot.data) {
            slot.data.reset(new (std::nothrow) std::uint8_t[kBlockSize]);
            if (!slot.data) return XDELTA_OUT_OF_MEMORY;
        }
        const std::uint64_t start = block * kBlockSize;
        const std::uint64_t end = m_source->Size();
        const std::size_t size = static_cast<std::size_t>(end - start < kBlockSize ? end - start : kBlockSize);
        slot.block = UINT64_MAX;  // not valid until read
        XD_TRY(m_source->ReadAt(start, slot.data.get(), size));
        slot.block = block;
        slot.size = size;
    }
    *result = &slot;
    return XDELTA_OK;
}

Result SourceReader::CopyThroughCache(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    while (size > 0) {
        Slot* slot = nullptr;
        XD_TRY(Load(offset / kBlockSize, &slot));
        const std::size_t at = static_cast<std::size_t>(offset % kBlockSize);
        if (at >= slot->size) return XDELTA_SOURCE_IO;  // the file is shorter than it was
        const std::size_t n = size < slot->size - at ? size : slot->size - at;
        std::memcpy(out, slot->data.get() + at, n);
        out += n;
        offset += n;
        size -= n;
    }
    return XDELTA_OK;
}

}  // namespace xdelta
